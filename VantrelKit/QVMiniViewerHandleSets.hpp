#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VantrelKit/QVBoxOSC.hpp"
#include "VantrelKit/QVMiniViewerHandles.hpp"
#include "VantrelKit/QVPointOSC.hpp"
#include "VantrelKit/QVRotationOSC.hpp"
#include "VantrelKit/QVSnapEngine.hpp"

namespace vantrel {

class QVMiniViewerRenderer;

// The handle sets a mini viewer renderer drives. Each set reads its lanes' values through the
// renderer (so live values and the edit fraction apply), writes a drag's values back with the
// renderer's commitValues and persists the timeline when the drag ends. Points are view points and
// rectangles the content rectangle (QVMiniViewerCanvas). A set lives inside its renderer and holds
// it by reference. Main thread.

// One point handle of a QVPointOSCSet: the lane it edits and how lane values become a place in the
// picture. Without warps a lane's first two values are the object point itself.
class QVPointOSCController {
public:
    // (lane point, clip fraction) -> object point, and back.
    using Warp = std::function<FxOSCPoint(FxOSCPoint point, double fraction)>;

    explicit QVPointOSCController(std::string laneLabel) : laneLabel_(std::move(laneLabel)) {}
    const std::string& laneLabel() const { return laneLabel_; }
    void setSnapDisabled(bool disabled) { snapDisabled_ = disabled; }
    bool snapDisabled() const { return snapDisabled_; }
    void setLaneToObjectWarp(Warp warp) { laneToObject_ = std::move(warp); }
    void setObjectToLaneWarp(Warp warp) { objectToLane_ = std::move(warp); }
    bool hasWarps() const { return laneToObject_ && objectToLane_; }
    // Other handles' object points a drag snaps to.
    void setExternalSnapTargets(std::vector<FxOSCPoint> objectPoints) { externalTargets_ = std::move(objectPoints); }
    const std::vector<FxOSCPoint>& externalSnapTargets() const { return externalTargets_; }

    FxOSCPoint objectPointForValues(const std::vector<double>& values, double fraction) const;
    // The lane values for an object point; components past the second keep their current values.
    std::vector<double> valuesForObjectPoint(FxOSCPoint object, double fraction, const std::vector<double>& current) const;

private:
    std::string laneLabel_;
    bool snapDisabled_ = false;
    Warp laneToObject_, objectToLane_;
    std::vector<FxOSCPoint> externalTargets_;
};

class QVPointOSCSet {
public:
    explicit QVPointOSCSet(QVMiniViewerRenderer& renderer) : renderer_(renderer) {}

    // One controller per label, in order; a label that stays keeps its controller's settings.
    void setLaneLabels(const std::vector<std::string>& labels);
    std::vector<QVPointOSCController>& controllers() { return controllers_; }
    const std::vector<QVPointOSCController>& controllers() const { return controllers_; }

    std::vector<QVMiniPointGlyph> handleGlyphsForContentRect(const QVRect& contentRect) const;
    // The dragged handle's centre, else the first shown one's; false when none is shown.
    bool activeHandleCenter(FxOSCPoint& center, const QVRect& contentRect) const;
    // Where that handle would sit for these lane values.
    bool activeHandleCenter(FxOSCPoint& center, const std::vector<double>& values, const QVRect& contentRect) const;
    std::vector<QVMiniMotionPath> motionPathBundlesForContentRect(const QVRect& contentRect) const;

    bool handleHitAtPoint(FxOSCPoint point, const QVRect& contentRect) const;
    std::optional<FxCursor> cursorAtPoint(FxOSCPoint point, const QVRect& contentRect) const;
    bool beginDragAtPoint(FxOSCPoint point, const QVRect& contentRect, QVMiniViewerCanvas* canvas);
    // Moves the dragged handle: Shift keeps one axis, and unless the controller's snap is off the
    // point snaps to the frame's edges and centre and to the external targets.
    bool dragToPoint(FxOSCPoint point, const QVRect& contentRect, QVMiniViewerCanvas* canvas, std::uint64_t modifierFlags);
    bool endDragOnCanvas(QVMiniViewerCanvas* canvas);
    // Puts the hit handle back to its lane's default values.
    bool doubleClickAtPoint(FxOSCPoint point, const QVRect& contentRect, QVMiniViewerCanvas* canvas);
    // Toggles whether the hit handle shows (the renderer's visibility toggle).
    bool optClickAtPoint(FxOSCPoint point, const QVRect& contentRect, QVMiniViewerCanvas* canvas);
    QVMiniSnapGuide snapGuide() const { return snapGuide_; }
    bool isDragging() const { return dragIndex_ >= 0; }

private:
    bool isShown(const QVPointOSCController& controller) const;
    FxOSCPoint centerOf(const QVPointOSCController& controller, const QVRect& contentRect) const;
    int controllerAt(FxOSCPoint point, const QVRect& contentRect) const;

