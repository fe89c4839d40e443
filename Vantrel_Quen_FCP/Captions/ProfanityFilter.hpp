#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace vantrel {

// The profanity word lists of the extension's resource bundle, one per language, each loaded once
// and kept. A list is "Profanity/<code>.txt" in the bundle, else "profanity_<code>.txt" at its top:
// UTF-8, one word per line, stored lower-cased. Main thread (the cache takes no lock).
class ProfanityFilter {
public:
    static constexpr const char* kBundleName = "Vantrel_Quen_FCP.bundle";

    // The filter over the bundle beside the program ("../share/vantrel" or the program's folder).
    static ProfanityFilter& shared();

    explicit ProfanityFilter(std::optional<std::filesystem::path> bundle);

    // Read from the bundle, uncached; empty when there is no list or it cannot be read.
    std::set<std::string> loadProfanityWords(const std::string& language) const;
    // Cached, an empty set included, so a missing list is looked for once. No language means "en".
    const std::set<std::string>& profanityWords(const std::optional<std::string>& language);
    // Lower-cased and trimmed of punctuation at both ends, the word is on the list.
    bool isProfane(const std::string& word, const std::optional<std::string>& language);
    // The codes that have a list, computed once.
    const std::set<std::string>& availableProfanityLanguages();

private:
    std::optional<std::filesystem::path> bundle_;
    std::map<std::string, std::set<std::string>> cache_;
    std::optional<std::set<std::string>> languages_;
};

// The shared filter's answers.
const std::set<std::string>& profanityWords(const std::optional<std::string>& language);
bool isProfane(const std::string& word, const std::optional<std::string>& language);
const std::set<std::string>& availableProfanityLanguages();

}  // namespace vantrel
