/*
 * Carries points between a layer's own 0..1 coordinates and those of the drawing area. A context
 * is made first: it resolves the transforms of the layer and its enclosing groups at a fraction
 * and folds them into one matrix. Points then go through that matrix and a divide by w. The way
 * back projects the unit square's corners along the same path, fits a homography to them and
 * applies its inverse. Two further functions leave out the layer's own transform and use only its
 * groups.
 */
#include "Skorra/Plugin/Geometry/SkorraLayerProjection.hpp"

#include <cmath>
#include <optional>

namespace vantrel {
namespace {

using simd::float2;
using simd::float3;
using simd::float3x3;
using simd::float4;
using simd::float4x4;

// The address comes first, so an element of the list finds itself even when another layer shares
// its ID. A copy is matched by ID, the first match winning; an empty ID matches nothing.
std::optional<std::size_t> layerIndex(std::span<const QVBezierPath> layers, const QVBezierPath& layer) {
    if (!layers.empty() && &layer >= layers.data() && &layer < layers.data() + layers.size()) {
        return static_cast<std::size_t>(&layer - layers.data());
    }
    if (layer.layerID.empty()) return std::nullopt;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (layers[i].layerID == layer.layerID) return i;
    }
    return std::nullopt;
}

float2 workingSpace(float aspect) { return {aspect > 0.0f ? aspect : 1.0f, 1.0f}; }

float2 projectThrough(const float4x4& model, float2 space, float2 point) {
    // With aspect 2, the point (0.75, 0.5) becomes (0.5, 0) in the working space. Identity
    // transforms give r = (1, 0, 0, 2), so the divide restores (0.5, 0) and the last step (0.75,
    // 0.5).
    const float2 q = (point - float2{0.5f, 0.5f}) * space;
    const float4 r = model * float4{q.x, q.y, 0.0f, 1.0f};
    if (r.w == 0.0f) return point;  // NaN is not 0, and projects as it comes
    return float2{r.x / r.w, r.y / r.w} / space + float2{0.5f, 0.5f};
}

float3x3 rotation3(const float4x4& m) {
    float3x3 result;
    for (int c = 0; c < 3; ++c) result.columns[c] = {m.columns[c].x, m.columns[c].y, m.columns[c].z};
    return result;
}

}  // namespace

