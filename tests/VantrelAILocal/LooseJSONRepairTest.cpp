/*
 * Pins how an almost-JSON model reply becomes an object that parses. Most tests are tables run in
 * a loop, with extractJSONObject as the full path: it picks the object out of the surrounding
 * text, repairs what does not parse, and gives nullopt if the result is still no object. The
 * remaining tests call the single steps directly, so a broken step can be told apart from a broken
 * combination. No state is shared between the tests.
 */
#include "VantrelAILocal/LooseJSONRepair.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace vantrel;
using namespace vantrel::LooseJSONRepair;

TEST(LooseJSONRepair, ExtractsAndRepairsModelReplies) {
    struct Case {
        const char* name;
        std::string reply;
        // nullopt means that the reply yields no object at all, which differs from an empty
        // string.
        std::optional<std::string> expected;
    };
    const std::string fence = "```";
    const Case cases[] = {
        {"code fence", fence + "json\n{\"a\": 1}\n" + fence, R"({"a": 1})"},
        {"prose around", "Here you go: {\"a\": 1} Hope it helps!", R"({"a": 1})"},
        {"two objects", R"({"a": 1} and then {"b": 2})", std::nullopt},
        {"closing before opening", "}{", std::nullopt},
        {"no braces", "no object here", std::nullopt},
        {"quarter", R"({"a": 1/4})", R"({"a": 0.25})"},
        {"six decimals", R"({"s": 1/10.867})", R"({"s": 0.092022})"},
        {"division by zero", R"({"d": 5/0})", R"({"d": 0})"},
        {"no precedence", R"({"x": 2+3*4})", R"({"x": 20})"},
        {"negative operands", R"({"n": -2*-3})", R"({"n": 6})"},
        {"spaces around operator", R"({"k": 10 - 2.5})", R"({"k": 7.5})"},
        {"inside an array", R"({"v": [1-3, 4]})", R"({"v": [-2, 4]})"},
        {"trailing commas", R"({"a": [1, 2,], "b": {"c": 3,},})", R"({"a": [1, 2], "b": {"c": 3}})"},
        {"stray backslash", R"({"p": "C:\Users"})", R"({"p": "C:Users"})"},
        {"valid escapes stay", R"({"p": "a\nb \"q\" \u00e9 \x"})", R"({"p": "a\nb \"q\" \u00e9 x"})"},
        {"exponent is valid and untouched", R"({"e": 1e-3})", R"({"e": 1e-3})"},
        {"valid object untouched", R"({"s": "a, 3-4"})", R"({"s": "a, 3-4"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extractJSONObject(c.reply), c.expected);
    }
}

// A repair triggered elsewhere in the object used to rewrite text inside strings as well: a time
// range lost its minutes and an escaped backslash became an invalid escape.
TEST(LooseJSONRepair, RepairLeavesStringContentsAlone) {
    struct Case {
        const char* name;
        std::string reply;
        std::string expected;
    };
    // Each reply also holds a real defect outside the string, such as 1/2 or a trailing comma.
    // Without it the object would already parse and the repair would not be put to the test.
    const Case cases[] = {
        {"time range", R"({"when": "10:30-11:00", "n": 1/2})", R"({"when": "10:30-11:00", "n": 0.5})"},
        {"arithmetic-looking text", R"({"s": "a, 3-4", "h": 1/2})", R"({"s": "a, 3-4", "h": 0.5})"},
        {"escaped backslash before a letter", R"({"p": "C:\\Users", "n": 1/2})", R"({"p": "C:\\Users", "n": 0.5})"},
        {"comma before a brace in a string", R"({"s": "x,}", "a": [1,],})", R"({"s": "x,}", "a": [1]})"},
        {"escaped quote keeps string open", R"({"s": "say \"1-2\"", "n": 2*3})", R"({"s": "say \"1-2\"", "n": 6})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extractJSONObject(c.reply), std::optional<std::string>(c.expected));
    }
}

