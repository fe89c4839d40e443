#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "Skorra/Plugin/Geometry/SkorraCenterlineFit.hpp"
#include "VantrelKit/QVBezierPoint.hpp"

namespace vantrel {

// The pixel work of centerline tracing: thinning an ink mask to a one-pixel skeleton, pruning its
// short spurs and tracing it into fitted chains.
//
// A mask is one byte per pixel (1 ink, 0 empty), rows first, `width` x `height` pixels with a
// one-pixel empty border around an inner raster of (width - 2) x (height - 2) pixels. Mask pixel
// (c, r), border included, stands for the layer point ((c - 0.5) / innerWidth,
// 1 - (r - 0.5) / innerHeight): the first row is layer y = 1 (layer y runs down the frame, so the
// raster holds the drawing upside down, which tracing does not mind). Neighbours are taken in the
// order north, north-east, east, south-east, south, south-west, west, north-west. A skeleton pixel
// whose neighbours change from empty to ink exactly twice going round is a chain pixel; any other
// (an end, a dot, a junction) is a node. Plain functions; any thread.

// An ink mask with its inner raster size and ink count.
struct CenterlineMask {
    int width = 0;
    int height = 0;
    int innerWidth = 0;
    int innerHeight = 0;
    std::size_t inkCount = 0;
    std::vector<std::uint8_t> pixels;
};

// Thins the ink in place to a one-pixel skeleton (Zhang-Suen), stopping after 1000 passes at most.
// Border pixels are never touched.
void CenterlineThin(std::span<std::uint8_t> mask, int width, int height);

// The number of ink pixels.
std::size_t CenterlineCountFg(std::span<const std::uint8_t> mask, int width, int height);

// Removes skeleton branches that run from a free end to a junction in at most `longestSpur` pixels,
// round after round (at most 255) while a round removes something. Branches that end without
// meeting a junction within that length stay. Does nothing for a mask under 3 x 3 pixels.
void CenterlinePruneSpurs(std::span<std::uint8_t> mask, int width, int height, int longestSpur);

// Thins the mask to its skeleton and prunes spurs up to the length its ink's thickness suggests
// (ink pixels per thinned pixel, 4 to 40). The thickness of what is left: the mask's `inkCount`
// (the ink before thinning) per skeleton pixel, 4 when none is left.
double CenterlineSkeletonize(CenterlineMask& mask);

// The skeleton traced into chains, each fitted with the preset. `tracedLength` is the skeleton's
// length in pixels along every walked step (1 straight, sqrt 2 diagonal).
struct CenterlineTraceResult {
    std::vector<std::vector<QVBezierPoint>> chains;
    double tracedLength = 0.0;
};
CenterlineTraceResult CenterlineTrace(std::span<const std::uint8_t> mask, int width, int height, int innerWidth,
                                      int innerHeight, double thickness, const CenterlinePreset& preset);

}  // namespace vantrel
