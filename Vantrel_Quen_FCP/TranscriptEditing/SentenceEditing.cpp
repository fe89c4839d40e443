/*
 * Converts between a sentence's words with caption breaks and the single line of text a user
 * edits, where a lone "|" marks a break. editableText writes that line, commitDraft parses it
 * back, and validatedBreaks cleans the break positions for a known word count.
 */
#include "Vantrel_Quen_FCP/TranscriptEditing/SentenceEditing.hpp"

#include "Platform/Text/UnicodeCharacters.hpp"

#include <algorithm>

namespace vantrel::SentenceEditing {

std::string editableText(const std::vector<StoredWord>& displayedWords, const std::set<int>& captionBreaks) {
    std::string text;
    const auto appendToken = [&text](const std::string& token) {
        if (!text.empty()) {
            text += ' ';
        }
        text += token;
    };
    for (std::size_t i = 0; i < displayedWords.size(); ++i) {
        // Words a, b, c with a break at 2 become "a b | c".
        if (i > 0 && captionBreaks.count(static_cast<int>(i)) > 0) {
            appendToken("|");
        }
        appendToken(trimSpacesAndTabs(displayedWords[i].word));
    }
    return text;
}

CommittedDraft commitDraft(const std::string& draft, const std::string& uneditedText) {
    CommittedDraft committed;
    int wordCount = 0;
    std::size_t begin = 0;
    while (begin <= draft.size()) {
        auto end = draft.find(' ', begin);
        if (end == std::string::npos) {
            end = draft.size();
        }
        const std::string token = draft.substr(begin, end - begin);
        if (token == "|") {
            // The count so far is the index of the next word, so "a b | c" gives 2. Bars at the
            // edges give 0 or the word count, which validatedBreaks removes.
            committed.breaks.push_back(wordCount);
        } else if (!token.empty()) {
            committed.text += (wordCount > 0 ? " " : "") + token;
            ++wordCount;
        }
        begin = end + 1;
    }
    // A draft of only blanks and bars counts as no edit, not as an empty sentence.
    if (committed.text.empty()) {
        committed.text = uneditedText;
    }
    return committed;
}

std::optional<int> neighbourRow(const std::vector<int>& sentenceRowIDs, int rowID, int offset) {
    const auto found = std::find(sentenceRowIDs.begin(), sentenceRowIDs.end(), rowID);
    if (found == sentenceRowIDs.end()) {
        return std::nullopt;
    }
    const auto target = (found - sentenceRowIDs.begin()) + offset;
    if (target < 0 || target >= static_cast<std::ptrdiff_t>(sentenceRowIDs.size())) {
        return std::nullopt;
    }
    return sentenceRowIDs[static_cast<std::size_t>(target)];
}

std::vector<int> validatedBreaks(std::vector<int> breaks, std::size_t wordCount) {
    // Runs before the sort; unique then needs equal values side by side.
    std::erase_if(breaks, [wordCount](int index) { return index < 1 || static_cast<std::size_t>(index) >= wordCount; });
    std::sort(breaks.begin(), breaks.end());
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
    return breaks;
}

}  // namespace vantrel::SentenceEditing