SkorraProjCtx SkorraProjCtxMake(std::span<const QVBezierPath> layers, const QVBezierPath* layer, double fraction,
                                float aspect) {
    SkorraProjCtx context{};
    // The record's defaults are scale 1 and position 0.5, so zeros have to be written out for a
    // context without a layer.
    context.transform = SkorraLayerTransform{0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    context.aspect = aspect;
    // With a zero model w comes out as 0, and projectThrough then hands the point back as it was.
    if (!layer) return context;
    context.transform = fraction < 0.0 ? SkorraLayerTransformIdentity() : SkorraLayerTransformAtFraction(*layer, fraction);
    context.centre = SkorraLayerObjectCenter(layer);
    std::size_t count = 0;
    // A layer absent from the list has no index to climb from, so its groups are found through its
    // parent ID instead.
    if (const auto index = layerIndex(layers, *layer)) {
        count = SkorraBuildGroupXforms(layers, *index, nullptr, context.groups.data(), context.groups.size(), fraction);
    } else if (!layer->parentGroupID.empty()) {
        count = SkorraBuildGroupXformsForParentID(layers, layer->parentGroupID, nullptr, context.groups.data(),
                                                  context.groups.size(), fraction);
    }
    context.groupCount = static_cast<std::int64_t>(count);
    context.space = workingSpace(aspect);
    context.model = SkorraComposedModelMatrix(std::span(context.groups.data(), count), context.centre, context.space,
                                              {0.0f, 0.0f}, context.transform);
    return context;
}

simd::float2 SkorraProjectWithCtx(const SkorraProjCtx* context, simd::float2 point) {
    if (!context) return point;
    return projectThrough(context->model, context->space, point);
}

void SkorraProjectLayerPointsObj(std::span<const QVBezierPath> layers, const QVBezierPath* layer,
                                 const simd::float2* input, simd::float2* output, std::size_t count, double fraction,
                                 float aspect) {
    if (!layer || count == 0 || !input || !output) return;
    const SkorraProjCtx context = SkorraProjCtxMake(layers, layer, fraction, aspect);
    for (std::size_t i = 0; i < count; ++i) output[i] = SkorraProjectWithCtx(&context, input[i]);
}

simd::float2 SkorraProjectLayerPointObj(std::span<const QVBezierPath> layers, const QVBezierPath* layer,
                                        double fraction, float aspect, float x, float y) {
    const SkorraProjCtx context = SkorraProjCtxMake(layers, layer, fraction, aspect);
    return SkorraProjectWithCtx(&context, {x, y});
}

simd::float2 SkorraUnprojectLayerPointObj(std::span<const QVBezierPath> layers, const QVBezierPath* layer,
                                          double fraction, float aspect, float x, float y) {
    const SkorraProjCtx context = SkorraProjCtxMake(layers, layer, fraction, aspect);
    const float2 c0 = SkorraProjectWithCtx(&context, {0, 0});
    const float2 c1 = SkorraProjectWithCtx(&context, {1, 0});
    const float2 c2 = SkorraProjectWithCtx(&context, {1, 1});
    const float2 c3 = SkorraProjectWithCtx(&context, {0, 1});
    // A layer at 50 % about the centre has corners from 0.25 to 0.75, so (0.75, 0.5) comes back as
    // (1, 0.5).
    const float3x3 h = SkorraSquareToQuadHomography(c0.x, c0.y, c1.x, c1.y, c2.x, c2.y, c3.x, c3.y);
    const auto back = SkorraHomographyInverseApply(h, x, y);
    // A z near 0 is a point on the plane's horizon, with no finite layer position, so the input
    // comes back unchanged.
    if (!back || std::fabs(back->z) < 1e-9) return {x, y};
    return {static_cast<float>(back->x / back->z), static_cast<float>(back->y / back->z)};
}

simd::float2 SkorraComposedGroupPointObj(std::span<const QVBezierPath> layers, const QVBezierPath* layer,
                                         double fraction, float aspect, float x, float y) {
    if (!layer || layer->isGroup) return {x, y};
    const auto index = layerIndex(layers, *layer);
    if (!index) return {x, y};
    std::array<SkorraGroupXform, kSkorraMaxGroupXforms> groups;
    const std::size_t count = SkorraBuildGroupXforms(layers, *index, nullptr, groups.data(), groups.size(), fraction);
    if (count == 0) return {x, y};
    const float2 space = workingSpace(aspect);
    // The identity makes the layer's own matrix cancel out whatever the centre; the point passed
    // as centre only sets where the vanishing point starts.
    const float4x4 model = SkorraComposedModelMatrix(std::span(groups.data(), count), {x, y}, space, {0.0f, 0.0f},
                                                     SkorraLayerTransformIdentity());
    return projectThrough(model, space, {x, y});
}

simd::float3x3 SkorraComposedGroupRotation(std::span<const QVBezierPath> layers, const QVBezierPath* layer,
                                           double fraction) {
    float3x3 result = float3x3::identity();
    if (!layer || layer->isGroup) return result;
    const auto index = layerIndex(layers, *layer);
    if (!index) return result;
    std::array<SkorraGroupXform, kSkorraMaxGroupXforms> groups;
    const std::size_t count = SkorraBuildGroupXforms(layers, *index, nullptr, groups.data(), groups.size(), fraction);
    for (std::size_t i = 0; i < count; ++i) {
        const SkorraLayerTransform& t = groups[i].transform;
        const float3x3 r = rotation3(SkorraRotationY(t.tiltY) * SkorraRotationX(t.tiltX) * SkorraRotationZ(t.rotation));
        // Groups run from the nearest outward, so each one multiplies from the left and turns what
        // the inner ones already turned.
        result = r * result;
    }
    return result;
}

}  // namespace vantrel
