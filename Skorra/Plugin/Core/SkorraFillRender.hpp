#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "Platform/GPU/GPUCommandBuffer.hpp"
#include "Skorra/Plugin/Core/SkorraImageTexture.hpp"
#include "Skorra/Plugin/Core/SkorraStrokeRender.hpp"
#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

// Filled layers: each layer's outline is fanned into a 4-sample stencil that inverts per triangle
// (even-odd: holes and overlaps cancel), the interior (or, for the line styles, the hatch lines)
// is painted where the stencil is set, resolved, and composited over the target with
// premultiplied source-over, so every layer's fill blends as one flat antialiased shape.
//
// Threads: any render thread. The multisample scratch textures are kept per thread, so two
// renders on different threads never share them; a thread's render commits and waits before it
// starts another.

struct SkorraFillPipelines {
    std::shared_ptr<GPURenderPipelineState> stencil;    // writes the stencil only
    std::shared_ptr<GPURenderPipelineState> colour;     // paints where the stencil is odd
    std::shared_ptr<GPURenderPipelineState> gradient;   // the same with a gradient
    std::shared_ptr<GPURenderPipelineState> composite;  // the resolved fill over the target
    // Hatches over a picture, masked by its alpha, in a colour or a gradient.
    std::shared_ptr<GPURenderPipelineState> colourMask;
    std::shared_ptr<GPURenderPipelineState> gradientMask;
};

// Built once per device and pixel format in the kit's device cache; all null when a shader is
// missing or a build fails (logged), so fills are skipped.
SkorraFillPipelines SkorraFillBuildPipelines(std::uint64_t registryID, GPUPixelFormat pixelFormat);

// Which pixels a fill's passes touch: those its shape can cover (its bounds through its
// transforms), or the whole target. Both draw the same picture; the whole target costs as much
// for a small shape as for one covering the frame, and is there to compare with.
enum class SkorraFillArea { shapeBounds, wholeTarget };

// Encodes the fill of the layer at `index` (with its enclosing groups' transforms) onto the
// command buffer, over `target`. A vector layer's interior is painted in its fill colour or
// gradient, or hatched; an image layer with a line style gets the hatch over its picture's
// rectangle, masked by the picture's alpha (`imageTextures` gives the picture; without it, or when
// the picture cannot be read, the hatch is unmasked). Nothing for groups, hidden or unfilled
// layers, image layers filled "Solid" (their tint belongs to the picture), outlines of fewer than
// three points, devices without 4-sample textures, or missing pipelines.
void SkorraEncodeFilledLayers(std::span<const QVBezierPath> layers, std::size_t index, GPUDevice& device,
                              SkorraImageTextureCache* imageTextures, GPUCommandBuffer& commandBuffer,
                              const std::shared_ptr<GPUTexture>& target, const SkorraFillPipelines& pipelines,
                              const SkorraImageGeometry& image, double fraction,
                              const SkorraTimelineOverride* timelineOverride = nullptr,
                              SkorraFillArea area = SkorraFillArea::shapeBounds);

}  // namespace vantrel
