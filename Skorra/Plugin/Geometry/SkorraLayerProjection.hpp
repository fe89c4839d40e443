#pragma once

#include <array>
#include <span>

#include "Skorra/Plugin/Geometry/SkorraLayerTransform.hpp"

namespace vantrel {

// Maps points between a layer's own coordinates and drawing-area coordinates, both 0..1 across the
// drawing area, x right and y down: a layer point is where it would be drawn with identity
// transforms. The matrices work in the space (aspect, 1), aspect being the drawing area's width
// over height (1 when it is not positive). Stateless; any thread.

// What projecting the points of one layer at one fraction needs: build it once per layer and
// fraction, then project every anchor and handle through it. A context made without a layer is all
// zeros.
struct SkorraProjCtx {
    SkorraLayerTransform transform;
    simd::float2 centre;
    float aspect = 0.0f;
    std::int64_t groupCount = 0;
    std::array<SkorraGroupXform, kSkorraMaxGroupXforms> groups{};
    simd::float4x4 model;
    simd::float2 space;
};

// A negative fraction projects with identity transforms.
SkorraProjCtx SkorraProjCtxMake(std::span<const QVBezierPath> layers, const QVBezierPath* layer, double fraction,
                                float aspect);
// Layer coordinates to drawing-area coordinates; a null context returns the point.
simd::float2 SkorraProjectWithCtx(const SkorraProjCtx* context, simd::float2 point);

// Projects `count` points of `input` into `output`; nothing for a null layer or no points.
void SkorraProjectLayerPointsObj(std::span<const QVBezierPath> layers, const QVBezierPath* layer,
                                 const simd::float2* input, simd::float2* output, std::size_t count, double fraction,
                                 float aspect);
simd::float2 SkorraProjectLayerPointObj(std::span<const QVBezierPath> layers, const QVBezierPath* layer,
                                        double fraction, float aspect, float x, float y);
// Drawing-area coordinates back to layer coordinates: exact, tilt included, since a planar
// perspective is a homography.
simd::float2 SkorraUnprojectLayerPointObj(std::span<const QVBezierPath> layers, const QVBezierPath* layer,
                                          double fraction, float aspect, float x, float y);
// The point carried through the enclosing groups' transforms only; the point itself for a group, a
// layer not in the list or one without enclosing groups.
simd::float2 SkorraComposedGroupPointObj(std::span<const QVBezierPath> layers, const QVBezierPath* layer,
                                         double fraction, float aspect, float x, float y);
// The enclosing groups' accumulated rotation (tilts included).
simd::float3x3 SkorraComposedGroupRotation(std::span<const QVBezierPath> layers, const QVBezierPath* layer,
                                           double fraction);

}  // namespace vantrel
