/*
 * Converts in both directions with one reflection, 90 minus the input, which undoes itself apart
 * from rounding and whole turns.
 */
#include "Vantrel_Quen_FCP/SharedControlModels/CircularSliderMath.hpp"

#include <cmath>

namespace vantrel::CircularSliderMath {

namespace {

double reduced(double angle) {
    const double remainder = std::fmod(90 - angle, 360);
    // fmod keeps the dividend's sign: 180 degrees gives -90, which becomes 270.
    return remainder < 0 ? remainder + 360 : remainder;
}

}  // namespace

double dialValue(double degrees) {
    return reduced(degrees);
}

double degrees(double dialValue) {
    return std::round(reduced(dialValue));
}

bool needsRefresh(double shownDialValue, double degrees) {
    return std::abs(shownDialValue - dialValue(degrees)) > 0.5;
}

}  // namespace vantrel::CircularSliderMath
