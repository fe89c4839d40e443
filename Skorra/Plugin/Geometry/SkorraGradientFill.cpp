/*
 * Places a gradient over the box around a layer's points and extra vertices, then gives each
 * vertex its position along it. SkorraComputeGradientFill must run first, as the other two
 * functions read the centre, direction and lengths it works out.
 */
#include "Skorra/Plugin/Geometry/SkorraGradientFill.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace vantrel {

SkorraGradientFill SkorraComputeGradientFill(const QVBezierPath& path,
                                             std::span<const SkorraStrokeVertex> extraVertices, float scaleX,
                                             float scaleY, float widthStart, float widthEnd, float scale,
                                             const QVColorRecord& colour) {
    simd::float2 low{FLT_MAX, FLT_MAX};
    simd::float2 high{-FLT_MAX, -FLT_MAX};
    auto extend = [&](float x, float y) {
        low = {std::min(low.x, x), std::min(low.y, y)};
        high = {std::max(high.x, x), std::max(high.y, y)};
    };
    for (const QVBezierPoint& point : path.points()) {
        extend((point.position.x - 0.5f) * scaleX, (point.position.y - 0.5f) * scaleY);
    }
    // The thicker end counts, and a width end that is not a number leaves the start width alone.
    // Widths 4 and 10 at scale 2 grow the box by 10 on each side.
    const float grow = scale * 0.5f * (std::isnan(widthEnd) ? widthStart : std::max(widthStart, widthEnd));
    if (low.x <= high.x) {
        low = {low.x - grow, low.y - grow};
        high = {high.x + grow, high.y + grow};
    }
    // Added after the growth, so these vertices extend the box by their bare positions, even when
    // the path has no points.
    for (const SkorraStrokeVertex& vertex : extraVertices)
        extend(vertex.x, vertex.y);

    SkorraGradientFill gradient;
    gradient.type = colour.gradientKind;
    if (low.x > high.x)
        low = high = {};  // nothing to measure: a 1 x 1 box at the centre
    gradient.centre = {(low.x + high.x) / 2.0f, (low.y + high.y) / 2.0f};
    const float sizeX = std::max(high.x - low.x, 1.0f);
    const float sizeY = std::max(high.y - low.y, 1.0f);
    const float s = std::sin(colour.gradientAngle);
    const float c = std::cos(colour.gradientAngle);
    gradient.direction = {s, c};
    // Half the box's extent along the direction: a 200 x 100 box gives 50 at angle 0 and 100 at
    // pi/2. The linear coordinate thus reaches 0 and 1 at the box's edge.
    gradient.halfLength = std::max(0.001f, std::abs(s) * sizeX / 2.0f + std::abs(c) * sizeY / 2.0f);
    gradient.span = std::max(sizeX, sizeY);
    return gradient;
}

float SkorraGradientCoordinate(const SkorraGradientFill& gradient, simd::float2 position) {
    const simd::float2 d = position - gradient.centre;
    // Linear: with a half length of 50, a point 25 along the direction gets 25 / 100 + 0.5 = 0.75.
    // Radial: with a span of 200, distance 50 gets 0.5 and 100 or more gets 1.
    const float t =
        gradient.type == 1
            ? (d.x * gradient.direction.x + d.y * gradient.direction.y) / (2.0f * gradient.halfLength) + 0.5f
            : 2.0f * std::sqrt(d.x * d.x + d.y * d.y) / std::max(gradient.span, 1.0f);
    return t >= 0.0f ? std::min(t, 1.0f) : 0.0f;  // a coordinate that is not a number reads as 0
}

void SkorraApplyGradientFill(std::span<SkorraStrokeVertex> vertices, const SkorraGradientFill& gradient) {
    for (SkorraStrokeVertex& vertex : vertices)
        vertex.gradient = SkorraGradientCoordinate(gradient, {vertex.x, vertex.y});
}

}  // namespace vantrel
