#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// Percent-encodes text for a URL: ASCII letters, digits and "-._~" stay, as does every character
// of `alsoKeep`; every other byte (UTF-8 of non-ASCII text included, "%" itself) becomes "%XX".
std::string percentEncode(std::string_view text, std::string_view alsoKeep);

// What a URL path keeps as it stands besides the unreserved characters: its "/" separators and the
// sub-delimiters, ":" and "@" a path segment may hold.
inline constexpr std::string_view kURLPathCharacters = "/!$&'()*+,;=:@";

}  // namespace vantrel
