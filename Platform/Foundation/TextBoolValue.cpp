/*
 * Turns loosely written flags into booleans, looking only at the first character that matters in a
 * text.
 */
#include "Platform/Foundation/TextBoolValue.hpp"

#include <string>

namespace vantrel {

bool textBoolValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    // At most one sign is skipped: "-07x" is decided by '7' and is true, "+-1" by '-' and is
    // false.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i == text.size()) return false;
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

bool jsonFlagValue(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0.0;
    if (value.is_string()) return textBoolValue(value.get_ref<const std::string&>());
    return false;
}

}  // namespace vantrel