// Models write no-break and ideographic spaces and digits of other scripts; the repair reads them
// as Unicode white space and decimal digits.
TEST(LooseJSONRepair, UnicodeWhiteSpaceAndDigits) {
    struct Case {
        const char* name;
        std::string reply;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"no-break space before the operator", "{\"a\": 1\u00A0+ 2}", R"({"a": 3})"},
        {"next line and line separator around it", "{\"a\": 6\u0085/\u20283}", R"({"a": 2})"},
        {"ideographic space after the operator", "{\"a\": [4 *\u30002]}", R"({"a": [8]})"},
        {"Arabic-Indic digits", "{\"a\": \u0661\u0662-\u0662}", R"({"a": 10})"},
        {"fullwidth digits", "{\"a\": \uFF11\uFF12*\uFF12}", R"({"a": 24})"},
        {"Devanagari fraction", "{\"a\": \u096A.\u096B + 1}", R"({"a": 5.5})"},
        {"superscript two is no decimal digit", "{\"a\": \u00B2+1}", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extractJSONObject(c.reply), c.expected);
    }
    // White space that JSON itself does not allow stays where it was; only the comma goes.
    EXPECT_EQ(repairLooseJSON("{\"a\": [1,\u00A0], \"b\": 2,\u3000}"), "{\"a\": [1\u00A0], \"b\": 2\u3000}");
}

TEST(LooseJSONRepair, FoldsAtMostTwoHundredPairs) {
    std::string body;
    // Builds 201 separate array elements, one more than the limit, so the last fold is refused.
    for (int i = 0; i < 201; ++i) {
        body += (i == 0 ? "" : ", ") + std::string("1+1");
    }
    const std::string text = "{\"v\": [" + body + "]}";
    const std::string folded = evalValueArithmetic(text);
    // Equal first and last positions rule out a second leftover pair, but they would also be equal
    // if nothing were found. The npos check below closes that gap.
    EXPECT_EQ(folded.find("1+1"), folded.rfind("1+1")) << "exactly one pair stays unfolded";
    EXPECT_NE(folded.find("1+1"), std::string::npos);
    // The one unfolded 1+1 is not valid JSON, so the whole reply is rejected instead of being
    // returned half repaired.
    EXPECT_EQ(extractJSONObject(text), std::nullopt);
}

TEST(LooseJSONRepair, FormatsNumberLiterals) {
    struct Case {
        const char* name;
        double value;
        const char* expected;
    };
    // Trailing zeros are dropped after rounding to six decimals, so 0.30000000000000004 prints as
    // 0.3. The sign survives when a tiny negative value rounds away, giving -0, whereas an exact
    // negative zero prints as 0. Large whole values are written out in full, without an exponent.
    const Case cases[] = {
        {"whole", 3.0, "3"},
        {"half", 2.5, "2.5"},
        {"third", 1.0 / 3.0, "0.333333"},
        {"two thirds", 2.0 / 3.0, "0.666667"},
        {"binary fraction noise", 0.1 * 3, "0.3"},
        {"tiny positive", 4e-7, "0"},
        {"tiny negative", -4e-7, "-0"},
        {"negative zero", -0.0, "0"},
        {"negative whole", -12.0, "-12"},
        {"1e15 by formatting", 1e15, "1000000000000000"},
        {"1e16", 1e16, "10000000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(numLiteral(c.value), c.expected);
    }
}

// The check is strict: a trailing comma fails here although the repair would remove it, and empty
// text gives false.
TEST(LooseJSONRepair, ParsesOnlyObjectsAtTopLevel) {
    EXPECT_TRUE(parsesAsObject(R"({"a": [1, {"b": null}]})"));
    EXPECT_FALSE(parsesAsObject("[1, 2]"));
    EXPECT_FALSE(parsesAsObject("\"text\""));
    EXPECT_FALSE(parsesAsObject(""));
    EXPECT_FALSE(parsesAsObject(R"({"a": 1,})"));
}
