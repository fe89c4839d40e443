/*
 * Finds the resource bundle near the running program, loads one language's string table from it
 * and answers lookups, with the key itself as the fallback. AILoc builds a single localizer on its
 * first call from findBundle and preferredLanguages, and AILocFormat fills slots in the text AILoc
 * returns. Later changes to the environment or the bundle therefore don't show until the program
 * restarts.
 */
#include "VantrelAI/Localization/AILoc.hpp"

#include "Platform/Foundation/Logger.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>
#include <unistd.h>

namespace vantrel {

namespace {

// Follows Linux's link to the running executable, so the result doesn't depend on the working
// directory. A failed read gives nothing instead of throwing.
std::optional<std::filesystem::path> programFolder() {
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::nullopt;
    }
    return program.parent_path();
}

// A file that can't be opened is passed over quietly, as most languages may have none; one that
// opens but isn't a JSON object is logged. Parsing is told not to throw.
std::optional<std::map<std::string, std::string>> loadTable(const std::filesystem::path& file) {
    std::ifstream stream(file);
    if (!stream) {
        return std::nullopt;
    }
    auto parsed = nlohmann::json::parse(stream, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        Logger("com.vantrel", "ai").error("AILoc: unreadable string table " + file.string());
        return std::nullopt;
    }
    std::map<std::string, std::string> table;
    for (const auto& [key, value] : parsed.items()) {
        // Values of other types are left out, so their keys show as themselves.
        if (value.is_string()) {
            table[key] = value.get<std::string>();
        }
    }
    return table;
}

}  // namespace

AILocalizer::AILocalizer(const std::optional<std::filesystem::path>& bundle, const std::vector<std::string>& languages) {
    if (!bundle) {
        return;
    }
    for (const auto& language : languages) {
        // The first table that loads is used alone, even if it is empty: a key missing from
        // "de_DE" is not looked up in "de" or "en".
        if (auto table = loadTable(*bundle / (language + ".lproj") / "Localizable.json")) {
            table_ = std::move(*table);
            return;
        }
    }
}

std::string AILocalizer::lookup(const std::string& key) const {
    auto found = table_.find(key);
    return found == table_.end() ? key : found->second;
}

std::vector<std::string> AILocalizer::preferredLanguages() {
    std::vector<std::string> languages;
    // The first variable that is set and not empty decides, and the later ones are not read.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') {
            continue;
        }
        std::string locale = value;
        locale = locale.substr(0, locale.find_first_of(".@"));
        // "C.UTF-8" has been cut to "C" by now; such a locale names no language, which leaves only
        // "en".
        if (locale == "C" || locale == "POSIX" || locale.empty()) {
            break;
        }
        languages.push_back(locale);
        if (auto underscore = locale.find('_'); underscore != std::string::npos) {
            languages.push_back(locale.substr(0, underscore));
        }
        break;
    }
    languages.push_back("en");
    return languages;
}

std::optional<std::filesystem::path> AILocalizer::findBundle() {
    auto folder = programFolder();
    if (!folder) {
        return std::nullopt;
    }
    for (const auto& candidate : {*folder / ".." / "share" / "vantrel" / kBundleName, *folder / kBundleName}) {
        std::error_code error;
        if (std::filesystem::is_directory(candidate, error)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::string AILoc(const std::string& key) {
    // Initialised once even when several threads call first, so a missing bundle is logged a
    // single time.
    static const AILocalizer localizer = [] {
        auto bundle = AILocalizer::findBundle();
        if (!bundle) {
            Logger("com.vantrel", "ai").fault("unable to find bundle named VantrelAI_VantrelAI");
        }
        return AILocalizer(bundle, AILocalizer::preferredLanguages());
    }();
    return localizer.lookup(key);
}

std::string AILocFormat(const std::string& key, const std::vector<std::string>& arguments) {
    std::string text = AILoc(key);
    std::size_t from = 0;
    for (const std::string& argument : arguments) {
        const std::size_t textSlot = text.find("%@", from);
        const std::size_t numberSlot = text.find("%lld", from);
        // npos is the largest value, so the minimum is the nearer slot, and is npos only when
        // neither kind is left. Arguments go by position, whichever kind the slot is; surplus ones
        // are dropped.
        const std::size_t slot = std::min(textSlot, numberSlot);
        if (slot == std::string::npos) {
            break;
        }
        text.replace(slot, slot == textSlot ? 2 : 4, argument);
        // Continues behind the inserted text, so a "%@" inside an argument is not taken for a
        // slot.
        from = slot + argument.size();
    }
    return text;
}

}  // namespace vantrel
