#pragma once

// Internal to the GPU layer: the Vulkan objects behind the public handles. Only the layer's .cpp
// files include this header.

#include <vulkan/vulkan.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/GPU/GPUCommandBuffer.hpp"
#include "Platform/GPU/GPUDevice.hpp"

namespace vantrel {

// Throws GPUError with `userMessage` when `result` is not VK_SUCCESS.
void gpuCheck(VkResult result, GPUError::Kind kind, const char* userMessage, const char* call);
VkFormat gpuVkFormat(GPUPixelFormat format);
VkImageAspectFlags gpuAspects(GPUPixelFormat format);
VkPrimitiveTopology gpuTopology(GPUPrimitiveType type);

struct GPUDeviceCore {
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    std::uint32_t queueFamily = 0;
    std::uint64_t registryID = 0;
    std::string name;
    VkPhysicalDeviceProperties properties{};
    VkPhysicalDeviceMemoryProperties memoryProperties{};
    // Whether shaders may index arrays of uniform blocks with values they read (enabled when the
    // device offers it).
    bool uniformBufferArrayDynamicIndexing = false;

    // The hardware queue and the pool for immediate work are externally synchronised.
    std::mutex queueMutex;
    VkCommandPool immediatePool = VK_NULL_HANDLE;
    VkFence immediateFence = VK_NULL_HANDLE;
    // Under queueMutex: the queue submissions made so far, and how many of the first of them are
    // known to have finished. A submission's fence signals only once everything submitted before
    // it has finished too, so a wait for the idle queue after a frame's own wait has nothing left to
    // wait for and returns at once instead of a round trip through the driver's queue.
    std::uint64_t submissions = 0;
    std::uint64_t finishedSubmissions = 0;
    // Notes that submission `number` (and so every one before it) has finished.
    void noteSubmissionFinished(std::uint64_t number);
    // Waits until everything submitted so far has finished.
    void waitUntilIdle();

    // Stand-ins bound where a shader's slot was left empty.
    std::mutex fallbackMutex;
    std::shared_ptr<GPUTexture> transparentTexture;
    std::shared_ptr<GPUTexture> storageFallbackTexture;
    std::shared_ptr<GPUSamplerState> defaultSampler;

    ~GPUDeviceCore();

    std::uint32_t memoryType(std::uint32_t typeBits, VkMemoryPropertyFlags flags) const;
    // A buffer with its own memory; host-visible and mapped when `hostVisible`.
    struct RawBuffer {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        void* mapped = nullptr;
        std::size_t size = 0;
    };
    // Zero-filled unless `zeroFill` is false (memory every use writes before it is read).
    RawBuffer makeRawBuffer(std::size_t size, VkBufferUsageFlags usage, bool zeroFill = true);
    void destroyRawBuffer(RawBuffer& buffer);
    // Records work with `record` and runs it after everything committed before; waits for it.
    void runImmediately(const std::function<void(VkCommandBuffer)>& record);

    // What a finished command buffer leaves for the next: its pool and command buffer, fence,
    // binding pools and upload memory. A frame's work then allocates none of them.
    struct CommandResources {
        VkCommandPool pool = VK_NULL_HANDLE;
        VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
        VkFence fence = VK_NULL_HANDLE;
        std::vector<VkDescriptorPool> descriptorPools;
        std::vector<RawBuffer> uploads;
    };
    // Resets the resources and takes them over (true), or leaves them with the caller to destroy
    // when enough are kept already.
    bool keepCommandResources(CommandResources& resources);
    // Kept resources, reset and ready to record, when there are any.
    std::optional<CommandResources> takeCommandResources();
    std::mutex recycleMutex;
    std::vector<CommandResources> recycled;

    const std::shared_ptr<GPUTexture>& fallbackTexture(bool storage, const std::shared_ptr<GPUDevice>& device);
    const std::shared_ptr<GPUSamplerState>& fallbackSampler(const std::shared_ptr<GPUDevice>& device);
};

// Makes every earlier write on the queue visible to every later command.
void gpuFullBarrier(VkCommandBuffer commandBuffer);

struct GPUTexture::Impl {
    std::shared_ptr<GPUDeviceCore> core;
    GPUTextureDescriptor descriptor;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    // Set when the host addresses the texture's rows in place (a CPU device): where the first row
    // starts in the mapped memory, and how far apart rows are. Otherwise pixels pass through staging.
    std::uint8_t* hostRows = nullptr;
    std::size_t hostRowPitch = 0;
    mutable GPUDeviceCore::RawBuffer staging;
    ~Impl();
};

// Blocks until the device has finished every piece of committed work.
void gpuWaitForDevice(GPUDeviceCore& core);
// Appends the texture's rows, tightly packed, in the order asked, for a texture the host
// addresses in place; false (nothing appended) for any other.
bool gpuAppendRows(const GPUTexture& texture, GPURowOrder rowOrder, std::vector<std::uint8_t>& out);

struct GPUBuffer::Impl {
    std::shared_ptr<GPUDeviceCore> core;
    GPUDeviceCore::RawBuffer raw;
    ~Impl();
};

struct GPUSamplerState::Impl {
    std::shared_ptr<GPUDeviceCore> core;
    VkSampler sampler = VK_NULL_HANDLE;
    ~Impl();
};

// One resource a pipeline's shaders declare, as read from their SPIR-V.
struct GPUShaderResource {
    enum class Type { uniformBuffer, storageBuffer, combinedImageSampler, sampledImage, sampler, storageImage };
    Type type = Type::uniformBuffer;
    std::uint32_t set = 0;
    std::uint32_t binding = 0;
    VkShaderStageFlags stages = 0;
    std::size_t declaredSizeBytes = 0;  // buffers only
};

struct GPUPipelineLayout {
    std::shared_ptr<GPUDeviceCore> core;
    std::vector<GPUShaderResource> resources;
    std::vector<VkDescriptorSetLayout> setLayouts;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    ~GPUPipelineLayout();
};

struct GPURenderPipelineState::Impl {
    std::string label;
    GPUPipelineLayout layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    ~Impl();
};

struct GPUComputePipelineState::Impl {
    std::string label;
    GPUPipelineLayout layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    std::uint32_t localSizeX = 1;
    ~Impl();
};

}  // namespace vantrel
