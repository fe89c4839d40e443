/*
 * Converts between UTF-8 and code points and answers questions about single code points from ICU's
 * character data. Decoding turns a malformed sequence into U+FFFD, while encoding leaves out
 * values that UTF-8 cannot hold.
 */
#include "Platform/Text/UnicodeScalars.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>

namespace vantrel {

std::u32string unicodeScalars(std::string_view text) {
    std::u32string scalars;
    // A code point takes at least one byte, so the byte count is an upper bound and the loop never
    // reallocates.
    scalars.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::int32_t length = std::int32_t(text.size());
    std::int32_t offset = 0;
    while (offset < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        scalars.push_back(c < 0 ? U'\uFFFD' : char32_t(c));
    }
    return scalars;
}

bool isLetterOrMarkScalar(char32_t scalar) {
    return (U_GET_GC_MASK(UChar32(scalar)) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

bool isMarkScalar(char32_t scalar) { return (U_GET_GC_MASK(UChar32(scalar)) & U_GC_M_MASK) != 0; }

bool isWhitespaceScalar(char32_t scalar) { return u_isUWhiteSpace(UChar32(scalar)); }

int decimalDigitValue(char32_t scalar) {
    // Arabic-Indic five (U+0665) gives 5; superscript two is not in category Nd and gives -1.
    return u_charType(UChar32(scalar)) == U_DECIMAL_DIGIT_NUMBER ? u_charDigitValue(UChar32(scalar)) : -1;
}

char32_t scalarAt(std::string_view text, std::size_t offset, std::size_t& length) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto next = std::int32_t(offset);
    UChar32 c = 0;
    U8_NEXT(bytes, next, std::int32_t(text.size()), c);
    // U8_NEXT has moved next past the sequence: in "aé" at offset 1 it ends at 3, so length is 2.
    length = std::size_t(next) - offset;
    return c < 0 ? U'\uFFFD' : char32_t(c);
}

bool isPunctuationScalar(char32_t scalar) { return (U_GET_GC_MASK(UChar32(scalar)) & U_GC_P_MASK) != 0; }

bool hasWholeNumberValue(char32_t scalar) {
    const double value = u_getNumericValue(UChar32(scalar));
    // The marker for "no value" is itself a whole number, so it needs its own test. One half is
    // 0.5 against a floor of 0 and fails; roman twelve is 12 and passes.
    return value != U_NO_NUMERIC_VALUE && value == std::floor(value);
}

std::string utf8FromScalars(std::u32string_view scalars) {
    std::string text;
    text.reserve(scalars.size());
    for (char32_t c : scalars) {
        std::uint8_t buffer[4];
        std::int32_t length = 0;
        UBool error = false;
        U8_APPEND(buffer, length, 4, UChar32(c), error);
        // U8_APPEND sets error for surrogates and for values above U+10FFFF.
        if (!error) {
            text.append(reinterpret_cast<const char*>(buffer), std::size_t(length));
        }
    }
    return text;
}

}  // namespace vantrel
