/*
 * Works out stroke settings at one clip fraction for a layer that may be animated. The functions
 * share one pattern: take the layer's static fields as the result, look up the effective timeline,
 * then let a lane replace a value if SkorraLaneOverridesStatic accepts it and it resolves to
 * something. A missing timeline, a rejected lane or an empty lane value therefore leaves the
 * static setting in place. No state is kept between calls, so the functions can be called in any
 * order.
 */
#include "Skorra/Plugin/Geometry/SkorraStrokeLanes.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel {
namespace {

// Turns a lane's number into a choice index by rounding to the nearest integer, so 1.6 gives 2.
// Negative values become 0 before the unsigned cast.
std::uint8_t choiceValue(double value) {
    return static_cast<std::uint8_t>(std::llround(std::max(value, 0.0)));
}
float nonNegative(double value) {
    return static_cast<float>(std::max(value, 0.0));
}

// A fraction stored on the layer: clamped to 0..1, a value that is not a number reads as 1.
float storedFraction(float value) {
    // The NaN test has to come first: both comparisons inside std::clamp fail for NaN, which would
    // pass through unchanged.
    return std::isnan(value) ? 1.0f : std::clamp(value, 0.0f, 1.0f);
}

}  // namespace

bool SkorraStrokeEnabledAtFraction(const QVBezierPath& layer, const SkorraTimelineOverride* timelineOverride,
                                   double fraction) {
    return SkorraLayerToggleAtFraction(layer, timelineOverride, "Enabled", layer.strokeEnabled, fraction);
}

SkorraStrokeWidths SkorraStrokeWidthAtFraction(const QVBezierPath& layer,
                                               const SkorraTimelineOverride* timelineOverride, double fraction) {
    // An end width of 0 or less means "not set": width 4 with end width 0 gives 4 at both ends.
    SkorraStrokeWidths widths{layer.strokeWidth, layer.endWidth > 0.0f ? layer.endWidth : layer.strokeWidth};
    const auto timeline = SkorraLayerEffectiveTimeline(layer, timelineOverride);
    const QVLane* lane = timeline ? timeline->laneWithKey("Stroke Width") : nullptr;
    if (!lane || !SkorraLaneOverridesStatic(*lane, SkorraLaneLinks::ignored))
        return widths;
    const std::vector<double> values = SkorraResolvedLaneValue(*lane, fraction);
    if (values.empty())
        return widths;
    widths.start = nonNegative(values[0]);
    // A lane with one component sets both ends, even if the layer has its own end width: {6} gives
    // 6 and 6, while {6, 2} tapers from 6 to 2.
    widths.end = values.size() > 1 ? nonNegative(values[1]) : widths.start;
    return widths;
}

QVColorRecord SkorraStrokeColorAtFraction(const QVBezierPath& layer, const SkorraTimelineOverride* timelineOverride,
                                          double fraction) {
    if (auto lanes = SkorraLayerColorLanesAtFraction(layer, timelineOverride, "Stroke", fraction))
        return *lanes;
    QVColorRecord record;
    // Any mode other than 1 is stored as 0, and the fields not set here keep the record's
    // defaults.
    record.mode = layer.strokeColorMode == 1 ? 1 : 0;
    record.r = layer.strokeR;
    record.g = layer.strokeG;
    record.b = layer.strokeB;
    return record;
}

SkorraStrokeCapJoin SkorraStrokeCapJoinAtFraction(const QVBezierPath& layer,
                                                  const SkorraTimelineOverride* timelineOverride, double fraction) {
    SkorraStrokeCapJoin result{layer.lineCap, layer.lineJoin};
    const auto timeline = SkorraLayerEffectiveTimeline(layer, timelineOverride);
    if (!timeline)
        return result;
    for (const QVLane& lane : timeline->lanes) {
        // Lanes with other keys give a null target and are skipped. The loop does not stop at a
        // match, so if two lanes share a key the later one wins.
        std::uint8_t* target = lane.key == "Line Cap" ? &result.cap : lane.key == "Line Join" ? &result.join : nullptr;
        if (!target || !SkorraLaneOverridesStatic(lane, SkorraLaneLinks::count))
            continue;
        if (const auto value = SkorraLaneComponent(SkorraResolvedDiscreteLaneValue(lane, fraction))) {
            *target = choiceValue(*value);
        }
    }
    return result;
}

