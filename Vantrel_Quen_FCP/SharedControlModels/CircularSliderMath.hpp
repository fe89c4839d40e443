#pragma once

namespace vantrel {

// The mapping between an angle in degrees (counter-clockwise from the right, as rotations are
// stored) and a round dial's value (0 to 360, clockwise from the top). Pure functions; any thread.
namespace CircularSliderMath {

// (90 - degrees) reduced into 0..360: 90 degrees shows at dial value 0, 0 degrees at 90.
double dialValue(double degrees);

// The angle a dial value writes: the same reduction, rounded to a whole number (halves away from
// zero), so the result is a whole number from 0 to 360.
double degrees(double dialValue);

// True when the dial, now showing `shownDialValue`, must be moved to show `degrees`: only when it
// is more than half a unit away, so a value the user just dragged is not snapped to the rounded angle.
bool needsRefresh(double shownDialValue, double degrees);

}  // namespace CircularSliderMath

}  // namespace vantrel
