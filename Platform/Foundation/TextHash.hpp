#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace vantrel {

// A hash for unordered containers keyed by std::string that also takes string views, so a lookup
// by borrowed text builds no string: std::unordered_map<std::string, T, TextHash, std::equal_to<>>.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

}  // namespace vantrel
