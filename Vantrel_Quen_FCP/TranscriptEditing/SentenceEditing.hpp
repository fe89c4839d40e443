#pragma once

#include "Vantrel_Quen_FCP/CaptionData/StoredWord.hpp"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The text a sentence editor works on: the sentence's words with its manual caption breaks typed as
// "|" tokens between them, and what a committed draft means. Pure functions; any thread.
namespace vantrel::SentenceEditing {

// The displayed words, each trimmed of blanks and tabs, joined by single blanks, with a "|" token in
// front of every word whose index is a break. A break at index 0 is never shown.
std::string editableText(const std::vector<StoredWord>& displayedWords, const std::set<int>& captionBreaks);

struct CommittedDraft {
    std::string text;         // the words joined by single blanks; the unedited text when none
    std::vector<int> breaks;  // for every "|" token, the number of words before it, in token order
    bool operator==(const CommittedDraft&) const = default;
};

// Cuts the draft at blanks (tabs and line breaks stay inside tokens). A token that is exactly "|"
// marks a break; a bar glued to a word is part of the word. An emptied editor commits
// `uneditedText`.
CommittedDraft commitDraft(const std::string& draft, const std::string& uneditedText);

// The row Tab (+1) or Shift-Tab (-1) moves the editor to; nothing at either end, or when the row
// is not among the sentence rows, so the editor stays where it is.
std::optional<int> neighbourRow(const std::vector<int>& sentenceRowIDs, int rowID, int offset);

// A committed break list made fit to store: sorted, each index once, and only indices that start a
// caption inside the sentence (1 to wordCount - 1).
std::vector<int> validatedBreaks(std::vector<int> breaks, std::size_t wordCount);

}  // namespace vantrel::SentenceEditing
