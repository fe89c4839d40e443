/*
 * Finds the resource folder, looks interface texts up in its strings table and formats numbers for
 * them. The first text lookup loads the table, which asks for the folder, so the override variable
 * affects translations only if it is set before that lookup. Filling placeholders is left to the
 * platform's helper.
 */
#include "Lumeth/Plugin/ShaderLanguage/LumethLocalization.hpp"

#include "Platform/Foundation/LocalizedStrings.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "Platform/Foundation/ModuleResources.hpp"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace vantrel {

std::optional<std::filesystem::path> LumethLocalizationBundle() {
    // An empty variable counts as unset. The path is returned without a check that it exists, so a
    // wrong override never reaches the error report below.
    if (const char* overridePath = std::getenv("VANTREL_LUMETH_BUNDLE"); overridePath && *overridePath) {
        return std::filesystem::path(overridePath);
    }
    // The folder belongs to the module this code is linked into (the plug-in, or a program).
    auto bundle = moduleResourceBundle(kLumethBundleName, reinterpret_cast<const void*>(&LumethLocalizationBundle));
    if (!bundle) {
        // The folder search repeats on every call without an override; the flag limits only the
        // logging.
        static std::once_flag reported;
        std::call_once(reported, [] {
            const auto module = loadedModuleFile(reinterpret_cast<const void*>(&LumethLocalizationBundle));
            Logger("com.vantrel.Lumeth", "resources")
                .error(std::string("no ") + kLumethBundleName + " folder in share/vantrel beside " +
                       (module ? module->string() : std::string("the plug-in")) +
                       "; texts stay untranslated and the directive reference is missing");
        });
    }
    return bundle;
}

namespace {

// The translations of the current language. No file (the English build) means every text shows
// its key.
const std::map<std::string, std::string>& stringsTable() {
    // A static local is initialised once even when threads race, and later changes to the file go
    // unnoticed.
    static const std::map<std::string, std::string> table = [] {
        const auto bundle = LumethLocalizationBundle();
        return bundle ? readStringsTable(*bundle / "LumethUI.json") : std::map<std::string, std::string>{};
    }();
    return table;
}

}  // namespace

std::string LumethLocalized(std::string_view key) {
    const auto& table = stringsTable();
    if (const auto found = table.find(std::string(key)); found != table.end()) {
        return found->second;
    }
    return std::string(key);
}

std::string LumethFormat(std::string_view format, const std::vector<std::string>& arguments) {
    return fillLocalizedFormat(format, arguments);
}

std::string LumethFixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

}  // namespace vantrel
