/*
 * Checks decoding of single scalars from UTF-8 and the classification of digits and marks. Broken
 * input must still give a scalar and a length above zero, so a loop that advances by the length
 * gets to the end.
 */
#include "Platform/Text/UnicodeScalars.hpp"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(UnicodeScalars, ReadsOneScalarAtAByteOffset) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t offset;
        char32_t scalar;
        std::size_t length;
    };
    // E3 80 is the start of a three-byte sequence: both bytes together give one U+FFFD, with
    // length 2.
    const Case cases[] = {
        {"ASCII", "ab", 1, U'b', 1},
        {"two bytes", "x\u00A0", 1, 0xA0, 2},
        {"three bytes", "\u3000", 0, 0x3000, 3},
        {"four bytes", "\U0001F600", 0, 0x1F600, 4},
        {"lone continuation byte", "\x80z", 0, 0xFFFD, 1},
        {"sequence cut short", "\xE3\x80", 0, 0xFFFD, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t length = 0;
        EXPECT_EQ(scalarAt(c.text, c.offset, length), c.scalar);
        EXPECT_EQ(length, c.length);
    }
}

TEST(UnicodeScalars, DecimalDigitsOfEveryScriptAndMarks) {
    EXPECT_EQ(decimalDigitValue(U'7'), 7);
    EXPECT_EQ(decimalDigitValue(0x0663), 3);  // Arabic-Indic three
    EXPECT_EQ(decimalDigitValue(0xFF19), 9);  // fullwidth nine
    EXPECT_EQ(decimalDigitValue(0x00B2), -1) << "superscript two is a number, not a decimal digit";
    EXPECT_EQ(decimalDigitValue(0x2167), -1) << "Roman numeral eight";
    EXPECT_EQ(decimalDigitValue(U'a'), -1);
    EXPECT_TRUE(isMarkScalar(0x0301));
    EXPECT_TRUE(isMarkScalar(0x031B));
    EXPECT_FALSE(isMarkScalar(U'a'));
    // U+1EDF is a letter with its marks built in, so it is no mark itself.
    EXPECT_FALSE(isMarkScalar(0x1EDF));
}
