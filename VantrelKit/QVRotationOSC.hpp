#pragma once

#include <cstdint>

#include "Platform/FxPlug/FxOnScreenControl.hpp"
#include "VantrelKit/QVOSCSpace.hpp"

namespace vantrel {

// A rotation gizmo: up to three rings round a centre, one per enabled axis. The z ring is a circle
// in the frame's plane; the x ring is drawn flattened vertically and the y ring horizontally, as
// seen edge-on. Dragging the z ring turns by the pointer's angle about the centre, unwrapped so a
// drag can pass a whole turn; the x ring turns with vertical pointer motion and the y ring with
// horizontal motion (kDegreesPerPoint). Shift snaps the result to kSnapDegrees. Angles are
// degrees, counter-clockwise. Main thread.
class QVRotationOSC {
public:
    enum Axis : std::int32_t { x = 0, y = 1, z = 2 };
    static constexpr double kRadiusPoints = 60;
    static constexpr double kHitBandPoints = 6;
    static constexpr double kFlattening = 0.3;
    static constexpr double kDegreesPerPoint = 0.5;
    static constexpr double kSnapDegrees = 15;

    void setCenter(FxOSCPoint objectCenter) { center_ = objectCenter; }
    FxOSCPoint center() const { return center_; }
    // Bits 1 x, 2 y, 4 z; z alone by default.
    void setEnabledAxes(std::uint32_t axes) { enabledAxes_ = axes & 7u; }
    std::uint32_t enabledAxes() const { return enabledAxes_; }
    void setAngles(double degreesX, double degreesY, double degreesZ);
    void setGhostAlpha(double alpha) { ghostAlpha_ = alpha; }

    // The axis whose ring is under the pointer (z first, as it is drawn on top), or -1.
    std::int32_t hitTestRing(FxOSCPoint canvasMouse, const QVOSCSpace& space) const;
    void draw(FxOSCDrawing& destination, std::int32_t hoveredAxis, std::int32_t activeAxis,
              const QVOSCSpace& space) const;

    void beginDrag(std::int32_t axis, FxOSCPoint canvasMouse, double pressDegrees, const QVOSCSpace& space);
    // The angle of the dragged axis for the pointer at `canvasMouse`; steps of the drag must arrive
    // in order, as the z ring unwraps from the previous step.
    double dragTo(FxOSCPoint canvasMouse, FxModifierKeys modifiers, const QVOSCSpace& space);
    void endDrag() { dragAxis_ = -1; }
    std::int32_t dragAxis() const { return dragAxis_; }

private:
    FxOSCPoint center_{0.5, 0.5};
    std::uint32_t enabledAxes_ = 4;
    double angles_[3] = {0, 0, 0};
    double ghostAlpha_ = 1;
    std::int32_t dragAxis_ = -1;
    FxOSCPoint pressMouse_{};
    double pressDegrees_ = 0;
    double turnedDegrees_ = 0;
    double lastPointerAngle_ = 0;
};

}  // namespace vantrel
