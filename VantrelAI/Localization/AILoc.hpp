#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// Looks texts of the shared AI library up in its resource bundle "VantrelAI_VantrelAI.bundle".
//
// A bundle is a folder holding one "<language>.lproj/Localizable.json" object per language, mapping
// a key (which is also its English text) to its translation. A key without a translation is its
// own text. Immutable after construction; any thread.
class AILocalizer {
public:
    static constexpr const char* kBundleName = "VantrelAI_VantrelAI.bundle";

    // Loads the first table found for the languages, in order of preference; an empty or missing
    // bundle gives keys back unchanged.
    AILocalizer(const std::optional<std::filesystem::path>& bundle, const std::vector<std::string>& languages);

    std::string lookup(const std::string& key) const;

    // The process's preferred languages from LC_ALL, LC_MESSAGES and LANG ("de_DE.UTF-8" gives
    // "de_DE", then "de"), then "en".
    static std::vector<std::string> preferredLanguages();
    // The bundle beside the program: in its resource folder "../share/vantrel", then in the
    // program's own folder. Nothing when neither holds one.
    static std::optional<std::filesystem::path> findBundle();

private:
    std::map<std::string, std::string> table_;
};

// The localised text for a key of the shared AI library, found once per process. A missing bundle
// is logged as an installation fault and every key is then shown as it is.
std::string AILoc(const std::string& key);

// A localised phrase with arguments: the key's "%@" (a text) and "%lld" (a whole number) slots are
// filled in order with the given texts; slots beyond the arguments stay as they are.
std::string AILocFormat(const std::string& key, const std::vector<std::string>& arguments);

}  // namespace vantrel
