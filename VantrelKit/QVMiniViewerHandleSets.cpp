/*
 * Turns pointer input over a mini viewer's picture into lane edits, and lane values back into
 * things to draw. Drawing and hit testing share the same placement helpers, so a handle is hit
 * where it is shown. A point or rotation drag runs begin, any number of steps, end: begin records
 * an index into the set's list, each step commits values through the renderer, and end clears the
 * index and persists the timeline. The box editor touches no lane: it is given a rectangle, and
 * its drag step returns the moved one for the caller to store.
 */
#include "VantrelKit/QVMiniViewerHandleSets.hpp"

#include <algorithm>
#include <cmath>

#include "VantrelKit/QVMiniViewerRenderer.hpp"

namespace vantrel {

namespace {

// Counts intervals, not points: a path has 49 points, from fraction 0/48 through 24/48 = 0.5 to
// 48/48 = 1.
constexpr int kMotionPathSamples = 48;
// Object coordinates of the frame's two edges and its middle, used for both x and y.
constexpr double kFrameAnchors[] = {0.0, 0.5, 1.0};

bool hasFlag(std::uint64_t flags, std::uint64_t flag) { return (flags & flag) != 0; }

// Rotation lanes hold [x, y, z] degrees, or [z] alone.
std::array<double, 3> degreesFromValues(const std::vector<double>& values) {
    // A lane with two values is read like a lane with one: [5, 9] gives {0, 0, 5}, and the 9 is
    // ignored. An empty lane gives no rotation.
    if (values.size() >= 3) return {values[0], values[1], values[2]};
    return {0, 0, values.empty() ? 0 : values[0]};
}

}  // namespace

// --- QVPointOSCController --------------------------------------------------------------------

FxOSCPoint QVPointOSCController::objectPointForValues(const std::vector<double>& values, double fraction) const {
    // A missing component falls back to 0.5, the middle of the frame, so an empty lane still has a
    // place to show its handle. The fallback is a lane value and therefore passes through the warp
    // as well.
    const FxOSCPoint lanePoint{values.empty() ? 0.5 : values[0], values.size() < 2 ? 0.5 : values[1]};
    return laneToObject_ ? laneToObject_(lanePoint, fraction) : lanePoint;
}

std::vector<double> QVPointOSCController::valuesForObjectPoint(FxOSCPoint object, double fraction,
                                                               const std::vector<double>& current) const {
    // Must undo laneToObject_ at the same fraction, or a dragged handle would not stay under the
    // pointer. The two warps are tested separately, so they need to be set as a pair.
    const FxOSCPoint lanePoint = objectToLane_ ? objectToLane_(object, fraction) : object;
    std::vector<double> values = current;
    // Grows a short lane so that both writes below are in range; a longer one keeps its length and
    // its further values, so [0.2, 0.3, 7] becomes [x, y, 7].
    if (values.size() < 2) values.resize(2);
    values[0] = lanePoint.x;
    values[1] = lanePoint.y;
    return values;
}

// --- QVPointOSCSet ---------------------------------------------------------------------------

void QVPointOSCSet::setLaneLabels(const std::vector<std::string>& labels) {
    // Built aside from the old list because kept controllers are moved out of it; their warps,
    // snap setting and snap targets come along, while a new label starts with the defaults.
    std::vector<QVPointOSCController> next;
    next.reserve(labels.size());
    for (const auto& label : labels) {
        auto kept = std::find_if(controllers_.begin(), controllers_.end(),
                                 [&](const QVPointOSCController& c) { return c.laneLabel() == label; });
        next.push_back(kept != controllers_.end() ? std::move(*kept) : QVPointOSCController(label));
    }
    controllers_ = std::move(next);
    // The drag and centre methods index controllers_ with dragIndex_ without a range check, so an
    // index past the new end has to be dropped here.
    if (dragIndex_ >= static_cast<int>(controllers_.size())) dragIndex_ = -1;
}

// The one test that drawing, hit testing and motion paths share, which keeps a handle that isn't
// drawn from being grabbed. An empty label stands for a controller without a lane and is not
// shown.
bool QVPointOSCSet::isShown(const QVPointOSCController& controller) const {
    const std::string& label = controller.laneLabel();
    return !renderer_.handlesHidden() && !label.empty() && !renderer_.suppressedHandleLabels().contains(label) &&
           renderer_.labelVisibleOrRevealing(label);
}

FxOSCPoint QVPointOSCSet::centerOf(const QVPointOSCController& controller, const QVRect& contentRect) const {
    // Evaluated at the renderer's edit fraction, the same one a drag step uses to turn the object
    // point back into lane values.
    const FxOSCPoint object =
        controller.objectPointForValues(renderer_.valuesForLabel(controller.laneLabel()), renderer_.editFraction());
    return renderer_.handlePointForContentRect(contentRect, object);
}

int QVPointOSCSet::controllerAt(FxOSCPoint point, const QVRect& contentRect) const {
    if (contentRect.isEmpty()) return -1;
    int best = -1;
    // Starting at the hit radius makes it the cut-off: a handle exactly that far away still
    // counts. Because the comparison is <=, the later controller wins when two are equally near.
    double bestDistance = QVPointOSC::kHitRadiusPoints;
    for (std::size_t i = 0; i < controllers_.size(); ++i) {
        if (!isShown(controllers_[i])) continue;
        const double distance = QVDistance(point, centerOf(controllers_[i], contentRect));
        if (distance <= bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

std::vector<QVMiniPointGlyph> QVPointOSCSet::handleGlyphsForContentRect(const QVRect& contentRect) const {
    std::vector<QVMiniPointGlyph> glyphs;
    if (contentRect.isEmpty()) return glyphs;
    for (std::size_t i = 0; i < controllers_.size(); ++i) {
        const auto& controller = controllers_[i];
        if (!isShown(controller)) continue;
        QVMiniPointGlyph glyph;
        glyph.center = centerOf(controller, contentRect);
        glyph.style = renderer_.pointHandleStyle();
        glyph.alpha = renderer_.ghostAlphaForLabel(controller.laneLabel());
        // Compares positions in controllers_, not in glyphs, since hidden controllers are skipped
        // and the two can differ.
        glyph.active = static_cast<int>(i) == dragIndex_;
        glyphs.push_back(glyph);
    }
    return glyphs;
}

bool QVPointOSCSet::activeHandleCenter(FxOSCPoint& center, const QVRect& contentRect) const {
    if (contentRect.isEmpty()) return false;
    // A handle being dragged is reported without the visibility test, so its centre stays
    // available if its label gets hidden during the drag.
    if (dragIndex_ >= 0) {
        center = centerOf(controllers_[dragIndex_], contentRect);
        return true;
    }
    for (const auto& controller : controllers_) {
        if (!isShown(controller)) continue;
        center = centerOf(controller, contentRect);
        return true;
    }
    return false;
}

bool QVPointOSCSet::activeHandleCenter(FxOSCPoint& center, const std::vector<double>& values,
                                       const QVRect& contentRect) const {
    if (contentRect.isEmpty()) return false;
    // Same choice of handle as the overload above, but the caller's values replace the lane's
    // current ones. The dragged handle fills the pointer first, which makes the loop stop at once.
    const QVPointOSCController* controller = dragIndex_ >= 0 ? &controllers_[dragIndex_] : nullptr;
    for (const auto& candidate : controllers_) {
        if (controller) break;
        if (isShown(candidate)) controller = &candidate;
    }
    if (!controller) return false;
    center = renderer_.handlePointForContentRect(contentRect,
                                                 controller->objectPointForValues(values, renderer_.editFraction()));
    return true;
}

std::vector<QVMiniMotionPath> QVPointOSCSet::motionPathBundlesForContentRect(const QVRect& contentRect) const {
    std::vector<QVMiniMotionPath> paths;
    if (contentRect.isEmpty()) return paths;
    for (const auto& controller : controllers_) {
        if (!isShown(controller)) continue;
        const QVLane* lane = renderer_.timeline().laneWithKey(controller.laneLabel());
        // A path needs movement: a lane with fewer than two keyposes, or one the renderer treats
        // as constant, has none to show.
        if (!lane || lane->keyposes.size() < 2 || renderer_.isConstantLabel(controller.laneLabel())) continue;
        QVMiniMotionPath path;
        path.alpha = renderer_.ghostAlphaForLabel(controller.laneLabel());
        for (int i = 0; i <= kMotionPathSamples; ++i) {
            const double fraction = static_cast<double>(i) / kMotionPathSamples;
            // Each sample is warped at its own fraction rather than at the edit fraction, so the
            // curve shows where the handle would be at that time in the clip.
            path.points.push_back(renderer_.handlePointForContentRect(
                contentRect, controller.objectPointForValues(QVLaneDisplayValueAtFraction(*lane, fraction), fraction)));
        }
        // Keyposes are placed separately because their times need not fall on a sample: one at
        // 0.51 lies between samples 24 and 25.
        for (const auto& keypose : lane->keyposes) {
            path.keyposePoints.push_back(renderer_.handlePointForContentRect(
                contentRect, controller.objectPointForValues(keypose.values, keypose.time)));
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

bool QVPointOSCSet::handleHitAtPoint(FxOSCPoint point, const QVRect& contentRect) const {
    return controllerAt(point, contentRect) >= 0;
}

std::optional<FxCursor> QVPointOSCSet::cursorAtPoint(FxOSCPoint point, const QVRect& contentRect) const {
    // Tested before the hit test, so the closed hand stays while the pointer runs ahead of a
    // snapped or axis-locked handle.
    if (dragIndex_ >= 0) return FxCursor::closedHand;
    if (controllerAt(point, contentRect) >= 0) return FxCursor::openHand;
    return std::nullopt;
}

bool QVPointOSCSet::beginDragAtPoint(FxOSCPoint point, const QVRect& contentRect, QVMiniViewerCanvas* canvas) {
    const int index = controllerAt(point, contentRect);
    if (index < 0) return false;
    const QVOSCSpace space = QVSpaceForContentRect(contentRect);
    const auto& controller = controllers_[index];
    // The knob starts from the handle's centre, not from the pointer, which may be anywhere within
    // the hit radius. The centre is a view point here and has to go back to object space for the
    // knob.
    const FxOSCPoint object = space.objectFromCanvas(centerOf(controller, contentRect));
    knob_.beginDrag(point, object, space);
    // Clears the snap state and guide of an earlier drag before the first step of this one.
    snap_.reset();
    snapGuide_ = {};
    dragIndex_ = index;
    if (canvas) canvas->setHandlesNeedDisplay();
    return true;
}

bool QVPointOSCSet::dragToPoint(FxOSCPoint point, const QVRect& contentRect, QVMiniViewerCanvas* canvas,
                                std::uint64_t modifierFlags) {
    // An empty rectangle skips the step but leaves the drag running; it would also make the
    // threshold division below meaningless.
    if (dragIndex_ < 0 || contentRect.isEmpty()) return false;
    const QVOSCSpace space = QVSpaceForContentRect(contentRect);
    const auto& controller = controllers_[dragIndex_];
    FxOSCPoint object = knob_.dragTo(point, QVModifierKeysFromEventFlags(modifierFlags), space);
    // Cleared on each step, so a step that doesn't snap shows no old guide.
    snapGuide_ = {};
    // Command turns snapping off for one step, as in the host viewer.
    if (!controller.snapDisabled() && !hasFlag(modifierFlags, kQVEventModifierCommand)) {
        const auto& targets = controller.externalSnapTargets();
        // The threshold is in view points while the object point is in fractions of the frame,
        // hence the division per axis. A threshold of 6 points on a 300 by 200 rectangle, for
        // example, is 0.02 across and 0.03 up, the same distance on screen.
        object = snap_.snapPoint(object, kFrameAnchors, kFrameAnchors, targets,
                                 snap_.threshold() / contentRect.width, snap_.threshold() / contentRect.height);
        // Tells whether a coordinate comes from another handle and not from the frame. With a
        // target at x = 0.3, a result of 0.3 gives true; with a target at x = 0.5 it gives false,
        // because the frame's middle takes precedence. The tolerance absorbs rounding.
        auto fromTarget = [&](double value, bool xAxis) {
            return std::any_of(targets.begin(), targets.end(), [&](FxOSCPoint t) {
                return std::fabs((xAxis ? t.x : t.y) - value) < 1e-9 &&
                       std::none_of(std::begin(kFrameAnchors), std::end(kFrameAnchors),
                                    [&](double a) { return std::fabs(a - value) < 1e-9; });
            });
        };
        snapGuide_ = {snap_.snappedX(), snap_.snappedY(), object.x, object.y, fromTarget(object.x, true),
                      fromTarget(object.y, false)};
    }
    const std::string label = controller.laneLabel();
    const double fraction = renderer_.editFraction();
    // Starts from the lane's current values so that components past the second survive. This
    // commits the step; the timeline is persisted once, when the drag ends.
    renderer_.commitValues(controller.valuesForObjectPoint(object, fraction, renderer_.valuesForLabel(label)), label,
                           canvas);
    return true;
}

bool QVPointOSCSet::endDragOnCanvas(QVMiniViewerCanvas* canvas) {
    if (dragIndex_ < 0) return false;
    // Cleared before the redraw request, so the handle is no longer drawn as active.
    dragIndex_ = -1;
    knob_.endDrag();
    snap_.reset();
    snapGuide_ = {};
    renderer_.persistTimeline();
    if (canvas) canvas->setHandlesNeedDisplay();
    return true;
}

bool QVPointOSCSet::doubleClickAtPoint(FxOSCPoint point, const QVRect& contentRect, QVMiniViewerCanvas* canvas) {
    const int index = controllerAt(point, contentRect);
    if (index < 0) return false;
    const std::string label = controllers_[index].laneLabel();
    const auto defaults = renderer_.defaultValuesForLabel(label);
    // A lane without defaults, or a commit the renderer refuses, counts as not handled and
    // persists nothing.
    if (defaults.empty() || !renderer_.commitValues(defaults, label, canvas)) return false;
    // No drag end follows a double click, so the change has to be persisted here.
    renderer_.persistTimeline();
    return true;
}

bool QVPointOSCSet::optClickAtPoint(FxOSCPoint point, const QVRect& contentRect, QVMiniViewerCanvas* canvas) {
    const int index = controllerAt(point, contentRect);
    if (index < 0) return false;
    renderer_.toggleHandleVisibility(controllers_[index].laneLabel());
    if (canvas) canvas->setHandlesNeedDisplay();
    return true;
}

// --- QVRotationOSCSet ------------------------------------------------------------------------

void QVRotationOSCSet::setRotations(std::vector<QVRotationDescription> rotations) {
    rotations_ = std::move(rotations);
    // The index and the gizmo's drag belong to the old list, so replacing the rotations ends a
    // drag in progress, without persisting.
    dragIndex_ = -1;
    gizmo_.endDrag();
}

QVMiniRotation QVRotationOSCSet::rotationFor(const QVRotationDescription& description, const QVRect& contentRect) const {
    QVMiniRotation rotation;
    rotation.label = description.label;
    // Keeps the low three bits, one per axis, and falls back to 4 when none is set: 5 stays 5,
    // while 0 and 8 both become 4.
    rotation.axes = description.axes & 7u ? description.axes & 7u : 4u;
    if (!description.linkLabel.empty()) {
        const auto values = renderer_.valuesForLabel(description.linkLabel);
        // Reads the linked lane's values directly, with the same 0.5 fallback as a point handle
        // but without any warp set on that lane's point controller.
        rotation.center = {values.empty() ? 0.5 : values[0], values.size() < 2 ? 0.5 : values[1]};
    } else if (description.centerFraction) {
        const auto center = description.centerFraction(contentRect);
        rotation.center = {center[0], center[1]};
    } else {
        rotation.center = {description.centerX, description.centerY};
    }
    rotation.degrees = degreesFromValues(renderer_.valuesForLabel(description.label));
    if (description.offsetDegrees) {
        const auto offsets = description.offsetDegrees();
        // Offsets change what is shown, not what is stored: a lane at 30 with an offset of 15
        // shows 45. A list shorter than three leaves the remaining axes alone, and entries past
        // the third are ignored.
        for (std::size_t axis = 0; axis < 3 && axis < offsets.size(); ++axis) rotation.degrees[axis] += offsets[axis];
    }
    rotation.ghostAlpha = renderer_.ghostAlphaForLabel(description.label);
    return rotation;
}

std::vector<QVMiniRotation> QVRotationOSCSet::rotationsForContentRect(const QVRect& contentRect) const {
    std::vector<QVMiniRotation> result;
    if (contentRect.isEmpty() || renderer_.handlesHidden()) return result;
    for (std::size_t i = 0; i < rotations_.size(); ++i) {
        const auto& description = rotations_[i];
        if (renderer_.suppressedHandleLabels().contains(description.label) ||
            !renderer_.labelVisibleOrRevealing(description.label)) {
            continue;
        }
        auto rotation = rotationFor(description, contentRect);
        // The index refers to rotations_, as hidden entries leave result shorter. The other
        // rotations keep their default active axis.
        if (static_cast<int>(i) == dragIndex_) rotation.activeAxis = gizmo_.dragAxis();
        result.push_back(std::move(rotation));
    }
    return result;
}

std::pair<int, std::int32_t> QVRotationOSCSet::hitAt(FxOSCPoint point, const QVRect& contentRect) const {
    if (contentRect.isEmpty() || renderer_.handlesHidden()) return {-1, -1};
    const QVOSCSpace space = QVSpaceForContentRect(contentRect);
    // The first shown rotation with a ring under the point wins, in list order; unlike point
    // handles, distances are not compared between rotations.
    for (std::size_t i = 0; i < rotations_.size(); ++i) {
        const auto& description = rotations_[i];
        if (renderer_.suppressedHandleLabels().contains(description.label) ||
            !renderer_.labelVisibleOrRevealing(description.label)) {
            continue;
        }
        const auto rotation = rotationFor(description, contentRect);
        // A temporary gizmo does the testing, so a hover or hit test leaves gizmo_ and any drag it
        // is tracking untouched.
        QVRotationOSC gizmo;
        gizmo.setCenter(rotation.center);
        gizmo.setEnabledAxes(rotation.axes);
        const std::int32_t axis = gizmo.hitTestRing(point, space);
        if (axis >= 0) return {static_cast<int>(i), axis};
    }
    return {-1, -1};
}

bool QVRotationOSCSet::handleHitAtPoint(FxOSCPoint point, const QVRect& contentRect) const {
    return hitAt(point, contentRect).first >= 0;
}

std::optional<FxCursor> QVRotationOSCSet::cursorAtPoint(FxOSCPoint point, const QVRect& contentRect) const {
    if (dragIndex_ >= 0 || hitAt(point, contentRect).first >= 0) return FxCursor::rotate;
    return std::nullopt;
}

bool QVRotationOSCSet::beginDragAtPoint(FxOSCPoint point, const QVRect& contentRect, QVMiniViewerCanvas* canvas) {
    const auto [index, axis] = hitAt(point, contentRect);
    if (index < 0) return false;
    const auto rotation = rotationFor(rotations_[index], contentRect);
    const auto stored = degreesFromValues(renderer_.valuesForLabel(rotations_[index].label));
    // The gizmo works in shown degrees and the lane holds stored ones, so the difference on the
    // dragged axis is kept for the whole drag. Stored 30 and shown 45 give 15; dragging to 75 then
    // stores 60.
    dragOffsetDegrees_ = rotation.degrees[axis] - stored[axis];
    // The gizmo needs its centre, axes and angles before beginDrag, which starts from the shown
    // angle of the hit axis.
    gizmo_.setCenter(rotation.center);
    gizmo_.setEnabledAxes(rotation.axes);
    gizmo_.setAngles(rotation.degrees[0], rotation.degrees[1], rotation.degrees[2]);
    gizmo_.beginDrag(axis, point, rotation.degrees[axis], QVSpaceForContentRect(contentRect));
    dragIndex_ = index;
    if (canvas) canvas->setHandlesNeedDisplay();
    return true;
}

bool QVRotationOSCSet::dragToPoint(FxOSCPoint point, const QVRect& contentRect, QVMiniViewerCanvas* canvas,
                                   std::uint64_t modifierFlags) {
    if (dragIndex_ < 0 || contentRect.isEmpty()) return false;
    const double shown =
        gizmo_.dragTo(point, QVModifierKeysFromEventFlags(modifierFlags), QVSpaceForContentRect(contentRect));
    const std::string label = rotations_[dragIndex_].label;
    std::vector<double> values = renderer_.valuesForLabel(label);
    const std::int32_t axis = gizmo_.dragAxis();
    // With three values the dragged axis indexes the lane directly, and the other two angles stay
    // as they are.
    if (values.size() >= 3) {
        values[axis] = shown - dragOffsetDegrees_;
    } else {
        // A shorter lane is brought to exactly one value, which is z. Dragging another ring
        // commits that value unchanged, since the lane has no place for x or y.
        values.resize(1);
        if (axis == QVRotationOSC::z) values[0] = shown - dragOffsetDegrees_;
    }
    renderer_.commitValues(values, label, canvas);
    return true;
}

bool QVRotationOSCSet::endDragOnCanvas(QVMiniViewerCanvas* canvas) {
    if (dragIndex_ < 0) return false;
    // From here on the rotation is drawn without an active axis. The angles were committed step by
    // step, so what remains is to persist them.
    dragIndex_ = -1;
    gizmo_.endDrag();
    renderer_.persistTimeline();
    if (canvas) canvas->setHandlesNeedDisplay();
    return true;
}

bool QVRotationOSCSet::optClickAtPoint(FxOSCPoint point, const QVRect& contentRect, QVMiniViewerCanvas* canvas) {
    const int index = hitAt(point, contentRect).first;
    if (index < 0) return false;
    renderer_.toggleHandleVisibility(rotations_[index].label);
    if (canvas) canvas->setHandlesNeedDisplay();
    return true;
}

// --- QVMiniViewerCropEditor ------------------------------------------------------------------

std::int32_t QVMiniViewerCropEditor::hitPartAtPoint(FxOSCPoint point, const QVRect& contentRect,
                                                    const QVObjectRect& box) const {
    if (contentRect.isEmpty()) return 0;
    // The box has to be set before the hit test, because the editor doesn't follow the caller's
    // rectangle by itself. This is why box_ is mutable in a const method.
    box_.setRect(box);
    return box_.hitTest(point, QVSpaceForContentRect(contentRect));
}

QVMiniBox QVMiniViewerCropEditor::boxForContentRect(const QVRect& contentRect, const QVObjectRect& box,
                                                    std::string readout, double ghostAlpha) const {
    const QVOSCSpace space = QVSpaceForContentRect(contentRect);
    // Two opposite corners are enough: the eight handle positions and the view rectangle's size
    // are derived from them.
    const FxOSCPoint bottomLeft = space.canvasFromObject({box.minX, box.minY});
    const FxOSCPoint topRight = space.canvasFromObject({box.maxX, box.maxY});
    std::vector<FxOSCPoint> handles;
    for (int k = 0; k < 8; ++k) handles.push_back(QVBoxOSC::handlePositionForIndex(k, topRight, bottomLeft));
    auto result = QVMiniBox::boxWithRect(
        {bottomLeft.x, bottomLeft.y, topRight.x - bottomLeft.x, topRight.y - bottomLeft.y}, std::move(handles),
        std::move(readout), ghostAlpha);
    // Parts from 2 up are handles, numbered two above the handle's index: part 2 is handle 0 and
    // part 5 is handle 3. A lower part highlights no handle.
    if (box_.dragPart() >= 2) result.activeHandle = box_.dragPart() - 2;
    return result;
}

void QVMiniViewerCropEditor::beginDrag(std::int32_t part, FxOSCPoint point, const QVRect& contentRect,
                                       const QVObjectRect& box) {
    // Fixes the rectangle the drag starts from; part is expected to come from hitPartAtPoint for
    // the same box.
    box_.setRect(box);
    box_.beginDrag(part, point, QVSpaceForContentRect(contentRect));
}

QVObjectRect QVMiniViewerCropEditor::dragTo(FxOSCPoint point, const QVRect& contentRect,
                                            std::uint64_t modifierFlags) const {
    // Needs a beginDrag first. The returned rectangle is in object space, and nothing is committed
    // or persisted here.
    return box_.dragTo(point, QVModifierKeysFromEventFlags(modifierFlags), QVSpaceForContentRect(contentRect));
}

}  // namespace vantrel
