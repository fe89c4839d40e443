/*
 * Finds the resource folder, loads key-to-text pairs from its JSON file and fills placeholders in
 * the resulting texts. The first text lookup builds the table and keeps it, while the folder
 * search runs anew on each call. Every loading failure ends in an empty table, so callers get
 * their key back instead of an error.
 */
#include "Lumeth/Plugin/ShaderModel/Language/LumethLocalization.hpp"

#include "Platform/Foundation/Logger.hpp"
#include "Platform/Foundation/ModuleResources.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

namespace vantrel {

std::optional<std::filesystem::path> LumethLocalizationBundle() {
    // The variable must be non-empty to count, and its path is returned unchecked; a folder that
    // does not exist shows up later as a file that cannot be opened.
    if (const char* overridePath = std::getenv("VANTREL_LUMETH_BUNDLE"); overridePath && *overridePath) {
        return std::filesystem::path(overridePath);
    }
    // The folder belongs to the module this code is linked into (the plug-in, or a program).
    auto bundle = moduleResourceBundle(kLumethBundleName, reinterpret_cast<const void*>(&LumethLocalizationBundle));
    if (!bundle) {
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

// The translations of the current language, as one JSON object of key to text. No file (the
// English build) means every text shows its key.
const std::map<std::string, std::string>& stringsTable() {
    // Initialisation of a static local is thread-safe and happens once, so readers need no lock
    // afterwards; a failed load is kept as well and not retried.
    static const std::map<std::string, std::string> table = [] {
        std::map<std::string, std::string> loaded;
        const auto bundle = LumethLocalizationBundle();
        if (!bundle) {
            return loaded;
        }
        std::ifstream file(*bundle / "LumethUI.json", std::ios::binary);
        if (!file) {
            return loaded;
        }
        std::stringstream buffer;
        buffer << file.rdbuf();
        // With exceptions turned off, malformed JSON yields a discarded value, which the object
        // check then rejects.
        const nlohmann::json object = nlohmann::json::parse(buffer.str(), nullptr, false);
        if (!object.is_object()) {
            return loaded;
        }
        for (const auto& [key, value] : object.items()) {
            // Empty translations are left out so that the lookup falls back to the key rather than
            // showing a blank text.
            if (value.is_string() && !value.get_ref<const std::string&>().empty()) {
                loaded.emplace(key, value.get<std::string>());
            }
        }
        return loaded;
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
    // No entry is a prefix of another, so at most one matches at a given position; keep that true
    // when adding one, or put the longer first.
    static constexpr std::string_view placeholders[] = {"%ld", "%.3f", "%.2f", "%@", "%d"};
    std::string result;
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        // Escapes are handled before placeholders, so "%%d" gives "%d" and uses up no argument.
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            result += '%';
            i += 2;
            continue;
        }
        bool replaced = false;
        // Arguments are taken by position whatever the placeholder's type: "%d of %d" with only
        // "3" gives "3 of %d". Inserted text is not scanned again, so a "%@" inside an argument
        // stays literal.
        if (format[i] == '%' && next < arguments.size()) {
            for (const auto placeholder : placeholders) {
                if (format.substr(i, placeholder.size()) == placeholder) {
                    result += arguments[next++];
                    i += placeholder.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            result += format[i++];
        }
    }
    return result;
}

std::string LumethFixed(double value, int decimals) {
    char buffer[64];
    // The precision comes from the argument list through "*": 2.5 with 3 decimals gives "2.500" in
    // the C locale.
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

}  // namespace vantrel
