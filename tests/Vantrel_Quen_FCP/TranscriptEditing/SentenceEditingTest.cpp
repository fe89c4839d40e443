/*
 * Checks the round trip between a sentence and the text field it is edited in. Caption breaks are
 * shown as free-standing bars, a committed draft is taken apart again into text and break
 * positions, and those positions are then sorted and limited to the sentence. Moving between
 * sentences by row ID is checked as well.
 */
#include "Vantrel_Quen_FCP/TranscriptEditing/SentenceEditing.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using Words = std::vector<StoredWord>;

Words words(std::initializer_list<const char*> texts) {
    Words result;
    for (const char* text : texts) {
        result.push_back({text, 0, 1});
    }
    return result;
}

TEST(SentenceEditing, EditableTextShowsBreaksAsBars) {
    struct Case {
        const char* name;
        Words words;
        std::set<int> breaks;
        std::string text;
    };
    // A break number is the index of the word its bar stands before, so 3 puts the bar before "d".
    // Break 0 would stand before the first word and is not shown.
    const Case cases[] = {
        {"no breaks, words trimmed", words({" one", "two\t", "three"}), {}, "one two three"},
        {"breaks at 0 and 3", words({"a", "b", "c", "d"}), {0, 3}, "a b c | d"},
        {"break past the end is not shown", words({"a", "b"}), {5}, "a b"},
        {"no words", {}, {1}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SentenceEditing::editableText(c.words, c.breaks), c.text);
    }
}

TEST(SentenceEditing, CommittedDraftsGiveTextAndBreakPositions) {
    struct Case {
        const char* name;
        std::string draft;
        SentenceEditing::CommittedDraft committed;
    };
    // Only blanks separate tokens, and a token that is just "|" records the number of words read
    // so far: in "a | | b" both bars come after one word, hence {1, 1}. Duplicates and 0 are kept
    // here and left to validatedBreaks. A draft without words falls back to the original text but
    // keeps its bars.
    const Case cases[] = {
        {"plain words, extra blanks", "  one  two ", {"one two", {}}},
        {"bar before two words", "| a b", {"a b", {0}}},
        {"two bars in a row", "a | | b", {"a b", {1, 1}}},
        {"only blanks", "   ", {"Original text", {}}},
        {"only bars", "| |", {"Original text", {0, 0}}},
        {"bar glued to a word", "a|b c", {"a|b c", {}}},
        {"tab stays inside a token", "a\tb | c", {"a\tb c", {1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SentenceEditing::commitDraft(c.draft, "Original text"), c.committed);
    }
}

TEST(SentenceEditing, TabMovesToNeighbourSentencesAndStaysAtTheEnds) {
    // The IDs have gaps where headers lie, so the move goes by place in this list: 3 leads to 5.
    // An ID not listed, such as 4, has no neighbour.
    const std::vector<int> ids{2, 3, 5};
    EXPECT_EQ(SentenceEditing::neighbourRow(ids, 3, 1), 5);
    EXPECT_EQ(SentenceEditing::neighbourRow(ids, 3, -1), 2);
    EXPECT_EQ(SentenceEditing::neighbourRow(ids, 5, 1), std::nullopt);
    EXPECT_EQ(SentenceEditing::neighbourRow(ids, 2, -1), std::nullopt);
    EXPECT_EQ(SentenceEditing::neighbourRow(ids, 4, 1), std::nullopt);
}

TEST(SentenceEditing, CommittedBreaksAreSortedUniqueAndInsideTheSentence) {
    // For four words the valid breaks are 1 to 3.
    EXPECT_EQ(SentenceEditing::validatedBreaks({3, 1, 3, 0, -2, 4, 9}, 4), (std::vector<int>{1, 3}));
    EXPECT_EQ(SentenceEditing::validatedBreaks({0, 0}, 2), std::vector<int>{});
    EXPECT_EQ(SentenceEditing::validatedBreaks({1}, 1), std::vector<int>{});
}

}  // namespace
}  // namespace vantrel
