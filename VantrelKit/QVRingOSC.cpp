/*
 * Draws, hit-tests and drags an ellipse whose radii are stored as fractions of the canvas's
 * shorter side and turned into canvas pixels on each call. A drag starts with `beginDrag`, which
 * keeps the radii at the press. `dragTo` then computes new radii without storing them, so the ring
 * changes only when the caller passes them to `setRadii`.
 */
#include "VantrelKit/QVRingOSC.hpp"

#include <algorithm>
#include <cmath>

#include "VantrelKit/QVLinkExpr.hpp"
#include "VantrelKit/QVPointOSC.hpp"

namespace vantrel {

namespace {
// Finiteness is tested first because std::max would return a NaN given as its first argument.
double sane(double radius) { return std::isfinite(radius) ? std::max(radius, 0.0) : 0.0; }
// The result is used as a divisor, so a zero, negative or non-finite span becomes 1.
double saneSpan(double span) { return std::isfinite(span) && span > 0 ? span : 1.0; }
}  // namespace

void QVRingOSC::setRadii(double radiusX, double radiusY) {
    radiusX_ = sane(radiusX);
    radiusY_ = sane(radiusY);
}

bool QVRingOSC::hitTest(FxOSCPoint canvasMouse, const QVOSCSpace& space) const {
    const FxOSCPoint c = space.canvasFromObject(center_);
    const double rx = radiusX_ * space.canvasMinDimension();
    const double ry = radiusY_ * space.canvasMinDimension();
    const double dx = canvasMouse.x - c.x, dy = canvasMouse.y - c.y;
    const double distance = std::hypot(dx, dy);
    const double band = space.points(kHitBandPoints);
    // A ring with no extent on an axis is grabbed like a point at its centre, which also avoids
    // dividing by zero below.
    if (rx <= 0 || ry <= 0) return distance <= band;
    // How far along the ray from the centre the outline lies, against where the pointer is.
    const double normalized = std::hypot(dx / rx, dy / ry);
    // At the exact centre there is no ray to follow, and the division below would be 0 / 0. The
    // shorter radius is the distance to the nearest outline.
    if (normalized == 0) return std::min(rx, ry) <= band;
    // With radii 100 and 50 and the pointer 56 straight above the centre, `normalized` is 1.12,
    // the outline lies at 56 / 1.12 = 50 and the gap is 6.
    return std::fabs(distance - distance / normalized) <= band;
}

void QVRingOSC::draw(FxOSCDrawing& destination, bool hovered, bool active, const QVOSCSpace& space) const {
    const FxOSCPoint c = space.canvasFromObject(center_);
    const double rx = radiusX_ * space.canvasMinDimension();
    const double ry = radiusY_ * space.canvasMinDimension();
    const FxColor color =
        QVFaded(active ? QVOSCColors::active : hovered ? QVOSCColors::hovered : QVOSCColors::handle, ghostAlpha_);
    if (solid_) destination.fillEllipse(c, rx, ry, QVFaded(color, 0.25));
    // The wider outline stroke goes first, so it shows as an edge on both sides of the coloured
    // one.
    destination.strokeEllipse(c, rx, ry, QVFaded(QVOSCColors::handleOutline, ghostAlpha_), space.points(3));
    destination.strokeEllipse(c, rx, ry, color, space.points(active || hovered ? 2 : 1.5));
}

void QVRingOSC::beginDrag(FxOSCPoint, const QVOSCSpace&) {
    pressRadiusX_ = radiusX_;
    pressRadiusY_ = radiusY_;
    dragging_ = true;
}

std::pair<double, double> QVRingOSC::dragTo(FxOSCPoint canvasMouse, bool linked, const QVOSCSpace& space) const {
    if (!dragging_) return {radiusX_, radiusY_};
    const double minimum = space.canvasMinDimension();
    if (minimum <= 0) return {pressRadiusX_, pressRadiusY_};
    const FxOSCPoint c = space.canvasFromObject(center_);
    const double dx = std::fabs(canvasMouse.x - c.x) / minimum;
    const double dy = std::fabs(canvasMouse.y - c.y) / minimum;
    if (!linked) return {dx, dy};
    const double u = pressRadiusX_ > 1e-6 ? dx / pressRadiusX_ : 0;
    const double v = pressRadiusY_ > 1e-6 ? dy / pressRadiusY_ : 0;
    // With press radii 0.2 and 0.1 and the pointer at offsets 0.2 and 0.1, both ratios are 1 and k
    // is about 1.414. The radii become about 0.283 and 0.141, an ellipse of the same shape that
    // passes through the pointer.
    const double k = std::hypot(u, v);
    // A ring pressed at zero size has no proportions to keep, so it grows as a circle through the
    // pointer.
    if (pressRadiusX_ <= 1e-6 && pressRadiusY_ <= 1e-6) return {std::hypot(dx, dy), std::hypot(dx, dy)};
    return {pressRadiusX_ * k, pressRadiusY_ * k};
}

double QVRingOSC::laneValueForRadius(double radius, double lo, double span) {
    return lo + QVRingNorm(sane(radius)) * saneSpan(span);
}

double QVRingOSC::radiusForLaneValue(double value, double lo, double span) {
    return QVRingExtent((value - lo) / saneSpan(span));
}

}  // namespace vantrel
