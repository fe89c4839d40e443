#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// A slider's closed range of values.
struct SliderRange {
    double lower = 0;
    double upper = 1;
};

// The rules of the compact slider row: where the thumb sits, what a drag writes, how many tick dots
// show, and how the value reads and is typed. Widths are in points. Pure functions; any thread.
namespace SliderRules {

// The value shown in the row: its whole part (the fraction dropped towards zero) followed directly
// by the unit text, "37%" for 37.9. A value that is not a number reads 0; one beyond the 64-bit
// range reads as the nearest 64-bit number.
std::string readout(double value, std::string_view suffix);

// The text the value field starts with: the whole part, without the unit.
std::string editingText(double value);

// What typing keeps in the value field: each character that is a single scalar with a whole-number
// value (digits of any script included); signs and decimal points go.
std::string filteredEditText(std::string_view text);

// The value a committed text writes: the whole text read as one number (C format, nothing before
// or after it), clamped to the range; nothing when it does not read as a number. Not snapped to a
// step: a typed value is the user's exact choice.
std::optional<double> committedValue(std::string_view text, SliderRange range);

// The thumb's centre, from the leading edge of a slider `width` wide. Not clamped: a value outside
// the range puts the thumb outside the track. An empty range puts it at the start.
double thumbCentreX(double value, SliderRange range, double width, double thumbSize);

// The value a drag to locationX writes: the position within the thumb's travel, mapped onto the
// range, rounded to the nearest multiple of the step (counted from zero, halves away from zero)
// when there is one, and kept within the range. A slider no wider than its thumb writes the lower
// bound. A step that is not a positive finite number counts as none.
double valueForDrag(double locationX, SliderRange range, std::optional<double> step, double width, double thumbSize);

// How many tick dots show under the track: the number of whole steps in the range plus one, when
// that number of steps is 1 to 19; otherwise 0 (no step, too few or too many steps).
int tickDotCount(SliderRange range, std::optional<double> step);

}  // namespace SliderRules

// The two states of a slider row's value column, reading and typing, and what leaving the typing
// state writes. Owned by the row; main thread.
class LabeledSliderModel {
public:
    explicit LabeledSliderModel(SliderRange range) : range_(range) {}

    bool isEditing() const { return isEditing_; }
    const std::string& editText() const { return editText_; }

    // A click on the readout: the field starts with the value's whole part.
    void beginEditing(double value);
    // Every change the user types; returns the filtered text the field must show.
    const std::string& userEdited(std::string_view fieldText);
    // Return or leaving the field: the value to write, if the text reads as a number. Ends editing
    // either way; a second commit after the first writes nothing.
    std::optional<double> commitEditing();
    // Escape: ends editing without writing.
    void cancelEditing() { isEditing_ = false; }

private:
    SliderRange range_;
    bool isEditing_ = false;
    std::string editText_;
};

}  // namespace vantrel
