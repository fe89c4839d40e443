#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// The text with every occurrence of `from` replaced by `to`, scanning left to right; replaced text
// is not searched again. An empty `from` changes nothing.
inline std::string replacedAll(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) {
        return text;
    }
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace vantrel
