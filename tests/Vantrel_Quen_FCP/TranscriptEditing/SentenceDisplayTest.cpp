/*
 * Checks how a sentence is laid out as coloured runs of text. The words, the manual and predicted
 * caption breaks, the playback time and a profanity test go in together, and render() gives back
 * runs that carry the index of their word. Breaks turn the blank between two words into a bar, and
 * the playback time decides which word gets a background.
 */
#include "Vantrel_Quen_FCP/TranscriptEditing/SentenceDisplay.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using DisplayRun = SentenceDisplay::Run;
using Fg = DisplayRun::Foreground;
using Bg = DisplayRun::Background;

SentenceDisplay::Input input(std::vector<StoredWord> words) {
    SentenceDisplay::Input in;
    in.words = std::move(words);
    in.isProfane = [](const std::string& word) { return word == "darn" || word == "darn," || word == "(darn)"; };
    return in;
}

// A gap, whether blank or bar, carries the index of the word after it, and the trailing bar
// carries -1. Break 0 draws nothing because no word precedes it. At 2 both kinds meet and the
// manual one shows, while 3 is only predicted.
TEST(SentenceDisplay, MarkersBetweenWordsManualWinningOverPredicted) {
    auto in = input({{"a", 0, 1}, {" b ", 1, 2}, {"c", 2, 3}, {"d", 3, 4}});
    in.captionBreaks = {0, 2};
    in.predictedBreaks = {0, 2, 3};
    in.showTrailingBreak = true;
    const std::vector<DisplayRun> expected{
        {"a", Fg::label, Bg::none, 0},          {" ", Fg::label, Bg::none, 1},
        {"b", Fg::label, Bg::none, 1},          {" | ", Fg::manualBreak, Bg::none, 2},
        {"c", Fg::label, Bg::none, 2},          {" | ", Fg::predictedBreak, Bg::none, 3},
        {"d", Fg::label, Bg::none, 3},          {" |", Fg::predictedBreak, Bg::none, -1},
    };
    EXPECT_EQ(SentenceDisplay::render(in), expected);

    auto empty = input({});
    EXPECT_TRUE(SentenceDisplay::render(empty).empty());
    // The trailing bar does not depend on there being words.
    empty.showTrailingBreak = true;
    EXPECT_EQ(SentenceDisplay::render(empty), (std::vector<DisplayRun>{{" |", Fg::predictedBreak, Bg::none, -1}}));
}

TEST(SentenceDisplay, ActiveWordProfanityAndPunctuation) {
    const std::vector<StoredWord> words{{"Wow!", 1, 2}, {"darn", 2, 3}, {"...", 3, 4}};
    struct Case {
        const char* name;
        // Without a time "Wow!" stays one run. With any time, even one outside the word, its mark
        // is split off into a run of its own. A word is active from its start up to but not
        // including its end, so at 2.0 "Wow" has ended and "darn" has begun.
        std::optional<double> time;
        std::vector<DisplayRun> runs;
    };
    const Case cases[] = {
        {"not playing: profane word in the error colour",
         std::nullopt,
         {{"Wow!", Fg::label, Bg::none, 0},
          {" ", Fg::label, Bg::none, 1},
          {"darn", Fg::error, Bg::none, 1},
          {" ", Fg::label, Bg::none, 2},
          {"...", Fg::label, Bg::none, 2}}},
        {"at a word's start it is active, its mark is not",
         1.0,
         {{"Wow", Fg::label, Bg::accent, 0},
          {"!", Fg::label, Bg::none, 0},
          {" ", Fg::label, Bg::none, 1},
          {"darn", Fg::error, Bg::none, 1},
          {" ", Fg::label, Bg::none, 2},
          {"...", Fg::label, Bg::none, 2}}},
        {"at its end it is not; an active profane word gets the error background",
         2.0,
         {{"Wow", Fg::label, Bg::none, 0},
          {"!", Fg::label, Bg::none, 0},
          {" ", Fg::label, Bg::none, 1},
          {"darn", Fg::label, Bg::error, 1},
          {" ", Fg::label, Bg::none, 2},
          {"...", Fg::label, Bg::none, 2}}},
        {"a word of punctuation only is never highlighted",
         3.5,
         {{"Wow", Fg::label, Bg::none, 0},
          {"!", Fg::label, Bg::none, 0},
          {" ", Fg::label, Bg::none, 1},
          {"darn", Fg::error, Bg::none, 1},
          {" ", Fg::label, Bg::none, 2},
          {"...", Fg::label, Bg::none, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = input(words);
        in.currentTime = c.time;
        EXPECT_EQ(SentenceDisplay::render(in), c.runs);
    }
}

// Only marks at the very end are split off, so the bracket inside "(a)b" stays. The accented
// letter and the closing quote both take two bytes in UTF-8, so the split has to go by whole
// characters.
TEST(SentenceDisplay, TrailingPunctuationSplit) {
    EXPECT_EQ(SentenceDisplay::splitTrailingPunctuation("word?!"), (std::pair<std::string, std::string>{"word", "?!"}));
    EXPECT_EQ(SentenceDisplay::splitTrailingPunctuation("caf\u00e9\u00bb"),
              (std::pair<std::string, std::string>{"caf\u00e9", "\u00bb"}));
    EXPECT_EQ(SentenceDisplay::splitTrailingPunctuation("(a)b"), (std::pair<std::string, std::string>{"(a)b", ""}));
}

}  // namespace
}  // namespace vantrel
