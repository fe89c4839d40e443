#pragma once

#include <cstdint>
#include <span>

#include "Skorra/Plugin/Geometry/SkorraSIMD.hpp"
#include "Skorra/Plugin/Geometry/SkorraStrokeTessellation.hpp"
#include "VantrelKit/QVBezierPath.hpp"
#include "VantrelKit/QVColorLanes.hpp"

namespace vantrel {

// Where a linear or radial gradient lies on a layer: the box around the layer's points (pixels,
// relative to the layer centre as the tessellator writes them), grown by half the thicker stroke
// end and by any extra vertices (markers), gives the gradient's centre, direction and length.
// Each vertex then gets its coordinate along the gradient (0..1), which the fragment stage looks
// the colour up with. Pure; any thread.
struct SkorraGradientFill {
    simd::float2 centre;
    simd::float2 direction;  // (sin angle, cos angle): angle 0 runs along +y, pi/2 along +x
    float halfLength = 0.001f;
    float span = 1.0f;      // the box's larger side
    std::int32_t type = 0;  // 1 linear, anything else radial
};

// `scale` multiplies the widths (pixel scale); the colour record gives the type and angle.
SkorraGradientFill SkorraComputeGradientFill(const QVBezierPath& path,
                                             std::span<const SkorraStrokeVertex> extraVertices, float scaleX,
                                             float scaleY, float widthStart, float widthEnd, float scale,
                                             const QVColorRecord& colour);

// The gradient coordinate of a position, 0..1.
float SkorraGradientCoordinate(const SkorraGradientFill& gradient, simd::float2 position);

// Writes every vertex's gradient coordinate.
void SkorraApplyGradientFill(std::span<SkorraStrokeVertex> vertices, const SkorraGradientFill& gradient);

}  // namespace vantrel
