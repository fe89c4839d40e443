#include "Skorra/Plugin/Core/SkorraRetiming.hpp"

#include <cmath>
#include <vector>

#include "Skorra/Plugin/Core/SkorraLaneSchema.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "VantrelKit/QVTimelineRetiming.hpp"

namespace vantrel {
namespace {

constexpr double kDurationTolerance = 0.0001;  // seconds

// The retimed timeline, or nothing when the layer keeps its own.
std::optional<QVTimeline> retimed(const QVTimeline& timeline, const SkorraRetimeRequest& request) {
    if (!request.durationLocksOnly) {
        return QVTimelineRetimedForMaintainTiming(
            timeline, [](const QVLane& lane, double fraction) { return QVLaneDisplayValueAtFraction(lane, fraction); },
            request.fromSourceIn, request.fromDuration, request.toSourceIn, request.toDuration, request.edgeEpsilon);
    }
    bool locked = false;
    double reference = 0.0;  // the duration the locked lanes were laid out for; a later lane wins
    for (const QVLane& lane : timeline.lanes) {
        if (!QVLaneHasDurationLocks(lane)) continue;
        locked = true;
        if (lane.lastKnownClipDuration > 0.0) reference = lane.lastKnownClipDuration;
    }
    if (!locked || !(reference > 0.0) || !(std::fabs(reference - request.toDuration) >= kDurationTolerance)) {
        return std::nullopt;
    }
    return QVTimelineRebalanced(timeline, reference, request.toDuration);
}

// Whether some keypose changed (its time, values or interval); a new clip-duration stamp alone
// changes nothing that plays.
bool movesKeyposes(const QVTimeline& before, const QVTimeline& after) {
    if (before.lanes.size() != after.lanes.size()) return true;
    for (std::size_t i = 0; i < before.lanes.size(); ++i) {
        if (before.lanes[i].keyposes != after.lanes[i].keyposes) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> SkorraRetimedLayerParameterText(std::string_view text, const SkorraRetimeRequest& request) {
    if (text.empty()) return std::nullopt;
    std::vector<QVBezierPath> layers = SkorraLayerPathsFromParameterText(text);
    if (layers.empty()) return std::nullopt;
    const std::vector<QVLane> schema = SkorraAvailableLanes();
    bool changed = false;
    for (QVBezierPath& layer : layers) {
        // Layers without animation, or whose timeline does not read, keep what they have.
        if (layer.animationJSON.empty() || !SkorraCachedLayerTimeline(layer.animationJSON)) continue;
        const QVTimeline timeline = SkorraLayerTimelineForPath(&layer, schema);
        const auto next = retimed(timeline, request);
        // A retime that moves no keypose leaves the layer (and the parameter) as it is.
        if (!next || !movesKeyposes(timeline, *next)) continue;
        SkorraApplyTimelineToPath(&*next, &layer);
        changed = true;
    }
    if (!changed) return std::nullopt;
    return SkorraParameterTextFromLayerPaths(layers);
}

}  // namespace vantrel
