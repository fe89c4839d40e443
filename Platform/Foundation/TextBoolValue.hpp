#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace vantrel {

// The platform's text-to-boolean rule: after leading blanks, an optional sign and leading zeros,
// true when the text begins with "Y", "y", "T", "t" or a digit from 1 to 9 ("YES", "true", " +01");
// false for anything else, the empty text included. Any thread.
bool textBoolValue(std::string_view text);

// A stored flag the way its writers may have left it: a boolean, a number (true when not zero) or a
// text read by textBoolValue. Any other JSON type is false. Any thread.
bool jsonFlagValue(const nlohmann::json& value);

}  // namespace vantrel
