/*
 * Checks the UTF-8 text helpers: normalisation, trimming, counting characters as a reader sees
 * them and converting line ends. The expected values show that canonically equal spellings are
 * treated alike.
 */
#include "Platform/Text/UnicodeText.hpp"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(UnicodeText, NormalisesAndComparesCanonically) {
    EXPECT_EQ(normalizedNFC("cafe\u0301"), "caf\u00e9");
    EXPECT_TRUE(canonicallyEquivalent("cafe\u0301", "caf\u00e9"));
    EXPECT_FALSE(canonicallyEquivalent("cafe", "caf\u00e9"));
}

TEST(UnicodeText, TrimsUnicodeWhitespaceAndNewlines) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    // Trimming works on scalars, not bytes: U+3000 takes three bytes and must go as a whole.
    const Case cases[] = {
        {"ascii", " \t a b \r\n", "a b"},
        {"no-break and ideographic spaces", "\u00a0x\u3000", "x"},
        {"line and paragraph separators", "\u2028x\u2029", "x"},
        {"only spaces", " \n ", ""},
        {"empty", "", ""},
        {"inner spaces kept", "a \u00a0 b", "a \u00a0 b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trimWhitespaceAndNewlines(c.text), c.expected);
    }
}

TEST(UnicodeText, CountsUserPerceivedCharacters) {
    EXPECT_EQ(graphemeCount(""), 0u);
    EXPECT_EQ(graphemeCount("abc"), 3u);
    // The e and its combining accent are five scalars with "caf" but four characters.
    EXPECT_EQ(graphemeCount("cafe\u0301"), 4u);
    EXPECT_EQ(graphemeCount("\U0001F44D\U0001F3FD"), 1u);                    // thumbs up with skin tone
    EXPECT_EQ(graphemeCount("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 1u);  // family sequence
}

TEST(UnicodeText, CarriageReturnLineFeedPairsBecomeLineFeeds) {
    EXPECT_EQ(lineFeedLineEnds("a\r\nb\r\n\r\nc"), "a\nb\n\nc");
    EXPECT_EQ(lineFeedLineEnds("lone\rreturn\n\r"), "lone\rreturn\n\r") << "only pairs are line ends here";
    // One pass only: the first return stays and the pair after it becomes a line feed, so the
    // result again holds a pair.
    EXPECT_EQ(lineFeedLineEnds("\r\r\n"), "\r\n");
    EXPECT_EQ(lineFeedLineEnds(""), "");
}
