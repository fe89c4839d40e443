/*
 * Keeps the process-wide extension host and reads a bundle's principal view controller class name
 * from its Info.plist. The host is a shared pointer, null until set; callers get their own copy,
 * so a host already fetched outlives its replacement.
 */
#include "Platform/ProApps/ProExtensionHost.hpp"

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/PropertyList/PropertyListError.hpp"
#include "Platform/PropertyList/PropertyListSerialization.hpp"

#include <span>

namespace vantrel {

namespace {

// A function-local static is built on first use, so it is ready even when called during static
// initialization.
std::shared_ptr<FCPXHost>& installedHost() {
    static std::shared_ptr<FCPXHost> host;
    return host;
}

}  // namespace

std::shared_ptr<FCPXHost> ProExtensionHostSingleton() { return installedHost(); }

void setProExtensionHost(std::shared_ptr<FCPXHost> host) { installedHost() = std::move(host); }

std::string principalViewControllerClass(const std::filesystem::path& bundle) {
    const auto file = bundle / "Info.plist";
    const auto data = readFileContents(file);
    if (!data) {
        throw ProAppsError("The extension bundle has no readable Info.plist at " + file.string() + ".");
    }
    try {
        const auto root = PropertyListSerialization::read(
            std::span(reinterpret_cast<const std::uint8_t*>(data->data()), data->size()));
        const auto* top = root.get<PlistDictionary>();
        // Each step passes null on when a key is missing or its value has another type, so a gap
        // anywhere in the path ends at the last throw.
        const auto* extension = top ? top->find("NSExtension") : nullptr;
        const auto* extensionKeys = extension ? extension->get<PlistDictionary>() : nullptr;
        const auto* principal = extensionKeys ? extensionKeys->find("ProExtensionPrincipalViewControllerClass") : nullptr;
        // An empty name counts as missing.
        if (const auto* name = principal ? principal->get<std::string>() : nullptr; name && !name->empty()) {
            return *name;
        }
    } catch (const PropertyListError& error) {
        throw ProAppsError("The extension bundle's Info.plist cannot be read: " + std::string(error.what()));
    }
    throw ProAppsError("The extension bundle's Info.plist names no principal view controller.");
}

}  // namespace vantrel
