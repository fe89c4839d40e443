#pragma once

#include "Vantrel_Quen_FCP/CaptionData/StoredWord.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

// How one sentence is drawn read-only: its words with a marker between words where a caption
// breaks (manual or predicted), profane words in the error colour and, while the sentence plays,
// the word under the play position on a coloured background. The view turns the runs into rich
// text; each run names the word whose right-click target it is. Pure; any thread.
namespace vantrel::SentenceDisplay {

struct Run {
    enum class Foreground { label, manualBreak, predictedBreak, error };
    enum class Background { none, accent, error };
    std::string text;
    Foreground foreground = Foreground::label;
    Background background = Background::none;
    // The word a click on this run belongs to: the marker or blank in front of a word, the word and
    // its punctuation all belong to that word; the trailing marker to none (-1).
    int wordIndex = -1;
    bool operator==(const Run&) const = default;
};

struct Input {
    std::vector<StoredWord> words;           // the displayed words (the edit when there is one)
    std::optional<double> currentTime;       // source seconds while the sentence plays
    std::set<int> captionBreaks;             // manual; win over predicted at the same index
    std::set<int> predictedBreaks;
    bool showTrailingBreak = false;
    std::function<bool(const std::string&)> isProfane;  // on the trimmed word; none means nothing is
};

// The runs in order. A break at index 0 is never drawn; a word is active when its start is at or
// before the play position and its end after it; trailing punctuation is never highlighted.
std::vector<Run> render(const Input& input);

// The final run of characters of a Unicode punctuation category, split from the rest.
std::pair<std::string, std::string> splitTrailingPunctuation(const std::string& word);

}  // namespace vantrel::SentenceDisplay
