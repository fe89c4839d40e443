/*
 * Converts between a puck's position and the lane values it controls. A drag stretches the
 * position, projects it onto each response's direction, bends the result by the response curve and
 * writes default plus offset at the nearest keypose; polar rings use radius and angle instead.
 * Deriving a position runs the same steps backwards and fits one point to all the lanes, so a
 * change to the curve, stretch or angle scale must be made in both directions. Recentring writes
 * the defaults back. The lanes are picked by one shared filter, and nothing is kept between calls.
 */
#include "Lumeth/Plugin/Grading/LumethPuckMapping.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "Lumeth/Plugin/Grading/LumethGradingColor.hpp"
#include "VantrelKit/QVLane.hpp"

namespace vantrel {

namespace {

// Lengths, gains and determinants below this count as zero, which keeps them out of divisions.
constexpr double kTiny = 1e-12;

double sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

double toDegrees(double radians) { return radians * 180.0 / std::numbers::pi; }
double toRadians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Needs at least three values; callers check the size first, as they do for okLabOfSRGB.
LumethRGB firstThree(const std::vector<double>& values) { return {values[0], values[1], values[2]}; }

LumethOKLab okLabOfSRGB(const std::vector<double>& values) {
    return LumethLinearToOKLab({LumethSRGBDecode(values[0]), LumethSRGBDecode(values[1]), LumethSRGBDecode(values[2])});
}

// The response that drives a lane for this puck, or null when the lane fails a filter: it must be
// of the selected entry, have a response, be drivable, belong to the puck and have a default.
const LumethSurfaceResponse* responseForLane(const QVLane& lane, const LumethPuckMapContext& context) {
    const auto bare = LumethBareKeyForLane(lane, context.selectedEntry);
    if (!bare || context.responses == nullptr) return nullptr;
    const auto found = context.responses->find(*bare);
    if (found == context.responses->end()) return nullptr;
    if (!context.drivable.contains(lane.key)) return nullptr;
    if (!LumethResponseBelongsToPuck(found->second, context.puckName) || !found->second.hasDefault) return nullptr;
    // Points into context.responses, so it is valid only while that map lives and the entry stays
    // in it.
    return &found->second;
}

// The stretch factor of a position: the largest projection of its direction onto an axis.
double stretchFactor(LumethPuckPoint p, const LumethPuckAxes& axes) {
    // The length must not be zero; both callers return early for a point at the centre.
    const double length = std::hypot(p.x, p.y);
    const double ux = p.x / length, uy = p.y / length;
    double m = 0;
    for (int i = 0; i < axes.count; ++i) m = std::max(m, std::fabs(ux * axes.x[i] + uy * axes.y[i]));
    // The floor limits the stretch to 1000 times when the direction is nearly square to all the
    // axes.
    return std::max(m, 0.001);
}

// The lane's component 0 limited to its component range.
double clampToLane(const QVLane& lane, double v) {
    // An empty limit list leaves that side open.
    if (!lane.componentMin.empty()) v = std::max(v, lane.componentMin.front());
    if (!lane.componentMax.empty()) v = std::min(v, lane.componentMax.front());
    return v;
}

void replaceColour(std::vector<double>& values, const LumethRGB& rgb) {
    // Only the first three components change, so a fourth one keeps its value.
    for (int i = 0; i < 3; ++i) values[static_cast<std::size_t>(i)] = rgb[static_cast<std::size_t>(i)];
}

}  // namespace

bool LumethResponseBelongsToPuck(const LumethSurfaceResponse& response, std::string_view puckName) {
    // The whole name must match, and an empty name pairs with the unnamed puck.
    return std::string_view(response.puckName) == puckName;
}

bool LumethRingIsPolar(const LumethGradingDeclarations::Responses& responses) {
    // A single radius or angle gain makes the whole ring polar.
    return std::any_of(responses.begin(), responses.end(),
                       [](const auto& entry) { return entry.second.r != 0 || entry.second.a != 0; });
}

double LumethResponseCurve(const LumethSurfaceResponse& response, double gain, double s) {
    // The way the value will move: a negative gain with a positive s heads for the minimum, so the
    // room is measured on that side of the default.
    const double direction = sign(gain) * s;
    double room = 0;
    if (response.hasRange) {
        room = direction >= 0 ? std::max(response.maxValue - response.defaultValue, 0.0)
                              : std::max(response.defaultValue - response.minValue, 0.0);
    }
    const double slope = std::fabs(gain);
    // Near the centre the slope is the gain; the cubic term grows so that full deflection lands on
    // the range end. With gain 0.5, default 0 and maximum 2, s = 0.5 gives 0.25 + 0.125 * 1.5 =
    // 0.4375 and s = 1 gives 2. When the gain alone covers the room, the response stays linear.
    if (room > slope) return sign(gain) * (s * slope + s * s * s * (room - slope));
    return gain * s;
}

// Bisection works because the curve times the gain's sign rises steadily with s. An offset beyond
// the reach of the curve ends next to -1 or 1.
double LumethInvertResponseCurve(const LumethSurfaceResponse& response, double gain, double offset) {
    if (std::fabs(gain) < kTiny) return 0;
    const double g = sign(gain);
    double low = 0, high = 1;
    // The sign of the offset relative to the gain picks the half to search: gain -0.5 with offset
    // 0.25 searches -1..0 and, on a linear response, finds -0.5.
    if (g * offset < 0) low = -1, high = 0;
    // 28 halvings narrow the interval to 2^-28, about 4e-9.
    for (int i = 0; i < 28; ++i) {
        const double mid = (low + high) / 2;
        if (g * LumethResponseCurve(response, gain, mid) < g * offset) low = mid;
        else high = mid;
    }
    return (low + high) / 2;
}

LumethPuckAxes LumethAxesForPuck(std::string_view puckName, const LumethGradingDeclarations::Responses& responses,
                                 const std::set<std::string>& drivable) {
    LumethPuckAxes axes;
    for (const auto& [key, response] : responses) {
        // The axis arrays have a fixed size, so further directions are ignored; responses come in
        // key order.
        if (axes.count >= LumethPuckAxes::kMaxAxes) break;
        if (!drivable.contains(key) || !response.hasDefault || !LumethResponseBelongsToPuck(response, puckName)) continue;
        const double length = std::hypot(response.x, response.y);
        if (length < kTiny) continue;
        const double ux = response.x / length, uy = response.y / length;
        bool parallel = false;
        for (int i = 0; i < axes.count && !parallel; ++i) {
            // The absolute value makes opposite directions one axis: gains (0.5, 0) and (-1, 0)
            // take a single place.
            parallel = std::fabs(ux * axes.x[i] + uy * axes.y[i]) > 0.999999999999;
        }
        if (parallel) continue;
        axes.x[axes.count] = ux;
        axes.y[axes.count] = uy;
        ++axes.count;
    }
    return axes;
}

LumethPuckPoint LumethStretchToSquare(LumethPuckPoint p, const LumethPuckAxes& axes) {
    if (axes.count == 0 || std::hypot(p.x, p.y) < kTiny) return p;
    // With a horizontal and a vertical axis, the diagonal rim point (0.707, 0.707) has m = 0.707
    // and moves to (1, 1), so both controls can reach full deflection at once.
    const double m = stretchFactor(p, axes);
    return {p.x / m, p.y / m};
}

LumethPuckPoint LumethUndoStretch(LumethPuckPoint p, const LumethPuckAxes& axes) {
    if (axes.count == 0 || std::hypot(p.x, p.y) < kTiny) return p;
    // Scaling doesn't turn the direction, so m equals the factor the stretch used and the
    // multiplication reverses it.
    const double m = stretchFactor(p, axes);
    return {p.x * m, p.y * m};
}

LumethLaneValues LumethApplyPuckPosition(QVTimeline& timeline, const LumethPuckMapContext& context,
                                         LumethPuckPoint position, const LumethLaneValues& dragStartValues) {
    LumethLaneValues changed;
    if (context.responses == nullptr || dragStartValues.empty()) return changed;
    LumethPuckPoint p = position;
    if (!context.polar) p = LumethStretchToSquare(p, LumethAxesForPuck(context.puckName, *context.responses, context.drivable));
    // Radius and angle serve the polar branch only. The radius is capped at the rim, and the angle
    // runs from -180 to 180.
    const double rho = std::min(std::hypot(p.x, p.y), 1.0);
    const double theta = toDegrees(std::atan2(p.y, p.x));

    for (QVLane& lane : timeline.lanes) {
        const LumethSurfaceResponse* response = responseForLane(lane, context);
        if (response == nullptr) continue;
        const auto start = dragStartValues.find(lane.key);
        if (start == dragStartValues.end() || start->second.empty()) continue;

        double offset = 0;
        if (context.polar) {
            // The radius gain wins when a response has both. An angle gain is the offset at 180
            // degrees, so a gain of 1 at 90 degrees gives 0.5.
            if (response->r != 0) offset = LumethResponseCurve(*response, response->r, rho);
            else if (response->a != 0) offset = response->a * theta / 180.0;
            else continue;
        } else {
            const double gain = std::hypot(response->x, response->y);
            if (gain < kTiny) continue;
            // The projection onto the response's unit direction: gains (0.3, 0.4) have length 0.5,
            // and the point (0.6, 0.8) gives (0.18 + 0.32) / 0.5 = 1.
            const double s = std::clamp((p.x * response->x + p.y * response->y) / gain, -1.0, 1.0);
            offset = LumethResponseCurve(*response, gain, s);
        }
        const std::int64_t keypose = QVLaneNearestKeyposeIndex(lane, context.fraction);
        if (keypose == kQVNotFound) continue;

        // Starting from the values at the start of the drag keeps the components the puck doesn't
        // drive, and stops repeated hue changes from eroding the colour's chroma step by step.
        std::vector<double> values = start->second;
        if (!response->defaultIsHue) {
            values[0] = clampToLane(lane, response->defaultValue + offset);
        } else {
            if (values.size() < 3) continue;
            // A hue control with an angle gain takes the puck's angle as its hue directly, without
            // default or offset; the derivation reads it back the same way.
            const double hue = context.polar && response->a != 0 ? theta : response->defaultValue + offset;
            replaceColour(values, LumethSRGBWithHue(firstThree(values), hue));
        }
        lane = QVLaneBySettingValuesAtIndex(lane, keypose, values);
        // The move empties values, so it has to come after the lane is written.
        changed[lane.key] = std::move(values);
    }
    return changed;
}

LumethPuckPoint LumethDerivePuckPosition(const QVTimeline& timeline, const LumethPuckMapContext& context,
                                         const std::function<std::vector<double>(const QVLane&)>& shownValues) {
    double radiusSum = 0;
    int radiusCount = 0;
    double directionX = 0, directionY = 0;
    int directionCount = 0;
    double sxx = 0, sxy = 0, syy = 0, sxs = 0, sys = 0;
    int samples = 0;

    for (const QVLane& lane : timeline.lanes) {
        const LumethSurfaceResponse* response = responseForLane(lane, context);
        if (response == nullptr) continue;
        const std::vector<double> values = shownValues(lane);
        if (values.empty()) continue;

        double offset = 0;
        std::optional<double> hue;
        if (!response->defaultIsHue) {
            offset = values[0] - response->defaultValue;
        } else {
            if (values.size() < 3) continue;
            const LumethOKLab lab = okLabOfSRGB(values);
            // A grey has no usable hue, so it gives no vote on the position.
            if (lab.chroma() < kLumethAchromaticChroma) continue;
            hue = lab.hueDegrees();
            // The shortest signed turn from the default. Adding 540 keeps the fmod argument
            // positive: hue 10 with default 350 gives 200, and after subtracting 180 a turn of 20
            // degrees.
            offset = std::fmod(*hue - response->defaultValue + 540.0, 360.0) - 180.0;
        }

        if (context.polar) {
            if (hue && response->a != 0) {
                // Angles are summed as unit vectors, so 350 and 10 degrees average to 0 and not to
                // 180.
                directionX += std::cos(toRadians(*hue));
                directionY += std::sin(toRadians(*hue));
                ++directionCount;
            } else if (response->r != 0) {
                radiusSum += LumethInvertResponseCurve(*response, response->r, offset);
                ++radiusCount;
            } else if (response->a != 0) {
                // Reverses the angle offset: gain 1 and offset 0.5 give a quarter turn.
                const double phi = std::fabs(response->a) < kTiny ? 0 : offset * std::numbers::pi / response->a;
                directionX += std::cos(phi);
                directionY += std::sin(phi);
                ++directionCount;
            }
            continue;
        }
        const double gain = std::hypot(response->x, response->y);
        if (gain < kTiny) continue;
        const double ux = response->x / gain, uy = response->y / gain;
        const double s = LumethInvertResponseCurve(*response, gain, offset);
        // Sums for a least-squares fit of the point whose projections come closest to the s
        // values. Unit directions give each lane the same weight whatever its gain.
        sxx += ux * ux, sxy += ux * uy, syy += uy * uy, sxs += ux * s, sys += uy * s;
        ++samples;
    }

    if (context.polar) {
        if (radiusCount == 0 && directionCount == 0) return {};
        // Without a radius control the puck sits on the rim. Directions that cancel out, or none
        // at all, give angle 0.
        const double radius = radiusCount > 0 ? std::max(radiusSum / radiusCount, 0.0) : 1.0;
        const double angle =
            directionCount > 0 && std::hypot(directionX, directionY) >= kTiny ? std::atan2(directionY, directionX) : 0.0;
        return {radius * std::cos(angle), radius * std::sin(angle)};
    }
    if (samples == 0) return {};
    LumethPuckPoint p;
    // The determinant is near zero when the directions are all parallel, and dividing by it would
    // be meaningless. For directions (1, 0) with s 0.5 and (0, 1) with s -0.2 it is 1 and the
    // point is (0.5, -0.2).
    const double det = sxx * syy - sxy * sxy;
    if (std::fabs(det) > kTiny) {
        p = {(sxs * syy - sys * sxy) / det, (sys * sxx - sxs * sxy) / det};
    } else {
        p = {sxx > kTiny ? sxs / sxx : 0.0, syy > kTiny ? sys / syy : 0.0};
    }
    // A null responses map can't get this far, since the filter then passes no lane and samples
    // stays 0.
    return LumethUndoStretch(p, LumethAxesForPuck(context.puckName, *context.responses, context.drivable));
}

LumethLaneValues LumethRecentrePuck(QVTimeline& timeline, const LumethPuckMapContext& context) {
    LumethLaneValues changed;
    if (context.responses == nullptr || context.responses->empty()) return changed;
    for (QVLane& lane : timeline.lanes) {
        const LumethSurfaceResponse* response = responseForLane(lane, context);
        if (response == nullptr) continue;
        std::vector<double> values = QVTimelineLaneValueAtFraction(lane, context.fraction);
        if (values.empty()) continue;
        const std::int64_t keypose = QVLaneNearestKeyposeIndex(lane, context.fraction);
        if (keypose == kQVNotFound) continue;
        if (!response->defaultIsHue) {
            // A lane already at its default is neither written nor reported as changed.
            if (std::fabs(values[0] - response->defaultValue) < 1e-9) continue;
            values[0] = response->defaultValue;
        } else {
            // A grey is left as it is, since there is no hue to turn back.
            if (values.size() < 3 || okLabOfSRGB(values).chroma() < kLumethAchromaticChroma) continue;
            // Only the hue returns to the default; the colour isn't reset to the declared one.
            replaceColour(values, LumethSRGBWithHue(firstThree(values), response->defaultValue));
        }
        lane = QVLaneBySettingValuesAtIndex(lane, keypose, values);
        changed[lane.key] = std::move(values);
    }
    return changed;
}

}  // namespace vantrel
