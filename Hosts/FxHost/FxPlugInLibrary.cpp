#include "Hosts/FxHost/FxPlugInLibrary.hpp"

#include <dlfcn.h>

#include "Hosts/FxHost/FxHostError.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"

namespace vantrel {

namespace {
class Registrar final : public FxPrincipalRegistrar {
public:
    explicit Registrar(std::weak_ptr<const void> libraryOpen) : libraryOpen_(std::move(libraryOpen)) {}

    std::vector<FxPlugInDescription> descriptions;
    void registerPrincipalClass(FxPlugInDescription description) override {
        if (description.makeInstance && !description.principalClassName.empty()) {
            descriptions.push_back(std::move(description));
        }
    }
    // The library's drains run on this host's main queue while the library is open.
    FxMainThreadScheduler mainThreadScheduler() const override {
        return [open = libraryOpen_](std::chrono::milliseconds delay, FxMainThreadPump pump) {
            auto drain = [open, pump] {
                if (const auto stillOpen = open.lock()) pump();
            };
            if (delay.count() > 0) DispatchQueue::main().after(delay, std::move(drain));
            else DispatchQueue::main().async(std::move(drain));
        };
    }

private:
    std::weak_ptr<const void> libraryOpen_;
};
}  // namespace

std::shared_ptr<FxPlugInLibrary> FxPlugInLibrary::load(const std::filesystem::path& path) {
    std::shared_ptr<FxPlugInLibrary> library(new FxPlugInLibrary());
    library->path_ = path;
    // Local binding keeps each plug-in's own copies of shared code apart from the host's. A plug-in,
    // once loaded, stays in the process: its dispatch threads and its never-destroyed state (the
    // main queue, the host's scheduler) may outlive the host's handle, so its code is never unmapped.
    library->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library->handle_) {
        const char* reason = dlerror();
        throw FxHostError(FxHostError::Kind::pluginLoad, "The plug-in could not be loaded.",
                          path.string() + ": " + (reason ? reason : "unknown reason"));
    }
    auto entry = reinterpret_cast<FxPlugEntryFunction>(dlsym(library->handle_, kFxPlugEntrySymbol));
    if (!entry) {
        throw FxHostError(FxHostError::Kind::pluginLoad, "The file is not a plug-in this host can load.",
                          path.string() + ": no " + kFxPlugEntrySymbol);
    }
    Registrar registrar(library->openToken_);
    bool accepted = false;
    try {
        accepted = entry(kFxPlugABIVersion, &registrar);
    } catch (const std::exception& e) {
        throw FxHostError(FxHostError::Kind::pluginLoad, "The plug-in failed to start.", path.string() + ": " + e.what());
    }
    if (!accepted || registrar.descriptions.empty()) {
        throw FxHostError(FxHostError::Kind::pluginLoad, "The plug-in does not work with this host.",
                          path.string() + ": entry declined or registered nothing");
    }
    library->descriptions_ = std::move(registrar.descriptions);
    return library;
}

FxPlugInLibrary::~FxPlugInLibrary() {
    // The descriptions hold code of the library; they go before it is closed, and so do the drains
    // of its main queue still waiting in the host's.
    descriptions_.clear();
    openToken_.reset();
    if (handle_) dlclose(handle_);
}

const FxPlugInDescription& FxPlugInLibrary::principalClass(const std::string& name) const {
    if (name.empty() && descriptions_.size() == 1) return descriptions_.front();
    for (const auto& description : descriptions_) {
        if (description.principalClassName == name) return description;
    }
    throw FxHostError(FxHostError::Kind::noSuchPlugIn,
                      name.empty() ? "The plug-in holds several effects; name the one to use."
                                   : "The plug-in has no effect of that name.",
                      path_.string() + ": class '" + name + "'");
}

}  // namespace vantrel
