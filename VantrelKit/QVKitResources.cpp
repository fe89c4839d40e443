/*
 * Finds the kit's resource folder, from the environment first and then beside the module that
 * contains this code.
 */
#include "VantrelKit/QVKitResources.hpp"

#include <cstdlib>
#include <mutex>
#include <string>

#include "Platform/Foundation/ModuleResources.hpp"
#include "VantrelKit/QVLog.hpp"

namespace vantrel {

std::optional<std::filesystem::path> QVKitBundle() {
    // An empty variable counts as unset. A set one is returned as it stands, with no check that
    // the folder exists.
    if (const char* overridePath = std::getenv("VANTREL_KIT_BUNDLE"); overridePath && *overridePath) {
        return std::filesystem::path(overridePath);
    }
    // The kit is linked into each plug-in module (or a program): its folder sits beside that module.
    auto bundle = moduleResourceBundle(kQVKitBundleName, reinterpret_cast<const void*>(&QVKitBundle));
    if (!bundle) {
        // The flag limits only the log message; the lookup itself runs again on each call, so a
        // folder that appears later can still be found.
        static std::once_flag reported;
        std::call_once(reported, [] {
            const auto module = loadedModuleFile(reinterpret_cast<const void*>(&QVKitBundle));
            QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__,
                                         "no %s folder in share/vantrel beside %s; the shared reference documents "
                                         "are missing",
                                         kQVKitBundleName, module ? module->c_str() : "the plug-in");
        });
    }
    return bundle;
}

}  // namespace vantrel
