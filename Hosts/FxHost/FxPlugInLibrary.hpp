#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "Platform/FxPlug/FxPlugIn.hpp"

namespace vantrel {

// A plug-in shared library, opened and asked to register its principal classes. The library
// stays loaded while this object or any instance made from it lives: instances keep a reference.
// Threads: load once; the descriptions are read-only afterwards.
class FxPlugInLibrary : public std::enable_shared_from_this<FxPlugInLibrary> {
public:
    // Opens the library and calls its entry point. Throws FxHostError pluginLoad when it cannot be
    // opened, lacks the entry point, declines the host's ABI version or registers nothing.
    static std::shared_ptr<FxPlugInLibrary> load(const std::filesystem::path& path);
    ~FxPlugInLibrary();
    FxPlugInLibrary(const FxPlugInLibrary&) = delete;
    FxPlugInLibrary& operator=(const FxPlugInLibrary&) = delete;

    const std::vector<FxPlugInDescription>& principalClasses() const { return descriptions_; }
    // The class of that name; the only class when the name is empty and there is one. Throws
    // FxHostError noSuchPlugIn otherwise.
    const FxPlugInDescription& principalClass(const std::string& name) const;
    const std::filesystem::path& path() const { return path_; }

private:
    FxPlugInLibrary() = default;
    void* handle_ = nullptr;
    std::filesystem::path path_;
    std::vector<FxPlugInDescription> descriptions_;
    std::shared_ptr<const void> openToken_ = std::make_shared<int>(0);  // lives while the library is open
};

}  // namespace vantrel