    QVMiniViewerRenderer& renderer_;
    std::vector<QVPointOSCController> controllers_;
    int dragIndex_ = -1;
    QVPointOSC knob_;
    QVSnapEngine snap_;
    QVMiniSnapGuide snapGuide_;
};

// A rotation handle of a QVRotationOSCSet. The lane holds degrees: [x, y, z] with three values, or
// [z] alone. The centre follows the point lane `linkLabel` when set, else `centerFraction` when
// set, else (centerX, centerY); `offsetDegrees` (x, y, z) is added to what the gizmo shows.
struct QVRotationDescription {
    std::string label;
    std::uint32_t axes = 4;
    double centerX = 0.5, centerY = 0.5;
    std::string linkLabel;
    std::function<std::array<double, 2>(const QVRect& contentRect)> centerFraction;
    std::function<std::vector<double>()> offsetDegrees;
};

class QVRotationOSCSet {
public:
    explicit QVRotationOSCSet(QVMiniViewerRenderer& renderer) : renderer_(renderer) {}

    void setRotations(std::vector<QVRotationDescription> rotations);
    const std::vector<QVRotationDescription>& rotations() const { return rotations_; }
    std::vector<QVMiniRotation> rotationsForContentRect(const QVRect& contentRect) const;

    bool handleHitAtPoint(FxOSCPoint point, const QVRect& contentRect) const;
    std::optional<FxCursor> cursorAtPoint(FxOSCPoint point, const QVRect& contentRect) const;
    bool beginDragAtPoint(FxOSCPoint point, const QVRect& contentRect, QVMiniViewerCanvas* canvas);
    bool dragToPoint(FxOSCPoint point, const QVRect& contentRect, QVMiniViewerCanvas* canvas, std::uint64_t modifierFlags);
    bool endDragOnCanvas(QVMiniViewerCanvas* canvas);
    bool optClickAtPoint(FxOSCPoint point, const QVRect& contentRect, QVMiniViewerCanvas* canvas);
    bool isDragging() const { return dragIndex_ >= 0; }

private:
    QVMiniRotation rotationFor(const QVRotationDescription& description, const QVRect& contentRect) const;
    // (rotation index, axis) under the point; index -1 for none.
    std::pair<int, std::int32_t> hitAt(FxOSCPoint point, const QVRect& contentRect) const;

    QVMiniViewerRenderer& renderer_;
    std::vector<QVRotationDescription> rotations_;
    int dragIndex_ = -1;
    QVRotationOSC gizmo_;
    double dragOffsetDegrees_ = 0;
};

// The box editor of a mini viewer: a rectangle in object space with eight handles, dragged in view
// points. Parts and drags are QVBoxOSC's.
class QVMiniViewerCropEditor {
public:
    void setAllowsOutsideCanvas(bool allows) { box_.setAllowsOutsideCanvas(allows); }
    void setHitPadding(double points) { box_.setHitPadding(points); }
    void setBodyMoves(bool moves) { box_.setBodyMoves(moves); }

    std::int32_t hitPartAtPoint(FxOSCPoint point, const QVRect& contentRect, const QVObjectRect& box) const;
    QVMiniBox boxForContentRect(const QVRect& contentRect, const QVObjectRect& box, std::string readout,
                                double ghostAlpha) const;
    void beginDrag(std::int32_t part, FxOSCPoint point, const QVRect& contentRect, const QVObjectRect& box);
    QVObjectRect dragTo(FxOSCPoint point, const QVRect& contentRect, std::uint64_t modifierFlags) const;
    void endDrag() { box_.endDrag(); }
    std::int32_t dragPart() const { return box_.dragPart(); }

private:
    mutable QVBoxOSC box_;
};

}  // namespace vantrel
