#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "Platform/GPU/GPUCommandBuffer.hpp"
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
    std::shared_ptr<GPURenderPipelineState> composite;  // the resolved fill over the target
};

// Built once per device and pixel format in the kit's device cache; all null when a shader is
// missing or a build fails (logged), so fills are skipped.
SkorraFillPipelines SkorraFillBuildPipelines(std::uint64_t registryID, GPUPixelFormat pixelFormat);

// Encodes the fill of the layer at `index` (with its enclosing groups' transforms) onto the
// command buffer, over `target`. Nothing for groups, hidden layers, unfilled layers, image layers
// (their pictures are not drawn yet), outlines of fewer than three points, devices without
// 4-sample textures, or missing pipelines.
void SkorraEncodeFilledLayers(std::span<const QVBezierPath> layers, std::size_t index, GPUDevice& device,
                              GPUCommandBuffer& commandBuffer, const std::shared_ptr<GPUTexture>& target,
                              const SkorraFillPipelines& pipelines, const SkorraImageGeometry& image, double fraction);

}  // namespace vantrel
