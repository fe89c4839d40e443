#pragma once

#include <vector>

#include "Platform/FxPlug/FxOnScreenControl.hpp"

namespace vantrel {

// Where the effect's frame sits on the viewer's canvas, and the conversions between object space
// (0..1, y up) and canvas space (canvas pixels, y up) that every on-screen control element uses.
// A value type: controls take one from the host each event (fromAPI) and hand it to their elements,
// so an element never holds the host. Any thread.
struct QVOSCSpace {
    FxOSCPoint bottomLeft{0, 0};  // the frame's corners on the canvas
    FxOSCPoint topRight{1, 1};
    double backingScale = 1;  // canvas pixels per screen point

    // The frame's corners as the host places them; an identity space of the canvas size when the
    // host gives no conversion.
    static QVOSCSpace fromAPI(const FxOnScreenControlAPI& api);

    FxOSCPoint canvasFromObject(FxOSCPoint object) const;
    // The object point under a canvas point; (0, 0) when the frame has no area on the canvas.
    FxOSCPoint objectFromCanvas(FxOSCPoint canvas) const;
    double canvasWidth() const;
    double canvasHeight() const;
    // The frame's shorter side on the canvas: ring radii are fractions of it.
    double canvasMinDimension() const;
    // Width over height of the frame; 1 when unknown.
    double aspect() const;
    // Screen points to canvas pixels, for handle sizes and hit radii that keep their size on screen.
    double points(double screenPoints) const { return screenPoints * (backingScale > 0 ? backingScale : 1); }
};

// How a lane stores an object-space point: lane = object x scale (1 for fractions, 100 for
// percent), y measured downwards when yDown, then limited and rounded as the lane asks.
struct QVLanePointMapping {
    double scale = 1;
    bool yDown = false;
    double minimum = -1e9, maximum = 1e9;
    bool integer = false;

    std::vector<double> laneValues(FxOSCPoint object) const;
    // No values give (0, 0); one value gives the point (v, v), as a one-field lane draws on the diagonal.
    FxOSCPoint objectPoint(const std::vector<double>& laneValues) const;
};

double QVDistance(FxOSCPoint a, FxOSCPoint b);

}  // namespace vantrel
