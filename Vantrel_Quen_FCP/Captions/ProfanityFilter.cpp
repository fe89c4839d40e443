/*
 * Answers whether a word is on a language's list, reading the lists from files in a resource
 * bundle. A lookup runs from isProfane to profanityWords, which calls loadProfanityWords the first
 * time a code is asked for and afterwards answers from the cache. Entries are lower-cased on
 * loading and words on lookup, so both sides must keep using the same conversion to match. The
 * free functions at the end forward to one shared filter.
 */
#include "Vantrel_Quen_FCP/Captions/ProfanityFilter.hpp"

#include "Platform/Foundation/FileLocations.hpp"
#include "Platform/Text/UnicodeCharacters.hpp"
#include "Platform/Text/UnicodeText.hpp"

#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace vantrel {

namespace {

// The error_code overload makes a path that cannot be examined count as no file instead of
// throwing.
bool isRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The lines of a word list, split at every newline character: line feed, carriage return (a list
// saved with old Mac line ends has no other), vertical tab, form feed, next line, and the line and
// paragraph separators. A carriage return and line feed pair leaves an empty line, which is dropped.
std::vector<std::string_view> profanityListLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    // Stores the text from start up to i, then moves both past the newline. The length is in
    // bytes: "a\r\nb" is cut into "a", "" and "b".
    const auto cut = [&](std::size_t newlineLength) {
        lines.push_back(text.substr(start, i - start));
        i += newlineLength;
        start = i;
    };
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::string_view rest = text.substr(i);
        if (byte == '\n' || byte == '\r' || byte == '\v' || byte == '\f') {
            cut(1);
        } else if (rest.starts_with("\xC2\x85")) {
            cut(2);
        } else if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) {
            cut(3);
        } else {
            ++i;
        }
    }
    // The rest after the last newline, so a final line without one is kept. It is empty when the
    // text ends in a newline.
    lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

ProfanityFilter& ProfanityFilter::shared() {
    // Created on the first call and not deleted, so references handed out stay valid even while
    // other static objects are destroyed at exit.
    static ProfanityFilter* filter = new ProfanityFilter(resourceBundleDirectory(kBundleName));
    return *filter;
}

ProfanityFilter::ProfanityFilter(std::optional<std::filesystem::path> bundle) : bundle_(std::move(bundle)) {}

std::set<std::string> ProfanityFilter::loadProfanityWords(const std::string& language) const {
    // The code becomes part of a file name, so one with a slash or two dots in a row, such as
    // "../en", gets an empty set before a path is built.
    if (!bundle_ || language.empty() || language.find('/') != std::string::npos || language.find("..") != std::string::npos) {
        return {};
    }
    auto file = *bundle_ / "Profanity" / (language + ".txt");
    if (!isRegularFile(file)) {
        file = *bundle_ / ("profanity_" + language + ".txt");
        if (!isRegularFile(file)) {
            return {};
        }
    }
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        return {};
    }
    std::stringstream text;
    text << stream.rdbuf();
    std::set<std::string> words;
    // The lines are views into this string, so it has to outlive the loop; a view of the temporary
    // from str() would dangle.
    const std::string contents = text.str();
    for (const auto line : profanityListLines(contents)) {
        auto word = lowercased(trimWhitespaceAndNewlines(line));
        if (!word.empty()) {
            words.insert(std::move(word));
        }
    }
    return words;
}

const std::set<std::string>& ProfanityFilter::profanityWords(const std::optional<std::string>& language) {
    const std::string code = language.value_or("en");
    auto found = cache_.find(code);
    if (found == cache_.end()) {
        // A std::map does not move its elements when it grows, so a reference returned earlier
        // stays valid after other languages are added.
        found = cache_.emplace(code, loadProfanityWords(code)).first;
    }
    return found->second;
}

bool ProfanityFilter::isProfane(const std::string& word, const std::optional<std::string>& language) {
    const auto& words = profanityWords(language);
    if (words.empty()) {
        return false;
    }
    return words.contains(trimPunctuation(lowercased(word)));
}

const std::set<std::string>& ProfanityFilter::availableProfanityLanguages() {
    if (languages_) {
        return *languages_;
    }
    std::set<std::string> codes;
    std::error_code error;
    if (bundle_) {
        for (const auto& entry : std::filesystem::directory_iterator(*bundle_ / "Profanity", error)) {
            const auto name = entry.path().filename().string();
            // The length test leaves out a file named just ".txt", whose code would be empty.
            if (name.size() > 4 && name.ends_with(".txt")) {
                codes.insert(name.substr(0, name.size() - 4));
            }
        }
        // The older-style names at the top of the bundle are looked at when the folder gave no
        // code.
        if (codes.empty()) {
            for (const auto& entry : std::filesystem::directory_iterator(*bundle_, error)) {
                const auto name = entry.path().filename().string();
                if (name.starts_with("profanity_") && name.ends_with(".txt")) {
                    // The prefix has 10 characters and ".txt" has 4: "profanity_en.txt" has 16, so
                    // 2 are taken from position 10, giving "en".
                    codes.insert(name.substr(10, name.size() - 14));
                }
            }
        }
    }
    languages_ = std::move(codes);
    return *languages_;
}

const std::set<std::string>& profanityWords(const std::optional<std::string>& language) {
    return ProfanityFilter::shared().profanityWords(language);
}

bool isProfane(const std::string& word, const std::optional<std::string>& language) {
    return ProfanityFilter::shared().isProfane(word, language);
}

const std::set<std::string>& availableProfanityLanguages() { return ProfanityFilter::shared().availableProfanityLanguages(); }

}  // namespace vantrel
