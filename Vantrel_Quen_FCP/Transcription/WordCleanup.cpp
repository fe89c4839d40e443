// The word clean-up of the transcriber: annotation spans, recognition artefacts, decorations,
// leading dashes and number words, and the overlap repair of a clip's word times.

#include "Vantrel_Quen_FCP/Transcription/AudioTranscriber.hpp"

#include <algorithm>

#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Text/UnicodeCharacters.hpp"
#include "Platform/Text/UnicodeScalars.hpp"
#include "Platform/Text/UnicodeText.hpp"

namespace vantrel {

namespace {

// The volunteer subtitle community whose credit line recognisers emit on silence; a setting, so the
// list can follow the community's address.
constexpr const char* kSubtitleCommunityKey = "com.vantrel.transcription.subtitleCommunityDomain";
constexpr const char* kSubtitleCommunityDefault = "amara.org";

// The position stays put after a cut, so what moves up is searched too: "......" loses both groups
// of dots, while "...." leaves one. The needle must not be empty, as that would match forever.
void removeAll(std::string& text, std::string_view needle) {
    std::string::size_type at = 0;
    while ((at = text.find(needle, at)) != std::string::npos) {
        text.erase(at, needle.size());
    }
}

bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

// Looks up the whole text in lower case, so "Twenty" becomes "20", but "twenty-one" and "five,"
// are not in the table and come back unchanged, with their capitals.
std::string numberOrText(const std::string& text) {
    const auto& table = AudioTranscriber::numberWords();
    const auto found = table.find(lowercased(text));
    return found == table.end() ? text : found->second;
}

// Basic Latin, Latin-1, Latin Extended-A and -B, and Latin Extended Additional, which holds the
// precomposed letters of Vietnamese ("ở", "ạ").
bool isLatinLetter(char32_t c) {
    // The ranges also take in a few signs such as "×", which does no harm because the caller asks
    // only about letters.
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= 0x00C0 && c <= 0x024F) ||
           (c >= 0x1E00 && c <= 0x1EFF);
}

}  // namespace

// Keys must be lower case, as numberOrText lowers the text before it searches.
const std::map<std::string, std::string>& AudioTranscriber::numberWords() {
    static const std::map<std::string, std::string> table = {
        {"zero", "0"},       {"one", "1"},         {"two", "2"},        {"three", "3"},      {"four", "4"},
        {"five", "5"},       {"six", "6"},         {"seven", "7"},      {"eight", "8"},      {"nine", "9"},
        {"ten", "10"},       {"eleven", "11"},     {"twelve", "12"},    {"thirteen", "13"},  {"fourteen", "14"},
        {"fifteen", "15"},   {"sixteen", "16"},    {"seventeen", "17"}, {"eighteen", "18"},  {"nineteen", "19"},
        {"twenty", "20"},    {"thirty", "30"},     {"forty", "40"},     {"fifty", "50"},     {"sixty", "60"},
        {"seventy", "70"},   {"eighty", "80"},     {"ninety", "90"},    {"hundred", "100"},  {"thousand", "1000"},
    };
    return table;
}

// Codes are matched exactly, so a code with a region such as "en-US" is not found and its text is
// not judged by script.
const std::set<std::string>& AudioTranscriber::latinScriptLanguages() {
    static const std::set<std::string> codes = {"en", "es", "fr", "de", "it", "pt", "nl", "pl", "ro", "cs", "sk",
                                                "hr", "da", "fi", "sv", "nb", "hu", "tr", "vi", "id", "ms", "tl"};
    return codes;
}

