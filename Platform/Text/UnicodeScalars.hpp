#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// Code-point level classification over UTF-8, locale-independent. Pure functions; any thread.

// The text's code points; malformed bytes become U+FFFD.
std::u32string unicodeScalars(std::string_view text);
// General category L* or M*.
bool isLetterOrMarkScalar(char32_t scalar);
// General category M*: a combining mark, which belongs to the letter before it.
bool isMarkScalar(char32_t scalar);
// White space in the Unicode sense, line breaks included.
bool isWhitespaceScalar(char32_t scalar);
// The value 0 to 9 of a decimal digit of any script (general category Nd), or -1.
int decimalDigitValue(char32_t scalar);
// The code point that starts at byte `offset` of the text, with its length in bytes; a malformed
// sequence reads as U+FFFD over the bytes the decoder skips. `offset` must lie inside the text.
char32_t scalarAt(std::string_view text, std::size_t offset, std::size_t& length);
// General category P*.
bool isPunctuationScalar(char32_t scalar);
// True when the scalar's Unicode numeric value is a whole number: the decimal digits of every
// script, circled and superscript digits, roman numerals, CJK number characters. Fractions such
// as U+00BD have a numeric value that is not whole.
bool hasWholeNumberValue(char32_t scalar);
std::string utf8FromScalars(std::u32string_view scalars);

}  // namespace vantrel
