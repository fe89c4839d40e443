/*
 * Finds where one layer's transform handles sit in the viewer, and turns pointer drags on them
 * into new lane values. place must run first: it reads the transform at the fraction, carries the
 * handle points through the groups and keeps that mapping for the way back. beginDrag then freezes
 * the transform and the pressed point, dragTo answers each pointer position with full lane values,
 * and endDrag clears the drag. Position and anchor drags measure from the press, so placing the
 * gizmo again midway does not add the movement twice.
 */
#include "Skorra/Plugin/Tools/SkorraOSCGizmo.hpp"

#include <cmath>

#include "Skorra/Plugin/Geometry/SkorraLayerProjection.hpp"

namespace vantrel {
namespace {

// Both ends are sampled: the fractions run 0, 1/32, 2/32 and so on up to 1.
constexpr int kPathSamples = 33;
constexpr double kDegreesPerRadian = 57.29577951308232;

// A point of the layer's own frame (host object space, y up) carried through its enclosing groups
// at the fraction.
FxOSCPoint viewerPoint(std::span<const QVBezierPath> layers, const QVBezierPath& layer, double fraction, float aspect,
                       FxOSCPoint local) {
    // The group mapping works with y down, so y is flipped on the way in and again on the way out.
    // A local y of 0.2 goes in as 0.8, and a result of 0.7 comes back as 0.3.
    const simd::float2 composed = SkorraComposedGroupPointObj(layers, &layer, fraction, aspect,
                                                              static_cast<float>(local.x),
                                                              static_cast<float>(1.0 - local.y));
    return {composed.x, 1.0 - composed.y};
}

// Where the layer's position puts its content centre, and its pivot, in its own frame (y up).
FxOSCPoint localPosition(const QVBezierPath& layer, const SkorraLayerTransform& t) {
    // A position of 0.5 leaves the content where it was drawn. A centre at (0.3, 0.2), y down,
    // with the position at (0.6, 0.5) gives x = 0.6 + 0.3 - 0.5 = 0.4 and y = 0.5 + 0.8 - 0.5 =
    // 0.8.
    const simd::float2 centre = SkorraLayerObjectCenter(&layer);
    return {t.positionX + centre.x - 0.5, t.positionY + (1.0 - centre.y) - 0.5};
}

// The anchor counts from the layer's rest point, so an anchor equal to the rest puts the pivot
// right on the position handle.
FxOSCPoint localPivot(const QVBezierPath& layer, const SkorraLayerTransform& t) {
    const simd::float2 rest = SkorraLayerGroupRest(layer);
    const FxOSCPoint position = localPosition(layer, t);
    return {position.x + t.anchorX - rest.x, position.y + t.anchorY - rest.y};
}

}  // namespace

void SkorraOSCGizmo::place(std::span<const QVBezierPath> layers, const QVBezierPath& layer, double fraction,
                           float aspect, Shown shown) {
    shown_ = shown;
    aspect_ = aspect > 0 ? aspect : 1.0f;
    transform_ = SkorraLayerTransformAtFraction(layer, fraction);
    // The transform holds scale as a factor and angles in radians, while the handles and dragTo's
    // results use percent and degrees: 1.5 becomes 150.
    scaleX_ = transform_.scaleX * 100.0;
    scaleY_ = transform_.scaleY * 100.0;
    rotation_[0] = transform_.tiltX * kDegreesPerRadian;
    rotation_[1] = transform_.tiltY * kDegreesPerRadian;
    rotation_[2] = transform_.rotation * kDegreesPerRadian;

    // The groups' mapping as one homography of the unit square, to take drags back through it.
    FxOSCPoint corners[4];
    // Four corner pairs are enough to fix a homography. corners[i] must stay the image of
    // square[i], or localPoint would carry drags back to the wrong place.
    const FxOSCPoint square[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) corners[i] = viewerPoint(layers, layer, fraction, aspect_, square[i]);
    groupMapping_ = SkorraSquareToQuadHomography(corners[0].x, corners[0].y, corners[1].x, corners[1].y, corners[2].x,
                                                 corners[2].y, corners[3].x, corners[3].y);

    pivot_ = viewerPoint(layers, layer, fraction, aspect_, localPivot(layer, transform_));
    position_.setPosition(viewerPoint(layers, layer, fraction, aspect_, localPosition(layer, transform_)));
    anchor_.setPosition(pivot_);
    std::vector<FxOSCPoint> path;
    if (shown.path && !layer.animationJSON.empty()) {
        for (int i = 0; i < kPathSamples; ++i) {
            const double f = static_cast<double>(i) / (kPathSamples - 1);
            // Each sample takes both the layer and its groups at its own fraction, so a moving
            // group shapes the path as well.
            path.push_back(
                viewerPoint(layers, layer, f, aspect_, localPosition(layer, SkorraLayerTransformAtFraction(layer, f))));
        }
        // A still layer has no path to show.
        bool moves = false;
        // Compares each sample with the first, not with its neighbour, so a slow drift counts as
        // movement and so does a loop that ends where it began.
        for (const FxOSCPoint& p : path) moves = moves || QVDistance(p, path.front()) > 1e-6;
        if (!moves) path.clear();
    }
    // Also called with an empty path, which clears the one left from an earlier placement.
    position_.setPath(std::move(path));
    scale_.setCenter(pivot_);
    // The scale handle knows the X scale alone; dragTo works out Y from the ratio of the two.
    scale_.setScalePercent(scaleX_);
    rotationRings_.setCenter(pivot_);
    rotationRings_.setAngles(rotation_[0], rotation_[1], rotation_[2]);
}

// Dividing by z undoes the perspective a tilted group adds. When the mapping has no usable
// inverse, such as for a group squashed to a line, the viewer point comes back as it is, so no
// infinity or NaN from the division reaches the lanes.
FxOSCPoint SkorraOSCGizmo::localPoint(FxOSCPoint viewer) const {
    const auto local = SkorraHomographyInverseApply(groupMapping_, viewer.x, viewer.y);
    if (!local || local->z == 0.0 || !std::isfinite(local->x / local->z) || !std::isfinite(local->y / local->z)) {
        return viewer;
    }
    return {local->x / local->z, local->y / local->z};
}

// Asks the parts in the reverse of draw's order, so where handles overlap the one painted on top
// gets the press. Keep the two orders in step.
std::int32_t SkorraOSCGizmo::hitTest(FxOSCPoint canvasMouse, const QVOSCSpace& space) const {
    if (shown_.anchor && anchor_.hitTest(canvasMouse, space)) return kAnchorPart;
    if (shown_.position || shown_.path) {
        const std::int32_t hit = position_.hitTest(canvasMouse, space);
        // position_ tests its handle and path together, so each answer is checked against its own
        // flag. A hit on a hidden handle falls through to scale and rotation.
        if (hit == QVPositionOSC::kHandlePart && shown_.position) return kPositionPart;
        if (hit == QVPositionOSC::kPathPart && shown_.path) return kPathPart;
    }
    if (shown_.scale && scale_.hitTest(canvasMouse, space) != 0) return kScalePart;
    if (shown_.rotation && rotationRings_.hitTestRing(canvasMouse, space) >= 0) return kRotationPart;
    return 0;
}

void SkorraOSCGizmo::draw(FxOSCDrawing& destination, std::int32_t activePart, const QVOSCSpace& space) const {
    if (shown_.rotation) {
        // A ring is lit only while it is being dragged; hovering passes -1.
        const std::int32_t axis = dragPart_ == kRotationPart ? dragAxis_ : -1;
        rotationRings_.draw(destination, activePart == kRotationPart ? axis : -1, axis, space);
    }
    if (shown_.scale) scale_.draw(destination, activePart == kScalePart ? 1 : 0, space);
    if (shown_.position || shown_.path) position_.draw(destination, activePart, space);
    if (shown_.anchor) anchor_.draw(destination, activePart == kAnchorPart, dragPart_ == kAnchorPart, space);
}

// Needs a gizmo already placed. A part that cannot be dragged leaves dragPart_ at 0, so dragging()
// stays false.
void SkorraOSCGizmo::beginDrag(std::int32_t part, FxOSCPoint canvasMouse, const QVOSCSpace& space) {
    dragPart_ = part;
    pressTransform_ = transform_;
    if (part == kPositionPart || part == kPathPart) {
        position_.handle().beginDrag(canvasMouse, position_.position(), space);
        pressLocal_ = localPoint(position_.position());
        // Grabbing the path moves the whole position, so from here on it counts as a position
        // drag.
        dragPart_ = kPositionPart;
    } else if (part == kAnchorPart) {
        anchor_.beginDrag(canvasMouse, space);
        pressLocal_ = localPoint(pivot_);
    } else if (part == kScalePart) {
        scale_.beginDrag(scale_.hitTest(canvasMouse, space), canvasMouse, space);
    } else if (part == kRotationPart) {
        dragAxis_ = rotationRings_.hitTestRing(canvasMouse, space);
        // The ring is looked up again to learn its axis, and a miss cancels the drag before -1 can
        // index rotation_.
        if (dragAxis_ < 0) {
            dragPart_ = 0;
            return;
        }
        rotationRings_.beginDrag(dragAxis_, canvasMouse, rotation_[dragAxis_], space);
    } else {
        dragPart_ = 0;
    }
}

std::vector<SkorraOSCGizmo::LaneValues> SkorraOSCGizmo::dragTo(FxOSCPoint canvasMouse, FxModifierKeys modifiers,
                                                               const QVOSCSpace& space) {
    const double pressX = pressTransform_.positionX;
    const double pressY = pressTransform_.positionY;
    switch (dragPart_) {
        case kPositionPart: {
            const FxOSCPoint moved = localPoint(position_.handle().dragTo(canvasMouse, modifiers, space));
            // Both points are in the layer's own frame, so the group's scale or turn is already
            // taken out. A press at 0.40 dragged to 0.55 takes a position of 0.50 to 0.65.
            return {{"Position", {pressX + moved.x - pressLocal_.x, pressY + moved.y - pressLocal_.y}}};
        }
        case kAnchorPart: {
            const FxOSCPoint moved = localPoint(anchor_.dragTo(canvasMouse, modifiers, space));
            const FxOSCPoint delta{moved.x - pressLocal_.x, moved.y - pressLocal_.y};
            // The anchor takes part of the movement and the position the rest, so together they
            // shift the pivot by the whole delta. Of a delta of 0.10, an anchor share of 0.04
            // leaves 0.06 for the position.
            const auto anchor = SkorraAnchorDeltaKeepingContent(pressTransform_, aspect_, delta.x, delta.y);
            return {{"Anchor", {pressTransform_.anchorX + anchor[0], pressTransform_.anchorY + anchor[1]}},
                    {"Position", {pressX + delta.x - anchor[0], pressY + delta.y - anchor[1]}}};
        }
        case kScalePart: {
            const double percent = scale_.dragTo(canvasMouse, modifiers, space);
            // Both axes keep their proportion.
            const double ratio = scaleX_ > 0 ? scaleY_ / scaleX_ : 1.0;
            return {{"Scale", {percent, percent * ratio}}};
        }
        case kRotationPart: {
            // The lane takes all three angles, so the two that are not dragged go along with the
            // values from the last placement.
            std::vector<double> angles(rotation_, rotation_ + 3);
            angles[static_cast<std::size_t>(dragAxis_)] = rotationRings_.dragTo(canvasMouse, modifiers, space);
            return {{"Rotation", angles}};
        }
        default:
            return {};
    }
}

// Ends the drag on each handle without looking up which was held, then resets the state that
// dragging() reads.
void SkorraOSCGizmo::endDrag() {
    position_.handle().endDrag();
    anchor_.endDrag();
    scale_.endDrag();
    rotationRings_.endDrag();
    dragPart_ = 0;
    dragAxis_ = -1;
}

}  // namespace vantrel
