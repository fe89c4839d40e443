#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "Platform/GPU/GPUCommandBuffer.hpp"
#include "Skorra/Plugin/Core/SkorraLayerRenderPass.hpp"

namespace vantrel {

// The drawing plug-in's reconstruction motion blur: the clip is drawn into the destination, then
// each layer, back to front, is drawn alone at the frame's fraction, its per-pixel motion since the
// start of the shutter written beside it, blurred along that motion by the kit's reconstruction
// and composited over the destination.

// The textures one instance reuses between frames, re-made when the tile's size or format
// changes. Renders of one instance take turns on them.
struct SkorraVelocityBlurTextures {
    std::mutex mutex;
    std::shared_ptr<GPUTexture> colour;    // one layer, the destination's format
    std::shared_ptr<GPUTexture> velocity;  // two 16-bit float channels
    std::shared_ptr<GPUTexture> blurred;   // the destination's format
};

// Renders the frame into `destination` (the host's tile texture) over `source`; `input` holds the
// frame's fraction and `input.previousFraction` the fraction one shutter interval earlier. False
// (the destination may hold a partial picture) when something it needs is missing: the caller then
// renders another way.
bool SkorraRenderVelocityBlur(SkorraVelocityBlurTextures& textures, const std::shared_ptr<GPUTexture>& destination,
                              const std::shared_ptr<GPUTexture>& source, GPUDevice& device, std::uint64_t registryID,
                              const SkorraRenderPipelines& pipelines, const SkorraLayerPassInput& input);

}  // namespace vantrel
