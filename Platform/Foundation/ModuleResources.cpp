/*
 * Asks the dynamic loader which module holds an address, then derives the module's resource folder
 * from where its file lies on disk.
 */
#include "Platform/Foundation/ModuleResources.hpp"

#include <dlfcn.h>
#include <link.h>

#include <system_error>

namespace vantrel {

std::optional<std::filesystem::path> loadedModuleFile(const void* address) {
    Dl_info info{};
    link_map* module = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0 || !module) {
        return std::nullopt;
    }
    std::error_code error;
    // The program's own entry carries no name; the loader only knows how it was started.
    if (!module->l_name || module->l_name[0] == '\0') {
        auto program = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) return std::nullopt;
        return program;
    }
    auto path = std::filesystem::path(module->l_name);
    auto canonical = std::filesystem::weakly_canonical(path, error);
    // Links are resolved so that moduleResourceBundle climbs from the real file; if that fails,
    // the loader's own name serves.
    return error ? path : canonical;
}

std::optional<std::filesystem::path> moduleResourceBundle(std::string_view bundleName, const void* address) {
    const auto module = loadedModuleFile(address);
    if (!module) return std::nullopt;
    // For /opt/a/lib/x.so the two parent steps give /opt/a. bundleName must be relative, since an
    // absolute path would replace everything before it.
    const auto bundle = module->parent_path().parent_path() / "share" / "vantrel" / std::filesystem::path(bundleName);
    std::error_code error;
    if (!std::filesystem::is_directory(bundle, error)) return std::nullopt;
    return bundle;
}

}  // namespace vantrel
