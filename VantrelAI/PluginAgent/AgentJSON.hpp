#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

// How the agent reads and writes JSON: strict parsing (no comments, no trailing commas, UTF-8
// only), compact writing, and the member tests its readers share. Pure functions; any thread.
namespace vantrel::AIPluginAgent::AgentJSON {

// The parsed text, or nothing when it is not JSON (ill-formed UTF-8 included) or nests deeper than
// kMaxJSONNestingDepth.
std::optional<nlohmann::json> parse(std::string_view text);
// Compact text, or nothing when the tree holds a string that is not UTF-8.
std::optional<std::string> write(const nlohmann::json& value);

// A number of any JSON spelling (integer or fraction); booleans are not numbers.
inline bool isNumber(const nlohmann::json& value) { return value.is_number(); }
// True only when every element is an object (an empty array counts).
bool isArrayOfObjects(const nlohmann::json& value);
// True only when every element is a number (an empty array counts).
bool isArrayOfNumbers(const nlohmann::json& value);
// The member of an object, or nothing when the value is not an object or lacks it.
const nlohmann::json* member(const nlohmann::json& object, const char* name);

// A number truncated towards zero when it is finite and fits an int; nothing otherwise, so that a
// huge or non-finite value is never converted (that would be undefined behaviour).
std::optional<int> integerCode(const nlohmann::json& number);

// printf's "%.3f" and "%g" in the C locale.
std::string formatFixed3(double value);
std::string formatShortest(double value);

}  // namespace vantrel::AIPluginAgent::AgentJSON
