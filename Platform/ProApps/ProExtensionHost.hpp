#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace vantrel {

// The workflow-extension side of the editing host: the host object the extension asks for the
// host's name and version and for its timeline, and the entry that finds the extension's principal
// view controller by the class name the extension bundle's information property list gives
// (NSExtension, ProExtensionPrincipalViewControllerClass). The program that carries the extension
// (the window in Hosts/) installs the host object before it creates the controller.
//
// The host object is set and read on the main thread.

class FCPXHost {
public:
    virtual ~FCPXHost() = default;
    virtual std::string name() const = 0;
    virtual std::string versionString() const = 0;
    // Moves the host's playhead on its active timeline; false when the host has no timeline open.
    virtual bool movePlayheadTo(double seconds) = 0;
};

// The installed host object; nothing while no host carries the extension.
std::shared_ptr<FCPXHost> ProExtensionHostSingleton();
void setProExtensionHost(std::shared_ptr<FCPXHost> host);

// A bundle that names no principal view controller, or whose property list cannot be read.
class ProAppsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The class name of the bundle's principal view controller, from "Info.plist" in the bundle
// folder. Throws ProAppsError.
std::string principalViewControllerClass(const std::filesystem::path& bundle);

}  // namespace vantrel
