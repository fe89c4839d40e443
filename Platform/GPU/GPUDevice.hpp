#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/GPU/GPUError.hpp"
#include "Platform/GPU/GPUTypes.hpp"

namespace vantrel {

class GPUCommandQueue;
struct GPUDeviceCore;

// A 2D texture on one device. Storage stays on the device; replaceRegion and getBytes move pixels
// in and out synchronously (they wait for the copy), so call them outside a frame's hot loop or
// accept the wait. Rows are top-down in both unless the caller asks for them reversed.
// Multisampled textures cannot be read back: resolve them into a single-sample texture first.
//
// Threads: any, but one thread at a time per texture; the GPU work that reads or writes a texture
// must be ordered by the caller (commit, then wait or use one queue).
class GPUTexture {
public:
    struct Impl;
    explicit GPUTexture(std::unique_ptr<Impl> impl);
    ~GPUTexture();
    GPUTexture(const GPUTexture&) = delete;
    GPUTexture& operator=(const GPUTexture&) = delete;

    std::uint32_t width() const;
    std::uint32_t height() const;
    GPUPixelFormat pixelFormat() const;
    GPUTextureUsage usage() const;
    std::uint32_t sampleCount() const;
    std::uint64_t deviceRegistryID() const;

    // Copies `region` of tightly or loosely packed rows into the texture. Throws GPUError
    // invalidArgument for a region outside the texture or rows shorter than the region.
    void replaceRegion(const GPURegion& region, const void* bytes, std::size_t bytesPerRow,
                       GPURowOrder rowOrder = GPURowOrder::sameAsTexture);
    // Copies `region` out of the texture, after all committed work on the device has finished.
    void getBytes(void* bytes, std::size_t bytesPerRow, const GPURegion& region,
                  GPURowOrder rowOrder = GPURowOrder::sameAsTexture) const;

    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// A buffer the CPU can see: contents() stays valid for the buffer's life. Writes become visible to
// work committed afterwards; reads see the results of work that has completed.
class GPUBuffer {
public:
    struct Impl;
    explicit GPUBuffer(std::unique_ptr<Impl> impl);
    ~GPUBuffer();
    GPUBuffer(const GPUBuffer&) = delete;
    GPUBuffer& operator=(const GPUBuffer&) = delete;

    std::size_t lengthBytes() const;
    void* contents();
    const void* contents() const;

    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

class GPUSamplerState {
public:
    struct Impl;
    explicit GPUSamplerState(std::unique_ptr<Impl> impl);
    ~GPUSamplerState();
    GPUSamplerState(const GPUSamplerState&) = delete;
    GPUSamplerState& operator=(const GPUSamplerState&) = delete;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// A compiled render pipeline. Its shaders' resources are found in the SPIR-V itself: a uniform or
// storage buffer with binding N is the stage's buffer index N, a texture (sampled or storage)
// with binding N its texture index N, and a sampler with binding N (or the sampler half of a
// combined image sampler) its sampler index N, whatever descriptor set holds them.
class GPURenderPipelineState {
public:
    struct Impl;
    explicit GPURenderPipelineState(std::unique_ptr<Impl> impl);
    ~GPURenderPipelineState();
    GPURenderPipelineState(const GPURenderPipelineState&) = delete;
    GPURenderPipelineState& operator=(const GPURenderPipelineState&) = delete;
    const std::string& label() const;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

class GPUComputePipelineState {
public:
    struct Impl;
    explicit GPUComputePipelineState(std::unique_ptr<Impl> impl);
    ~GPUComputePipelineState();
    GPUComputePipelineState(const GPUComputePipelineState&) = delete;
    GPUComputePipelineState& operator=(const GPUComputePipelineState&) = delete;
    // The local size the shader declares, for sizing dispatches.
    std::uint32_t threadExecutionWidth() const;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// One GPU. Devices are process-wide: systemDefault() and deviceWithRegistryID() hand out the same
// object for the same GPU, so a host and the plug-ins it loads share textures by passing the
// registry ID. Where the machine has no GPU, Mesa's software Vulkan driver serves.
//
// Threads: every method may be called from any thread.
class GPUDevice : public std::enable_shared_from_this<GPUDevice> {
public:
    // The preferred device (a hardware GPU before a software one). Throws GPUError noDevice when
    // Vulkan 1.3 is not available.
    static std::shared_ptr<GPUDevice> systemDefault();
    // A second device on the GPU of systemDefault(), made on first use and kept for the process:
    // work on it never waits behind the main device's (a software driver runs one queue per device
    // and can spend seconds on a shader's first draw). Previews render on it. It has a registry ID
    // of its own; its textures are used on it alone and reach the main device only through the CPU.
    // The main device itself when a second one cannot be made. Throws as systemDefault() does.
    static std::shared_ptr<GPUDevice> previewDevice();
    // The device with that registry ID, or nullptr when there is none.
    static std::shared_ptr<GPUDevice> deviceWithRegistryID(std::uint64_t registryID);

    explicit GPUDevice(std::shared_ptr<GPUDeviceCore> core);
    ~GPUDevice();
    GPUDevice(const GPUDevice&) = delete;
    GPUDevice& operator=(const GPUDevice&) = delete;

    std::uint64_t registryID() const;
    std::string name() const;
    bool supportsTextureSampleCount(std::uint32_t sampleCount) const;
    // Whether textures of the format can be made with the usage (render target, storage...).
    bool supportsPixelFormat(GPUPixelFormat format, GPUTextureUsage usage) const;

    // New texture, contents undefined until written or cleared. Throws GPUError (invalidArgument
    // for a size of 0, unsupported, outOfMemory).
    std::shared_ptr<GPUTexture> makeTexture(const GPUTextureDescriptor& descriptor);
    // New CPU-visible buffer, zero-filled. Throws GPUError.
    std::shared_ptr<GPUBuffer> makeBuffer(std::size_t lengthBytes);
    std::shared_ptr<GPUSamplerState> makeSamplerState(const GPUSamplerDescriptor& descriptor);
    // Builds a pipeline from SPIR-V. Throws GPUError pipelineFailed with the driver's reason in
    // detail().
    std::shared_ptr<GPURenderPipelineState> makeRenderPipelineState(const GPURenderPipelineDescriptor& descriptor);
    std::shared_ptr<GPUComputePipelineState> makeComputePipelineState(const GPUShaderFunction& function,
                                                                      const std::string& label = {});
    std::shared_ptr<GPUCommandQueue> makeCommandQueue();

    // Blocks until every committed command buffer of this device has completed.
    void waitIdle();

    const std::shared_ptr<GPUDeviceCore>& core() const { return core_; }

private:
    std::shared_ptr<GPUDeviceCore> core_;
};

}  // namespace vantrel
