#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Skorra/Plugin/Geometry/SkorraCenterlineSkeleton.hpp"
#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

// Centerline tracing: turns filled shapes and pictures into single-line stroke layers that run
// along the middle of their ink, so a logo, a signature or a scanned drawing can be drawn on with a
// stroke animation. Each source is rasterised into an ink mask 512 pixels high, thinned to a
// skeleton, pruned of short spurs, traced into chains and fitted with cubics at three tolerances;
// the fit whose stroked rendering best covers the ink becomes a new stroke layer. Runs on the
// thread of the editing action (the main thread); it keeps no state between calls.

// The inner raster of a trace for a drawing area of `aspect` (width over height): 512 pixels high
// and lround(512 x aspect) wide (512 for an aspect of 0.01 or less), at least 8 and at most
// kCenterlineMaxMaskWidth wide so that an extreme aspect cannot ask for a huge mask.
inline constexpr int kCenterlineMaskHeight = 512;
inline constexpr int kCenterlineMaxMaskWidth = 4096;
int CenterlineMaskWidth(double aspect);

// The ink of a vector layer: its contours (lines, and cubics where a point is smooth) filled with
// the even-odd rule, layer coordinates scaled to the raster, antialiased coverage of half or more
// counting as ink. Nothing for a layer without points.
std::optional<CenterlineMask> CenterlineRasterize(const QVBezierPath& layer, double aspect);

// The ink of an image layer: its picture drawn upright into its rectangle. A picture with a clear
// share of transparency (over 15% of the rectangle) is traced from its alpha; an opaque one from
// its dark pixels. Nothing without a rectangle or a path, or for a picture that cannot be decoded.
std::optional<CenterlineMask> CenterlineBuildImageMask(const QVBezierPath& layer, double aspect);

// Traces every selected source (a vector layer with its fill on, or an image layer with a picture
// and a rectangle; matched by `layerID`) and puts the new stroke layer, named "<name> Centerline",
// in the list: a vector source is replaced by it, a picture source keeps its place and gets the
// new layer right before it. `outputWidth` and `outputHeight` are the pixels of the output shown
// (0 when unknown: a 16:9 raster is used and the stroke width is taken in raster pixels). The IDs
// of the new layers, last source first; nothing when no source gave a layer (the list is untouched).
std::optional<std::vector<std::string>> SkorraApplyCenterlineOp(std::vector<QVBezierPath>& layers,
                                                                const std::set<std::string>& selectedIDs,
                                                                double outputWidth, double outputHeight);

}  // namespace vantrel
