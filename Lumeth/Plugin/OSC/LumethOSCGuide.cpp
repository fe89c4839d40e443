/*
 * Keeps one guide point and one viewer bridge for the whole process, and hands the timeline and
 * frame duration on to the kit. Both objects are function-local statics built on first use, so no
 * set-up call is needed.
 */
#include "Lumeth/Plugin/OSC/LumethOSCGuide.hpp"

#include <mutex>

#include "VantrelKit/QVProcessState.hpp"

namespace vantrel {

namespace {

// The mutex covers both coordinates together, so a reader cannot get x from one write and y from
// another.
struct GuidePosition {
    std::mutex mutex;
    FxOSCPoint point{0.5, 0.5};
};

GuidePosition& guidePosition() {
    static GuidePosition position;
    return position;
}

}  // namespace

void LumethSetTimelineSnapshot(const QVTimeline* timeline) { QVSetProcessTimelineSnapshot(timeline); }

void LumethSetFrameDurationSeconds(double seconds) { QVSetProcessFrameDurationSeconds(seconds); }

QVOSCGuideBridge& LumethSharedOSCGuideBridge() {
    // A function-local static: its first use from two threads at once still makes one bridge.
    static QVOSCGuideBridge bridge;
    return bridge;
}

bool LumethHasViewerReference() { return LumethSharedOSCGuideBridge().hasCanvasReference(); }

void LumethSetGuidePosition(double x, double y) {
    auto& position = guidePosition();
    std::lock_guard lock(position.mutex);
    position.point = {x, y};
}

FxOSCPoint LumethGuidePosition() {
    auto& position = guidePosition();
    std::lock_guard lock(position.mutex);
    return position.point;
}

FxOSCPoint LumethGuideTargetObjectPosition() { return {0.7, 0.35}; }

bool LumethGuidePositionForScreenPoint(double* outX, double* outY, double screenX, double screenY) {
    // This only converts. The stored guide point changes through LumethSetGuidePosition alone, so
    // a caller that wants to keep the result has to pass it on.
    const auto point = LumethSharedOSCGuideBridge().objectPointForScreenPoint(screenX, screenY);
    if (!point) return false;
    if (outX) *outX = point->x;
    if (outY) *outY = point->y;
    return true;
}

}  // namespace vantrel
