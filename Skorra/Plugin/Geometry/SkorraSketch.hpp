#pragma once

#include <cstdint>
#include <vector>

#include "Skorra/Plugin/Geometry/SkorraHachure.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

// The hand-drawn look: a layer's outline redrawn with jittered points, bowed straight segments and
// wobbling curve handles, optionally traced twice, and hatch lines roughened the same way. The
// output depends only on the arguments: every call seeds its own random stream from the seed, so
// the look does not flicker between frames, and renders on several threads at once give the same
// result as one after the other. Any thread.

struct SkorraSketchParams {
    bool enabled = false;
    float roughness = 0.0f;
    float bowing = 0.0f;
    std::uint8_t strokes = 2;  // 1 single, 2 double
    std::uint32_t seed = 1;    // never 0
};

bool SkorraSketchEnabledAtFraction(const QVBezierPath& layer, const SkorraTimelineOverride* timelineOverride,
                                   double fraction);
SkorraSketchParams SkorraSketchParamsAtFraction(const QVBezierPath& layer,
                                                const SkorraTimelineOverride* timelineOverride, double fraction);

// The sketched copy of a path; the path itself when roughness <= 1e-4 or it has fewer than two
// points. `strokeWidth` (the thicker stroke end, pixels) and the drawing's pixel size set the
// jitter scale. A double stroke returns one open contour that runs round the outline twice; a path
// of several contours is sketched contour by contour with seeds a golden-ratio step apart.
QVBezierPath SkorraSketchPath(const QVBezierPath& path, std::uint32_t seed, std::uint8_t strokes, float roughness,
                              float bowing, float strokeWidth, float pixelWidth, float pixelHeight);

// Replaces every hatch segment of 0.5 pixel or more by an eight-piece rough curve from its
// unmoved start point; shorter ones stay as they are. Nothing changes for roughness <= 1e-4.
void SkorraSketchifyHachureLines(std::vector<SkorraHatchSegment>& segments, std::uint32_t seed, float roughness,
                                 float bowing);

}  // namespace vantrel