// Entries must be lower case, because they are searched for in lowered text. The list is built at
// the first call and then kept, so a changed setting takes effect only in the next run of the
// process.
const std::vector<std::string>& AudioTranscriber::hallucinationPhrases() {
    static const std::vector<std::string> phrases = [] {
        std::vector<std::string> list = {
            "thank you for watching", "thanks for watching",     "please subscribe",
            "subscribe to my channel", "like and subscribe",     "see you next time",
            "see you in the next",    "thanks for listening",    "thank you for listening",
            "please like and subscribe", "don't forget to subscribe", "subtitles by",
            "captioned by",           "translated by",
        };
        const auto domain = UserDefaults::standard().string(kSubtitleCommunityKey);
        list.push_back(lowercased(domain && !domain->empty() ? *domain : kSubtitleCommunityDefault));
        return list;
    }();
    return phrases;
}

// Handles hyphens and en dashes in any mix with blanks between them: "- – hello" becomes "hello".
// Blanks are trimmed only after a dash, so the callers trim the text beforehand. A text of nothing
// but dashes ends up empty.
std::string AudioTranscriber::stripLeadingDashes(std::string_view text) {
    std::string result(text);
    while (true) {
        if (result.starts_with("-")) {
            result.erase(0, 1);
        } else if (result.starts_with("\u2013")) {
            result.erase(0, std::string_view("\u2013").size());
        } else {
            return result;
        }
        result = trimSpacesAndTabs(result);
    }
}

