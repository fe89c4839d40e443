/*
 * Fills in a timing tour's configuration for "uCenter" and "uScale" and supplies the callbacks
 * that turn a drag in the viewer into a timeline edit. A screen point becomes a value, is shown
 * live through LumethSetGuidePosition, and on apply is written into a new timeline that goes back
 * to the inspector. The timeline functions return a fresh value and leave their argument as it
 * was. The callbacks hold their own copy of the inspector's accessors and test each one before
 * calling it.
 */
#include "Lumeth/Plugin/Inspector/LumethTimingGuideConfig.hpp"

#include <cmath>
#include <memory>

#include "Lumeth/Plugin/OSC/LumethOSCGuide.hpp"

namespace vantrel {
namespace {

constexpr const char* kCenterKey = "uCenter";

}  // namespace

bool LumethGuideValueOnTarget(FxOSCPoint point) {
    const FxOSCPoint target = LumethGuideTargetObjectPosition();
    // The comparison is strict and the distance straight-line: an offset of (0.03, 0.02) is about
    // 0.036 and hits, (0.03, 0.03) is about 0.042 and misses.
    return std::hypot(point.x - target.x, point.y - target.y) < kLumethGuideTargetReach;
}

FxOSCPoint LumethGuideSnapValue(FxOSCPoint point) {
    return LumethGuideValueOnTarget(point) ? LumethGuideTargetObjectPosition() : point;
}

FxOSCPoint LumethGuideCurrentValue(const QVTimeline& timeline) {
    for (const QVLane& lane : timeline.lanes) {
        // The emptiness test must precede front(), which is undefined on an empty vector. An
        // unusable lane is skipped, so a later one with the same key can still answer.
        if (lane.key != kCenterKey || lane.keyposes.empty() || lane.keyposes.front().values.size() < 2) continue;
        return {lane.keyposes.front().values[0], lane.keyposes.front().values[1]};
    }
    return {0.5, 0.5};
}

QVTimeline LumethGuideTimelineApplying(const QVTimeline& timeline, double fraction, FxOSCPoint point) {
    // An empty result falls through to the code that appends a new lane.
    if (auto set = QVTimelineSettingValuesNearestFraction(timeline, kCenterKey, fraction, {point.x, point.y})) {
        return *set;
    }
    // The tour adds its lane; the user's other lanes stay.
    QVTimeline added = timeline;
    QVLane lane = QVLane::laneWithKey(kCenterKey, kCenterKey);
    lane.enabled = true;
    lane.valueType = kQVValueTypeNumber;
    lane.keyposes = {QVKeyPose::keyposeAtTime(0, {point.x, point.y})};
    added.lanes.push_back(std::move(lane));
    return added;
}

QVTimingGuideConfig LumethBasicTimingGuideConfig(QVTimingGuideConfig config, LumethGuideInspectorAccess inspector) {
    config.primaryLabel = kCenterKey;
    config.primaryDisplayLabel = "Center";
    config.oscKeepLabels = {kCenterKey};
    config.primaryComponentCount = 2;
    config.primaryValueType = kQVValueTypeNumber;
    config.primarySeedValues = {0.5, 0.5};
    config.secondaryLabel = "uScale";
    config.secondaryDisplayLabel = "Scale";
    config.secondaryValueType = kQVValueTypeNumber;
    config.secondarySeedValues = {4.0};
    // The hit test reads LumethGuideTargetObjectPosition instead, so changing the numbers here
    // does not move the point it compares with.
    config.primaryTargetValues = {0.7, 0.35};
    config.keyposeTargetValues = {0.3, 0.62};
    config.miniViewerSeedValues = {{0.3, 0.3}, {0.7, 0.3}, {0.7, 0.7}, {0.3, 0.7}};
    config.viewerScreenRect = [] { return LumethSharedOSCGuideBridge().estimatedViewerScreenRect(); };
    config.oscGuideBridge = [] { return &LumethSharedOSCGuideBridge(); };
    config.oscDisableLabel = "uScale";
    // The accessors are captured by value because these callbacks run after this function has
    // returned.
    config.oscGuideStrategy = [inspector] {
        auto strategy = std::make_shared<QVOSCGuideStrategy>();
        strategy->currentValue = [inspector] {
            const QVTimeline* timeline = inspector.currentTimeline ? inspector.currentTimeline() : nullptr;
            return timeline ? LumethGuideCurrentValue(*timeline) : FxOSCPoint{0.5, 0.5};
        };
        strategy->setLiveValue = [](FxOSCPoint point) { LumethSetGuidePosition(point.x, point.y); };
        strategy->valueForScreenPoint = [](double screenX, double screenY) {
            FxOSCPoint point{0.5, 0.5};
            LumethGuidePositionForScreenPoint(&point.x, &point.y, screenX, screenY);
            return point;
        };
        strategy->applyValue = [inspector](FxOSCPoint point) {
            // The live position is set before the checks below, so the guide's point moves even
            // when there is no timeline to write to.
            LumethSetGuidePosition(point.x, point.y);
            const QVTimeline* timeline = inspector.currentTimeline ? inspector.currentTimeline() : nullptr;
            if (timeline == nullptr || !inspector.applyTimeline) return;
            // Without a playhead accessor the edit goes to the keypose nearest the start.
            const double fraction = inspector.playheadFraction ? inspector.playheadFraction() : 0;
            inspector.applyTimeline(LumethGuideTimelineApplying(*timeline, fraction, point));
        };
        strategy->valueOnTarget = LumethGuideValueOnTarget;
        strategy->snapValue = LumethGuideSnapValue;
        strategy->cursorForScreenPoint = [](double, double) { return FxCursor::move; };
        strategy->requireTargetHit = true;
        return strategy;
    };
    return config;
}

}  // namespace vantrel
