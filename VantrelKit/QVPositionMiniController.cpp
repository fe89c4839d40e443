/*
 * Shows a lane's motion path in the mini viewer and edits it by pointer. Queries pass through
 * shownLane, so a hidden path yields no points and takes no hits. A press stores which keypose and
 * part was grabbed; each move then edits a copy of the renderer's timeline and commits it, and
 * endDrag clears the grab. Hit testing and handle lengths work in view points, while keyposes
 * store values and handle offsets relative to them.
 */
#include "VantrelKit/QVPositionMiniController.hpp"

#include <cmath>

#include "VantrelKit/QVMiniViewerRenderer.hpp"

namespace vantrel {

namespace {

using Offset = std::array<double, 2>;

// A missing coordinate reads as 0.5, the same value applyPathDragToPoint pads with, so a short
// keypose does not jump when it is first edited.
FxOSCPoint pointOf(const std::vector<double>& values) {
    return {values.size() > 0 ? values[0] : 0.5, values.size() > 1 ? values[1] : 0.5};
}

}  // namespace

QVPositionMiniController::QVPositionMiniController(QVMiniViewerRenderer& renderer, std::string laneLabel,
                                                   std::string pathLabel)
    : renderer_(renderer), laneLabel_(std::move(laneLabel)), pathLabel_(std::move(pathLabel)) {}

// The single gate for drawing and hit testing. A lane with fewer than two keyposes, or one the
// renderer calls constant, has no path to show. The result points into the renderer's timeline, so
// callers fetch it for each call and do not keep it.
const QVLane* QVPositionMiniController::shownLane() const {
    if (renderer_.handlesHidden() || renderer_.suppressedHandleLabels().contains(laneLabel_) ||
        !renderer_.labelVisibleOrRevealing(pathLabel_)) {
        return nullptr;
    }
    const QVLane* lane = renderer_.timeline().laneWithKey(laneLabel_);
    if (!lane || lane->keyposes.size() < 2 || renderer_.isConstantLabel(laneLabel_)) return nullptr;
    return lane;
}

bool QVPositionMiniController::pathShown() const { return shownLane() != nullptr; }

FxOSCPoint QVPositionMiniController::viewOf(const std::vector<double>& values, const QVRect& contentRect) const {
    return renderer_.handlePointForContentRect(contentRect, pointOf(values));
}

// A handle is stored as an offset from its keypose's values, so the two are added before the
// mapping to the view.
FxOSCPoint QVPositionMiniController::viewOf(const QVKeyPose& keypose, const Offset& offset,
                                            const QVRect& contentRect) const {
    const FxOSCPoint at = pointOf(keypose.values);
    return renderer_.handlePointForContentRect(contentRect, {at.x + offset[0], at.y + offset[1]});
}

FxOSCPoint QVPositionMiniController::valueOf(FxOSCPoint viewPoint, const QVRect& contentRect) const {
    if (viewToValue_) return viewToValue_(viewPoint, contentRect);
    return QVSpaceForContentRect(contentRect).objectFromCanvas(viewPoint);
}

// Samples both ends of the clip: 96 steps give 97 points, from fraction 0 to exactly 1.
std::vector<FxOSCPoint> QVPositionMiniController::motionPathPolylineForContentRect(const QVRect& contentRect) const {
    const QVLane* lane = shownLane();
    if (!lane || contentRect.isEmpty()) return {};
    std::vector<FxOSCPoint> points;
    points.reserve(kPathSamples + 1);
    for (int i = 0; i <= kPathSamples; ++i) {
        points.push_back(viewOf(QVLaneDisplayValueAtFraction(*lane, static_cast<double>(i) / kPathSamples), contentRect));
    }
    return points;
}

std::vector<FxOSCPoint> QVPositionMiniController::motionPathAnchorsForContentRect(const QVRect& contentRect) const {
    const QVLane* lane = shownLane();
    if (!lane || contentRect.isEmpty()) return {};
    std::vector<FxOSCPoint> anchors;
    for (const QVKeyPose& keypose : lane->keyposes) anchors.push_back(viewOf(keypose.values, contentRect));
    return anchors;
}

std::vector<std::array<FxOSCPoint, 2>> QVPositionMiniController::motionPathHandleSegmentsForContentRect(
    const QVRect& contentRect) const {
    const QVLane* lane = shownLane();
    if (!lane || contentRect.isEmpty()) return {};
    std::vector<std::array<FxOSCPoint, 2>> segments;
    for (const QVKeyPose& keypose : lane->keyposes) {
        const FxOSCPoint anchor = viewOf(keypose.values, contentRect);
        for (const auto& handle : {keypose.spatialIn, keypose.spatialOut}) {
            if (handle) segments.push_back({anchor, viewOf(keypose, *handle, contentRect)});
        }
    }
    return segments;
}

// An empty polyline means the path is hidden or the rectangle is empty; the anchors, arms and
// alpha then keep their defaults.
QVMiniMotionPath QVPositionMiniController::motionPathForContentRect(const QVRect& contentRect) const {
    QVMiniMotionPath path;
    path.points = motionPathPolylineForContentRect(contentRect);
    if (path.points.empty()) return path;
    path.keyposePoints = motionPathAnchorsForContentRect(contentRect);
    path.handleSegments = motionPathHandleSegmentsForContentRect(contentRect);
    path.alpha = renderer_.ghostAlphaForLabel(pathLabel_);
    return path;
}

// Finds the nearest handle within the hit radius. Because the comparison accepts equal distances,
// the later candidate wins a tie: the out handle over the in handle, and a later keypose over an
// earlier one. A miss returns a Grab with keypose -1.
QVPositionMiniController::Grab QVPositionMiniController::handleAt(FxOSCPoint point, const QVRect& contentRect) const {
    const QVLane* lane = shownLane();
    if (!lane || contentRect.isEmpty()) return {};
    Grab best;
    double bestDistance = kHitRadiusPoints;
    for (std::size_t k = 0; k < lane->keyposes.size(); ++k) {
        const QVKeyPose& keypose = lane->keyposes[k];
        for (const auto& [side, handle] : {std::pair{-1, keypose.spatialIn}, std::pair{1, keypose.spatialOut}}) {
            if (!handle) continue;
            const double distance = QVDistance(point, viewOf(keypose, *handle, contentRect));
            if (distance <= bestDistance) {
                bestDistance = distance;
                best = {static_cast<int>(k), side};
            }
        }
    }
    return best;
}

// As with handles, the later keypose wins when anchors coincide; -1 is a miss.
int QVPositionMiniController::anchorAt(FxOSCPoint point, const QVRect& contentRect) const {
    const QVLane* lane = shownLane();
    if (!lane || contentRect.isEmpty()) return -1;
    int best = -1;
    double bestDistance = kHitRadiusPoints;
    for (std::size_t k = 0; k < lane->keyposes.size(); ++k) {
        const double distance = QVDistance(point, viewOf(lane->keyposes[k].values, contentRect));
        if (distance <= bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(k);
        }
    }
    return best;
}

bool QVPositionMiniController::pathHandleHitAtPoint(FxOSCPoint point, const QVRect& contentRect) const {
    return handleAt(point, contentRect).keypose >= 0;
}

bool QVPositionMiniController::pathAnchorHitAtPoint(FxOSCPoint point, const QVRect& contentRect) const {
    return anchorAt(point, contentRect) >= 0;
}

// Anchors are tried only when no handle is hit, even if an anchor is nearer, because a short arm
// would otherwise be hard to grab beside its anchor. A miss leaves the stored grab as it was. Past
// the second check shownLane cannot be null, since a hit needs a shown lane.
bool QVPositionMiniController::beginPathDragAtPoint(FxOSCPoint point, const QVRect& contentRect) {
    Grab grab = handleAt(point, contentRect);
    if (grab.keypose < 0) grab = {anchorAt(point, contentRect), 0};
    if (grab.keypose < 0) return false;
    const QVKeyPose& keypose = shownLane()->keyposes[static_cast<std::size_t>(grab.keypose)];
    const FxOSCPoint anchor = viewOf(keypose.values, contentRect);
    FxOSCPoint grabbed = anchor;
    otherHandleLength_ = 0;
    if (grab.side != 0) {
        grabbed = viewOf(keypose, grab.side < 0 ? *keypose.spatialIn : *keypose.spatialOut, contentRect);
        // Measured once at the press, so the opposite handle keeps this length through the whole
        // drag instead of gathering rounding from move to move.
        if (const auto& other = grab.side < 0 ? keypose.spatialOut : keypose.spatialIn) {
            otherHandleLength_ = QVDistance(anchor, viewOf(keypose, *other, contentRect));
        }
    }
    pressOffset_ = {grabbed.x - point.x, grabbed.y - point.y};
    grab_ = grab;
    return true;
}

// Commits each move without persisting it, which is left to the owner at the end of the drag. The
// keypose index is checked again because the timeline is read afresh and may have fewer keyposes
// than at the press.
void QVPositionMiniController::applyPathDragToPoint(FxOSCPoint point, const QVRect& contentRect,
                                                    QVMiniViewerCanvas* canvas) {
    if (!pathGrabbed() || contentRect.isEmpty()) return;
    QVTimeline timeline = renderer_.timeline();
    QVLane* lane = timeline.laneWithKey(laneLabel_);
    if (!lane || static_cast<std::size_t>(grab_.keypose) >= lane->keyposes.size()) return;
    QVKeyPose& keypose = lane->keyposes[static_cast<std::size_t>(grab_.keypose)];
    if (keypose.values.size() < 2) keypose.values.resize(2, 0.5);
    const FxOSCPoint target{point.x + pressOffset_.x, point.y + pressOffset_.y};
    if (grab_.side == 0) {
        // Only the anchor's values change here. Its handles are offsets from them and so move
        // along with it.
        FxOSCPoint value = valueOf(target, contentRect);
        if (snapValue_) value = snapValue_(value, contentRect);
        keypose.values[0] = value.x;
        keypose.values[1] = value.y;
    } else {
        const FxOSCPoint anchorValue = pointOf(keypose.values);
        const FxOSCPoint handleValue = valueOf(target, contentRect);
        const Offset handle{handleValue.x - anchorValue.x, handleValue.y - anchorValue.y};
        auto& moved = grab_.side < 0 ? keypose.spatialIn : keypose.spatialOut;
        auto& other = grab_.side < 0 ? keypose.spatialOut : keypose.spatialIn;
        moved = handle;
        // A smooth anchor keeps its handles in line: the other one points the opposite way, as long
        // as it was.
        const FxOSCPoint anchor = viewOf(keypose.values, contentRect);
        // Mirrored in view points, so the arms stay in line and keep their length on screen even
        // where x and y scale differently. With the anchor at (100, 100), the target at (130, 140)
        // and an other length of 25, reach is 50, k is 0.5 and the opposite end lands at (85, 80).
        // A target on the anchor gives no direction, so the other handle then stays put.
        const double reach = QVDistance(anchor, target);
        if (other && reach > 1e-9) {
            const double k = otherHandleLength_ / reach;
            const FxOSCPoint opposite = valueOf({anchor.x - (target.x - anchor.x) * k, anchor.y - (target.y - anchor.y) * k},
                                                contentRect);
            other = Offset{opposite.x - anchorValue.x, opposite.y - anchorValue.y};
        }
    }
    renderer_.commitTimeline(std::move(timeline), canvas);
}

// Reports whether a grab was active, so the owner knows there is a drag to persist; a second call
// returns false.
bool QVPositionMiniController::endDrag() {
    const bool was = pathGrabbed();
    grab_ = {};
    return was;
}

// A complete edit in one call, so it commits and persists by itself, unlike a drag move.
bool QVPositionMiniController::toggleSmoothAtPoint(FxOSCPoint point, const QVRect& contentRect,
                                                   QVMiniViewerCanvas* canvas) {
    const int index = anchorAt(point, contentRect);
    if (index < 0) return false;
    QVTimeline timeline = renderer_.timeline();
    QVLane* lane = timeline.laneWithKey(laneLabel_);
    if (!lane) return false;
    auto& keyposes = lane->keyposes;
    const std::size_t k = static_cast<std::size_t>(index);
    QVKeyPose& keypose = keyposes[k];
    // One handle is enough to count as smooth, and both are then removed.
    if (keypose.spatialIn || keypose.spatialOut) {
        keypose.spatialIn.reset();
        keypose.spatialOut.reset();
    } else {
        // Handles along the line through the neighbours, a third of the way to each (one-sided at
        // the ends of the path).
        const FxOSCPoint here = pointOf(keypose.values);
        const FxOSCPoint before = k > 0 ? pointOf(keyposes[k - 1].values) : here;
        const FxOSCPoint after = k + 1 < keyposes.size() ? pointOf(keyposes[k + 1].values) : here;
        // The inner case spans two intervals, hence a sixth: neighbours at x 0.2 and 0.8 give 0.6
        // / 6 = 0.1 on each side. At an end the missing neighbour is replaced by the keypose
        // itself, so one interval of 0.3 gives 0.3 / 3 = 0.1.
        const double scale = k > 0 && k + 1 < keyposes.size() ? 1.0 / 6.0 : 1.0 / 3.0;
        const Offset out{(after.x - before.x) * scale, (after.y - before.y) * scale};
        // The first keypose gets no in handle and the last no out handle, as the path does not
        // continue there.
        if (k + 1 < keyposes.size()) keypose.spatialOut = out;
        if (k > 0) keypose.spatialIn = Offset{-out[0], -out[1]};
    }
    renderer_.commitTimeline(std::move(timeline), canvas);
    renderer_.persistTimeline();
    return true;
}

}  // namespace vantrel
