/*
 * Checks how two versions of a text become a pair of styled lines for display. Texts are split
 * into tokens, the token lists are compared, and a changed block is shown either letter by letter
 * or as one removed and one inserted run, depending on how much its two sides share. The removed
 * runs go to the old line and the inserted ones to the new line, while unmarked text stands in
 * both.
 */
#include "Vantrel_Quen_FCP/TranscriptEditing/AIWordDiff.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using AIWordDiff::StyledRun;
using Mark = StyledRun::Mark;
using Lines = std::pair<AIWordDiff::StyledText, AIWordDiff::StyledText>;

// Joining the tokens gives the input back. Accented letters count as word characters, so a
// two-byte letter must not cut a word.
TEST(AIWordDiff, TokensAlternateWordsAndTheRest) {
    EXPECT_EQ(AIWordDiff::tokenize("Hello, world 42!"),
              (std::vector<std::string>{"Hello", ", ", "world", " ", "42", "!"}));
    EXPECT_TRUE(AIWordDiff::tokenize("").empty());
    EXPECT_EQ(AIWordDiff::tokenize("\u00e9t\u00e9 ok"), (std::vector<std::string>{"\u00e9t\u00e9", " ", "ok"}));
}

TEST(AIWordDiff, RenderedLinesOfTheExamples) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        Lines lines;
        // Inserted letters come first, removed ones second. Counting goes by characters and not by
        // the rendered runs: the added comma counts {1, 0} although the lines mark a removed blank
        // and an inserted ", ".
        AIWordDiff::ChangeCounts counts;
    };
    const Case cases[] = {
        {"unchanged", "Same words.", "Same words.", {{{"Same words.", Mark::none}}, {{"Same words.", Mark::none}}}, {0, 0}},
        {"a comma added: the blank block shows whole",
         "Well I see",
         "Well, I see",
         {{{"Well", Mark::none}, {" ", Mark::removed}, {"I see", Mark::none}},
          {{"Well", Mark::none}, {", ", Mark::inserted}, {"I see", Mark::none}}},
         {1, 0}},
        {"one letter inserted inside a word: character mode",
         "a house b",
         "a hourse b",
         {{{"a house b", Mark::none}}, {{"a hou", Mark::none}, {"r", Mark::inserted}, {"se b", Mark::none}}},
         {1, 0}},
        {"a word with nothing in common: whole block",
         "the cat",
         "the dog",
         {{{"the ", Mark::none}, {"cat", Mark::removed}}, {{"the ", Mark::none}, {"dog", Mark::inserted}}},
         {3, 3}},
        {"empty old text", "", "New text", {{}, {{"New text", Mark::inserted}}}, {8, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AIWordDiff::render(c.before, c.after), c.lines);
        EXPECT_EQ(AIWordDiff::changeCounts(c.before, c.after), c.counts);
    }
}

TEST(AIWordDiff, AlikeThresholdIsFourTenthsOfTheShorterSide) {
    // Shorter side 5 with a common run of 2 (0.4): character mode.
    AIWordDiff::StyledText before;
    AIWordDiff::StyledText after;
    // The limit itself still counts as alike: 2 / 5 is exactly 0.4. appendChange adds to the lines
    // it is given, hence the clearing before the second call.
    AIWordDiff::appendChange("abxyz", "abqrstu", before, after);
    EXPECT_EQ(before, (AIWordDiff::StyledText{{"ab", Mark::none}, {"xyz", Mark::removed}}));
    // Shorter side 6 with the same run (0.33): one block each.
    before.clear();
    after.clear();
    AIWordDiff::appendChange("abxyzw", "abqrstu", before, after);
    EXPECT_EQ(before, (AIWordDiff::StyledText{{"abxyzw", Mark::removed}}));
    EXPECT_EQ(after, (AIWordDiff::StyledText{{"abqrstu", Mark::inserted}}));
}

TEST(AIWordDiff, ScriptsCountsAndCase) {
    using Op = AIWordDiff::Op;
    // Keeping "a" would give an equally short script, so this pins which one is chosen.
    EXPECT_EQ(AIWordDiff::diff({"a", "b"}, {"b", "a"}),
              (std::vector<Op>{{Op::Kind::remove, "a"}, {Op::Kind::equal, "b"}, {Op::Kind::insert, "a"}}));
    EXPECT_EQ(AIWordDiff::changeCounts("ab", "ba"), (AIWordDiff::ChangeCounts{1, 1}));
    EXPECT_EQ(AIWordDiff::longestCommonRun({"a", "b", "c"}, {"x", "b", "c"}), 2);
    EXPECT_EQ(AIWordDiff::longestCommonRun({}, {"a"}), 0);
    // Only the first letter changes case: one replaced letter.
    EXPECT_EQ(AIWordDiff::render("hello", "Hello"),
              (Lines{{{"h", Mark::removed}, {"ello", Mark::none}}, {{"H", Mark::inserted}, {"ello", Mark::none}}}));
}

}  // namespace
}  // namespace vantrel
