#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Platform/GPU/GPUCommandBuffer.hpp"
#include "Skorra/Plugin/Core/SkorraRecencyCache.hpp"
#include "Skorra/Plugin/Core/SkorraSurfaceColour.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

// Drawing a vector layer's stroke and its end markers into a render encoder: solid, gradient,
// dashed (marching ants) or dotted, trimmed by draw-on, optionally hand-drawn. Tessellations are
// kept on the GPU across frames in a process-wide cache keyed by the drawn geometry and every
// parameter that shapes it; colour, opacity, transform and dash phase are per-draw uniforms, so a
// frame that only moves or recolours a stroke uploads nothing.

// The image every drawing function draws into: the output image's size and the offset of the tile
// being drawn (pixels), and how its surface holds colour (the layer pass sets it from its target).
struct SkorraImageGeometry {
    float width = 0.0f;
    float height = 0.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    SkorraSurfaceEncoding encoding = SkorraSurfaceEncoding::displayEncoded;
};

// One cached tessellation; never changed once stored.
struct SkorraStrokeTess {
    std::shared_ptr<GPUBuffer> vbuf;  // SkorraStrokeVertex records
    std::uint64_t vc = 0;
    std::shared_ptr<GPUBuffer> arcBuf;  // one arc distance per vertex, for dashes and trails
    std::shared_ptr<GPUBuffer> mbuf;    // marker vertices, when there are 3 or more
    std::uint64_t mvc = 0;
};

// The fields after the geometry bytes in a cache key (108 bytes, little-endian).
struct SkorraStrokeKeyFields {
    float startWidth = 0.0f;  // unscaled
    float endWidth = 0.0f;
    float strokeScale = 1.0f;
    float imageWidth = 0.0f;
    float imageHeight = 0.0f;
    std::uint32_t lineCap = 0;
    std::uint32_t lineJoin = 0;
    std::uint32_t dotted = 0;
    std::uint32_t dashed = 0;
    std::uint32_t gradient = 0;
    std::uint32_t contourCount = 0;
    float drawOnStart = 0.0f;
    float drawOnEnd = 1.0f;
    float drawOnOffset = 0.0f;
    float startPullback = 0.0f;
    float endPullback = 0.0f;
    std::uint32_t startMarkerKind = 0;
    std::uint32_t endMarkerKind = 0;
    float startMarkerSize = 0.0f;
    float endMarkerSize = 0.0f;
    float startLength = 0.0f;
    float endLength = 0.0f;
    float scaledDotGap = 0.0f;
    float dotPhase = 0.0f;
    float gradientAngle = 0.0f;
    std::int32_t gradientKind = 0;
    std::uint32_t arcDistances = 0;
};
static_assert(sizeof(SkorraStrokeKeyFields) == 108, "the key block is 27 fields of 4 bytes");

// The drawn geometry (point count, closed flag, contour starts, point records) followed by the
// fields.
std::string SkorraStrokeCacheKey(const QVBezierPath& geometry, const SkorraStrokeKeyFields& fields);

// Tessellations by key, the least recently used dropped beyond the count limit. Any thread; two
// threads that miss on one key both tessellate and the later insert wins (the entries are equal).
class SkorraStrokeTessCache : public SkorraRecencyCache<std::shared_ptr<const SkorraStrokeTess>> {
public:
    static constexpr std::size_t kDefaultCountLimit = 256;
    static SkorraStrokeTessCache& shared();
    explicit SkorraStrokeTessCache(std::size_t countLimit = kDefaultCountLimit) : SkorraRecencyCache(countLimit) {}
};

// The stroke pipelines (built by the caller with the kit's factory, premultiplied blending). The
// gradient and dash pipelines may be missing: gradient strokes then draw solid, dashed ones solid.
struct SkorraStrokePipelines {
    std::shared_ptr<GPURenderPipelineState> stroke;
    std::shared_ptr<GPURenderPipelineState> strokeGradient;
    std::shared_ptr<GPURenderPipelineState> strokeDash;
};

// Draws the stroke of the layer at `index` (with the transforms of its enclosing groups) into the
// encoder, whose viewport and target size (vertex index 1) the caller has set. Nothing for images,
// groups, hidden or unstroked layers and strokes without geometry. `strokeScale` multiplies widths
// and gaps (at most 0 acts as 1); `timeSeconds` since the effect start drives marching ants; a
// negative `previousFraction` means no motion-blur trail.
void SkorraEncodeVectorLayers(std::span<const QVBezierPath> layers, std::size_t index, GPURenderCommandEncoder& encoder,
                              GPUDevice& device, const SkorraTimelineOverride* timelineOverride,
                              const SkorraStrokePipelines& pipelines, const SkorraImageGeometry& image, double fraction,
                              float strokeScale, double timeSeconds, double previousFraction,
                              SkorraStrokeTessCache& cache = SkorraStrokeTessCache::shared());

// Draws the source picture over the whole image with the encoder's current (picture) pipeline.
void SkorraEncodeSourceTile(GPURenderCommandEncoder& encoder, const std::shared_ptr<GPUTexture>& source,
                            const SkorraImageGeometry& image);

}  // namespace vantrel