SkorraStrokeStyle SkorraStrokeStyleAtFraction(const QVBezierPath& layer, const SkorraTimelineOverride* timelineOverride,
                                              double fraction) {
    SkorraStrokeStyle style{layer.strokeStyle, layer.dashLength, layer.dashGap, layer.dotGap, layer.marchingAntsSpeed};
    const auto timeline = SkorraLayerEffectiveTimeline(layer, timelineOverride);
    if (!timeline)
        return style;
    for (const QVLane& lane : timeline->lanes) {
        if (!SkorraLaneOverridesStatic(lane, SkorraLaneLinks::count))
            continue;
        if (lane.key == "Stroke Style") {
            // The style is a choice, so it goes through the discrete resolver and choiceValue; the
            // lengths and the speed below use the continuous resolver.
            if (const auto value = SkorraLaneComponent(SkorraResolvedDiscreteLaneValue(lane, fraction))) {
                style.style = choiceValue(*value);
            }
            continue;
        }
        float* target = lane.key == "Dash Length"           ? &style.dashLength
                        : lane.key == "Dash Gap"            ? &style.dashGap
                        : lane.key == "Dot Gap"             ? &style.dotGap
                        : lane.key == "Marching Ants Speed" ? &style.marchingAntsSpeed
                                                            : nullptr;
        if (!target)
            continue;
        if (const auto value = SkorraLaneComponent(SkorraResolvedLaneValue(lane, fraction))) {
            // The speed is signed: negative ants march backwards.
            *target = target == &style.marchingAntsSpeed ? static_cast<float>(*value) : nonNegative(*value);
        }
    }
    return style;
}

SkorraDrawOnState SkorraStrokeDrawOnAtFraction(const QVBezierPath& layer,
                                               const SkorraTimelineOverride* timelineOverride, double fraction) {
    SkorraDrawOnState state;
    state.start = storedFraction(layer.drawOnStart);
    state.end = storedFraction(layer.drawOnEnd);
    // Subtracting the floor wraps the offset into one turn: 1.25 becomes 0.25 and -0.25 becomes
    // 0.75.
    state.offset = layer.drawOnOrigin - std::floor(layer.drawOnOrigin);
    state.offsetActive = state.offset > 1e-6f;
    const auto timeline = SkorraLayerEffectiveTimeline(layer, timelineOverride);
    if (!timeline)
        return state;
    for (const QVLane& lane : timeline->lanes) {
        const bool start = lane.key == "Draw On Start";
        const bool end = lane.key == "Draw On End";
        const bool offset = lane.key == "Draw On Offset";
        if (!(start || end || offset) || !SkorraLaneOverridesStatic(lane, SkorraLaneLinks::ignored))
            continue;
        const auto value = SkorraLaneComponent(SkorraResolvedLaneValue(lane, fraction));
        if (!value)
            continue;
        // Lanes hold percentages while the layer's own fields hold fractions, so a lane value of
        // 150 means 1.5 here. As an offset that wraps to 0.5; as a start or end it is clamped to
        // 1.
        const double percent = *value / 100.0;
        if (offset) {
            state.offset = static_cast<float>(percent - std::floor(percent));
            // An enabled lane keeps the offset active even while its value is 0, so the state does
            // not flip as an animation passes through zero. The test uses the unwrapped
            // percentage: 100 % counts as active although its wrapped offset is 0.
            state.offsetActive = lane.enabled || std::abs(percent) > 1e-6;
        } else {
            (start ? state.start : state.end) = static_cast<float>(std::clamp(percent, 0.0, 1.0));
        }
    }
    return state;
}

}  // namespace vantrel
