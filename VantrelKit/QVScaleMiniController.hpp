#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "VantrelKit/QVMiniViewerCanvas.hpp"

namespace vantrel {

// Where a scale box's pivot sits inside the box, as fractions from its bottom-left corner (y up):
// the box is the content's, centred on `referenceX`, `referenceY` with the given half extents, and the
// pivot is the anchor point. A flat extent counts as the pivot sitting in the middle of it.
FxOSCPoint QVScaleGizmoAnchorFrac(double anchorX, double anchorY, double referenceX, double referenceY,
                                  double halfWidth, double halfHeight);

// The Scale box of a mini viewer: a box round a layer's content, given by the content's four corners
// in view points (bottom-left, bottom-right, top-right, top-left as the content has them, so a turned
// layer gives a turned box), that scales about the pivot at its anchor fraction. The box stands
// kPaddingPoints off the content, so its corners stay clear of the content's own points. Dragging a
// corner scales both axes in the press's proportion by how far the pointer has gone along the line
// from the pivot through that corner; Shift snaps the x scale to whole multiples of kSnapPercent, and
// no axis goes below kMinimumPercent. Main thread.
class QVScaleMiniController {
public:
    static constexpr double kHitHalfPoints = 7;
    static constexpr double kPaddingPoints = 10;
    static constexpr double kMinimumPercent = 1;
    static constexpr double kSnapPercent = 10;

    explicit QVScaleMiniController(std::string laneLabel) : laneLabel_(std::move(laneLabel)) {}
    const std::string& laneLabel() const { return laneLabel_; }

    // The box and the scale it shows now ([x, y] percent). Ignored for a box with a corner that is
    // not a number.
    void setBox(const std::array<FxOSCPoint, 4>& corners, FxOSCPoint anchorFrac, std::vector<double> scalePercent);
    bool hasBox() const { return hasBox_; }
    // The rectangle round the box's corners.
    bool boxRect(QVRect& rect) const;
    // The box's corners, in the content's order.
    std::vector<FxOSCPoint> handleCenters() const;
    // The pivot the box scales about, in view points.
    FxOSCPoint pivot() const;
    // "120%", or "120% x 80%" when the axes differ.
    std::string readoutText() const;

    // The corner under the point (0 to 3), or -1.
    std::int32_t handleHitAtPoint(FxOSCPoint point) const;
    bool beginDragAtPoint(FxOSCPoint point);
    bool isDragging() const { return dragIndex_ >= 0; }
    std::int32_t dragIndex() const { return dragIndex_; }
    // The scale values for the pointer at `point` (event modifier flags); the press's outside a drag.
    std::vector<double> scaleForDragToPoint(FxOSCPoint point, std::uint64_t modifierFlags) const;
    // True when a drag ended.
    bool endDrag();

private:
    std::string laneLabel_;
    bool hasBox_ = false;
    std::array<FxOSCPoint, 4> content_{};
    std::array<FxOSCPoint, 4> corners_{};  // the box: the content's corners padded outwards
    FxOSCPoint anchorFrac_{0.5, 0.5};
    std::vector<double> scale_{100, 100};
    std::int32_t dragIndex_ = -1;
    FxOSCPoint pressPivot_{}, pressCorner_{}, pressPoint_{};
    std::vector<double> pressScale_;
};

}  // namespace vantrel
