/*
 * Reads whole numbers and the active tab out of loosely typed JSON. Numbers and texts go through
 * one integer reader that yields nothing for what it can't accept, and the tab reader turns that
 * into the Basic tab.
 */
#include "VantrelKit/QVUIStateValues.hpp"

#include <charconv>
#include <cmath>
#include <string>

namespace vantrel {

namespace {

// The largest integer a double holds exactly; beyond it a stored number is no setting.
constexpr double kLargestExact = 9007199254740992.0;

// The range check comes before the cast, because casting a double that doesn't fit the integer
// type is undefined.
std::optional<std::int64_t> wholeNumber(double value) {
    if (!std::isfinite(value) || std::fabs(value) > kLargestExact || std::trunc(value) != value) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

}  // namespace

std::optional<std::int64_t> QVUIStateInteger(const nlohmann::json& value) {
    if (value.is_number_integer()) {
        // Integers beyond the exact range read as nothing, as their doubles would.
        if (value.is_number_unsigned()) {
            // Read as unsigned first: a value above the signed 64-bit maximum would turn negative
            // if fetched as signed.
            const auto number = value.get<std::uint64_t>();
            return number <= static_cast<std::uint64_t>(kLargestExact) ? std::optional<std::int64_t>(number)
                                                                         : std::nullopt;
        }
        const auto number = value.get<std::int64_t>();
        return std::fabs(static_cast<double>(number)) <= kLargestExact ? std::optional<std::int64_t>(number)
                                                                       : std::nullopt;
    }
    if (value.is_number()) return wholeNumber(value.get<double>());
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    const std::size_t last = text.find_last_not_of(" \t");
    double number = 0;
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    // The whole trimmed text must be consumed, so "2px" fails while "1e3" reads as 1000. "inf" and
    // "nan" do parse, and wholeNumber() turns them away.
    const auto [stop, error] = std::from_chars(begin, end, number);
    if (error != std::errc() || stop != end) return std::nullopt;
    return wholeNumber(number);
}

int QVUIStateActiveTab(const nlohmann::json& uiState) {
    if (!uiState.is_object()) return 0;
    const auto found = uiState.find("activeTab");
    if (found == uiState.end()) return 0;
    // An empty optional never equals the constant, so an unreadable value falls to 0, as 2 does.
    return QVUIStateInteger(*found) == kQVUIStateAdvancedTab ? kQVUIStateAdvancedTab : 0;
}

}  // namespace vantrel
