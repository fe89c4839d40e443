#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "Platform/GPU/GPUCommandBuffer.hpp"
#include "Skorra/Plugin/Core/SkorraStrokeRender.hpp"
#include "Skorra/Plugin/Geometry/SkorraFillLanes.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

// Per-layer motion for the reconstruction motion blur. Each layer is drawn alone at the frame's
// fraction; these functions write how far each of its pixels moved since the previous fraction
// (one shutter interval earlier) into a two-channel velocity target, and size the blur's tiles by
// the largest motion. Motion comes from the layer's whole transform, the outline of a morphing
// shape, stroke edges that move as the width changes, rounded corners whose radius changes, and
// markers riding a draw-on tip.
//
// Positions are the working space (pixels about the image centre); each function builds the model
// matrices at the current and the previous fraction. Nothing is drawn (0 is returned) unless the
// index is in the list and both fractions are at least 0; groups and hidden layers never move.
// Render threads only; nothing is shared beyond the timeline and tessellation caches.

// A vertex of the velocity geometry: working-space x and y, then two unused floats.
using SkorraVelocityVertex = SkorraFillVertex;

// A marker tip on the stroke's draw-on window: where it is now, where it was, and half the size of
// the square that covers it (pixels).
struct SkorraTipPair {
    simd::float2 current;
    simd::float2 previous;
    float halfSize = 0.0f;
};

// The two pipelines: the velocity of a quad through two model matrices, and the velocity of
// paired current and previous vertices. Both render two-channel 16-bit float targets unblended.
struct SkorraVelocityPipelines {
    std::shared_ptr<GPURenderPipelineState> velocity;
    std::shared_ptr<GPURenderPipelineState> morph;
};
SkorraVelocityPipelines SkorraBuildVelocityPipelines(std::uint64_t registryID);

// The largest on-screen motion of the layer in pixels: its content box, its morphing points and
// fillets, its draw-on tips and half its width change.
float SkorraLayerMaxVelocityPx(std::span<const QVBezierPath> layers, std::size_t index,
                               const SkorraTimelineOverride* timelineOverride, double fraction,
                               double previousFraction, const SkorraImageGeometry& image);

// Draws the layer's motion over its content box grown by `margin` pixels (the blur spreads beyond
// the content's edge) with the velocity pipeline the encoder has set; a morphing shape draws its
// outline fan with the morph pipeline instead.
void SkorraEncodeLayerVelocityQuad(std::span<const QVBezierPath> layers, GPURenderCommandEncoder& encoder,
                                   std::size_t index, const std::shared_ptr<GPURenderPipelineState>& morphPipeline,
                                   const SkorraTimelineOverride* timelineOverride, double fraction,
                                   double previousFraction, const SkorraImageGeometry& image, float margin);
// The band of a stroke whose width changes by 0.05 or more.
void SkorraEncodeStrokeWidthVelocity(std::span<const QVBezierPath> layers, GPURenderCommandEncoder& encoder,
                                     std::size_t index, const std::shared_ptr<GPURenderPipelineState>& morphPipeline,
                                     const SkorraTimelineOverride* timelineOverride, double fraction,
                                     double previousFraction, const SkorraImageGeometry& image);
// Bands along the rounded corners of a morphing shape.
void SkorraEncodeCornerFilletVelocity(std::span<const QVBezierPath> layers, GPURenderCommandEncoder& encoder,
                                      std::size_t index, const std::shared_ptr<GPURenderPipelineState>& morphPipeline,
                                      const SkorraTimelineOverride* timelineOverride, double fraction,
                                      double previousFraction, const SkorraImageGeometry& image);
// Squares around markers riding the draw-on tips.
void SkorraEncodeMarkerVelocity(std::span<const QVBezierPath> layers, GPURenderCommandEncoder& encoder,
                                std::size_t index, const std::shared_ptr<GPURenderPipelineState>& morphPipeline,
                                const SkorraTimelineOverride* timelineOverride, double fraction,
                                double previousFraction, const SkorraImageGeometry& image);

// The marker tips of a single-contour stroke whose draw-on window moved between 0.25 pixel and 40 %
// of the stroke's length (a longer jump is a wrap around a closed contour, not motion); at most
// `out.size()` (2: start, then end). Returns how many were written.
std::size_t SkorraDrawOnTipMotion(std::span<const QVBezierPath> layers, std::size_t index,
                                  const SkorraTimelineOverride* timelineOverride, std::span<SkorraTipPair> out,
                                  double fraction, double previousFraction, float width, float height);

// Triangles fanning both shapes from their samples' centroids, samples pushed out by `margin`
// (layer units per axis), in the working space of a (width, height) image: at most 84 samples,
// taken every e-th point for the smallest e that allows it. Both paths need more than two points
// and the same count; at least 3 samples. Returns the vertices written to each output (3 per
// sample), 0 when it draws nothing.
std::size_t SkorraMorphOutlineFan(const QVBezierPath& current, const QVBezierPath& previous,
                                  std::vector<SkorraVelocityVertex>& outCurrent,
                                  std::vector<SkorraVelocityVertex>& outPrevious, simd::float2 size,
                                  simd::float2 margin);

// The point at arc distance `distance` along a polyline with cumulative lengths (one per point,
// plus the closing segment's end for a closed polyline): the first point at or before 0, the
// first (closed) or last (open) point at or past the total.
simd::float2 SkorraPolylinePointAtArc(std::span<const simd::float2> polyline, std::span<const float> cumulative,
                                      bool closed, float distance);

}  // namespace vantrel
