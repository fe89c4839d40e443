#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "Platform/GPU/GPUDevice.hpp"

namespace vantrel {

struct GPURenderPassColorAttachment {
    std::shared_ptr<GPUTexture> texture;
    // Single-sample texture that receives the average of a multisampled `texture` when the store
    // action resolves.
    std::shared_ptr<GPUTexture> resolveTexture;
    GPULoadAction loadAction = GPULoadAction::dontCare;
    GPUStoreAction storeAction = GPUStoreAction::store;
    GPUClearColor clearColor;
};

struct GPURenderPassDepthStencilAttachment {
    std::shared_ptr<GPUTexture> texture;  // a depth, stencil or depth-and-stencil format
    GPULoadAction depthLoadAction = GPULoadAction::clear;
    GPUStoreAction depthStoreAction = GPUStoreAction::dontCare;
    double clearDepth = 1.0;
    GPULoadAction stencilLoadAction = GPULoadAction::clear;
    GPUStoreAction stencilStoreAction = GPUStoreAction::dontCare;
    std::uint32_t clearStencil = 0;
};

struct GPURenderPassDescriptor {
    std::array<GPURenderPassColorAttachment, 8> colorAttachments;
    std::optional<GPURenderPassDepthStencilAttachment> depthStencilAttachment;
    // Only this rectangle of the attachments is loaded, cleared, stored and resolved, and draws are
    // clipped to it (the scissor starts as it); the pixels outside keep what they held. The whole
    // attachments when absent. It must lie inside them and hold a pixel.
    std::optional<GPURegion> renderArea;
};

// Records the draws of one render pass. Bind state, then draw; state persists across draws until
// changed. Buffer, texture and sampler indices are the shader's binding numbers (see
// GPURenderPipelineState). "Bytes" are copied at the call, so the caller's memory may go away.
// Every encoder must be ended with endEncoding() (or destroyed) before the next one starts, and
// must not outlive its command buffer.
class GPURenderCommandEncoder {
public:
    struct Impl;
    explicit GPURenderCommandEncoder(std::unique_ptr<Impl> impl);
    ~GPURenderCommandEncoder();

    void setRenderPipelineState(const std::shared_ptr<GPURenderPipelineState>& pipeline);
    // Origin top-left, y down, in pixels; the depth range is clamped to 0..1.
    void setViewport(double originX, double originY, double width, double height, double znear = 0, double zfar = 1);
    void setScissorRect(const GPURegion& rect);
    void setStencilReferenceValue(std::uint32_t value);

    void setVertexBytes(const void* bytes, std::size_t lengthBytes, std::uint32_t index);
    void setVertexBuffer(const std::shared_ptr<GPUBuffer>& buffer, std::size_t offsetBytes, std::uint32_t index);
    void setVertexTexture(const std::shared_ptr<GPUTexture>& texture, std::uint32_t index);
    void setFragmentBytes(const void* bytes, std::size_t lengthBytes, std::uint32_t index);
    void setFragmentBuffer(const std::shared_ptr<GPUBuffer>& buffer, std::size_t offsetBytes, std::uint32_t index);
    // A null texture clears the slot: the shader then reads transparent black.
    void setFragmentTexture(const std::shared_ptr<GPUTexture>& texture, std::uint32_t index);
    void setFragmentSamplerState(const std::shared_ptr<GPUSamplerState>& sampler, std::uint32_t index);

    void drawPrimitives(GPUPrimitiveType type, std::uint32_t vertexStart, std::uint32_t vertexCount,
                        std::uint32_t instanceCount = 1);
    void endEncoding();

private:
    std::unique_ptr<Impl> impl_;
};

class GPUComputeCommandEncoder {
public:
    struct Impl;
    explicit GPUComputeCommandEncoder(std::unique_ptr<Impl> impl);
    ~GPUComputeCommandEncoder();

    void setComputePipelineState(const std::shared_ptr<GPUComputePipelineState>& pipeline);
    void setBytes(const void* bytes, std::size_t lengthBytes, std::uint32_t index);
    void setBuffer(const std::shared_ptr<GPUBuffer>& buffer, std::size_t offsetBytes, std::uint32_t index);
    void setTexture(const std::shared_ptr<GPUTexture>& texture, std::uint32_t index);
    void setSamplerState(const std::shared_ptr<GPUSamplerState>& sampler, std::uint32_t index);
    void dispatchThreadgroups(std::uint32_t countX, std::uint32_t countY, std::uint32_t countZ = 1);
    void endEncoding();

private:
    std::unique_ptr<Impl> impl_;
};

class GPUBlitCommandEncoder {
public:
    struct Impl;
    explicit GPUBlitCommandEncoder(std::unique_ptr<Impl> impl);
    ~GPUBlitCommandEncoder();

    // Copies a region between textures of the same format. Throws GPUError invalidArgument when
    // the formats differ or a region leaves a texture.
    void copyTexture(const std::shared_ptr<GPUTexture>& source, const GPURegion& sourceRegion,
                     const std::shared_ptr<GPUTexture>& destination, std::uint32_t destinationX,
                     std::uint32_t destinationY);
    // Rows of tightly packed pixels between a buffer and a texture region.
    void copyBufferToTexture(const std::shared_ptr<GPUBuffer>& source, std::size_t sourceOffsetBytes,
                             const std::shared_ptr<GPUTexture>& destination, const GPURegion& region);
    void copyTextureToBuffer(const std::shared_ptr<GPUTexture>& source, const GPURegion& region,
                             const std::shared_ptr<GPUBuffer>& destination, std::size_t destinationOffsetBytes);
    void fillBuffer(const std::shared_ptr<GPUBuffer>& buffer, std::size_t offsetBytes, std::size_t lengthBytes,
                    std::uint8_t value);
    void endEncoding();

private:
    std::unique_ptr<Impl> impl_;
};

// A list of GPU work. Encode passes in order, commit once, then wait when the results are needed.
// Command buffers committed to one queue run in commit order, each after the previous one's
// writes. Destroying a committed command buffer waits for it. One thread at a time.
class GPUCommandBuffer {
public:
    enum class Status { notEnqueued, committed, completed, error };
    struct Impl;
    explicit GPUCommandBuffer(std::unique_ptr<Impl> impl);
    ~GPUCommandBuffer();
    GPUCommandBuffer(const GPUCommandBuffer&) = delete;
    GPUCommandBuffer& operator=(const GPUCommandBuffer&) = delete;

    // Throws GPUError invalidArgument when a colour attachment is missing, sizes differ or a
    // resolve texture is not single-sample.
    std::unique_ptr<GPURenderCommandEncoder> renderCommandEncoder(const GPURenderPassDescriptor& pass);
    std::unique_ptr<GPUComputeCommandEncoder> computeCommandEncoder();
    std::unique_ptr<GPUBlitCommandEncoder> blitCommandEncoder();

    // Throws GPUError submissionFailed when the device refuses the work.
    void commit();
    // Returns at once for a command buffer that was never committed.
    void waitUntilCompleted();
    Status status() const;

private:
    std::unique_ptr<Impl> impl_;
};

// Hands out command buffers that run on the device in commit order. Queues are cheap; the device
// owns the hardware queue they share.
class GPUCommandQueue {
public:
    explicit GPUCommandQueue(std::shared_ptr<GPUDevice> device);
    std::unique_ptr<GPUCommandBuffer> commandBuffer();
    const std::shared_ptr<GPUDevice>& device() const { return device_; }

private:
    std::shared_ptr<GPUDevice> device_;
};

}  // namespace vantrel
