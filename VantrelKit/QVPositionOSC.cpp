/*
 * Hit-tests and draws an animated point's handle together with its motion path, and converts a
 * place on the path to a clip fraction. Position and path samples are held as object points and
 * mapped to the canvas on each call, so distances are measured on screen. Since samples are evenly
 * spaced in time, a segment's index and the place along it give the fraction directly.
 */
#include "VantrelKit/QVPositionOSC.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel {

namespace {

// The distance from p to the segment a-b and where along it (0..1) the nearest point lies.
std::pair<double, double> segmentDistance(FxOSCPoint p, FxOSCPoint a, FxOSCPoint b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    // Two equal samples make a segment of no length; t is then 0 and the distance is measured to
    // that point, which avoids dividing by zero.
    double t = lengthSquared > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared : 0;
    t = std::clamp(t, 0.0, 1.0);
    return {QVDistance(p, {a.x + t * dx, a.y + t * dy}), t};
}

}  // namespace

// The handle is tested first, so it wins where it lies over the path. A path needs two samples to
// be hit.
std::int32_t QVPositionOSC::hitTest(FxOSCPoint canvasMouse, const QVOSCSpace& space) const {
    if (handle_.hitTest(canvasMouse, space.canvasFromObject(position_), space)) return kHandlePart;
    if (path_.size() < 2) return 0;
    for (std::size_t i = 1; i < path_.size(); ++i) {
        const double distance =
            segmentDistance(canvasMouse, space.canvasFromObject(path_[i - 1]), space.canvasFromObject(path_[i])).first;
        if (distance <= space.points(kPathHitPoints)) return kPathPart;
    }
    return 0;
}

double QVPositionOSC::pathFractionAt(FxOSCPoint canvasMouse, const QVOSCSpace& space) const {
    if (path_.size() < 2) return path_.empty() ? -1 : 0;
    double best = std::numeric_limits<double>::infinity();
    double fraction = 0;
    const double steps = static_cast<double>(path_.size() - 1);
    for (std::size_t i = 1; i < path_.size(); ++i) {
        const auto [distance, along] =
            segmentDistance(canvasMouse, space.canvasFromObject(path_[i - 1]), space.canvasFromObject(path_[i]));
        if (distance < best) {
            best = distance;
            // With 5 samples there are 4 steps, so halfway along the third segment is (2 + 0.5) /
            // 4 = 0.625. The strict comparison above keeps the earlier time where the path crosses
            // itself.
            fraction = (static_cast<double>(i - 1) + along) / steps;
        }
    }
    return fraction;
}

void QVPositionOSC::draw(FxOSCDrawing& destination, std::int32_t activePart, const QVOSCSpace& space) const {
    if (path_.size() >= 2) {
        std::vector<FxOSCPoint> canvasPath;
        canvasPath.reserve(path_.size());
        for (const FxOSCPoint& point : path_) canvasPath.push_back(space.canvasFromObject(point));
        const double dash[] = {space.points(4), space.points(3)};
        destination.strokePath(canvasPath, false, activePart == kPathPart ? QVOSCColors::hovered : QVOSCColors::path,
                               space.points(1.5), dash);
    }
    // Drawn after the path so the knob lies on top of it.
    handle_.drawAtCanvasPosition(destination, space.canvasFromObject(position_), activePart == kHandlePart,
                                 handle_.isDragging(), space);
}

}  // namespace vantrel
