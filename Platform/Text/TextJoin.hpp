#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The parts with the separator between each two.
inline std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            result += separator;
        }
        result += parts[i];
    }
    return result;
}

}  // namespace vantrel
