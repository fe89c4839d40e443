#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// Cuts the JSON object out of a small model's reply and repairs the faults such models commonly
// make: arithmetic where a number belongs ("1/10.867"), trailing commas, and stray backslashes in
// strings. Pure functions; any thread; nothing is thrown.
//
// The repairs read the text as JSON does: arithmetic and trailing commas are rewritten only
// outside strings, and backslashes only inside them, so a value such as "10:30-11:00" or an
// escaped backslash survives a repair made elsewhere in the object. White space and digits are
// Unicode's: a no-break space may stand around an operator, and a number may be written in the
// decimal digits of any script.
namespace LooseJSONRepair {

// The text from the first "{" to the last "}" when it parses as an object, else that span repaired
// when the repair changes it and makes it parse; otherwise nothing. The text is returned as the
// reply holds it or as the repair left it, never re-serialised.
std::optional<std::string> extractJSONObject(std::string_view text);

// True when the text is JSON with an object at the top level.
bool parsesAsObject(std::string_view text);

// Folds arithmetic, drops commas before "}" or "]", and removes backslashes inside strings that do
// not start a JSON escape (the character after them stays).
std::string repairLooseJSON(std::string_view text);

// Folds "a op b" with op one of + - * / after a ":", "[" or "," (outside strings), repeatedly from
// the left and without precedence, at most 200 times. Division by zero gives 0.
std::string evalValueArithmetic(std::string_view text);

// A number as plain JSON: an integer's digits when whole and below 1e15 in magnitude, else six
// decimals with trailing zeros and a trailing point removed.
std::string numLiteral(double value);

}  // namespace LooseJSONRepair

}  // namespace vantrel
