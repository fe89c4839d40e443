#pragma once

#include "Platform/FxPlug/FxOnScreenControl.hpp"
#include "VantrelKit/QVOSCReveal.hpp"
#include "VantrelKit/QVOSCSpace.hpp"

namespace vantrel {

// A ring (a circle or an ellipse) around a centre, for size controls. Radii are fractions of the
// frame's shorter side, so a ring keeps its shape on any frame. The ring is hit within a band
// around its outline; dragging sets the radius to the pointer's distance from the centre, scaled
// uniformly from the press when the two radii are linked. Main thread.
class QVRingOSC {
public:
    static constexpr double kHitBandPoints = 6;

    void setCenter(FxOSCPoint objectCenter) { center_ = objectCenter; }
    FxOSCPoint center() const { return center_; }
    // Negative or non-finite radii count as 0.
    void setRadii(double radiusX, double radiusY);
    double radiusX() const { return radiusX_; }
    double radiusY() const { return radiusY_; }
    // Solid rings are filled discs (the hollow point look uses an outline only).
    void setSolidStyle(bool solid) { solid_ = solid; }
    bool solidStyle() const { return solid_; }
    void setGhostAlpha(double alpha) { ghostAlpha_ = alpha; }
    // How the ring shows while Option is held, set before each hit test; its pointer follows it.
    void setVisibilityHint(QVOSCVisibilityHint hint) { visibilityHint_ = hint; }
    QVOSCVisibilityHint visibilityHint() const { return visibilityHint_; }

    // True when the canvas point lies on the ring's outline, within the hit band.
    bool hitTest(FxOSCPoint canvasMouse, const QVOSCSpace& space) const;
    void draw(FxOSCDrawing& destination, bool hovered, bool active, const QVOSCSpace& space) const;

    void beginDrag(FxOSCPoint canvasMouse, const QVOSCSpace& space);
    // The radii for the pointer at `canvasMouse`: linked rings scale both radii by the same factor
    // (the pointer's distance measured in press radii); unlinked ones take each axis apart. Without
    // a drag, the current radii.
    std::pair<double, double> dragTo(FxOSCPoint canvasMouse, bool linked, const QVOSCSpace& space) const;
    void endDrag() { dragging_ = false; }
    bool isDragging() const { return dragging_; }

    // A lane value on a range lo..lo+span and the radius that shows it, on the kit's ring curve.
    static double laneValueForRadius(double radius, double lo, double span);
    static double radiusForLaneValue(double value, double lo, double span);

private:
    FxOSCPoint center_{0.5, 0.5};
    double radiusX_ = 0.1, radiusY_ = 0.1;
    bool solid_ = false;
    double ghostAlpha_ = 1;
    QVOSCVisibilityHint visibilityHint_ = QVOSCVisibilityHint::none;
    bool dragging_ = false;
    double pressRadiusX_ = 0, pressRadiusY_ = 0;
};

}  // namespace vantrel
