#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/FxPlug/FxOnScreenControl.hpp"
#include "VantrelKit/QVOSCReveal.hpp"
#include "VantrelKit/QVOSCSpace.hpp"

namespace vantrel {

// An object-space rectangle, corners ordered (min below max).
struct QVObjectRect {
    double minX = 0, minY = 0, maxX = 1, maxY = 1;
    bool operator==(const QVObjectRect&) const = default;
};

// A box control: a rectangle with eight handles, for crops and box-shaped controls. Hit parts are
// 0 for a miss, 1 for the body and 2 + k for handle k, where k counts round the box from the
// bottom-left corner: 0 bottom-left, 1 bottom edge, 2 bottom-right, 3 right edge, 4 top-right,
// 5 top edge, 6 top-left, 7 left edge. Handles win over the body. A handle drag moves the edges it
// touches (Option keeps the centre, Shift keeps the press proportions on a corner); a body drag
// moves the whole box. Edges never cross: a box keeps at least kMinimumSize on each axis. Main
// thread.
class QVBoxOSC {
public:
    static constexpr double kHandleHalfPoints = 4;
    static constexpr double kMinimumSize = 0.001;  // object units

    // The handle's object point for a box with those corners; the box's centre for another index.
    static FxOSCPoint handlePositionForIndex(int index, FxOSCPoint topRight, FxOSCPoint bottomLeft);

    void setRect(QVObjectRect rect);
    const QVObjectRect& rect() const { return rect_; }
    // Extra screen points around each handle and the body that still hit.
    void setHitPadding(double points) { hitPaddingPoints_ = points; }
    // Lets a dragged box leave the frame; otherwise it is kept inside 0..1.
    void setAllowsOutsideCanvas(bool allows) { allowsOutsideCanvas_ = allows; }
    // Body none: the interior ignores the pointer.
    void setBodyMoves(bool moves) { bodyMoves_ = moves; }
    void setGhostAlpha(double alpha) { ghostAlpha_ = alpha; }
    // How the box shows while Option is held, set before each hit test; its pointer follows it.
    void setVisibilityHint(QVOSCVisibilityHint hint) { visibilityHint_ = hint; }
    QVOSCVisibilityHint visibilityHint() const { return visibilityHint_; }

    std::int32_t hitTest(FxOSCPoint canvasMouse, const QVOSCSpace& space) const;
    // The readout (when not empty) shows next to the top-right corner.
    void draw(FxOSCDrawing& destination, std::int32_t hoveredPart, std::int32_t activePart, const std::string& readout,
              const QVOSCSpace& space) const;

    void beginDrag(std::int32_t part, FxOSCPoint canvasMouse, const QVOSCSpace& space);
    QVObjectRect dragTo(FxOSCPoint canvasMouse, FxModifierKeys modifiers, const QVOSCSpace& space) const;
    void endDrag() { dragPart_ = 0; }
    std::int32_t dragPart() const { return dragPart_; }

private:
    QVObjectRect rect_;
    double hitPaddingPoints_ = 0;
    bool allowsOutsideCanvas_ = false;
    bool bodyMoves_ = true;
    double ghostAlpha_ = 1;
    QVOSCVisibilityHint visibilityHint_ = QVOSCVisibilityHint::none;
    std::int32_t dragPart_ = 0;
    QVObjectRect pressRect_;
    FxOSCPoint pressMouse_{};
};

// The crop model of a rectangle: width, height, centre offset x from 0.5, and centre offset y
// measured downwards (0.5 minus the centre's y).
std::array<double, 4> QVCropModelFromRect(const QVObjectRect& rect);
// The rectangle of a crop model; missing values are width 1, height 1 and offsets 0.
QVObjectRect QVRectFromCropModel(const std::vector<double>& model);

// The readout of a box whose values are plain numbers: each value in percent for a percent lane,
// whole for an integer one, else with two decimals, joined with " x "; empty without values.
std::string QVBoxOSCReadoutString(const std::vector<double>& values, bool percent, bool whole);

}  // namespace vantrel
