/*
 * Checks the regular expression wrapper on UTF-16 text: positions, Unicode classes, searches in a
 * range, missing groups, replacement and escaping, along with the text conversions it is used
 * with. Patterns are given as UTF-8, while texts and results are UTF-16, so the tests convert
 * between them.
 */
#include "Platform/Text/RegularExpression.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// The literal is split before "b" because a hex escape would otherwise take the b as another
// digit.
TEST(RegularExpression, CountsPositionsInUTF16Units) {
    // "é" is one unit, the emoji two: the match of "b" starts at unit 4.
    const std::u16string text = utf16FromUTF8("a\xC3\xA9\xF0\x9F\x98\x80" "b");
    const auto match = RegularExpression("b").firstMatch(text);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->range(), (TextRange{4, 1}));
}

TEST(RegularExpression, UnicodeWordClassesAndMultilineAnchors) {
    const std::u16string text = utf16FromUTF8("  // #float x\n// #Äpfel y\nz // #int");
    const RegularExpression directive(R"((?m)^[ \t]*//[ \t]*#(\w+)(?![-\w:])([^\n]*)$)");
    const auto found = directive.matches(text);
    // The third line is not found, since "z" stands before its slashes and the pattern allows only
    // blanks there.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(utf8FromUTF16(found[0].group(1)), "float");
    EXPECT_EQ(utf8FromUTF16(found[1].group(1)), "\xC3\x84pfel");
    EXPECT_EQ(utf8FromUTF16(found[1].group(2)), " y");
}

TEST(RegularExpression, RangeSearchUsesAnchoringOpaqueBounds) {
    const std::u16string text = u"xuniform float a;";
    const RegularExpression declaration(R"(\buniform\s+float\s+(\w+))");
    // In the whole text "x" and "u" are both word characters, so there is no boundary between
    // them.
    EXPECT_FALSE(declaration.firstMatch(text));
    // Inside the range the word boundary cannot see the "x" before it.
    const auto inRange = declaration.firstMatch(text, TextRange{1, text.size() - 1});
    ASSERT_TRUE(inRange);
    EXPECT_EQ(inRange->group(1), u"a");
    // Positions count from the start of the text, not of the range: "a" is unit 15 of the text,
    // though unit 14 of the range.
    EXPECT_EQ(inRange->range(1).location, 15u);
    EXPECT_TRUE(RegularExpression("^uniform").firstMatch(text, TextRange{1, 7}));
    // Units 1 to 10 hold "uniform fl", so the match would have to run past the end of the range.
    EXPECT_FALSE(declaration.firstMatch(text, TextRange{1, 10}));
}

TEST(RegularExpression, AbsentGroupsAndInvalidPatterns) {
    const auto match = RegularExpression(R"(a(b)?(c))").firstMatch(u"ac");
    ASSERT_TRUE(match);
    // The optional group took no part in the match. Its text is empty, so only hasGroup tells it
    // from a group that matched nothing; a number beyond the pattern's groups is also just absent.
    EXPECT_FALSE(match->hasGroup(1));
    EXPECT_EQ(match->group(1), u"");
    EXPECT_EQ(match->group(2), u"c");
    EXPECT_FALSE(match->hasGroup(7));

    // An invalid pattern does not throw. It finds nothing and replacing returns the text
    // unchanged.
    const RegularExpression broken("(unclosed");
    EXPECT_FALSE(broken.isValid());
    EXPECT_FALSE(broken.firstMatch(u"(unclosed"));
    EXPECT_TRUE(broken.matches(u"anything").empty());
    EXPECT_EQ(broken.replacingMatches(u"keep", u""), u"keep");
}

TEST(RegularExpression, ReplacesEveryMatch) {
    EXPECT_EQ(RegularExpression(R"("[^"]*")").replacingMatches(u"label=\"a b\" multiple x=\"\"", u""),
              u"label= multiple x=");
    EXPECT_EQ(RegularExpression(R"((\d+))").replacingMatches(u"a1b22", u"<$1>"), u"a<1>b<22>");
}

TEST(RegularExpression, EscapedPatternMatchesOnlyItsOwnText) {
    // Each text, escaped, must compile and match itself whole, and not a text it would match as a
    // pattern.
    struct Case { const char* name; std::string text; std::string lookalike; };
    // Each lookalike targets one way to escape badly. If a text were merely wrapped in \Q and \E,
    // its own \E would end the quote and leave .* active, which matches "yy".
    const Case cases[] = {
        {"quantifier and group", "1/(2)+", "1/22"},
        {"class and anchor", "[a]^$", "a"},
        {"backslash and dot", "a\\d.b", "a5xb"},
        {"quote-end sequence", "x\\E.*", "x\\Eyy"},
        {"non-ASCII and blank", "\xC3\xA9 \xF0\x9F\x98\x80|", "\xC3\xA9 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the anchors a match of some part of the text would be enough.
        const RegularExpression pattern("^" + RegularExpression::escapedPattern(c.text) + "$");
        ASSERT_TRUE(pattern.isValid());
        EXPECT_TRUE(pattern.firstMatch(utf16FromUTF8(c.text)));
        EXPECT_FALSE(pattern.firstMatch(utf16FromUTF8(c.lookalike)));
        const std::u16string wide = utf16FromUTF8(c.text);
        EXPECT_EQ(RegularExpression::escapedPattern(wide), utf16FromUTF8(RegularExpression::escapedPattern(c.text)));
    }
}

TEST(RegularExpression, CaseMappingFollowsUnicode) {
    EXPECT_EQ(lowercasedText(u"Buffer \u00C4"), u"buffer \u00E4");
    EXPECT_EQ(uppercasedText(u"stra\u00DFe"), u"STRASSE");
    // The byte FF cannot occur in UTF-8 and becomes U+FFFD, while the "a" after it survives.
    EXPECT_EQ(utf8FromUTF16(utf16FromUTF8("\xFF" "a")), "\xEF\xBF\xBD" "a");
}

}  // namespace
}  // namespace vantrel
