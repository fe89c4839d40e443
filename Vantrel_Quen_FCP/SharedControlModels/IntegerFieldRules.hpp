#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The rules of the whole-number text field: what typing keeps, and how the bounds apply when the
// edit ends. The text is the caller's; these functions only say what it becomes. Any thread.
namespace IntegerFieldRules {

struct Bounds {
    std::optional<std::int64_t> min;  // nothing: no lower bound
    std::optional<std::int64_t> max;  // nothing: no upper bound
};

// Whether a field keeps zeros at the start of its number. A field whose number must be above zero
// (a frame size) refuses them, so it can never hold 0 or "0060".
enum class LeadingZeros { kept, refused };

// The text with everything but the ASCII digits 0 to 9 removed, in order, and the zeros at its
// start too when they are refused. Applied on every user edit, so signs, spaces, letters and digits
// of other scripts never stay in the field (those could never be read as a number when the edit
// ends).
std::string filtered(std::string_view text, LeadingZeros leadingZeros = LeadingZeros::kept);

// The text as a base-10 64-bit number: an optional single "+" or "-", then one or more ASCII
// digits, nothing else. Nothing for an empty text, a lone sign, any other character or a value
// outside the 64-bit range.
std::optional<std::int64_t> parse(std::string_view text);

// What the text becomes when an edit ends: nothing when it stays as typed (it does not parse, or
// its value is already within the bounds, leading zeros and "+" included), else the clamped value
// in plain decimal. The upper bound is applied last, so it wins when min is greater than max.
std::optional<std::string> clampedAtEndOfEditing(std::string_view text, const Bounds& bounds);

}  // namespace IntegerFieldRules

}  // namespace vantrel
