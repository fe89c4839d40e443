/*
 * Finds the resource folder of the module this code is linked into, reads its table of interface
 * texts, and looks keys up in it. A missing folder or key is no error for the caller, who gets the
 * key back as the text.
 */
#include "Skorra/Plugin/Core/SkorraLocalization.hpp"

#include <map>
#include <mutex>

#include "Platform/Foundation/LocalizedStrings.hpp"
#include "Platform/Foundation/ModuleResources.hpp"
#include "VantrelKit/QVLog.hpp"

namespace vantrel {

std::optional<std::filesystem::path> SkorraLocalizationBundle() {
    // The folder belongs to the module this code is linked into (the plug-in, or a program).
    auto bundle = moduleResourceBundle(kSkorraBundleName, reinterpret_cast<const void*>(&SkorraLocalizationBundle));
    if (!bundle) {
        static std::once_flag reported;
        std::call_once(reported, [] {
            const auto module = loadedModuleFile(reinterpret_cast<const void*>(&SkorraLocalizationBundle));
            QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__,
                                         std::string("no ") + kSkorraBundleName + " folder in share/vantrel beside " +
                                             (module ? module->string() : std::string("the plug-in")) +
                                             "; texts stay untranslated");
        });
    }
    return bundle;
}

std::string SkorraLocalized(std::string_view key) {
    // The first call fills the table while other threads wait for it. If the folder is missing
    // then, the table stays empty, and a folder that appears later is not picked up.
    static const std::map<std::string, std::string> table = [] {
        const auto bundle = SkorraLocalizationBundle();
        return bundle ? readStringsTable(*bundle / "SkorraUI.json") : std::map<std::string, std::string>{};
    }();
    if (const auto found = table.find(std::string(key)); found != table.end()) return found->second;
    return std::string(key);
}

std::string SkorraLocalizedFormat(std::string_view format, const std::vector<std::string>& arguments) {
    // The format is looked up before it is filled, so the arguments are not translated here.
    return fillLocalizedFormat(SkorraLocalized(format), arguments);
}

}  // namespace vantrel
