/*
 * Draws up to three axis rings of fixed size in points, finds the one under the pointer and turns
 * a drag into an angle. `beginDrag` records the axis, the pointer and the starting angle, and each
 * `dragTo` returns that angle plus the turn so far. The z ring adds up small steps between calls,
 * while x and y measure straight from the press. The stored angles feed only the drawing, so the
 * caller has to pass a new angle to `setAngles` to show it.
 */
#include "VantrelKit/QVRotationOSC.hpp"

#include <cmath>
#include <numbers>
#include <vector>

#include "VantrelKit/QVPointOSC.hpp"

namespace vantrel {

namespace {

// Multiplying by this turns radians into degrees; dividing goes the other way.
constexpr double kDegrees = 180.0 / std::numbers::pi;

// The ring of an axis as an ellipse's radii, in canvas pixels.
std::pair<double, double> ringRadii(int axis, double radius) {
    switch (axis) {
    case QVRotationOSC::x: return {radius, radius * QVRotationOSC::kFlattening};
    case QVRotationOSC::y: return {radius * QVRotationOSC::kFlattening, radius};
    default: return {radius, radius};
    }
}

// Measures along the ray from the centre, not to the nearest outline point. For radii 60 and 18
// and a pointer 22 above the centre, `normalized` is about 1.22, the outline lies at 18 and the
// gap is 4, a hit for a band of 6.
bool onEllipse(FxOSCPoint p, FxOSCPoint c, double rx, double ry, double band) {
    const double dx = p.x - c.x, dy = p.y - c.y;
    const double distance = std::hypot(dx, dy);
    const double normalized = std::hypot(dx / rx, dy / ry);
    if (normalized == 0) return std::min(rx, ry) <= band;
    return std::fabs(distance - distance / normalized) <= band;
}

}  // namespace

void QVRotationOSC::setAngles(double degreesX, double degreesY, double degreesZ) {
    angles_[0] = std::isfinite(degreesX) ? degreesX : 0;
    angles_[1] = std::isfinite(degreesY) ? degreesY : 0;
    angles_[2] = std::isfinite(degreesZ) ? degreesZ : 0;
}

std::int32_t QVRotationOSC::hitTestRing(FxOSCPoint canvasMouse, const QVOSCSpace& space) const {
    const FxOSCPoint c = space.canvasFromObject(center_);
    const double radius = space.points(kRadiusPoints);
    // The reverse of the drawing order, so where rings cross the topmost one wins. Change both
    // orders together.
    for (int axis : {z, x, y}) {
        // The axis number is the bit's position: z is 2, so its bit is 4.
        if (!(enabledAxes_ & (1u << axis))) continue;
        const auto [rx, ry] = ringRadii(axis, radius);
        if (onEllipse(canvasMouse, c, rx, ry, space.points(kHitBandPoints))) return axis;
    }
    return -1;
}

void QVRotationOSC::draw(FxOSCDrawing& destination, std::int32_t hoveredAxis, std::int32_t activeAxis,
                         const QVOSCSpace& space) const {
    const FxOSCPoint c = space.canvasFromObject(center_);
    const double radius = space.points(kRadiusPoints);
    const FxColor axisColors[3] = {QVOSCColors::axisX, QVOSCColors::axisY, QVOSCColors::axisZ};
    for (int axis : {y, x, z}) {
        if (!(enabledAxes_ & (1u << axis))) continue;
        const auto [rx, ry] = ringRadii(axis, radius);
        // The active axis is tested first, so a ring being dragged keeps the active colour while
        // it is also hovered.
        const FxColor color = axis == activeAxis    ? QVOSCColors::active
                              : axis == hoveredAxis ? QVOSCColors::hovered
                                                    : axisColors[axis];
        destination.strokeEllipse(c, rx, ry, QVFaded(QVOSCColors::handleOutline, ghostAlpha_), space.points(3.5));
        destination.strokeEllipse(c, rx, ry, QVFaded(color, ghostAlpha_), space.points(axis == activeAxis ? 2.5 : 1.5));
    }
    if (enabledAxes_ & (1u << z)) {
        // The z angle as a spoke from the centre.
        const double angle = angles_[z] / kDegrees;
        const std::vector<FxOSCPoint> spoke = {c, {c.x + radius * std::cos(angle), c.y + radius * std::sin(angle)}};
        destination.strokePath(spoke, false, QVFaded(QVOSCColors::axisZ, ghostAlpha_), space.points(1.5));
    }
}

void QVRotationOSC::beginDrag(std::int32_t axis, FxOSCPoint canvasMouse, double pressDegrees, const QVOSCSpace& space) {
    // An axis outside 0 to 2 starts no drag, and `dragTo` then just returns the press angle.
    dragAxis_ = axis >= 0 && axis <= 2 ? axis : -1;
    pressMouse_ = canvasMouse;
    pressDegrees_ = std::isfinite(pressDegrees) ? pressDegrees : 0;
    turnedDegrees_ = 0;
    const FxOSCPoint c = space.canvasFromObject(center_);
    // The first z step is measured from this angle, so the ring does not jump to the pointer when
    // the drag begins.
    lastPointerAngle_ = std::atan2(canvasMouse.y - c.y, canvasMouse.x - c.x) * kDegrees;
}

double QVRotationOSC::dragTo(FxOSCPoint canvasMouse, FxModifierKeys modifiers, const QVOSCSpace& space) {
    if (dragAxis_ < 0) return pressDegrees_;
    double turned = 0;
    if (dragAxis_ == z) {
        const FxOSCPoint c = space.canvasFromObject(center_);
        // At the exact centre the pointer has no direction. The step is skipped and the last angle
        // kept, so turning resumes from there.
        if (canvasMouse.x != c.x || canvasMouse.y != c.y) {
            const double pointerAngle = std::atan2(canvasMouse.y - c.y, canvasMouse.x - c.x) * kDegrees;
            double step = pointerAngle - lastPointerAngle_;
            // atan2 jumps between 180 and -180 degrees. Going from 170 to -170 gives a raw step of
            // -340, which becomes 20. A single step of more than half a turn is therefore read as
            // the shorter way round.
            if (step > 180) step -= 360;
            if (step < -180) step += 360;
            turnedDegrees_ += step;
            lastPointerAngle_ = pointerAngle;
        }
        turned = turnedDegrees_;
    } else {
        // Dividing by the backing scale makes the turn the same on any display density: 80 pixels
        // at scale 2 are 40 points, or 20 degrees. A scale that is not positive counts as 1.
        const double scale = space.backingScale > 0 ? space.backingScale : 1;
        const double moved = dragAxis_ == x ? canvasMouse.y - pressMouse_.y : canvasMouse.x - pressMouse_.x;
        turned = moved / scale * kDegreesPerPoint;
    }
    double degrees = pressDegrees_ + turned;
    // The final angle is snapped, not the turn: a press at 10 turned by 12 gives 22, which snaps
    // to 15. The running turn stays unrounded, so letting go of Shift brings back 22.
    if (fxHasModifier(modifiers, FxModifierKeys::shift)) degrees = std::round(degrees / kSnapDegrees) * kSnapDegrees;
    return degrees;
}

}  // namespace vantrel
