/*
 * Runs the text rules of an integer field through tables of cases, in the order text meets them:
 * filtered while the user types, parsed as a signed 64-bit number, then held to optional bounds
 * when the edit ends. Filtering drops signs while parsing accepts one, so a negative value set
 * from outside the field still reads as a number. Rows carry a name for the trace, so a failure
 * tells which case broke.
 */
#include "Vantrel_Quen_FCP/SharedControlModels/IntegerFieldRules.hpp"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(IntegerFieldRules, TypingKeepsOnlyASCIIDigits) {
    struct Case {
        const char* name;
        std::string typed;
        std::string kept;
    };
    const Case cases[] = {
        {"letter inside", "12a3", "123"},
        {"pasted negative", "-15", "15"},
        {"plus, spaces and separators", "+1 000,5", "10005"},
        {"empty", "", ""},
        {"fraction sign", "1\u00bd", "1"},
        // Digits of other scripts could never be read as a number when the edit ends.
        {"Arabic-Indic three", "4\u0663", "4"},
        {"circled four", "\u24634", "4"},
        {"roman numeral", "\u21612", "2"},
        {"fullwidth seven", "\uff17", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntegerFieldRules::filtered(c.typed), c.kept);
    }
}

// A removed sign does not shield the zeros behind it: "-01920" loses the minus and then its
// leading zero, giving "1920". Only the leading run goes, so "1080" keeps its inner zero, and "0"
// alone leaves an empty field.
TEST(IntegerFieldRules, AFieldThatRefusesLeadingZerosCanNeverHoldZero) {
    using LeadingZeros = IntegerFieldRules::LeadingZeros;
    struct Case {
        const char* name;
        std::string typed;
        std::string refused;
        std::string kept;
    };
    const Case cases[] = {
        {"zero alone", "0", "", "0"},
        {"zeros before a number", "0060", "60", "0060"},
        {"minus then zero", "-0", "", "0"},
        {"zero inside", "1080", "1080", "1080"},
        {"zero after a removed sign", "-01920", "1920", "01920"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntegerFieldRules::filtered(c.typed, LeadingZeros::refused), c.refused);
        EXPECT_EQ(IntegerFieldRules::filtered(c.typed, LeadingZeros::kept), c.kept);
    }
}

// The smallest value needs its own case because its magnitude is one more than the largest
// positive number, so reading the digits first and negating afterwards would overflow. Text
// outside the range gives nothing rather than the nearest limit.
TEST(IntegerFieldRules, ParsesOnlyASignAndASCIIDigitsWithin64Bits) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::int64_t> value;
    };
    const Case cases[] = {
        {"plain", "42", 42},
        {"leading zeros", "007", 7},
        {"plus", "+5", 5},
        {"minus", "-3", -3},
        {"largest", "9223372036854775807", INT64_MAX},
        {"smallest", "-9223372036854775808", INT64_MIN},
        {"one past largest", "9223372036854775808", std::nullopt},
        {"twenty digits", "12345678901234567890", std::nullopt},
        {"empty", "", std::nullopt},
        {"lone sign", "-", std::nullopt},
        {"two signs", "+-1", std::nullopt},
        {"space", " 1", std::nullopt},
        {"non-ASCII digit", "\u0663", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntegerFieldRules::parse(c.text), c.value);
    }
}

// Text is replaced only when its number lies outside the bounds: "007" reads as 7, lies within 1
// to 100 and keeps its zeros, while "0000" reads as 0 and becomes "1". With the bounds crossed as
// {10, 5}, 7 is raised to 10 and then lowered to 5, so the maximum has the last word.
TEST(IntegerFieldRules, ClampsWhenTheEditEnds) {
    using Bounds = IntegerFieldRules::Bounds;
    struct Case {
        const char* name;
        std::string text;
        Bounds bounds;
        std::optional<std::string> result;  // nothing: the text stays as typed
    };
    const Case cases[] = {
        {"below min", "0", {1, 100}, "1"},
        {"above max", "250", {1, 100}, "100"},
        {"inside keeps leading zeros", "007", {1, 100}, std::nullopt},
        {"zeros below min", "0000", {1, 100}, "1"},
        {"plus inside stays", "+50", {1, 100}, std::nullopt},
        {"empty stays empty", "", {1, 100}, std::nullopt},
        {"overflow stays even with max", "12345678901234567890", {std::nullopt, 100}, std::nullopt},
        {"max wins over a larger min", "7", {10, 5}, "5"},
        {"max wins below both", "-20", {10, 5}, "5"},
        {"no bounds", "-20", {}, std::nullopt},
        {"negative set from outside, min 0", "-3", {0, std::nullopt}, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IntegerFieldRules::clampedAtEndOfEditing(c.text, c.bounds), c.result);
    }
}
