#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Skorra/Plugin/Geometry/SkorraSIMD.hpp"
#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

// Hatch fills: parallel pen strokes across a shape's interior instead of paint. Segments are found
// by scanning the flattened shape (every contour, even-odd, so holes stay empty) and are then
// turned into triangles for a line weight; the fill pass draws them under the shape's stencil.
// Segments are in object space: pixels of the full image with the origin at its centre, x right,
// y down.
//
// Threads: any. Results are kept in one process-wide cache of 64 slots (a slot per key modulo 64,
// overwritten by the next result that lands on it) shared by every render; it takes a lock.

inline constexpr std::uint8_t kSkorraFillStyleSolid = 0;
inline constexpr std::uint8_t kSkorraFillStyleHachure = 1;
inline constexpr std::uint8_t kSkorraFillStyleCross = 2;
inline constexpr std::uint8_t kSkorraFillStyleZigzag = 3;
inline constexpr std::uint8_t kSkorraFillStyleDots = 4;

struct SkorraHatchSegment {
    simd::float2 start;
    simd::float2 end;
    friend bool operator==(const SkorraHatchSegment&, const SkorraHatchSegment&) = default;
};

// A triangle-list vertex of the hatch: the position, written twice.
struct SkorraHatchVertex {
    float x = 0.0f;
    float y = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;
};
static_assert(sizeof(SkorraHatchVertex) == 16, "the GPU code reads four floats per vertex");

// The hatch segments of the path for a style, gap (pixels) and angle (radians): segments run along
// (cos angle, sin angle); "Cross" adds a perpendicular set, "Zigzag" folds each segment into
// zigzags half a gap high. None for a gap below 1 or fewer than three points. An open single
// contour is hatched as if closed.
std::vector<SkorraHatchSegment> SkorraGenerateHachureLines(const QVBezierPath& path, std::uint8_t style,
                                                           float imageWidth, float imageHeight, float gap, float angle);

// Triangles for the segments: a quad max(weight, 0.5) wide per segment, or for "Dots" a disc every
// gap along each segment. Segments shorter than 1e-4 draw nothing.
std::vector<SkorraHatchVertex> SkorraHachureTriangles(std::span<const SkorraHatchSegment> segments, std::uint8_t style,
                                                      float gap, float weight);

}  // namespace vantrel
