#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// Case-insensitive text comparison in place of the platform's localized case-insensitive search.
// Pure functions over UTF-8; any thread.

// The text with Unicode full case folding applied ("Straße" gives "strasse"), in Normalization
// Form C, so texts that differ only in letter case or canonical form fold to the same bytes.
std::string foldedCase(std::string_view text);

// True when part occurs in text, ignoring letter case and canonical differences. An empty part
// occurs in no text, as with the platform's search.
bool caseInsensitiveContains(std::string_view text, std::string_view part);

// Orders two texts as the user's language sorts them, ignoring letter case ("alpha" and "Alpha"
// compare equal, both before "beta"): negative, zero or positive.
int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b);

}  // namespace vantrel
