/*
 * Builds the three lanes of a colour group (mode, solid, gradient) and turns their values back
 * into one colour record. Both directions derive lane names from the same label functions, so the
 * names must stay in step. A gradient travels as a flat list: kind, angle in degrees, then five
 * numbers per stop, namely position, red, green, blue and midpoint. Resolving sorts those stops
 * and samples them into the record's ramp.
 */
#include "VantrelKit/QVColorLanes.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel {
namespace {

// The midpoint shapes the span from this stop to the next one, so the last stop's is not used.
struct Stop {
    double position;
    double r, g, b;
    double midpoint;
};

float unit(double value) { return static_cast<float>(std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0); }

// Where the blend between two stops stands at u (0..1), bent so that it is half way at `midpoint`.
double bend(double u, double midpoint) {
    // The limits keep the logarithm below finite and away from zero, which a midpoint of 0 or 1
    // would break.
    midpoint = std::clamp(std::isfinite(midpoint) ? midpoint : 0.5, 0.01, 0.99);
    if (u <= 0.0) {
        return 0.0;
    }
    // The exponent is chosen so that midpoint raised to it is 0.5. A midpoint of 0.25 gives
    // exponent 0.5, so u = 0.25 yields 0.5; a midpoint of 0.5 gives a straight blend.
    return std::pow(u, std::log(0.5) / std::log(midpoint));
}

// Needs at least one stop, since front() and back() are read. The stable sort keeps stops at equal
// positions in their given order. Samples before the first stop or after the last take that stop's
// colour.
void fillRamp(QVColorRecord& record, std::vector<Stop> stops) {
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& x, const Stop& y) { return x.position < y.position; });
    for (std::size_t i = 0; i < record.ramp.size(); ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(record.ramp.size() - 1);
        auto next = std::find_if(stops.begin(), stops.end(), [t](const Stop& s) { return s.position >= t; });
        Stop color;
        if (next == stops.begin()) {
            color = stops.front();
        } else if (next == stops.end()) {
            color = stops.back();
        } else {
            const Stop& from = *(next - 1);
            const Stop& to = *next;
            const double span = to.position - from.position;
            // A span too small to divide by jumps straight to the later stop's colour.
            const double u = span > 1e-9 ? bend((t - from.position) / span, from.midpoint) : 1.0;
            color = {t, from.r + (to.r - from.r) * u, from.g + (to.g - from.g) * u, from.b + (to.b - from.b) * u, 0.5};
        }
        record.ramp[i] = {unit(color.r), unit(color.g), unit(color.b), 1.0f};
    }
}

}  // namespace

std::string QVColorLanesModeLabel(std::string_view group) { return std::string(group) + " Mode"; }
std::string QVColorLanesSolidLabel(std::string_view group) { return std::string(group) + " Solid"; }
std::string QVColorLanesGradientLabel(std::string_view group) { return std::string(group) + " Gradient"; }

std::vector<QVLane> QVColorLanesMake(std::string_view group, int defaultMode, bool gradientShowsTypeAngle) {
    // The same string is passed twice, and QVColorLanesResolve later asks its lookup for exactly
    // this string.
    QVLane mode = QVLane::laneWithKey(QVColorLanesModeLabel(group), QVColorLanesModeLabel(group));
    mode.choiceLabels = {"Solid", "Gradient"};
    mode.integerValued = true;
    mode.animatable = false;
    mode.componentMin = {0.0};
    mode.componentMax = {1.0};
    mode.groupKey = std::string(group);
    mode.insertKeypose(QVKeyPose::keyposeAtTime(0.0, {static_cast<double>(defaultMode)}));

    QVLane solid = QVLane::laneWithKey(QVColorLanesSolidLabel(group), QVColorLanesSolidLabel(group));
    solid.valueType = kQVValueTypeColor;
    solid.componentLabels = {"R", "G", "B", "A"};
    solid.componentMin = {0.0, 0.0, 0.0, 0.0};
    solid.componentMax = {1.0, 1.0, 1.0, 1.0};
    solid.groupKey = std::string(group);
    solid.visibleWhenKey = mode.key;
    // The values 0 here and 1 for the gradient are the positions of "Solid" and "Gradient" in the
    // mode's choice labels.
    solid.visibleWhenValues = {0.0};
    solid.insertKeypose(QVKeyPose::keyposeAtTime(0.0, {1.0, 1.0, 1.0, 1.0}));

    QVLane gradient = QVLane::laneWithKey(QVColorLanesGradientLabel(group), QVColorLanesGradientLabel(group));
    gradient.valueType = kQVValueTypeGradient;
    gradient.gradientShowsTypeAngle = gradientShowsTypeAngle;
    gradient.groupKey = std::string(group);
    gradient.visibleWhenKey = mode.key;
    gradient.visibleWhenValues = {1.0};
    // Kind 1 at angle 0, then black at position 0 and white at 1, both with midpoint 0.5.
    gradient.insertKeypose(QVKeyPose::keyposeAtTime(0.0, {1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.5, 1.0, 1.0, 1.0, 1.0, 0.5}));

    return {std::move(mode), std::move(solid), std::move(gradient)};
}

// Starts from the fallback and overwrites only what the lookup supplies, so a missing or too short
// lane leaves its fields as they were.
QVColorRecord QVColorLanesResolve(std::string_view group, const QVColorRecord* fallback,
                                  const std::function<std::optional<std::vector<double>>(const std::string&)>& lookup) {
    QVColorRecord record = fallback ? *fallback : QVColorRecord{};
    if (!lookup) {
        return record;
    }
    if (auto mode = lookup(QVColorLanesModeLabel(group)); mode && !mode->empty() && std::isfinite(mode->front())) {
        // The mode is rounded, so 0.6 counts as gradient; whatever does not round to 1 is solid.
        record.mode = std::lround(mode->front()) == 1 ? 1 : 0;
    }
    if (auto solid = lookup(QVColorLanesSolidLabel(group)); solid && solid->size() >= 3) {
        record.r = unit((*solid)[0]);
        record.g = unit((*solid)[1]);
        record.b = unit((*solid)[2]);
        record.a = solid->size() >= 4 ? unit((*solid)[3]) : 1.0f;
    }
    // The two leading numbers and one whole stop are the minimum, which also ensures fillRamp gets
    // a stop.
    if (auto gradient = lookup(QVColorLanesGradientLabel(group)); gradient && gradient->size() >= 2 + 5) {
        const auto& values = *gradient;
        record.gradientKind = std::isfinite(values[0]) ? static_cast<std::int32_t>(std::lround(values[0])) : 1;
        record.gradientAngle = static_cast<float>(values[1] * std::numbers::pi / 180.0);
        std::vector<Stop> stops;
        // An incomplete stop at the end is ignored: 12 values give stops at 2 and 7, and 13 give
        // the same two.
        for (std::size_t i = 2; i + 5 <= values.size(); i += 5) {
            // A position that is not a number would break the ordering; it counts as 0.
            const double position = std::isfinite(values[i]) ? values[i] : 0.0;
            stops.push_back({position, values[i + 1], values[i + 2], values[i + 3], values[i + 4]});
        }
        fillRamp(record, std::move(stops));
    }
    return record;
}

}  // namespace vantrel
