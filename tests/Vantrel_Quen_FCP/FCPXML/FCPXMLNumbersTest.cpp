/*
 * Checks number text in both directions: writing a float or double as the shortest text that reads
 * back the same, and reading text strictly, so that input which isn't a number from its first to
 * its last character gives nullopt. The decimal test asks for a comma-decimal locale, because the
 * process locale must have no say in the result.
 */
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLNumbers.hpp"

#include <gtest/gtest.h>
#include <clocale>
#include <cmath>
#include <limits>

using namespace vantrel::FCPXMLNumbers;

TEST(FCPXMLNumbers, WritesTheShortestRoundTripText) {
    struct Case {
        const char* name;
        double value;
        const char* expected;
    };
    // Plain notation holds from 0.0001 up to just below 2^53; outside that range the text switches
    // to an exponent of at least two digits. A whole number keeps .0 and negative zero keeps its
    // sign.
    const Case cases[] = {
        {"whole keeps .0", 3.0, "3.0"},
        {"negative whole", -6.0, "-6.0"},
        {"zero", 0.0, "0.0"},
        {"negative zero", -0.0, "-0.0"},
        {"fraction", 12.5, "12.5"},
        {"shortest not exact", 0.1, "0.1"},
        {"sum error shows", 0.1 + 0.2, "0.30000000000000004"},
        {"ten thousandth stays plain", 0.0001, "0.0001"},
        {"below ten thousandth", 0.00001, "1e-05"},
        {"small with digits", 1.25e-7, "1.25e-07"},
        {"large below 2^53", 1234567890123.5, "1234567890123.5"},
        {"2^53 and up", 9007199254740992.0, "9.007199254740992e+15"},
        {"big exponent", 1e300, "1e+300"},
        {"infinity", std::numeric_limits<double>::infinity(), "inf"},
        {"minus infinity", -std::numeric_limits<double>::infinity(), "-inf"},
        {"nan", std::nan(""), "nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shortestText(c.value), c.expected);
    }
    // A float is shortened by its own precision: widened to double first, 0.1f would read
    // 0.10000000149011612. At 2^24, 16777216, it already uses an exponent, where a double would
    // not until 2^53.
    EXPECT_EQ(shortestText(0.1f), "0.1");
    EXPECT_EQ(shortestText(-3.0f), "-3.0");
    EXPECT_EQ(shortestText(1e-5f), "1e-05");
    EXPECT_EQ(shortestText(16777216.0f), "1.6777216e+07");
    EXPECT_EQ(shortestText(0.3f), "0.3");
}

TEST(FCPXMLNumbers, ParsesWholeCLocaleNumbersOnly) {
    // A comma-decimal locale must not change how documents read.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale call may overwrite the string it returned.
    const std::string saved = previous != nullptr ? previous : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");

    struct Case {
        const char* name;
        // A std::string keeps its length, so the cases with a NUL reach the parser whole.
        std::string text;
        std::optional<double> expected;
    };
    // C's strtod skips leading white space and stops at the first character it can't use; here
    // both kinds of text must be refused.
    const Case cases[] = {
        {"integer", "3600", 3600.0},
        {"decimal", "12.5", 12.5},
        {"signed", "+2", 2.0},
        {"negative", "-3", -3.0},
        {"exponent", "1e-3", 0.001},
        {"hexadecimal", "0x10", 16.0},
        {"infinity", "inf", std::numeric_limits<double>::infinity()},
        {"comma decimal", "12,5", std::nullopt},
        {"empty", "", std::nullopt},
        {"leading space", " 5", std::nullopt},
        {"leading tab", "\t5", std::nullopt},
        {"trailing space", "5 ", std::nullopt},
        {"letters", "abc", std::nullopt},
        {"embedded NUL", std::string("5\0", 2), std::nullopt},
        {"leading NUL", std::string("\0" "5", 2), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseDouble(c.text), c.expected);
    }
    EXPECT_EQ(parseFloat("0.5"), 0.5f);
    EXPECT_EQ(parseFloat("0.5x"), std::nullopt);
    // The locale belongs to the whole process, so later tests would inherit it.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(FCPXMLNumbers, ParsesStrictIntegers) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::int64_t> int64;
        std::optional<std::uint32_t> uint32;
        std::optional<std::uint32_t> hex;
    };
    // The same digits may pass one parser and fail another: 4294967295 fits uint32, but as hex its
    // ten digits need more than 32 bits, while FFFFFFFF reads only as hex. Minus zero is 0 even
    // for the unsigned parsers.
    const Case cases[] = {
        {"plain", "12", 12, 12u, 0x12u},
        {"plus sign", "+7", 7, 7u, 7u},
        {"negative", "-3", -3, std::nullopt, std::nullopt},
        {"minus zero", "-0", 0, 0u, 0u},
        {"fraction", "1.5", std::nullopt, std::nullopt, std::nullopt},
        {"space", " 1", std::nullopt, std::nullopt, std::nullopt},
        {"sign only", "-", std::nullopt, std::nullopt, std::nullopt},
        {"empty", "", std::nullopt, std::nullopt, std::nullopt},
        {"32-bit max", "4294967295", 4294967295, 4294967295u, std::nullopt},
        {"beyond 32 bits", "4294967296", 4294967296, std::nullopt, std::nullopt},
        {"int64 min", "-9223372036854775808", std::numeric_limits<std::int64_t>::min(), std::nullopt, std::nullopt},
        {"beyond int64", "9223372036854775808", std::nullopt, std::nullopt, std::nullopt},
        {"hex letters", "61756678", 61756678, 61756678u, 0x61756678u},
        {"hex upper", "FFFFFFFF", std::nullopt, std::nullopt, 0xFFFFFFFFu},
        {"hex prefix", "0x1", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseInt64(c.text), c.int64);
        EXPECT_EQ(parseUInt32(c.text), c.uint32);
        EXPECT_EQ(parseHexUInt32(c.text), c.hex);
    }
}
