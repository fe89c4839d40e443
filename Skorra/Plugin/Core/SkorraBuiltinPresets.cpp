/*
 * Assembles the built-in presets in code and serialises each to text. strokeLayer fills in the
 * fields the presets share, SkorraBuiltinPresets then adjusts markers, caps, corners or sketching
 * and stores a draw-on timeline in animationJSON, and layerPreset turns the finished layer into
 * the payload. That conversion has to come last: a field changed afterwards would not reach the
 * preset.
 */
#include "Skorra/Plugin/Core/SkorraBuiltinPresets.hpp"

#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {
namespace {

QVPreset layerPreset(const char* identifier, const char* name, const char* payloadKind, const QVBezierPath& layer) {
    QVPreset preset;
    preset.identifier = identifier;
    preset.name = name;
    preset.payloadKind = payloadKind;
    preset.payloadJSON = SkorraParameterTextFromLayerPaths(std::vector<QVBezierPath>{layer});
    preset.builtin = true;
    return preset;
}

// One "Draw On End" lane from 0 at the clip's start to 100 at its end, along the given curve.
std::string drawOnTimelineJSON(int curve, double intensity) {
    // The curve and intensity belong to the first keypose's outgoing interval, the stretch that
    // leads to the second one. The last keypose gets no interval because nothing follows it.
    QVKeyPose start = QVKeyPose::keyposeAtTime(0.0, {0.0});
    QVInterval interval;
    interval.curve = curve;
    interval.intensity = intensity;
    start.outgoing = interval;
    QVLane lane = QVLane::laneWithKey("Draw On End", "Draw On End");
    lane.enabled = true;
    lane.keyposes = {start, QVKeyPose::keyposeAtTime(1.0, {100.0})};
    QVTimeline timeline = QVTimeline::timeline();
    timeline.lanes = {lane};
    return QVTimeline::jsonFromTimeline(timeline);
}

// A solid stroke layer named after its preset, drawn on from start to end.
QVBezierPath strokeLayer(const char* name, std::vector<QVFloat2> points, bool closed, float width, float r, float g,
                         float b) {
    QVBezierPath layer;
    layer.name = name;
    layer.setLinearPositions(points, closed);
    layer.strokeEnabled = true;
    layer.fillEnabled = false;
    layer.strokeColorMode = 0;
    layer.startMarker = 0;
    // These layer fields run from 0 to 1, while the lane in drawOnTimelineJSON counts the same
    // progress from 0 to 100.
    layer.drawOnStart = 0.0f;
    layer.drawOnEnd = 1.0f;
    layer.strokeWidth = width;
    layer.endWidth = width;
    layer.strokeR = r;
    layer.strokeG = g;
    layer.strokeB = b;
    return layer;
}

}  // namespace

std::vector<QVPreset> SkorraBuiltinPresets() {
    QVBezierPath arrow = strokeLayer("Arrow", {{0.3f, 0.5f}, {0.7f, 0.5f}}, false, 12.0f, 0.92f, 0.16f, 0.16f);
    arrow.endMarker = 1;
    arrow.startMarkerSize = 3.0f;
    arrow.endMarkerSize = 3.0f;
    arrow.animationJSON = drawOnTimelineJSON(0, 1.0);

    QVBezierPath highlight = strokeLayer("Highlight", {{0.3f, 0.5f}, {0.7f, 0.5f}}, false, 52.0f, 1.0f, 0.85f, 0.1f);
    highlight.lineCap = 0;
    highlight.lineJoin = 1;
    highlight.endMarker = 0;
    highlight.opacity = 0.4f;
    highlight.sketchEnabled = true;
    highlight.sketchStrokes = 1;
    highlight.sketchRoughness = 1.0f;
    highlight.sketchBowing = 1.0f;
    // A constant seed keeps the preset's text the same from call to call.
    highlight.sketchSeed = 0x5151BEEF;
    highlight.animationJSON = drawOnTimelineJSON(2, 0.5);

    QVBezierPath around = strokeLayer("Draw Around", {{0.28f, 0.34f}, {0.72f, 0.34f}, {0.72f, 0.66f}, {0.28f, 0.66f}},
                                      true, 10.0f, 0.92f, 0.16f, 0.16f);
    around.lineCap = 1;
    around.lineJoin = 1;
    around.endMarker = 0;
    // The bound must match the number of points passed to strokeLayer above, one radius for each
    // corner.
    for (std::size_t i = 0; i < 4; ++i)
        around.setCornerRadius(0.08f, i);
    around.setClosed(true);
    around.animationJSON = drawOnTimelineJSON(0, 1.0);

    // Each arm spans as much in x as in y, 0.2083 for the short one and 0.4583 for the long one.
    // The arms therefore stand at 45 degrees only where both axes have the same scale, which is
    // why this preset uses the aspectX payload kind.
    QVBezierPath check =
        strokeLayer("Checkmark", {{1.0f / 6.0f, 0.5208f}, {0.375f, 0.7291333f}, {5.0f / 6.0f, 0.2708f}}, false, 14.0f,
                    0.2f, 0.78f, 0.35f);
    check.lineCap = 1;
    check.lineJoin = 1;
    check.endMarker = 0;
    check.animationJSON = drawOnTimelineJSON(3, 1.0);

    return {layerPreset("skorra.arrow", "Arrow", kSkorraPresetPayloadLayers, arrow),
            layerPreset("skorra.highlight", "Highlight", kSkorraPresetPayloadLayers, highlight),
            layerPreset("skorra.drawAround", "Draw Around", kSkorraPresetPayloadLayers, around),
            layerPreset("skorra.checkmark", "Checkmark", kSkorraPresetPayloadLayersAspectX, check)};
}

}  // namespace vantrel
