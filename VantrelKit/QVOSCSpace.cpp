/*
 * Describes the frame on the canvas by where object corners (0, 0) and (1, 1) land, and converts
 * points by linear interpolation between them. Each axis is handled alone, so shifts and scales
 * are covered but not rotation. The lane mapping is separate: it turns object points into stored
 * lane numbers and back, and only the forward direction limits and rounds.
 */
#include "VantrelKit/QVOSCSpace.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel {

QVOSCSpace QVOSCSpace::fromAPI(const FxOnScreenControlAPI& api) {
    QVOSCSpace space;
    api.convertPoint(FxDrawingCoordinates::object, 0, 0, FxDrawingCoordinates::canvas, space.bottomLeft.x,
                     space.bottomLeft.y);
    api.convertPoint(FxDrawingCoordinates::object, 1, 1, FxDrawingCoordinates::canvas, space.topRight.x,
                     space.topRight.y);
    space.backingScale = api.backingScaleFactor();
    return space;
}

FxOSCPoint QVOSCSpace::canvasFromObject(FxOSCPoint object) const {
    return {bottomLeft.x + object.x * (topRight.x - bottomLeft.x), bottomLeft.y + object.y * (topRight.y - bottomLeft.y)};
}

FxOSCPoint QVOSCSpace::objectFromCanvas(FxOSCPoint canvas) const {
    const double width = topRight.x - bottomLeft.x;
    const double height = topRight.y - bottomLeft.y;
    // A negative extent is allowed and its sign cancels in the division; zero or non-finite ones
    // are not.
    if (width == 0 || height == 0 || !std::isfinite(width) || !std::isfinite(height)) return {0, 0};
    return {(canvas.x - bottomLeft.x) / width, (canvas.y - bottomLeft.y) / height};
}

double QVOSCSpace::canvasWidth() const { return std::fabs(topRight.x - bottomLeft.x); }
double QVOSCSpace::canvasHeight() const { return std::fabs(topRight.y - bottomLeft.y); }
double QVOSCSpace::canvasMinDimension() const { return std::min(canvasWidth(), canvasHeight()); }
double QVOSCSpace::aspect() const { return canvasHeight() > 0 ? canvasWidth() / canvasHeight() : 1.0; }

std::vector<double> QVLanePointMapping::laneValues(FxOSCPoint object) const {
    auto lane = [&](double value) {
        // Limits apply after scaling, so they are in lane units. With scale 100, yDown and
        // integer, (0.256, 0.25) becomes 26 and 75.
        value = std::clamp(value * scale, minimum, maximum);
        return integer ? std::round(value) : value;
    };
    return {lane(object.x), lane(yDown ? 1.0 - object.y : object.y)};
}

FxOSCPoint QVLanePointMapping::objectPoint(const std::vector<double>& laneValues) const {
    // A scale of 0 is read as 1 to avoid dividing by zero.
    const double divisor = scale != 0 ? scale : 1;
    const double x = laneValues.empty() ? 0 : laneValues[0] / divisor;
    const double y = laneValues.size() < 2 ? x : laneValues[1] / divisor;
    return {x, yDown ? 1.0 - y : y};
}

double QVDistance(FxOSCPoint a, FxOSCPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace vantrel
