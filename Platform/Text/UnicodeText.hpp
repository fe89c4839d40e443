#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

// Unicode text services over UTF-8 strings, in place of the platform's string operations.
// Pure functions; any thread. Invalid UTF-8 is read with each bad byte as U+FFFD.

// Unicode Normalization Form C; canonically equivalent texts give equal results.
std::string normalizedNFC(std::string_view text);

// True when the two texts are canonically equivalent (equal after NFC).
bool canonicallyEquivalent(std::string_view a, std::string_view b);

// The text without Unicode white-space and line-break characters at either end.
std::string trimWhitespaceAndNewlines(std::string_view text);

// The text with every carriage return and line feed pair turned into one line feed, so that text
// saved with either line end splits into the same lines.
std::string lineFeedLineEnds(std::string_view text);

// True when the bytes are well-formed UTF-8.
bool isValidUTF8(std::string_view text);

// The number of user-perceived characters (extended grapheme clusters).
std::size_t graphemeCount(std::string_view text);

}  // namespace vantrel
