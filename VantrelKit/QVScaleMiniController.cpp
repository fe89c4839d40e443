/*
 * Turns the four corners of a layer's content into a padded box with corner handles, and a corner
 * drag into new scale percentages. setBox keeps the content's own corners, which pivot() works
 * from, beside the padded ones, which hit testing and the bounding rectangle use. beginDragAtPoint
 * copies the pivot, corner, pointer and scale of the press, so scaleForDragToPoint gives steady
 * results even if setBox moves the box during the drag. The drag result is only returned; the
 * stored scale changes through setBox alone.
 */
#include "VantrelKit/QVScaleMiniController.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "VantrelKit/QVOSCSpace.hpp"

namespace vantrel {

namespace {

double dot(FxOSCPoint a, FxOSCPoint b) { return a.x * b.x + a.y * b.y; }
FxOSCPoint minus(FxOSCPoint a, FxOSCPoint b) { return {a.x - b.x, a.y - b.y}; }

// An offset of 25 with a half extent of 50 gives 0.5 + 25 / 100 = 0.75. The result is not clamped:
// an anchor outside the box gives a fraction below 0 or above 1.
double fractionAlong(double offset, double half) { return half > 1e-9 ? 0.5 + offset / (2 * half) : 0.5; }

// The unit vector from b to a; nothing (0, 0) where they meet.
FxOSCPoint away(FxOSCPoint a, FxOSCPoint b) {
    const double length = QVDistance(a, b);
    return length > 1e-9 ? FxOSCPoint{(a.x - b.x) / length, (a.y - b.y) / length} : FxOSCPoint{0, 0};
}

}  // namespace

FxOSCPoint QVScaleGizmoAnchorFrac(double anchorX, double anchorY, double referenceX, double referenceY,
                                  double halfWidth, double halfHeight) {
    return {fractionAlong(anchorX - referenceX, halfWidth), fractionAlong(anchorY - referenceY, halfHeight)};
}

void QVScaleMiniController::setBox(const std::array<FxOSCPoint, 4>& corners, FxOSCPoint anchorFrac,
                                   std::vector<double> scalePercent) {
    const bool finite = std::all_of(corners.begin(), corners.end(),
                                    [](FxOSCPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); });
    // Returns before any member is written, so the previous box stays whole.
    if (!finite) return;
    hasBox_ = true;
    content_ = corners;
    // Each corner moves off both edges that meet there, so every edge stands off by the padding.
    for (std::size_t i = 0; i < 4; ++i) {
        const FxOSCPoint c = corners[i];
        const FxOSCPoint fromNext = away(c, corners[(i + 1) % 4]);
        const FxOSCPoint fromPrevious = away(c, corners[(i + 3) % 4]);
        // For an upright box, corner 0 at (0, 0) gets the unit vectors (-1, 0) and (0, -1) and
        // moves to (-10, -10). Where two corners coincide, that edge adds no push.
        corners_[i] = {c.x + kPaddingPoints * (fromNext.x + fromPrevious.x),
                       c.y + kPaddingPoints * (fromNext.y + fromPrevious.y)};
    }
    anchorFrac_ = anchorFrac;
    // readoutText and scaleForDragToPoint index both axes unchecked, so there must be exactly two
    // values: a missing one becomes 100, extra ones are dropped.
    scalePercent.resize(2, 100.0);
    scale_ = std::move(scalePercent);
}

bool QVScaleMiniController::boxRect(QVRect& rect) const {
    if (!hasBox_) return false;
    double minX = corners_[0].x, maxX = minX, minY = corners_[0].y, maxY = minY;
    for (const FxOSCPoint& p : corners_) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    rect = {minX, minY, maxX - minX, maxY - minY};
    return true;
}

std::vector<FxOSCPoint> QVScaleMiniController::handleCenters() const {
    if (!hasBox_) return {};
    return {corners_.begin(), corners_.end()};
}

FxOSCPoint QVScaleMiniController::pivot() const {
    // The content is a parallelogram (a turned rectangle): its edges from corner 0 span it.
    const FxOSCPoint across = minus(content_[1], content_[0]);
    const FxOSCPoint up = minus(content_[3], content_[0]);
    // The fraction refers to the unpadded content, hence content_ and not corners_. With content
    // 200 by 100 from (0, 0) and a fraction of (0.75, 0.5), the pivot is (150, 50).
    return {content_[0].x + anchorFrac_.x * across.x + anchorFrac_.y * up.x,
            content_[0].y + anchorFrac_.x * across.y + anchorFrac_.y * up.y};
}

std::string QVScaleMiniController::readoutText() const {
    char text[48];
    if (std::fabs(scale_[0] - scale_[1]) < 0.5) {
        std::snprintf(text, sizeof text, "%.0f%%", scale_[0]);
    } else {
        std::snprintf(text, sizeof text, "%.0f%% x %.0f%%", scale_[0], scale_[1]);
    }
    return text;
}

std::int32_t QVScaleMiniController::handleHitAtPoint(FxOSCPoint point) const {
    if (!hasBox_) return -1;
    for (std::int32_t i = 0; i < 4; ++i) {
        const FxOSCPoint c = corners_[static_cast<std::size_t>(i)];
        // Where handles overlap on a small box, the lowest index wins.
        if (std::fabs(point.x - c.x) <= kHitHalfPoints && std::fabs(point.y - c.y) <= kHitHalfPoints) return i;
    }
    return -1;
}

bool QVScaleMiniController::beginDragAtPoint(FxOSCPoint point) {
    const std::int32_t index = handleHitAtPoint(point);
    if (index < 0) return false;
    dragIndex_ = index;
    pressPivot_ = pivot();
    pressCorner_ = corners_[static_cast<std::size_t>(index)];
    pressPoint_ = point;
    pressScale_ = scale_;
    return true;
}

std::vector<double> QVScaleMiniController::scaleForDragToPoint(FxOSCPoint point, std::uint64_t modifierFlags) const {
    if (dragIndex_ < 0) return scale_;
    // Measured along the pivot-to-corner line, so a pointer that slides sideways does not scale.
    const FxOSCPoint axis = minus(pressCorner_, pressPivot_);
    // Both reaches carry the same factor, the length of the axis, which cancels in the division
    // below. Using the press point and not the corner makes the factor 1 at the start, so a press
    // off the handle's centre causes no jump.
    const double pressReach = dot(minus(pressPoint_, pressPivot_), axis);
    // A corner on the pivot (or a press behind it) has no reach to scale by.
    if (!(pressReach > 1e-9)) return pressScale_;
    const double factor = dot(minus(point, pressPivot_), axis) / pressReach;
    const double ratio = pressScale_[0] != 0 ? pressScale_[1] / pressScale_[0] : 1.0;
    double x = pressScale_[0] * factor;
    // Snapping comes before the lower limit: a drag to 4 percent rounds to 0 and is then raised to
    // the minimum.
    if (modifierFlags & kQVEventModifierShift) x = std::round(x / kSnapPercent) * kSnapPercent;
    // Neither axis may vanish or turn over.
    x = std::max(x, ratio > 0 && ratio < 1 ? kMinimumPercent / ratio : kMinimumPercent);
    // The limit on x also protects a smaller y: a press at 100 by 50 has the ratio 0.5, so x stops
    // at 2 and y at 1.
    return {x, x * ratio};
}

bool QVScaleMiniController::endDrag() {
    const bool was = dragIndex_ >= 0;
    dragIndex_ = -1;
    return was;
}

}  // namespace vantrel
