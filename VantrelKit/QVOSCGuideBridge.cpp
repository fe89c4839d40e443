/*
 * Keeps the frame's screen rectangle with the last draw and hit ticks, and maps points through
 * them. The rectangle arrives by host conversion, directly, or worked out from a hit test, and
 * each way ends in storeRectLocked, which reports whether observers must be told. Mapping a canvas
 * point also needs a draw tick for the frame's corners; mapping a screen point to the object needs
 * the rectangle alone. One non-recursive mutex guards the state, so the methods ending in Locked
 * expect it held and must not take it again.
 */
#include "VantrelKit/QVOSCGuideBridge.hpp"

#include <algorithm>
#include <cmath>

#include "Platform/Foundation/NotificationCenter.hpp"

namespace vantrel {

void QVOSCGuideBridge::noteViewerGeometry(const QVOSCSpace& space, const FxOnScreenControlAPI& api) {
    double left = 0, bottom = 0, right = 0, top = 0;
    if (!api.screenPointFromCanvas(space.bottomLeft.x, space.bottomLeft.y, left, bottom) ||
        !api.screenPointFromCanvas(space.topRight.x, space.topRight.y, right, top)) {
        return;
    }
    // The corners may arrive in either order, so the smaller coordinates become the origin and the
    // size is never negative.
    setEstimatedViewerScreenRect({std::min(left, right), std::min(bottom, top), std::fabs(right - left),
                                  std::fabs(top - bottom)});
}

bool QVOSCGuideBridge::storeRectLocked(QVScreenRect rect) {
    const bool finite = std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
                        std::isfinite(rect.height);
    // A rectangle with a non-finite number is stored as an empty one. A stored NaN would never
    // compare equal, so every later call would count as a change.
    const QVScreenRect stored = finite ? rect : QVScreenRect{};
    const bool valid = finite && !rect.empty();
    // The first record counts as a change even if it equals the default rectangle, and so does the
    // same rectangle recorded again after invalidateGeometry.
    const bool changed = !hasCanvasReference_ || stored != rect_ || valid != geometryValid_;
    rect_ = stored;
    geometryValid_ = valid;
    hasCanvasReference_ = true;
    return changed;
}

void QVOSCGuideBridge::postPositionChanged() {
    NotificationCenter::defaultCenter().post({kGuidePositionNotification, this, {}});
}

void QVOSCGuideBridge::setEstimatedViewerScreenRect(QVScreenRect rect) {
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        changed = storeRectLocked(rect);
    }
    // Posted after the lock is released: an observer that runs during the post and asks the bridge
    // something would otherwise wait on a mutex its own thread holds.
    if (changed) postPositionChanged();
}

void QVOSCGuideBridge::ingestDrawTick(const QVGuideDrawTick& tick) {
    std::lock_guard lock(mutex_);
    drawTick_ = tick;
}

void QVOSCGuideBridge::ingestHitTest(const QVGuideHitTick& tick) {
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        // The tick is kept even when its scale is unusable; only the rectangle depends on the
        // scale.
        hitTick_ = tick;
        const double k = tick.screenPointsPerCanvasPixel;
        if (k > 0 && std::isfinite(k)) {
            // The pointer is at the same place in both spaces: the frame's corners follow from it.
            auto screenOf = [&](FxOSCPoint canvas) {
                // With the pointer at screen (500, 400) and canvas (200, 100) and k = 0.5, canvas
                // corners (0, 0) and (800, 600) land at (400, 350) and (800, 650), a rectangle of
                // 400 x 300.
                return FxOSCPoint{tick.screen.x + (canvas.x - tick.canvasPos.x) * k,
                                  tick.screen.y + (canvas.y - tick.canvasPos.y) * k};
            };
            const FxOSCPoint a = screenOf(tick.canvasBottomLeft);
            const FxOSCPoint b = screenOf(tick.canvasTopRight);
            changed = storeRectLocked(
                {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)});
        }
    }
    if (changed) postPositionChanged();
}

std::optional<QVGuideDrawTick> QVOSCGuideBridge::lastDrawTick() const {
    std::lock_guard lock(mutex_);
    return drawTick_;
}

std::optional<QVGuideHitTick> QVOSCGuideBridge::lastHitTick() const {
    std::lock_guard lock(mutex_);
    return hitTick_;
}

std::optional<FxOSCPoint> QVOSCGuideBridge::screenPointForCanvasPoint(FxOSCPoint canvas) const {
    std::lock_guard lock(mutex_);
    return screenPointForCanvasPointLocked(canvas);
}

std::optional<FxOSCPoint> QVOSCGuideBridge::screenPointForCanvasPointLocked(FxOSCPoint canvas) const {
    if (!geometryValid_ || !drawTick_) return std::nullopt;
    const FxOSCPoint low = drawTick_->canvasBottomLeft;
    const FxOSCPoint high = drawTick_->canvasTopRight;
    // A frame without width or height on the canvas would divide by zero below.
    if (high.x == low.x || high.y == low.y) return std::nullopt;
    // The fractions are not limited, so a point outside the frame maps outside the rectangle.
    const double u = (canvas.x - low.x) / (high.x - low.x);
    const double v = (canvas.y - low.y) / (high.y - low.y);
    return FxOSCPoint{rect_.x + u * rect_.width, rect_.y + v * rect_.height};
}

QVScreenRect QVOSCGuideBridge::estimatedHandleScreenRect() const {
    std::lock_guard lock(mutex_);
    if (!drawTick_) return {};
    // Takes the Locked variant because the mutex is already held here.
    const auto centre = screenPointForCanvasPointLocked(drawTick_->handleCanvasPos);
    if (!centre || !std::isfinite(centre->x) || !std::isfinite(centre->y)) return {};
    const double half = kHandleScreenPoints / 2;
    return {centre->x - half, centre->y - half, kHandleScreenPoints, kHandleScreenPoints};
}

void QVOSCGuideBridge::invalidateGeometry() {
    std::lock_guard lock(mutex_);
    // The rectangle itself stays readable as the last known place, and no notification is posted.
    geometryValid_ = false;
}

QVScreenRect QVOSCGuideBridge::estimatedViewerScreenRect() const {
    std::lock_guard lock(mutex_);
    return rect_;
}

bool QVOSCGuideBridge::geometryValid() const {
    std::lock_guard lock(mutex_);
    return geometryValid_;
}

bool QVOSCGuideBridge::hasCanvasReference() const {
    std::lock_guard lock(mutex_);
    return hasCanvasReference_;
}

int QVOSCGuideBridge::guideStep() const {
    std::lock_guard lock(mutex_);
    return guideStep_;
}

void QVOSCGuideBridge::setGuideStep(int step) {
    std::lock_guard lock(mutex_);
    guideStep_ = step;
}

std::optional<FxOSCPoint> QVOSCGuideBridge::objectPointForScreenPoint(double screenX, double screenY) const {
    std::lock_guard lock(mutex_);
    if (!geometryValid_ || rect_.empty()) return std::nullopt;
    // In a rectangle at (400, 350) of 400 x 300, the screen point (450, 500) gives (0.125, 0.5).
    // NaN passes through clamp unchanged, so non-finite values become 0 first.
    auto fraction = [](double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; };
    return FxOSCPoint{fraction((screenX - rect_.x) / rect_.width), fraction((screenY - rect_.y) / rect_.height)};
}

}  // namespace vantrel
