#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Lumeth/Plugin/Render/QVGLSLTranspiler.hpp"
#include "Lumeth/Plugin/Render/QVGLSLUniforms.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethShaderRecords.hpp"
#include "Platform/GPU/GPUCommandBuffer.hpp"

namespace vantrel {

// The GPU side of compiled shader sections: a per-device object cache, the default resources a
// pass binds when it has nothing better (noise and transparent textures, two samplers), the sRGB
// encode and decode passes that convert textures between linear and display encoding, and the
// functions that put a section's uniform block and channel and neighbour textures on an encoder.
//
// Threads: every function may be called from any thread. Binding and encoding functions touch
// only the encoder or command buffer they are given, which the caller owns.

// Textures handed to the binding functions; nullptr marks an empty slot.
using QVTextureList = std::vector<std::shared_ptr<GPUTexture>>;

// One named cache of objects per device. Entries (device and object, both held) live for the
// process; the lock is held only around the table, never while an object is built, so two threads
// that miss on one device may both build: the later store wins and each keeps its own object.
class QVDeviceObjectCache {
public:
    // The cache registered under `name`, created on first request. Same name, same cache.
    static std::shared_ptr<QVDeviceObjectCache> cacheNamed(const std::string& name);

    using Build = std::function<std::shared_ptr<void>(GPUDevice& device)>;
    // The device's object, built by `build` on a miss. nullptr for a null device; a null build
    // result is not stored, so the next call builds again.
    std::shared_ptr<void> objectForDevice(const std::shared_ptr<GPUDevice>& device, const Build& build);

private:
    std::mutex lock_;
    std::map<const GPUDevice*, std::pair<std::shared_ptr<GPUDevice>, std::shared_ptr<void>>> table_;
};

// Shared default resources, one per device; nullptr for a null device or when the object cannot
// be made (not cached then).
// 256 x 256 RGBA8 of random bytes, fixed for the life of the process.
std::shared_ptr<GPUTexture> QVCustomChannelNoiseTexture(const std::shared_ptr<GPUDevice>& device);
// 1 x 1 RGBA8 transparent black.
std::shared_ptr<GPUTexture> QVCustomTransparentTexture(const std::shared_ptr<GPUDevice>& device);
// Linear filtering, repeat addressing.
std::shared_ptr<GPUSamplerState> QVCustomChannelSampler(const std::shared_ptr<GPUDevice>& device);
// Linear filtering, clamp to edge.
std::shared_ptr<GPUSamplerState> QVCustomSourceSampler(const std::shared_ptr<GPUDevice>& device);

// Whether the sRGB encode (decode false) or decode pipeline exists on the device, building it on
// first use; false for a null device. A failed build is logged and tried again on the next call.
bool QVGammaPipelineAvailable(const std::shared_ptr<GPUDevice>& device, bool decode);

// A new RGBA 16-bit float texture, shader-read and render target; nullptr for a null device or a
// size of 0. Not cached.
std::shared_ptr<GPUTexture> QVGammaConvertDestinationTexture(const std::shared_ptr<GPUDevice>& device,
                                                             std::uint32_t width, std::uint32_t height);

// Encodes the conversion of `source` into `destination` (an RGBA 16-bit float render target, as
// made above) on `commandBuffer`: sRGB encoding, or decoding when `decode`. Colour is converted as
// stored (premultiplied or not), alpha passes through. False when an argument is missing, the
// destination is no such texture, or the pipeline is not available.
bool QVGammaConvertOnBufferInto(GPUCommandBuffer* commandBuffer, const std::shared_ptr<GPUTexture>& source,
                                const std::shared_ptr<GPUTexture>& destination, bool decode);

// A converted copy of `texture` in a new RGBA 16-bit float texture of its size, encoded on
// `commandBuffer`; `texture` itself when an argument is missing or the copy cannot be made.
std::shared_ptr<GPUTexture> QVGammaEncodeSourceTextureOnBuffer(GPUCommandBuffer* commandBuffer,
                                                               const std::shared_ptr<GPUTexture>& texture);
std::shared_ptr<GPUTexture> QVGammaDecodeSourceTextureOnBuffer(GPUCommandBuffer* commandBuffer,
                                                               const std::shared_ptr<GPUTexture>& texture);

// Binds the uniform block at fragment buffer index 0 as bytes: the 160-byte head, followed by
// `poolCount` pool entries (16 bytes each) when `pool` is given and `poolCount` is at least 1.
// `pool` is a whole pool of kLumethUniformPoolEntries; a larger count sends that many.
void QVBindGLSLUniforms(GPURenderCommandEncoder& encoder, const QVGLSLUniforms* uniforms,
                        const LumethPoolEntry* pool, std::int32_t poolCount);

// For each channel 0 to 3 the section binds: the channel's texture from `channels`, or
// `fallbackTexture` where the list is shorter or holds nullptr (a null fallback clears the slot);
// its sampler is `fallbackSampler` for a fallback texture and `sampler` otherwise.
void QVBindCustomChannelTextures(GPURenderCommandEncoder& encoder, const QVGLSLTranspileResult& result,
                                 const QVTextureList& channels, const std::shared_ptr<GPUSamplerState>& sampler,
                                 const std::shared_ptr<GPUTexture>& fallbackTexture,
                                 const std::shared_ptr<GPUSamplerState>& fallbackSampler);

// For each neighbour frame below the section's count that it binds: the texture from `neighbors`,
// or `fallbackTexture` where missing; nothing when both are null. `sampler` goes with it when given.
void QVBindCustomNeighborTextures(GPURenderCommandEncoder& encoder, const QVGLSLTranspileResult& result,
                                  const QVTextureList& neighbors, const std::shared_ptr<GPUSamplerState>& sampler,
                                  const std::shared_ptr<GPUTexture>& fallbackTexture);

}  // namespace vantrel
