#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "Skorra/Plugin/Geometry/SkorraSIMD.hpp"
#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

// The stroke tessellator: flattens a layer's Bezier contours into pixel-space polylines and emits
// an antialiased triangle strip with caps and joins, a draw-on window of it, or a row of round
// dots. Polyline points are pixels relative to the layer's centre:
// (normalised point - (0.5, 0.5)) x (scaleX, scaleY), the scales being the pixel width and height
// that the normalised 0..1 range spans. Widths and trims are pixels (the caller applies its pixel
// scale). Every half width written includes a 0.75-pixel antialiasing fringe.
//
// Each contour is flattened with a fixed 32 samples per segment, so buffer sizes are known before
// emitting: the caller sizes its vertex array with a capacity function and passes it as a span.
// Emitters never write past the span's end: a vertex group that does not fit is dropped, and for
// strips so is the rest of the polyline. An optional distance span (parallel to the vertices; an
// empty span means none) receives each vertex's arc distance, which the fragment stage cuts
// dashes from; the usable capacity is the shorter of the two spans.
//
// Pure functions, reentrant; a SkorraStrokeScratch serves one caller at a time.

// One vertex of a stroke, marker or dot: position in pixels, a gradient coordinate (written 0
// here; the gradient pass fills it) and the edge coordinate, +1 on the stroke's left edge, -1 on
// its right edge and 0 at the centre of a round cap or dot.
struct SkorraStrokeVertex {
    float x = 0.0f;
    float y = 0.0f;
    float gradient = 0.0f;
    float edge = 0.0f;
};
static_assert(sizeof(SkorraStrokeVertex) == 16, "the GPU code reads four floats per vertex");

// Line caps, joins and stroke styles as the layer stores them. Any other cap draws butt, any other
// join bevel.
inline constexpr std::uint8_t kSkorraLineCapButt = 0;
inline constexpr std::uint8_t kSkorraLineCapRound = 1;
inline constexpr std::uint8_t kSkorraLineCapSquare = 2;
inline constexpr std::uint8_t kSkorraLineJoinMiter = 0;
inline constexpr std::uint8_t kSkorraLineJoinRound = 1;
inline constexpr std::uint8_t kSkorraLineJoinBevel = 2;
inline constexpr std::uint8_t kSkorraStrokeStyleSolid = 0;
inline constexpr std::uint8_t kSkorraStrokeStyleDashed = 1;
inline constexpr std::uint8_t kSkorraStrokeStyleDotted = 2;

// Polyline buffers a caller keeps between calls (hit testing tessellates many strokes in a row);
// they grow when a call needs more points than `capacity` and are never shrunk.
struct SkorraStrokeScratch {
    std::vector<simd::float2> points;
    std::vector<float> arcFractions;
    std::vector<float> halfWidths;  // one more than the points
    std::uint64_t capacity = 0;
    void reserve(std::size_t pointCount);
};

// The path's one `closed` flag, which applies to every contour.
bool SkorraContourClosed(const QVBezierPath& path);

// Points the largest contour's polyline can need: segments x 32 + 2 (2 for a contour of fewer
// than two points).
std::size_t SkorraMaxContourPolyCap(const QVBezierPath& path, bool closed);

// Flattens the contour of `length` points from `location` into `outPoints` (its size is the
// capacity); returns the points written, 0 for fewer than two points. Samples closer than 0.001
// pixel to the previous one are dropped; a closed contour does not repeat its first point.
std::size_t SkorraBuildContourPolyline(const QVBezierPath& path, std::size_t location, std::size_t length, bool closed,
                                       std::span<simd::float2> outPoints, float scaleX, float scaleY);

// Length of a polyline, with its closing segment when closed; 0 for fewer than two points.
float SkorraContourArcLength(std::span<const simd::float2> points, bool closed);
// The sum of the contours' lengths in pixels.
float SkorraContourTotalArc(const QVBezierPath& path, float scaleX, float scaleY);

// Vertex bounds to allocate for a stroke strip and for a dotted stroke.
std::size_t SkorraStrokeVertexCapacity(const QVBezierPath& path);
std::size_t SkorraDottedStrokeVertexCapacity(const QVBezierPath& path, float dotGap, float scaleX, float scaleY);

// The whole path as one strip (contours bridged by degenerate vertices); the width runs from
// widthStart to widthEnd along each contour. Trims (pixels cut off the start and end) apply only to
// a single open contour. A null scratch allocates per call. Returns the vertices written.
std::size_t SkorraTessellateStrokeArc(const QVBezierPath& path, std::uint8_t cap, std::uint8_t join,
                                      std::span<SkorraStrokeVertex> vertices, SkorraStrokeScratch* scratch,
                                      float widthStart, float widthEnd, float scaleX, float scaleY, float trimStart,
                                      float trimEnd, std::span<float> distanceOut);
std::size_t SkorraTessellateStrokeScratch(const QVBezierPath& path, std::uint8_t cap, std::uint8_t join,
                                          std::span<SkorraStrokeVertex> vertices, SkorraStrokeScratch* scratch,
                                          float widthStart, float widthEnd, float scaleX, float scaleY);

// The visible draw-on window of the stroke: fractions start and end of each contour's length,
// shifted along it by `drawOnOffset` (a window pushed past the end of an open contour continues at
// its start; a closed contour wraps). Caps are drawn at the window's ends. A window of 0.5 pixel
// or less draws nothing.
std::size_t SkorraTessellateStrokeDrawOn(const QVBezierPath& path, std::uint8_t cap, std::uint8_t join,
                                         std::span<SkorraStrokeVertex> vertices, std::span<float> distanceOut,
                                         float widthStart, float widthEnd, float scaleX, float scaleY,
                                         float drawOnStart, float drawOnEnd, float drawOnOffset, float trimStart,
                                         float trimEnd);

// Round dots every max(1, dotGap + widthStart) pixels, the first at `phase` (wrapped into one
// period), as a triangle list of 48 triangles per dot; a single contour shows only its draw-on
// window.
std::size_t SkorraTessellateDottedStroke(const QVBezierPath& path, std::span<SkorraStrokeVertex> vertices,
                                         float widthStart, float widthEnd, float scaleX, float scaleY, float dotGap,
                                         float phase, float drawOnStart, float drawOnEnd, float drawOnOffset);

// Emits one polyline as a strip from `index` on and returns the new index. `points` may be moved
// (square caps extend the ends). `halfWidths` has one entry per point plus one for a closed
// contour's closing pair; `distances` is empty or as long. `bridge` joins the strip to the
// vertices already written with two degenerate vertices.
std::size_t SkorraEmitContourStrip(std::span<SkorraStrokeVertex> vertices, std::size_t index,
                                   std::span<simd::float2> points, bool closed, std::span<const float> halfWidths,
                                   std::span<const float> distances, std::uint8_t cap, std::uint8_t join, bool bridge,
                                   std::span<float> distanceOut);

// Cuts trimEnd pixels off the polyline's end, then trimStart off its start, in place; returns the
// points left, 0 when fewer than two remain.
std::size_t SkorraTrimOpenPolyline(std::span<simd::float2> points, float trimStart, float trimEnd);

}  // namespace vantrel
