#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// Percent-encodes text for a URL: ASCII letters, digits and "-._~" stay, as does every character
// of `alsoKeep`; every other byte (UTF-8 of non-ASCII text included, "%" itself) becomes "%XX".
std::string percentEncode(std::string_view text, std::string_view alsoKeep);

}  // namespace vantrel
