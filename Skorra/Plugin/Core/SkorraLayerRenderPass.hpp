#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Platform/FxPlug/FxImageTile.hpp"
#include "Platform/GPU/GPUCommandBuffer.hpp"
#include "Skorra/Plugin/Core/SkorraFillRender.hpp"
#include "Skorra/Plugin/Core/SkorraImageTexture.hpp"
#include "Skorra/Plugin/Core/SkorraStrokeRender.hpp"
#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

// One render of the drawing plug-in's layers over the source picture: the layers that draw, in
// back-to-front order, each layer's picture, fill and then its stroke with its markers over the
// source tile. Any render thread; the pipelines come from the kit's process-wide device cache.

struct SkorraRenderPipelines {
    std::shared_ptr<GPURenderPipelineState> image;  // required: the source tile and pictures
    // Pictures tinted by a colour or a gradient; a missing one draws the picture untinted.
    std::shared_ptr<GPURenderPipelineState> imageTint;
    std::shared_ptr<GPURenderPipelineState> imageGradientTint;
    SkorraStrokePipelines strokes;
    SkorraFillPipelines fills;  // null when fills cannot be drawn; strokes still are
};

// The pipelines for targets of `pixelFormat` on the device; `image` is null when the device or
// the kit's shaders are missing.
SkorraRenderPipelines SkorraBuildRenderPipelines(std::uint64_t registryID, GPUPixelFormat pixelFormat);

// The list indices of the layers that draw (neither groups nor hidden), back to front.
std::vector<std::int64_t> SkorraOrderedDrawables(std::span<const QVBezierPath> layers, double fraction,
                                                 const SkorraImageGeometry& image,
                                                 const SkorraTimelineOverride* timelineOverride = nullptr);

// What one pass draws.
struct SkorraLayerPassInput {
    std::span<const QVBezierPath> layers;
    std::span<const std::int64_t> order;
    SkorraImageGeometry image;
    double fraction = -1.0;          // negative: no animation time, identity transforms
    double previousFraction = -1.0;  // negative: no motion-blur trail
    float pixelScale = 1.0f;
    double timeSeconds = 0.0;  // since the effect's start
    // The pictures of image layers; without it image layers draw nothing.
    SkorraImageTextureCache* imageTextures = nullptr;
    // A layer animated by a timeline being edited rather than its stored one.
    const SkorraTimelineOverride* timelineOverride = nullptr;
    SkorraFillArea fillArea = SkorraFillArea::shapeBounds;
};

// Draws the picture of the image layer at `index` (with its enclosing groups' transforms) into the
// encoder, whose viewport and target size the caller has set: plain, or tinted by its "Solid"
// fill's colour or gradient when the fill is on with an amount above 0.001. Nothing for other
// layers, hidden ones, pictures without a rectangle or that cannot be read, and pictures whose
// fill has a line style (the fill pass hatches those).
void SkorraEncodeImageLayers(std::span<const QVBezierPath> layers, std::size_t index, GPURenderCommandEncoder& encoder,
                             GPUDevice& device, SkorraImageTextureCache& imageTextures,
                             const SkorraTimelineOverride* timelineOverride, const SkorraRenderPipelines& pipelines,
                             const SkorraImageGeometry& image, double fraction);

// Encodes the pass on the command buffer into `target`, which it clears first: the source tile
// (when given), then every ordered layer's picture, fill and stroke.
void SkorraEncodeLayerPass(GPUCommandBuffer& commandBuffer, const std::shared_ptr<GPUTexture>& target,
                           GPUDevice& device, const std::shared_ptr<GPUTexture>& source,
                           const SkorraRenderPipelines& pipelines, const SkorraLayerPassInput& input);

// The render's last resort when the layers cannot be drawn: the first source tile alone, drawn
// into the destination tile with the picture pipeline through the kit's render encoding. False
// when there is no source, no picture pipeline, or the GPU refused the work.
bool SkorraRenderSourceTileAlone(const FxImageTile& destination, const std::vector<FxImageTile>& sources,
                                 const SkorraRenderPipelines& pipelines, const SkorraImageGeometry& image);

}  // namespace vantrel
