#include "Vantrel_Quen_FCP/SharedControlModels/IntegerFieldRules.hpp"

#include <algorithm>
#include <charconv>

namespace vantrel::IntegerFieldRules {

std::string filtered(std::string_view text, LeadingZeros leadingZeros) {
    std::string kept;
    // UTF-8 continuation and lead bytes are never in '0'..'9', so a byte test keeps exactly the
    // ASCII digits of a well-formed or broken text alike.
    std::copy_if(text.begin(), text.end(), std::back_inserter(kept), [](char c) { return c >= '0' && c <= '9'; });
    if (leadingZeros == LeadingZeros::refused) {
        kept.erase(0, std::min(kept.find_first_not_of('0'), kept.size()));
    }
    return kept;
}

std::optional<std::int64_t> parse(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // from_chars takes the sign itself so that the most negative value parses; it rejects "+".
    const std::string_view number = negative ? text.substr(text.size() - digits.size() - 1) : digits;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> clampedAtEndOfEditing(std::string_view text, const Bounds& bounds) {
    const auto parsed = parse(text);
    if (!parsed) {
        return std::nullopt;
    }
    std::int64_t value = *parsed;
    if (bounds.min) {
        value = std::max(value, *bounds.min);
    }
    if (bounds.max) {
        value = std::min(value, *bounds.max);
    }
    if (value == *parsed) {
        return std::nullopt;
    }
    return std::to_string(value);
}

}  // namespace vantrel::IntegerFieldRules
