/*
 * Wraps the JSON library so that bad input comes back as an empty optional or null pointer instead
 * of an exception, and formats numbers as text. Readers usually parse first, then look up members
 * and check their types before converting them.
 */
#include "VantrelAI/PluginAgent/AgentJSON.hpp"

#include "VantrelAI/Requests/JSONValue.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace vantrel::AIPluginAgent::AgentJSON {

std::optional<nlohmann::json> parse(std::string_view text) {
    // A tree nested deeper than any answer would crash the recursive writer and copies of it.
    if (nestsDeeperThan(text, kMaxJSONNestingDepth)) return std::nullopt;
    // With exceptions off, a syntax error yields a discarded value, which the next line turns into
    // nothing. The text "null" is valid JSON and returns a present null value, not an empty
    // optional.
    nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::optional<std::string> write(const nlohmann::json& value) {
    try {
        return value.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

bool isArrayOfObjects(const nlohmann::json& value) {
    if (!value.is_array()) return false;
    for (const auto& element : value)
        if (!element.is_object()) return false;
    return true;
}

bool isArrayOfNumbers(const nlohmann::json& value) {
    if (!value.is_array()) return false;
    for (const auto& element : value)
        if (!element.is_number()) return false;
    return true;
}

// The pointer leads into the given object, so it is valid only while that object lives and keeps
// the member. A member whose value is null still gives a non-null pointer.
const nlohmann::json* member(const nlohmann::json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

std::optional<int> integerCode(const nlohmann::json& number) {
    if (number.is_number_integer()) {
        // Signed and unsigned 64-bit values alike: compare before narrowing.
        if (number.is_number_unsigned()) {
            // Compared as unsigned, because a value above the signed 64-bit range would turn
            // negative if read as signed. 3000000000 exceeds 2147483647 and gives nothing.
            auto value = number.get<std::uint64_t>();
            if (value > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
            return static_cast<int>(value);
        }
        auto value = number.get<std::int64_t>();
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
        return static_cast<int>(value);
    }
    if (!number.is_number_float()) return std::nullopt;
    // Truncated before the range test, so 2147483647.9 still fits as 2147483647; 2.9 gives 2 and
    // -0.7 gives 0.
    double value = std::trunc(number.get<double>());
    if (!std::isfinite(value) || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

std::string formatFixed3(double value) {
    char buffer[64];
    // snprintf returns the length the whole text needs, even when it was cut short, so a result of
    // 64 or more means the buffer was too small. 1e100 needs 105 characters: 101 digits, the point
    // and three decimals.
    int length = std::snprintf(buffer, sizeof buffer, "%.3f", value);
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < sizeof buffer) return std::string(buffer, static_cast<std::size_t>(length));
    // Very large magnitudes need more room than the stack buffer.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.3f", value);
    // The extra character made room for the terminating zero that snprintf writes; it is dropped
    // here so that it does not become part of the string.
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// "%g" keeps six significant digits and drops trailing zeros: 0.5 stays "0.5", 0.1234567 becomes
// "0.123457" and 1000000 becomes "1e+06". Its output is short for any double, so the fixed buffer
// is enough.
std::string formatShortest(double value) {
    char buffer[64];
    int length = std::snprintf(buffer, sizeof buffer, "%g", value);
    return length < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace vantrel::AIPluginAgent::AgentJSON
