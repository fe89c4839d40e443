#pragma once

#include <optional>
#include <span>
#include <vector>

#include "VantrelKit/QVBezierPoint.hpp"

namespace vantrel {

// Curve fitting for centerline tracing: a pixel chain of the ink skeleton becomes a few cubic
// Bezier segments. Chains and results are in layer coordinates (0..1 over the traced raster of
// `innerWidth` x `innerHeight` pixels); tolerances scale with the ink's thickness in pixels. Plain
// functions; any thread.

// How closely a fit follows its chain: the Douglas-Peucker tolerance and the curve tolerance as
// shares of the thickness, and the cosine below which a kept point is a corner.
struct CenterlinePreset {
    double simplify = 0.0;
    double cornerCosine = 0.0;
    double fit = 0.0;
};

// The three attempts of a trace, tightest first, and the preset of the trace that measures the
// stroke width.
inline constexpr CenterlinePreset kCenterlineAttemptPresets[3] = {
    {0.1, 0.8, 0.18}, {0.2, 0.57, 0.35}, {0.35, 0.4, 0.55}};
inline constexpr CenterlinePreset kCenterlineMeasuringPreset = {0.2, 0.57, 0.45};

// The chain as path points: the first point, then one smooth point (type 1, handles set) per fitted
// cubic. Two points give a straight two-point path (zero handles, type 0). Nothing for fewer than
// two points.
std::optional<std::vector<QVBezierPoint>> CenterlineFitChain(std::span<const QVFloat2> chain, int innerWidth,
                                                             int innerHeight, double thickness,
                                                             const CenterlinePreset& preset);

}  // namespace vantrel
