/*
 * Opens a plug-in's view module with dlopen and keeps the view descriptions that its entry
 * function registers. load hands the entry a temporary Registrar and moves what it collected into
 * a new FxViewModule, which viewsForClass then searches. Each failure that load checks for becomes
 * an FxHostError of kind pluginLoad, thrown before the module object is made.
 */
#include "Hosts/ViewerHost/FxViewModule.hpp"

#include <dlfcn.h>

#include "Hosts/FxHost/FxHostError.hpp"
#include "Platform/FxPlug/FxPlugIn.hpp"

namespace vantrel {

namespace {
class Registrar final : public FxCustomViewRegistrar {
public:
    std::vector<FxCustomViewDescription> descriptions;
    void registerCustomViews(FxCustomViewDescription description) override {
        // A description with no class name or no view factory is dropped without an error; the
        // rest of the module still loads.
        if (!description.principalClassName.empty() && description.createViewForParameterID) {
            descriptions.push_back(std::move(description));
        }
    }
};
}  // namespace

std::shared_ptr<FxViewModule> FxViewModule::load(const std::filesystem::path& path) {
    // RTLD_NOW resolves the symbols here, so an unresolved function fails the load and not some
    // later call into a view.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        const char* reason = dlerror();
        throw FxHostError(FxHostError::Kind::pluginLoad, "The plug-in's views could not be loaded.",
                          path.string() + ": " + (reason ? reason : "unknown reason"));
    }
    auto entry = reinterpret_cast<FxPlugViewEntryFunction>(dlsym(handle, kFxPlugViewEntrySymbol));
    if (!entry) {
        throw FxHostError(FxHostError::Kind::pluginLoad, "The file holds no plug-in views this host can load.",
                          path.string() + ": no " + kFxPlugViewEntrySymbol);
    }
    // Lives on this stack frame, so the entry must finish registering before it returns and must
    // not keep the pointer.
    Registrar registrar;
    bool accepted = false;
    try {
        accepted = entry(kFxPlugABIVersion, &registrar);
    } catch (const std::exception& e) {
        throw FxHostError(FxHostError::Kind::pluginLoad, "The plug-in's views failed to start.",
                          path.string() + ": " + e.what());
    }
    if (!accepted) {
        throw FxHostError(FxHostError::Kind::pluginLoad, "The plug-in's views do not work with this host.",
                          path.string() + ": entry declined");
    }
    std::shared_ptr<FxViewModule> module(new FxViewModule());
    module->path_ = path;
    module->descriptions_ = std::move(registrar.descriptions);
    return module;
}

const FxCustomViewDescription* FxViewModule::viewsForClass(const std::string& principalClassName) const {
    // The first match wins when a class was registered twice. The pointer refers into
    // descriptions_, so it is good only while this object lives.
    for (const auto& description : descriptions_) {
        if (description.principalClassName == principalClassName) return &description;
    }
    return nullptr;
}

}  // namespace vantrel
