#pragma once

#include <string>
#include <utility>
#include <vector>

// What an AI rewrite changed in a sentence, for the preview: an edit script over words, refined to
// single characters inside a changed block whose two sides are alike, as two styled lines (before
// with removals marked, after with insertions marked) and as counts of characters added and
// removed. Characters are user-perceived characters; pieces compare as strings, case-sensitive.
// Pure functions; any thread. Each call builds its tables anew, so callers pass single sentences.
namespace vantrel::AIWordDiff {

struct Op {
    enum class Kind { equal, remove, insert };
    Kind kind = Kind::equal;
    std::string text;
    bool operator==(const Op&) const = default;
};

// One run of a styled line; `mark` says which background it gets (none, removed or inserted).
struct StyledRun {
    enum class Mark { none, removed, inserted };
    std::string text;
    Mark mark = Mark::none;
    bool operator==(const StyledRun&) const = default;
};
using StyledText = std::vector<StyledRun>;

struct ChangeCounts {
    int added = 0;
    int removed = 0;
    bool operator==(const ChangeCounts&) const = default;
};

// Alternating maximal runs of word characters (letters and numbers) and of everything else; the
// pieces concatenate to the text, and the empty text has none.
std::vector<std::string> tokenize(const std::string& text);

// A longest-common-subsequence edit script from old to new; on a tie a removal comes first.
std::vector<Op> diff(const std::vector<std::string>& oldPieces, const std::vector<std::string>& newPieces);

// The length of the longest run of consecutive equal pieces found in both.
int longestCommonRun(const std::vector<std::string>& a, const std::vector<std::string>& b);

// Appends one changed block: character by character when the two sides are alike (the shorter has
// at least 2 characters and shares a run of at least 2 that is at least 0.4 of its length), else
// the removed text marked on before and the inserted text marked on after, each as one run.
void appendChange(const std::string& removed, const std::string& inserted, StyledText& before, StyledText& after);

// The before and after lines of a rewrite. Adjacent runs with the same mark are merged.
std::pair<StyledText, StyledText> render(const std::string& original, const std::string& result);

// Characters inserted and removed by a character-level edit script of the two texts.
ChangeCounts changeCounts(const std::string& original, const std::string& result);

}  // namespace vantrel::AIWordDiff
