#pragma once

#include <cstdint>
#include <memory>

#include "Platform/GPU/GPUCommandBuffer.hpp"

namespace vantrel {

// The kit's reconstruction motion blur: a colour picture drawn at the end of the shutter and a
// velocity picture (two 16-bit float channels, pixels moved since the start of the shutter, along
// the texture's columns and rows) give the picture blurred along those motions. The velocity is
// reduced to the longest motion per tile and then per 3 x 3 tiles, so motion that reaches a pixel
// from a neighbouring tile is found; each pixel then gathers `sampleCount` samples along that
// motion. Pipelines come from the kit's device cache. Any render thread.
class QVMotionBlurReconstruct {
public:
    // Encodes the three passes on the command buffer into `output` (the colour picture's size and a
    // pixel format it can render); the caller commits. `tileSize` should be at least the longest
    // motion in pixels (clamped to 1..256); `sampleCount` is clamped to 1..64. False when a texture
    // is missing, the sizes differ, or a pipeline or texture cannot be made (nothing is encoded
    // then).
    static bool encodeReconstructionToTexture(const std::shared_ptr<GPUTexture>& output,
                                              const std::shared_ptr<GPUTexture>& colorTexture,
                                              const std::shared_ptr<GPUTexture>& velocityTexture, int tileSize,
                                              int sampleCount, std::uint64_t registryID, GPUDevice& device,
                                              GPUCommandBuffer& commandBuffer);
};

}  // namespace vantrel
