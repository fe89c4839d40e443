#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Lumeth/Plugin/Render/QVGLSLMetalResources.hpp"

namespace vantrel {

// A new intermediate render texture: RGBA 16-bit float, render target and shader read. nullptr for
// a null device, a size of 0 or a texture the device cannot make.
std::shared_ptr<GPUTexture> LumethNewBufferTexture(const std::shared_ptr<GPUDevice>& device, std::uint32_t width,
                                                   std::uint32_t height);

// Encodes the gamma conversions of neighbour frames onto a render's first command buffer.
using LumethNeighborEncode = std::function<void(GPUCommandBuffer& commandBuffer)>;

// Textures one plug-in instance reuses from frame to frame instead of allocating them per render:
// the destinations of gamma-converted input copies (key 0 for channel 0, 1 for channel 1, 100 + i
// for neighbour i) and the intermediate textures of the rack chain (by entry ID). A cached texture
// is reused whenever its size matches, whatever device is asked for; a size change replaces it.
//
// Threads: one render at a time per instance; no lock. Two concurrent renders of one instance
// would share the same textures.
class LumethRenderTextureCache {
public:
    // The gamma destination under `key` at that size, made (and stored) when none of that size is
    // cached. nullptr for a null device or a size of 0, or when none can be made (the key is then
    // forgotten).
    std::shared_ptr<GPUTexture> reusableGammaDestinationForKey(std::int64_t key,
                                                               const std::shared_ptr<GPUDevice>& device,
                                                               std::uint32_t width, std::uint32_t height);
    // The same for rack-chain textures; an empty entry ID also gets nullptr.
    std::shared_ptr<GPUTexture> reusableChainTextureForEntry(const std::string& entryID,
                                                             const std::shared_ptr<GPUDevice>& device,
                                                             std::uint32_t width, std::uint32_t height);

    // Neighbour frames matched to the shader's expectation: each texture becomes its reusable copy
    // under key 100 + i (nullptr stays nullptr; a texture without a copy stays as it is), and
    // `encode` (when given) receives the function that converts every copied neighbour, or nullptr
    // when nothing was copied. Without a device, neighbours or an available conversion pipeline
    // the list comes back unchanged.
    QVTextureList gammaMatchNeighbors(const QVTextureList& neighbors, bool decode,
                                      const std::shared_ptr<GPUDevice>& device, LumethNeighborEncode* encode);

private:
    std::map<std::int64_t, std::shared_ptr<GPUTexture>> gammaDestinations_;
    std::map<std::string, std::shared_ptr<GPUTexture>> chainTextures_;
};

}  // namespace vantrel
