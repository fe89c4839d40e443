#include "VantrelKit/QVOSCGuideBridge.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel {

void QVOSCGuideBridge::noteViewerGeometry(const QVOSCSpace& space, const FxOnScreenControlAPI& api) {
    double left = 0, bottom = 0, right = 0, top = 0;
    if (!api.screenPointFromCanvas(space.bottomLeft.x, space.bottomLeft.y, left, bottom) ||
        !api.screenPointFromCanvas(space.topRight.x, space.topRight.y, right, top)) {
        return;
    }
    setEstimatedViewerScreenRect({std::min(left, right), std::min(bottom, top), std::fabs(right - left),
                                  std::fabs(top - bottom)});
}

void QVOSCGuideBridge::setEstimatedViewerScreenRect(QVScreenRect rect) {
    std::lock_guard lock(mutex_);
    const bool finite = std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
                        std::isfinite(rect.height);
    rect_ = finite ? rect : QVScreenRect{};
    geometryValid_ = finite && !rect.empty();
    hasCanvasReference_ = true;
}

void QVOSCGuideBridge::invalidateGeometry() {
    std::lock_guard lock(mutex_);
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
    auto fraction = [](double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; };
    return FxOSCPoint{fraction((screenX - rect_.x) / rect_.width), fraction((screenY - rect_.y) / rect_.height)};
}

}  // namespace vantrel
