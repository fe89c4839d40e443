#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Number text as FCPXML documents and the clip fingerprints need it: strict C-locale parsing that
// never depends on the user's locale, and the shortest text that reads back to the same value.
// Pure functions; any thread.
namespace vantrel::FCPXMLNumbers {

// The shortest decimal text that reads back to the same value of the given width. Whole values
// keep ".0" ("3.0", "-6.0"); magnitudes below 0.0001, and from 2^53 (2^24 for float) on, use the
// exponent form with at least two exponent digits ("1e-05", "9.007199254740992e+15"). Zero keeps
// its sign ("-0.0"); infinities and NaN are "inf", "-inf" and "nan".
std::string shortestText(double value);
std::string shortestText(float value);

// A floating-point number in the C library's syntax (sign, decimals, exponent, hexadecimal form,
// "inf", "nan"), read in the C locale. Nothing when the text is empty, begins with white space or
// NUL, or is not consumed whole. Out-of-range values read as the library gives them (infinity, 0).
std::optional<double> parseDouble(std::string_view text);
std::optional<float> parseFloat(std::string_view text);

// An optional "+" or "-" followed by one or more decimal digits and nothing else, fitting the type.
// The unsigned form accepts "-" only before a value of zero.
std::optional<std::int64_t> parseInt64(std::string_view text);
std::optional<std::uint32_t> parseUInt32(std::string_view text);
// The same rule with hexadecimal digits (either letter case), fitting 32 bits.
std::optional<std::uint32_t> parseHexUInt32(std::string_view text);

}  // namespace vantrel::FCPXMLNumbers
