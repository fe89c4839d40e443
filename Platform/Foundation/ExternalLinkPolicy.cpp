#include "Platform/Foundation/ExternalLinkPolicy.hpp"

#include <algorithm>
#include <cctype>

namespace vantrel::ExternalLinkPolicy {

bool isOpenable(std::string_view url) {
    constexpr std::string_view kScheme = "https://";
    if (url.size() <= kScheme.size() ||
        !std::equal(kScheme.begin(), kScheme.end(), url.begin(), [](char expected, char actual) {
            return expected == std::tolower(static_cast<unsigned char>(actual));
        })) {
        return false;
    }
    // Control characters and spaces have no place in an address and could split it when handed on.
    if (std::any_of(url.begin(), url.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) {
        return false;
    }
    const std::string_view rest = url.substr(kScheme.size());
    const std::size_t hostEnd = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, hostEnd);
    // A host is required; credentials before it ("user@") would hide the real host from the reader.
    return !authority.empty() && authority.front() != ':' && authority.find('@') == std::string_view::npos;
}

}  // namespace vantrel::ExternalLinkPolicy