// Runs its tests in turn and stops at the first that applies: empty text, foreign script, one word
// repeated, hardly any distinct characters, known phrase. The repetition test needs at least four
// words, so a single word never fails it.
bool AudioTranscriber::isHallucination(std::string_view text, const std::optional<std::string>& language) {
    const std::string trimmed = trimWhitespaceAndNewlines(text);
    if (trimmed.empty()) {
        return true;
    }
    const std::u32string scalars = unicodeScalars(trimmed);

    // Speech of another script under a chosen Latin-script language is a recognition artefact.
    // Under automatic detection the speech may be in any script, so nothing is judged by script.
    if (language && latinScriptLanguages().contains(*language)) {
        std::size_t letters = 0;
        std::size_t latin = 0;
        bool afterLatin = false;  // a combining mark takes the script of the letter it follows
        for (char32_t c : scalars) {
            if (isLetterOrMarkScalar(c)) {
                ++letters;
                afterLatin = isMarkScalar(c) ? afterLatin : isLatinLetter(c);
                latin += afterLatin ? 1 : 0;
            } else {
                afterLatin = false;
            }
        }
        // Exactly half Latin still passes. A Cyrillic word under "en" has a share of 0 and is
        // rejected, while "123" has no letters and is not judged.
        if (letters > 0 && double(latin) / double(letters) < 0.5) {
            return true;
        }
    }

    std::vector<std::string> words;
    std::u32string current;
    for (char32_t c : scalars) {
        if (isWhitespaceScalar(c)) {
            if (!current.empty()) {
                words.push_back(lowercased(utf8FromScalars(current)));
                current.clear();
            }
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) {
        words.push_back(lowercased(utf8FromScalars(current)));
    }
    if (words.size() >= 4) {
        std::map<std::string, std::size_t> counts;
        std::size_t highest = 0;
        for (const auto& word : words) {
            highest = std::max(highest, ++counts[word]);
        }
        // Three equal words out of four make 0.75 and are rejected; three out of five make 0.6 and
        // pass. Punctuation is part of a word here, so "no," and "no" are counted separately.
        if (counts.size() == 1 || double(highest) / double(words.size()) > 0.7) {
            return true;
        }
    }

    const std::string lower = lowercased(trimmed);
    std::set<char32_t> distinct;
    for (char32_t c : unicodeScalars(lower)) {
        if (!isWhitespaceScalar(c) && !isPunctuationScalar(c)) {
            distinct.insert(c);
        }
    }
    if (distinct.size() <= 1 && graphemeCount(trimmed) >= 4) {
        return true;
    }

    // A phrase anywhere in the text condemns all of it, so "Thanks for watching!" is rejected
    // despite the capital and the exclamation mark.
    return std::any_of(hallucinationPhrases().begin(), hallucinationPhrases().end(),
                       [&](const std::string& phrase) { return contains(lower, phrase); });
}

// The two flags carry an open annotation from one item to the next, so the items must come in
// spoken order. For "[loud", "music]", "hello", the first opens a span, the second closes it, and
// only "hello" is kept. Each kept item is returned unchanged, with its cleaned text beside it.
std::vector<std::pair<AudioTranscriber::TimedText, std::string>> AudioTranscriber::cleanWords(
    const std::vector<TimedText>& items, const std::optional<std::string>& language) {
    std::vector<std::pair<TimedText, std::string>> kept;
    bool bracketOpen = false;
    bool parenthesisOpen = false;
    for (const auto& item : items) {
        const std::string t = trimWhitespaceAndNewlines(item.text);
        // Also true for an item without a bracket of its own that lies inside an open span, so it
        // is dropped and checked for the closing bracket.
        const bool square = contains(t, "[") || bracketOpen;
        if (contains(t, "(")) {
            // A word such as "(loud)" closes the parenthesis it opens, so it leaves no span open.
            if (square) {
                bracketOpen = !contains(t, "]");
                parenthesisOpen = !contains(t, ")");
            } else {
                parenthesisOpen = !contains(t, ")");
                bracketOpen = false;
            }
            continue;
        }
        if (square) {
            bracketOpen = !contains(t, "]");
            continue;
        }
        if (parenthesisOpen) {
            parenthesisOpen = !contains(t, ")");
            bracketOpen = false;
            continue;
        }

        bracketOpen = false;
        parenthesisOpen = false;
        // Judged before decorations are removed, so the tests see the text as recognised.
        if (isHallucination(t, language)) {
            continue;
        }
        std::string cleaned = t;
        // Decorations only; no letter of any alphabet is removed, since a language may need it.
        for (std::string_view decoration : {"...", "\u2026", ">>", "\u266A"}) {
            removeAll(cleaned, decoration);
        }
        // Trimming has to come between the two steps: ">> - hi" leaves " - hi", whose dash is only
        // found at the front once the blank is gone.
        cleaned = stripLeadingDashes(trimWhitespaceAndNewlines(cleaned));
        if (cleaned.empty()) {
            continue;
        }
        kept.emplace_back(item, numberOrText(cleaned));
    }
    return kept;
}

// Does less than cleanWords: annotations in brackets are not tracked, and only the two forms of
// the ellipsis are removed. The order of the remaining steps is the same, and the original word is
// again kept beside its text.
std::vector<std::pair<ParakeetWord, std::string>> AudioTranscriber::cleanTransducerWords(
    const std::vector<ParakeetWord>& words, const std::optional<std::string>& language) {
    std::vector<std::pair<ParakeetWord, std::string>> kept;
    for (const auto& word : words) {
        std::string text = trimWhitespaceAndNewlines(word.text);
        if (text.empty() || isHallucination(text, language)) {
            continue;
        }
        removeAll(text, "...");
        removeAll(text, "\u2026");
        text = stripLeadingDashes(trimWhitespaceAndNewlines(text));
        if (text.empty()) {
            continue;
        }
        kept.emplace_back(word, numberOrText(text));
    }
    return kept;
}

// Expects the words in order and pushes each start to the end of the word before it; pauses stay
// as they are. With words at 0–2, 1–1.5 and 1.8–3 s, the second becomes 2–2 and the third 2–3.
std::vector<AudioTranscriber::WordResult> AudioTranscriber::resolveOverlaps(std::vector<WordResult> words) {
    for (std::size_t i = 1; i < words.size(); ++i) {
        // Read after the previous word has been repaired, so one long word can push several
        // followers along.
        const float previousEnd = words[i - 1].end;
        WordResult& word = words[i];
        const float start = word.start;
        word.start = std::max(start, previousEnd);
        // A word lying wholly inside the previous one would otherwise end before its new start; it
        // is given zero length instead and stays in the list.
        if (start < previousEnd && word.end <= previousEnd) {
            word.end = previousEnd;
        }
    }
    return words;
}

}  // namespace vantrel
