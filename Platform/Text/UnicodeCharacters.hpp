#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Character-level text services over UTF-8, locale-independent. Pure functions; any thread.

// Unicode lower and upper case mapping (root locale, so no Turkish dotless i).
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// The user-perceived characters (extended grapheme clusters) of the text, in order.
std::vector<std::string> graphemeClusters(std::string_view text);

// True when the character's first code point is punctuation (general category P*) or a symbol (S*).
bool isPunctuationOrSymbol(std::string_view character);

// True when the character's first code point is a letter (L*) or a number (N*).
bool isLetterOrNumber(std::string_view character);

// The text without Unicode punctuation (P*) code points at either end.
std::string trimPunctuation(std::string_view text);

// The text with its first user-perceived character upper-cased and the rest unchanged.
std::string uppercasedFirstCharacter(std::string_view text);
// The text without spaces and tabs (tab and the space separators Zs) at either end; line breaks stay.
std::string trimSpacesAndTabs(std::string_view text);

}  // namespace vantrel
