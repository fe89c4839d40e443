#include "Skorra/Plugin/Tools/SkorraOSCGizmo.hpp"

#include <cmath>

#include "Skorra/Plugin/Geometry/SkorraLayerProjection.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerTransform.hpp"

namespace vantrel {
namespace {

constexpr int kPathSamples = 33;
constexpr double kDegreesPerRadian = 57.29577951308232;

// The layer's pivot at the fraction in host object space (y up): its position plus its anchor
// about its rest, offset to its content's centre, carried through its enclosing groups.
FxOSCPoint pivotAt(std::span<const QVBezierPath> layers, const QVBezierPath& layer, double fraction, float aspect) {
    const SkorraLayerTransform t = SkorraLayerTransformAtFraction(layer, fraction);
    const simd::float2 rest = SkorraLayerGroupRest(layer);
    const simd::float2 centre = SkorraLayerObjectCenter(&layer);
    const float x = t.positionX + t.anchorX - rest.x + centre.x - 0.5f;
    const float y = t.positionY + t.anchorY - rest.y + (1.0f - centre.y) - 0.5f;
    const simd::float2 composed = SkorraComposedGroupPointObj(layers, &layer, fraction, aspect, x, 1.0f - y);
    return {composed.x, 1.0 - composed.y};
}

}  // namespace

void SkorraOSCGizmo::place(std::span<const QVBezierPath> layers, const QVBezierPath& layer, double fraction,
                           float aspect, Shown shown) {
    shown_ = shown;
    const SkorraLayerTransform t = SkorraLayerTransformAtFraction(layer, fraction);
    positionX_ = t.positionX;
    positionY_ = t.positionY;
    scaleX_ = t.scaleX * 100.0;
    scaleY_ = t.scaleY * 100.0;
    rotation_[0] = t.tiltX * kDegreesPerRadian;
    rotation_[1] = t.tiltY * kDegreesPerRadian;
    rotation_[2] = t.rotation * kDegreesPerRadian;
    pivot_ = pivotAt(layers, layer, fraction, aspect);
    position_.setPosition(pivot_);
    std::vector<FxOSCPoint> path;
    if (shown.path && !layer.animationJSON.empty()) {
        for (int i = 0; i < kPathSamples; ++i) {
            path.push_back(pivotAt(layers, layer, static_cast<double>(i) / (kPathSamples - 1), aspect));
        }
        // A still layer has no path to show.
        bool moves = false;
        for (const FxOSCPoint& p : path) moves = moves || QVDistance(p, path.front()) > 1e-6;
        if (!moves) path.clear();
    }
    position_.setPath(std::move(path));
    scale_.setCenter(pivot_);
    scale_.setScalePercent(scaleX_);
    rotationRings_.setCenter(pivot_);
    rotationRings_.setAngles(rotation_[0], rotation_[1], rotation_[2]);
}

std::int32_t SkorraOSCGizmo::hitTest(FxOSCPoint canvasMouse, const QVOSCSpace& space) const {
    if (shown_.position || shown_.path) {
        const std::int32_t hit = position_.hitTest(canvasMouse, space);
        if (hit == QVPositionOSC::kHandlePart && shown_.position) return kPositionPart;
        if (hit == QVPositionOSC::kPathPart && shown_.path) return kPathPart;
    }
    if (shown_.scale && scale_.hitTest(canvasMouse, space) != 0) return kScalePart;
    if (shown_.rotation && rotationRings_.hitTestRing(canvasMouse, space) >= 0) return kRotationPart;
    return 0;
}

void SkorraOSCGizmo::draw(FxOSCDrawing& destination, std::int32_t activePart, const QVOSCSpace& space) const {
    if (shown_.rotation) {
        const std::int32_t axis = dragPart_ == kRotationPart ? dragAxis_ : -1;
        rotationRings_.draw(destination, activePart == kRotationPart ? axis : -1, axis, space);
    }
    if (shown_.scale) scale_.draw(destination, activePart == kScalePart ? 1 : 0, space);
    if (shown_.position || shown_.path) position_.draw(destination, activePart, space);
}

void SkorraOSCGizmo::beginDrag(std::int32_t part, FxOSCPoint canvasMouse, const QVOSCSpace& space) {
    dragPart_ = part;
    pressPivot_ = pivot_;
    pressPositionX_ = positionX_;
    pressPositionY_ = positionY_;
    if (part == kPositionPart || part == kPathPart) {
        position_.handle().beginDrag(canvasMouse, pivot_, space);
        dragPart_ = kPositionPart;
    } else if (part == kScalePart) {
        scale_.beginDrag(scale_.hitTest(canvasMouse, space), canvasMouse, space);
    } else if (part == kRotationPart) {
        dragAxis_ = rotationRings_.hitTestRing(canvasMouse, space);
        if (dragAxis_ < 0) {
            dragPart_ = 0;
            return;
        }
        rotationRings_.beginDrag(dragAxis_, canvasMouse, rotation_[dragAxis_], space);
    } else {
        dragPart_ = 0;
    }
}

std::optional<SkorraOSCGizmo::LaneValues> SkorraOSCGizmo::dragTo(FxOSCPoint canvasMouse, FxModifierKeys modifiers,
                                                                 const QVOSCSpace& space) {
    switch (dragPart_) {
        case kPositionPart: {
            const FxOSCPoint moved = position_.handle().dragTo(canvasMouse, modifiers, space);
            return LaneValues{"Position", {pressPositionX_ + moved.x - pressPivot_.x,
                                           pressPositionY_ + moved.y - pressPivot_.y}};
        }
        case kScalePart: {
            const double percent = scale_.dragTo(canvasMouse, modifiers, space);
            // Both axes keep their proportion.
            const double ratio = scaleX_ > 0 ? scaleY_ / scaleX_ : 1.0;
            return LaneValues{"Scale", {percent, percent * ratio}};
        }
        case kRotationPart: {
            std::vector<double> angles(rotation_, rotation_ + 3);
            angles[static_cast<std::size_t>(dragAxis_)] = rotationRings_.dragTo(canvasMouse, modifiers, space);
            return LaneValues{"Rotation", angles};
        }
        default:
            return std::nullopt;
    }
}

void SkorraOSCGizmo::endDrag() {
    position_.handle().endDrag();
    scale_.endDrag();
    rotationRings_.endDrag();
    dragPart_ = 0;
    dragAxis_ = -1;
}

}  // namespace vantrel
