/*
 * Opens the machine's Vulkan GPUs once per process and makes textures, buffers and samplers on
 * them. A registry behind one mutex probes on first use, wraps a core in a GPUDevice for each
 * usable GPU, and hands out shared pointers. The core owns the logical device and its single
 * queue; queue use here goes through queueMutex, and two submission counters let a wait be skipped
 * when nothing is outstanding. Pixels travel either straight into mapped image memory or through a
 * staging buffer and runImmediately(). Resources hold the core by shared pointer, so the Vulkan
 * device outlives them.
 */
#include "Platform/GPU/GPUDevice.hpp"

#include <spirv_cross/spirv_cross_c.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "Platform/GPU/GPUCommandBuffer.hpp"
#include "Platform/GPU/GPUVulkan.hpp"

namespace vantrel {

// Turns a failed Vulkan call into a GPUError, keeping the technical detail apart from
// `userMessage`. Anything but VK_SUCCESS throws, positive status codes such as VK_TIMEOUT
// included. A result of -2 gives the detail "vkCreateBuffer failed with VkResult -2".
void gpuCheck(VkResult result, GPUError::Kind kind, const char* userMessage, const char* call) {
    if (result != VK_SUCCESS) {
        throw GPUError(kind, userMessage, std::string(call) + " failed with VkResult " + std::to_string(result));
    }
}

// Takes a raw integer so that a number matching no enumerator can be tested before it is used as a
// format. A new format has to be added here and to the size, name and VkFormat switches below;
// until then makeTexture() refuses it.
bool gpuPixelFormatKnown(std::uint32_t value) {
    switch (static_cast<GPUPixelFormat>(value)) {
    case GPUPixelFormat::r8Unorm:
    case GPUPixelFormat::r16Float:
    case GPUPixelFormat::r32Float:
    case GPUPixelFormat::rg16Float:
    case GPUPixelFormat::rgba8Unorm:
    case GPUPixelFormat::rgba8UnormSRGB:
    case GPUPixelFormat::bgra8Unorm:
    case GPUPixelFormat::bgra8UnormSRGB:
    case GPUPixelFormat::rgba16Float:
    case GPUPixelFormat::rgba32Float:
    case GPUPixelFormat::depth32Float:
    case GPUPixelFormat::stencil8:
    case GPUPixelFormat::depth32FloatStencil8: return true;
    case GPUPixelFormat::invalid: return false;
    }
    return false;
}

// Row sizes and region checks multiply by this. depth32FloatStencil8 counts 4 bytes, because
// copyAspect() moves its depth alone. An invalid format gives 0, so a row size built on it would
// be 0 too.
std::size_t gpuBytesPerPixel(GPUPixelFormat format) {
    switch (format) {
    case GPUPixelFormat::r8Unorm:
    case GPUPixelFormat::stencil8: return 1;
    case GPUPixelFormat::r16Float: return 2;
    case GPUPixelFormat::r32Float:
    case GPUPixelFormat::rg16Float:
    case GPUPixelFormat::rgba8Unorm:
    case GPUPixelFormat::rgba8UnormSRGB:
    case GPUPixelFormat::bgra8Unorm:
    case GPUPixelFormat::bgra8UnormSRGB:
    case GPUPixelFormat::depth32Float:
    case GPUPixelFormat::depth32FloatStencil8: return 4;
    case GPUPixelFormat::rgba16Float: return 8;
    case GPUPixelFormat::rgba32Float: return 16;
    case GPUPixelFormat::invalid: return 0;
    }
    return 0;
}

bool gpuPixelFormatHasDepth(GPUPixelFormat format) {
    return format == GPUPixelFormat::depth32Float || format == GPUPixelFormat::depth32FloatStencil8;
}
bool gpuPixelFormatHasStencil(GPUPixelFormat format) {
    return format == GPUPixelFormat::stencil8 || format == GPUPixelFormat::depth32FloatStencil8;
}

// Goes into error details, so a value outside the enum yields "invalid" and not null, which could
// not be appended to a string.
const char* gpuPixelFormatName(GPUPixelFormat format) {
    switch (format) {
    case GPUPixelFormat::r8Unorm: return "r8Unorm";
    case GPUPixelFormat::r16Float: return "r16Float";
    case GPUPixelFormat::r32Float: return "r32Float";
    case GPUPixelFormat::rg16Float: return "rg16Float";
    case GPUPixelFormat::rgba8Unorm: return "rgba8Unorm";
    case GPUPixelFormat::rgba8UnormSRGB: return "rgba8UnormSRGB";
    case GPUPixelFormat::bgra8Unorm: return "bgra8Unorm";
    case GPUPixelFormat::bgra8UnormSRGB: return "bgra8UnormSRGB";
    case GPUPixelFormat::rgba16Float: return "rgba16Float";
    case GPUPixelFormat::rgba32Float: return "rgba32Float";
    case GPUPixelFormat::depth32Float: return "depth32Float";
    case GPUPixelFormat::stencil8: return "stencil8";
    case GPUPixelFormat::depth32FloatStencil8: return "depth32FloatStencil8";
    case GPUPixelFormat::invalid: return "invalid";
    }
    return "invalid";
}

VkFormat gpuVkFormat(GPUPixelFormat format) {
    switch (format) {
    case GPUPixelFormat::r8Unorm: return VK_FORMAT_R8_UNORM;
    case GPUPixelFormat::r16Float: return VK_FORMAT_R16_SFLOAT;
    case GPUPixelFormat::r32Float: return VK_FORMAT_R32_SFLOAT;
    case GPUPixelFormat::rg16Float: return VK_FORMAT_R16G16_SFLOAT;
    case GPUPixelFormat::rgba8Unorm: return VK_FORMAT_R8G8B8A8_UNORM;
    case GPUPixelFormat::rgba8UnormSRGB: return VK_FORMAT_R8G8B8A8_SRGB;
    case GPUPixelFormat::bgra8Unorm: return VK_FORMAT_B8G8R8A8_UNORM;
    case GPUPixelFormat::bgra8UnormSRGB: return VK_FORMAT_B8G8R8A8_SRGB;
    case GPUPixelFormat::rgba16Float: return VK_FORMAT_R16G16B16A16_SFLOAT;
    case GPUPixelFormat::rgba32Float: return VK_FORMAT_R32G32B32A32_SFLOAT;
    case GPUPixelFormat::depth32Float: return VK_FORMAT_D32_SFLOAT;
    case GPUPixelFormat::stencil8: return VK_FORMAT_S8_UINT;
    case GPUPixelFormat::depth32FloatStencil8: return VK_FORMAT_D32_SFLOAT_S8_UINT;
    case GPUPixelFormat::invalid: return VK_FORMAT_UNDEFINED;
    }
    return VK_FORMAT_UNDEFINED;
}

// Gives every aspect of the format, as image views and layout barriers cover the whole image:
// depth32FloatStencil8 yields depth and stencil together. When neither applies the mask is 0,
// which is turned into colour. Copies use copyAspect() instead.
VkImageAspectFlags gpuAspects(GPUPixelFormat format) {
    VkImageAspectFlags aspects = 0;
    if (gpuPixelFormatHasDepth(format)) aspects |= VK_IMAGE_ASPECT_DEPTH_BIT;
    if (gpuPixelFormatHasStencil(format)) aspects |= VK_IMAGE_ASPECT_STENCIL_BIT;
    return aspects ? aspects : static_cast<VkImageAspectFlags>(VK_IMAGE_ASPECT_COLOR_BIT);
}

// Only one aspect can be copied at a time; a depth-and-stencil texture reads back its depth.
static VkImageAspectFlags copyAspect(GPUPixelFormat format) {
    if (gpuPixelFormatHasDepth(format)) return VK_IMAGE_ASPECT_DEPTH_BIT;
    if (gpuPixelFormatHasStencil(format)) return VK_IMAGE_ASPECT_STENCIL_BIT;
    return VK_IMAGE_ASPECT_COLOR_BIT;
}

// Orders everything later on the queue after everything earlier, and makes the earlier writes
// visible to it. It names no image or buffer, so callers need not track what a pass touched.
void gpuFullBarrier(VkCommandBuffer commandBuffer) {
    VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    // The host stage is named because "all commands" does not include it. It lets the CPU read
    // results through mapped memory once a fence or idle wait has returned.
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                         VK_PIPELINE_STAGE_ALL_COMMANDS_BIT | VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &barrier, 0, nullptr,
                         0, nullptr);
}

// ---- device core ----

GPUDeviceCore::~GPUDeviceCore() {
    // These go first because their destructors call into the logical device, which is destroyed
    // further down.
    transparentTexture.reset();
    storageFallbackTexture.reset();
    defaultSampler.reset();
    if (device) {
        // Vulkan forbids destroying objects that pending work still uses, so the device must be
        // idle before the kept pools, fences and upload buffers go.
        vkDeviceWaitIdle(device);
        for (CommandResources& kept : recycled) {
            for (VkDescriptorPool pool : kept.descriptorPools) vkDestroyDescriptorPool(device, pool, nullptr);
            for (RawBuffer& upload : kept.uploads) destroyRawBuffer(upload);
            vkDestroyFence(device, kept.fence, nullptr);
            vkDestroyCommandPool(device, kept.pool, nullptr);
        }
        if (immediateFence) vkDestroyFence(device, immediateFence, nullptr);
        if (immediatePool) vkDestroyCommandPool(device, immediatePool, nullptr);
        vkDestroyDevice(device, nullptr);
    }
    // makeCore() leaves `instance` null, so the cores it builds skip this and the instance they
    // share stays open for the others.
    if (instance) vkDestroyInstance(instance, nullptr);
}

// Returns the first memory type that the resource allows and that has all the requested flags;
// extra flags do not matter. With typeBits 0b0110, type 0 is passed over and type 1 wins if its
// flags fit, else type 2 is tried. It throws when none fits, so a caller holding a raw handle must
// clean up.
std::uint32_t GPUDeviceCore::memoryType(std::uint32_t typeBits, VkMemoryPropertyFlags flags) const {
    for (std::uint32_t i = 0; i < memoryProperties.memoryTypeCount; ++i) {
        if ((typeBits & (1u << i)) && (memoryProperties.memoryTypes[i].propertyFlags & flags) == flags) return i;
    }
    throw GPUError(GPUError::Kind::outOfMemory, "The graphics device has no suitable memory.",
                   "no memory type for flags " + std::to_string(flags));
}

// Creates a buffer with memory of its own and leaves it mapped, so the host uses `mapped` without
// further map calls. Whoever receives the result must pass it to destroyRawBuffer().
GPUDeviceCore::RawBuffer GPUDeviceCore::makeRawBuffer(std::size_t size, VkBufferUsageFlags usage, bool zeroFill) {
    RawBuffer raw;
    // Vulkan does not allow a buffer of size zero. Sizes below 4 are raised, so 1 becomes 4;
    // makeBuffer() puts the requested length back afterwards.
    raw.size = std::max<std::size_t>(size, 4);
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = raw.size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    gpuCheck(vkCreateBuffer(device, &info, nullptr, &raw.buffer), GPUError::Kind::outOfMemory,
             "The graphics device could not allocate a buffer.", "vkCreateBuffer");
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(device, raw.buffer, &requirements);
    VkMemoryAllocateInfo allocation{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocation.allocationSize = requirements.size;
    // `raw` has not reached an owner yet, so a throw from here would lose the buffer handle; the
    // catch destroys it and passes the error on.
    try {
        // Coherent memory needs no flush or invalidate calls around host access, and the mapped
        // copies in this code rely on that.
        allocation.memoryTypeIndex = memoryType(requirements.memoryTypeBits,
                                                VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        gpuCheck(vkAllocateMemory(device, &allocation, nullptr, &raw.memory), GPUError::Kind::outOfMemory,
                 "The graphics device could not allocate a buffer.", "vkAllocateMemory");
    } catch (...) {
        vkDestroyBuffer(device, raw.buffer, nullptr);
        throw;
    }
    vkBindBufferMemory(device, raw.buffer, raw.memory, 0);
    vkMapMemory(device, raw.memory, 0, VK_WHOLE_SIZE, 0, &raw.mapped);
    if (zeroFill) std::memset(raw.mapped, 0, raw.size);
    return raw;
}

namespace {
// Enough for the command buffers a few render threads have open at once; more would only hold memory.
constexpr std::size_t kKeptCommandResources = 8;
// Upload memory kept per command buffer: a frame's uniforms fit the first chunk many times over.
constexpr std::size_t kKeptUploadChunks = 2;
}  // namespace

// Resets a finished command buffer's Vulkan objects and stores them for takeCommandResources().
// True means `resources` was moved from; false means the caller still owns what it holds and must
// destroy it. The GPU must be done with them first, since Vulkan forbids resetting a pool or fence
// in use.
bool GPUDeviceCore::keepCommandResources(CommandResources& resources) {
    {
        // An early look that saves the resets when the list is full. The lock is not held during
        // the Vulkan calls, so other threads can go on, which is why the size is checked again
        // before the push.
        std::lock_guard lock(recycleMutex);
        if (recycled.size() >= kKeptCommandResources) return false;
    }
    if (vkResetCommandPool(device, resources.pool, 0) != VK_SUCCESS ||
        vkResetFences(device, 1, &resources.fence) != VK_SUCCESS) {
        return false;
    }
    // Resetting a descriptor pool frees all the sets taken from it at once, so the next command
    // buffer starts with an empty pool.
    for (VkDescriptorPool pool : resources.descriptorPools) vkResetDescriptorPool(device, pool, 0);
    // Trims from the back: with 5 chunks the last 3 are destroyed and the first 2 stay.
    while (resources.uploads.size() > kKeptUploadChunks) {
        destroyRawBuffer(resources.uploads.back());
        resources.uploads.pop_back();
    }
    std::lock_guard lock(recycleMutex);
    if (recycled.size() >= kKeptCommandResources) {
        // Another thread filled the last place meanwhile; these are reset, and the caller destroys them.
        return false;
    }
    recycled.push_back(std::move(resources));
    return true;
}

// Hands over the set stored last and removes it from the list, so two command buffers cannot share
// one. Its pools and fence were already reset by keepCommandResources(). With nullopt the caller
// has to create its own.
std::optional<GPUDeviceCore::CommandResources> GPUDeviceCore::takeCommandResources() {
    std::lock_guard lock(recycleMutex);
    if (recycled.empty()) return std::nullopt;
    CommandResources resources = std::move(recycled.back());
    recycled.pop_back();
    return resources;
}

// Accepts a half-built or already destroyed buffer: null handles are skipped, and the reset at the
// end makes a second call do nothing. Freeing the memory also ends its mapping, so pointers taken
// from `mapped` die here.
void GPUDeviceCore::destroyRawBuffer(RawBuffer& raw) {
    if (raw.buffer) vkDestroyBuffer(device, raw.buffer, nullptr);
    if (raw.memory) vkFreeMemory(device, raw.memory, nullptr);
    raw = RawBuffer{};
}

// Records, submits and waits for one short command buffer before returning, so `record` may
// capture locals by reference. queueMutex is held throughout, which guards the shared pool, fence
// and queue. `record` must therefore not call anything that takes that mutex, such as
// waitUntilIdle(), or the thread blocks on itself.
void GPUDeviceCore::runImmediately(const std::function<void(VkCommandBuffer)>& record) {
    std::lock_guard lock(queueMutex);
    VkCommandBufferAllocateInfo allocate{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocate.commandPool = immediatePool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    gpuCheck(vkAllocateCommandBuffers(device, &allocate, &commandBuffer), GPUError::Kind::submissionFailed,
             "The graphics device refused the work.", "vkAllocateCommandBuffers");
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(commandBuffer, &begin);
    // Work submitted earlier may still be writing what `record` touches, so the new commands are
    // ordered after it. The second barrier does the same for whatever is submitted later.
    gpuFullBarrier(commandBuffer);
    // When `record` throws, nothing has been submitted, so the command buffer can be freed at
    // once.
    try {
        record(commandBuffer);
    } catch (...) {
        vkEndCommandBuffer(commandBuffer);
        vkFreeCommandBuffers(device, immediatePool, 1, &commandBuffer);
        throw;
    }
    gpuFullBarrier(commandBuffer);
    vkEndCommandBuffer(commandBuffer);
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commandBuffer;
    // An earlier call left the fence signalled; without the reset the wait below would return
    // before the new work had run.
    vkResetFences(device, 1, &immediateFence);
    VkResult result = vkQueueSubmit(queue, 1, &submit, immediateFence);
    if (result == VK_SUCCESS) {
        ++submissions;
        result = vkWaitForFences(device, 1, &immediateFence, VK_TRUE, UINT64_MAX);
        // A fence also covers everything submitted to its queue before it, and the held mutex
        // keeps other submissions out. With 7 submissions before this one, 5 of them known to be
        // finished, both counters now stand at 8.
        if (result == VK_SUCCESS) finishedSubmissions = submissions;
    }
    vkFreeCommandBuffers(device, immediatePool, 1, &commandBuffer);
    gpuCheck(result, GPUError::Kind::submissionFailed, "The graphics device failed to run the work.", "vkQueueSubmit");
}

// Gives a zeroed texture for a slot that has none, built on first request; the storage kind also
// allows shader writes. `owner` must be the device around this core. The locks are taken in the
// order fallbackMutex, then queueMutex inside makeTexture(), and taking them the other way round
// elsewhere could deadlock.
const std::shared_ptr<GPUTexture>& GPUDeviceCore::fallbackTexture(bool storage, const std::shared_ptr<GPUDevice>& owner) {
    std::lock_guard lock(fallbackMutex);
    auto& slot = storage ? storageFallbackTexture : transparentTexture;
    if (!slot) {
        GPUTextureDescriptor descriptor;
        descriptor.usage = storage ? (GPUTextureUsage::shaderRead | GPUTextureUsage::shaderWrite) : GPUTextureUsage::shaderRead;
        auto texture = owner->makeTexture(descriptor);
        const std::uint32_t zero = 0;
        texture->replaceRegion({0, 0, 1, 1}, &zero, 4);
        // Filled only after the upload has succeeded, so a throw leaves the slot empty and the
        // next call tries again.
        slot = texture;
    }
    return slot;
}

// Built on first request under the same mutex as the fallback textures. If makeSamplerState()
// throws, the pointer stays null and a later call retries.
const std::shared_ptr<GPUSamplerState>& GPUDeviceCore::fallbackSampler(const std::shared_ptr<GPUDevice>& owner) {
    std::lock_guard lock(fallbackMutex);
    if (!defaultSampler) {
        GPUSamplerDescriptor descriptor;
        descriptor.minFilter = descriptor.magFilter = GPUSamplerFilter::linear;
        defaultSampler = owner->makeSamplerState(descriptor);
    }
    return defaultSampler;
}

// ---- device registry ----

namespace {

// State behind the static device lookups, guarded by `mutex`. The map's shared pointers keep the
// found devices open for as long as the registry lives. Registry IDs are odd, so a 0 in
// `preferred` or `preview` matches no entry and means there is none.
struct DeviceRegistry {
    std::mutex mutex;
    bool probed = false;
    std::map<std::uint64_t, std::shared_ptr<GPUDevice>> devices;
    std::uint64_t preferred = 0;
    // Says that making the preview device was tried, not that it worked; `preview` stays 0 after a
    // failure.
    bool previewMade = false;
    std::uint64_t preview = 0;
};

// A function-local static is built on the first call, with the language guarding against two
// threads doing it at once, so no start-up order has to be kept.
DeviceRegistry& registry() {
    static DeviceRegistry instance;
    return instance;
}

// Folds the UUID bytes into 64 bits, xoring each in before a multiply so that their order counts,
// then mixes in the enumeration index. Forcing the lowest bit on turns a result of 0x40 into 0x41.
std::uint64_t registryIDFromUUID(const std::uint8_t uuid[VK_UUID_SIZE], std::uint32_t index) {
    // Stable across processes, so an ID written by one program names the same GPU in another.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned i = 0; i < VK_UUID_SIZE; ++i) hash = (hash ^ uuid[i]) * 0x100000001b3ull;
    return (hash ^ index) | 1u;  // never 0, which means "no device" to callers
}

// Opens a logical device with one queue on `physical` and fills a core around it. Returns null
// when no queue family does both graphics and compute or when the device cannot be created, and
// callers then pass over that GPU. The GPU must support Vulkan 1.3, since the 1.3 feature struct
// is chained in.
std::shared_ptr<GPUDeviceCore> makeCore(VkInstance sharedInstance, VkPhysicalDevice physical, std::uint32_t index) {
    auto core = std::make_shared<GPUDeviceCore>();
    core->physicalDevice = physical;
    vkGetPhysicalDeviceProperties(physical, &core->properties);
    vkGetPhysicalDeviceMemoryProperties(physical, &core->memoryProperties);
    VkPhysicalDeviceIDProperties idProperties{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ID_PROPERTIES};
    VkPhysicalDeviceProperties2 properties2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
    // The UUID is reached only through the extended query, which fills the structs chained to
    // pNext, so the link has to be made before the call.
    properties2.pNext = &idProperties;
    vkGetPhysicalDeviceProperties2(physical, &properties2);
    core->registryID = registryIDFromUUID(idProperties.deviceUUID, index);
    core->name = core->properties.deviceName;

    std::uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &familyCount, families.data());
    bool found = false;
    for (std::uint32_t i = 0; i < familyCount; ++i) {
        // One queue runs render, compute and blit passes alike, so a single family must offer both
        // bits; Vulkan lets such a family copy as well.
        if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) && (families[i].queueFlags & VK_QUEUE_COMPUTE_BIT)) {
            core->queueFamily = i;
            found = true;
            break;
        }
    }
    if (!found) return nullptr;

    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queueInfo.queueFamilyIndex = core->queueFamily;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    VkPhysicalDeviceVulkan13Features features13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    // Lets render passes begin without VkRenderPass and framebuffer objects. Vulkan 1.3 requires
    // devices to offer it, so it is enabled without a query.
    features13.dynamicRendering = VK_TRUE;
    VkPhysicalDeviceFeatures offered{};
    vkGetPhysicalDeviceFeatures(physical, &offered);
    VkPhysicalDeviceFeatures enabled{};
    // Asking for a feature the GPU lacks makes vkCreateDevice fail, so it is enabled only when
    // offered. The flag on the core records the outcome for code that depends on it.
    enabled.shaderUniformBufferArrayDynamicIndexing = offered.shaderUniformBufferArrayDynamicIndexing;
    core->uniformBufferArrayDynamicIndexing = enabled.shaderUniformBufferArrayDynamicIndexing == VK_TRUE;
    VkDeviceCreateInfo deviceInfo{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    deviceInfo.pNext = &features13;
    deviceInfo.pEnabledFeatures = &enabled;
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queueInfo;
    if (vkCreateDevice(physical, &deviceInfo, nullptr, &core->device) != VK_SUCCESS) return nullptr;
    // The instance is shared; only the first core destroys it (it is kept for the process's life).
    core->instance = VK_NULL_HANDLE;
    (void)sharedInstance;
    vkGetDeviceQueue(core->device, core->queueFamily, 0, &core->queue);
    VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = core->queueFamily;
    vkCreateCommandPool(core->device, &poolInfo, nullptr, &core->immediatePool);
    VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    vkCreateFence(core->device, &fenceInfo, nullptr, &core->immediateFence);
    return core;
}

struct InstanceHolder {
    VkInstance instance = VK_NULL_HANDLE;
    ~InstanceHolder() = default;  // left to the process's end: devices may outlive static destructors
};

// Finds the GPUs once; the caller must hold reg.mutex. `probed` is set before any work, so a
// failed attempt is not repeated and later lookups see an empty map.
void probeLocked(DeviceRegistry& reg) {
    if (reg.probed) return;
    reg.probed = true;
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "Vantrel";
    app.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    info.pApplicationInfo = &app;
    static InstanceHolder holder;
    if (vkCreateInstance(&info, nullptr, &holder.instance) != VK_SUCCESS) return;
    std::uint32_t count = 0;
    vkEnumeratePhysicalDevices(holder.instance, &count, nullptr);
    std::vector<VkPhysicalDevice> physical(count);
    vkEnumeratePhysicalDevices(holder.instance, &count, physical.data());
    // Lies below every rank, so the first usable GPU becomes preferred whatever its type.
    int bestRank = -1;
    for (std::uint32_t i = 0; i < count; ++i) {
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(physical[i], &properties);
        if (properties.apiVersion < VK_API_VERSION_1_3) continue;
        auto core = makeCore(holder.instance, physical[i], i);
        if (!core) continue;
        auto device = std::make_shared<GPUDevice>(core);
        reg.devices[core->registryID] = device;
        // Discrete beats integrated, and integrated beats the rest, software devices included. The
        // strict comparison keeps the first of equals: ranks 2, 3, 3 leave the second GPU
        // preferred.
        int rank = properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU     ? 3
                   : properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU ? 2
                                                                                     : 1;
        if (rank > bestRank) {
            bestRank = rank;
            reg.preferred = core->registryID;
        }
    }
}

}  // namespace

// Returns the highest-ranked GPU, probing on the first call. When probing found none, `preferred`
// is 0, the lookup misses and each call throws noDevice.
std::shared_ptr<GPUDevice> GPUDevice::systemDefault() {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    probeLocked(reg);
    auto found = reg.devices.find(reg.preferred);
    if (found == reg.devices.end()) {
        throw GPUError(GPUError::Kind::noDevice, "No graphics device that can render was found.",
                       "no Vulkan 1.3 device with a graphics queue");
    }
    return found->second;
}

// Gives a second logical device on the main device's GPU, with a queue, mutexes and counters of
// its own, so a wait on one does not hold the other's lock. It is made on first request and then
// shared.
std::shared_ptr<GPUDevice> GPUDevice::previewDevice() {
    // Has to come before the lock, because systemDefault() takes the same non-recursive mutex. It
    // throws when there is no GPU, so `main` is not null below.
    const auto main = systemDefault();
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    if (!reg.previewMade) {
        reg.previewMade = true;
        if (auto core = makeCore(VK_NULL_HANDLE, main->core()->physicalDevice, 0)) {
            // Its own ID, stable across processes like the main device's, and never the main one's.
            core->registryID = (main->registryID() * 0x100000001b3ull) | 1u;
            // Both IDs are odd and adding 2 keeps this one odd, so it differs from the main ID and
            // still cannot be 0.
            if (core->registryID == main->registryID()) core->registryID += 2;
            core->name = main->name();
            reg.devices[core->registryID] = std::make_shared<GPUDevice>(core);
            reg.preview = core->registryID;
        }
    }
    // If the preview core could not be made, `preview` is still 0, the lookup misses and callers
    // share the main device.
    const auto found = reg.devices.find(reg.preview);
    return found == reg.devices.end() ? main : found->second;
}

// An unknown ID gives null and not a throw, so a caller can deal with a stored ID whose GPU is
// gone. The preview device is found only after previewDevice() has made it in this process.
std::shared_ptr<GPUDevice> GPUDevice::deviceWithRegistryID(std::uint64_t registryID) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    probeLocked(reg);
    auto found = reg.devices.find(registryID);
    return found == reg.devices.end() ? nullptr : found->second;
}

GPUDevice::GPUDevice(std::shared_ptr<GPUDeviceCore> core) : core_(std::move(core)) {}
GPUDevice::~GPUDevice() {
    // The stand-ins hold the core themselves; dropping them here breaks that cycle.
    std::lock_guard lock(core_->fallbackMutex);
    // `core_` keeps its own reference until this body is over, so the core and its mutex outlive
    // the lock even when these were the other holders.
    core_->transparentTexture.reset();
    core_->storageFallbackTexture.reset();
    core_->defaultSampler.reset();
}

std::uint64_t GPUDevice::registryID() const { return core_->registryID; }
std::string GPUDevice::name() const { return core_->name; }

// Copy usage is added whatever the descriptor asks for, since replaceRegion(), getBytes() and
// blits need it. A render target becomes a depth-stencil or a colour attachment according to its
// format.
static VkImageUsageFlags vkUsage(const GPUTextureDescriptor& descriptor) {
    VkImageUsageFlags usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (gpuHasUsage(descriptor.usage, GPUTextureUsage::shaderRead)) usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (gpuHasUsage(descriptor.usage, GPUTextureUsage::shaderWrite)) usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    if (gpuHasUsage(descriptor.usage, GPUTextureUsage::renderTarget)) {
        usage |= (gpuPixelFormatHasDepth(descriptor.pixelFormat) || gpuPixelFormatHasStencil(descriptor.pixelFormat))
                     ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT
                     : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    }
    return usage;
}

// Asks the driver about the same usage flags makeTexture() creates the image with, so the answer
// fits that call. Vulkan's sample bits have the count as their value, so a count of 4 can be
// tested directly as a mask.
static bool formatSupported(VkPhysicalDevice physical, const GPUTextureDescriptor& descriptor,
                            VkImageTiling tiling = VK_IMAGE_TILING_OPTIMAL) {
    VkImageFormatProperties properties;
    const VkResult result = vkGetPhysicalDeviceImageFormatProperties(
        physical, gpuVkFormat(descriptor.pixelFormat), VK_IMAGE_TYPE_2D, tiling, vkUsage(descriptor), 0, &properties);
    if (result != VK_SUCCESS) return false;
    return (properties.sampleCounts & descriptor.sampleCount) != 0 && properties.maxExtent.width >= descriptor.width &&
           properties.maxExtent.height >= descriptor.height;
}

bool GPUDevice::supportsTextureSampleCount(std::uint32_t sampleCount) const {
    const auto counts = core_->properties.limits.framebufferColorSampleCounts;
    // Only a power of two has a single bit set: 4 & 3 is 0 and passes, while 6 & 5 is 4 and fails.
    // Without that test 3 would match the bits for 1 and 2.
    return sampleCount != 0 && (sampleCount & (sampleCount - 1)) == 0 && (counts & sampleCount) != 0;
}

// Tests the format at the descriptor's default size and sample count, so makeTexture() may still
// refuse a larger or multisampled texture of the same format.
bool GPUDevice::supportsPixelFormat(GPUPixelFormat format, GPUTextureUsage usage) const {
    if (!gpuPixelFormatKnown(static_cast<std::uint32_t>(format))) return false;
    GPUTextureDescriptor descriptor;
    descriptor.pixelFormat = format;
    descriptor.usage = usage;
    return formatSupported(core_->physicalDevice, descriptor);
}

// Creates the image, its memory and its view, then moves it to the general layout before anyone
// can use it. Handles go into `impl` as they are made, so a throw at a later step destroys them
// through ~Impl(); `core` is set first because that destructor needs it.
std::shared_ptr<GPUTexture> GPUDevice::makeTexture(const GPUTextureDescriptor& descriptor) {
    if (descriptor.width == 0 || descriptor.height == 0) {
        throw GPUError(GPUError::Kind::invalidArgument, "A texture needs a width and a height.",
                       "texture size " + std::to_string(descriptor.width) + "x" + std::to_string(descriptor.height));
    }
    if (!gpuPixelFormatKnown(static_cast<std::uint32_t>(descriptor.pixelFormat)) ||
        !formatSupported(core_->physicalDevice, descriptor)) {
        throw GPUError(GPUError::Kind::unsupported, "The graphics device cannot make a texture of this kind.",
                       std::string("format ") + gpuPixelFormatName(descriptor.pixelFormat) + ", samples " +
                           std::to_string(descriptor.sampleCount));
    }
    auto impl = std::make_unique<GPUTexture::Impl>();
    impl->core = core_;
    impl->descriptor = descriptor;
    impl->format = gpuVkFormat(descriptor.pixelFormat);
    VkDevice device = core_->device;

    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = impl->format;
    info.extent = {descriptor.width, descriptor.height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = static_cast<VkSampleCountFlagBits>(descriptor.sampleCount);
    info.usage = vkUsage(descriptor);
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // A CPU device keeps every texture in host memory anyway: laid out in rows the host can address,
    // a texture is filled and read in place, one copy instead of a staging buffer's two and a wait
    // for the device's own copy.
    const bool hostRows = core_->properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU && descriptor.sampleCount == 1 &&
                          !gpuPixelFormatHasDepth(descriptor.pixelFormat) &&
                          !gpuPixelFormatHasStencil(descriptor.pixelFormat) &&
                          formatSupported(core_->physicalDevice, descriptor, VK_IMAGE_TILING_LINEAR);
    const VkMemoryPropertyFlags hostFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    VkMemoryRequirements requirements{};
    if (hostRows) {
        info.tiling = VK_IMAGE_TILING_LINEAR;
        gpuCheck(vkCreateImage(device, &info, nullptr, &impl->image), GPUError::Kind::outOfMemory,
                 "The graphics device could not make a texture.", "vkCreateImage");
        vkGetImageMemoryRequirements(device, impl->image, &requirements);
        bool mappable = false;
        // memoryType() would throw if nothing fitted; this scan lets the texture fall back to
        // optimal tiling instead.
        for (std::uint32_t i = 0; i < core_->memoryProperties.memoryTypeCount; ++i) {
            mappable = mappable || ((requirements.memoryTypeBits & (1u << i)) &&
                                    (core_->memoryProperties.memoryTypes[i].propertyFlags & hostFlags) == hostFlags);
        }
        if (!mappable) {
            vkDestroyImage(device, impl->image, nullptr);
            // A null image sends control into the optimal branch below, as if linear rows had not
            // been tried.
            impl->image = VK_NULL_HANDLE;
        }
    }
    if (!impl->image) {
        info.tiling = VK_IMAGE_TILING_OPTIMAL;
        gpuCheck(vkCreateImage(device, &info, nullptr, &impl->image), GPUError::Kind::outOfMemory,
                 "The graphics device could not make a texture.", "vkCreateImage");
        vkGetImageMemoryRequirements(device, impl->image, &requirements);
    }
    // The tiling tells which branch made the image: it stays linear only when mappable memory was
    // found.
    const bool mapped = info.tiling == VK_IMAGE_TILING_LINEAR;
    VkMemoryAllocateInfo allocation{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocation.allocationSize = requirements.size;
    allocation.memoryTypeIndex =
        core_->memoryType(requirements.memoryTypeBits, mapped ? hostFlags : VkMemoryPropertyFlags(VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT));
    gpuCheck(vkAllocateMemory(device, &allocation, nullptr, &impl->memory), GPUError::Kind::outOfMemory,
             "The graphics device ran out of memory for a texture.", "vkAllocateMemory");
    vkBindImageMemory(device, impl->image, impl->memory, 0);
    if (mapped) {
        void* rows = nullptr;
        gpuCheck(vkMapMemory(device, impl->memory, 0, VK_WHOLE_SIZE, 0, &rows), GPUError::Kind::outOfMemory,
                 "The graphics device could not make a texture.", "vkMapMemory");
        const VkImageSubresource subresource{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0};
        VkSubresourceLayout layout{};
        // The driver decides where the rows start and how far apart they are, and the pitch may
        // exceed width times pixel size. hostRow() has to use these values and not a packed row
        // size.
        vkGetImageSubresourceLayout(device, impl->image, &subresource, &layout);
        impl->hostRows = static_cast<std::uint8_t*>(rows) + layout.offset;
        impl->hostRowPitch = static_cast<std::size_t>(layout.rowPitch);
    }

    VkImageViewCreateInfo viewInfo{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    viewInfo.image = impl->image;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = impl->format;
    viewInfo.subresourceRange = {gpuAspects(descriptor.pixelFormat), 0, 1, 0, 1};
    gpuCheck(vkCreateImageView(device, &viewInfo, nullptr, &impl->view), GPUError::Kind::outOfMemory,
             "The graphics device could not make a texture.", "vkCreateImageView");

    // Every texture lives in the general layout, which serves sampling, storage, attachments and
    // copies alike; ordering comes from the barriers between passes.
    const VkImage image = impl->image;
    const VkImageAspectFlags aspects = gpuAspects(descriptor.pixelFormat);
    // An undefined old layout allows the driver to discard what the image held, which costs
    // nothing for a new one. Nothing clears it either, so the pixels are undefined until something
    // writes them.
    core_->runImmediately([&](VkCommandBuffer commandBuffer) {
        VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
        barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = image;
        barrier.subresourceRange = {aspects, 0, 1, 0, 1};
        barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &barrier);
    });
    return std::make_shared<GPUTexture>(std::move(impl));
}

// The memory is host-visible and stays mapped, so contents() can be used without a staging copy.
// The usage flags cover copies and both uniform and storage binding, so callers need not say which
// they want.
std::shared_ptr<GPUBuffer> GPUDevice::makeBuffer(std::size_t lengthBytes) {
    if (lengthBytes == 0) {
        throw GPUError(GPUError::Kind::invalidArgument, "A buffer needs a length.", "buffer length 0");
    }
    auto impl = std::make_unique<GPUBuffer::Impl>();
    impl->core = core_;
    impl->raw = core_->makeRawBuffer(lengthBytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
                                                      VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT |
                                                      VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
    // Undoes the rounding in makeRawBuffer(), so lengthBytes() reports what was asked for: a
    // 1-byte buffer has 4 bytes behind it but says 1.
    impl->raw.size = lengthBytes;
    return std::make_shared<GPUBuffer>(std::move(impl));
}

// clampToEdge and any value outside the enum leave the switch and share the last return, so the
// result is a valid mode in either case.
static VkSamplerAddressMode vkAddress(GPUSamplerAddressMode mode) {
    switch (mode) {
    case GPUSamplerAddressMode::repeat: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    case GPUSamplerAddressMode::mirrorRepeat: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case GPUSamplerAddressMode::clampToZero: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    case GPUSamplerAddressMode::clampToEdge: break;
    }
    return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
}

std::shared_ptr<GPUSamplerState> GPUDevice::makeSamplerState(const GPUSamplerDescriptor& descriptor) {
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    info.magFilter = descriptor.magFilter == GPUSamplerFilter::linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    info.minFilter = descriptor.minFilter == GPUSamplerFilter::linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = vkAddress(descriptor.addressS);
    info.addressModeV = vkAddress(descriptor.addressT);
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    // Matters only for clampToZero axes, where reads beyond the edge return this colour.
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    // Textures here have a single mip level, so level 0 is the only one to sample.
    info.maxLod = 0;
    auto impl = std::make_unique<GPUSamplerState::Impl>();
    impl->core = core_;
    gpuCheck(vkCreateSampler(core_->device, &info, nullptr, &impl->sampler), GPUError::Kind::outOfMemory,
             "The graphics device could not make a sampler.", "vkCreateSampler");
    return std::make_shared<GPUSamplerState>(std::move(impl));
}

std::shared_ptr<GPUCommandQueue> GPUDevice::makeCommandQueue() {
    // shared_from_this() needs a device already held by a shared_ptr, as those from the registry
    // are. The queue then keeps the device alive.
    return std::make_shared<GPUCommandQueue>(shared_from_this());
}

// Records that the submission with this number, and so those before it, has finished. Reports may
// arrive out of order, so the larger number is kept: after 9, a late 6 leaves 9. The caller must
// not hold queueMutex.
void GPUDeviceCore::noteSubmissionFinished(std::uint64_t number) {
    std::lock_guard lock(queueMutex);
    finishedSubmissions = std::max(finishedSubmissions, number);
}

// Returns at once when the counters match, otherwise blocks until the queue is empty. Vulkan
// allows no other use of the queue during the wait, so queueMutex stays held and other submitters
// hold off. If the wait fails the counter stays behind, and the next call waits again.
void GPUDeviceCore::waitUntilIdle() {
    std::lock_guard lock(queueMutex);
    if (finishedSubmissions == submissions) return;
    if (vkQueueWaitIdle(queue) == VK_SUCCESS) finishedSubmissions = submissions;
}

void GPUDevice::waitIdle() { core_->waitUntilIdle(); }

// ---- textures, buffers, samplers ----

GPUTexture::Impl::~Impl() {
    // An Impl that never got a core has no Vulkan handles to release.
    if (!core) return;
    core->destroyRawBuffer(staging);
    // The view refers to the image and the image to the memory, so they go in that order. Freeing
    // the memory also unmaps it, which ends `hostRows`.
    if (view) vkDestroyImageView(core->device, view, nullptr);
    if (image) vkDestroyImage(core->device, image, nullptr);
    if (memory) vkFreeMemory(core->device, memory, nullptr);
}

GPUTexture::GPUTexture(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GPUTexture::~GPUTexture() = default;
std::uint32_t GPUTexture::width() const { return impl_->descriptor.width; }
std::uint32_t GPUTexture::height() const { return impl_->descriptor.height; }
GPUPixelFormat GPUTexture::pixelFormat() const { return impl_->descriptor.pixelFormat; }
GPUTextureUsage GPUTexture::usage() const { return impl_->descriptor.usage; }
std::uint32_t GPUTexture::sampleCount() const { return impl_->descriptor.sampleCount; }
std::uint64_t GPUTexture::deviceRegistryID() const { return impl_->core->registryID; }

// Throws unless the region holds a pixel, lies inside a single-sample texture and has rows that
// fit in `bytesPerRow`. Subtracting from the texture size avoids the wrap that x + width could
// suffer: in a 100-wide texture, x 90 and width 20 compare 20 with 10 and fail.
static void checkRegion(const GPUTextureDescriptor& descriptor, const GPURegion& region, std::size_t bytesPerRow) {
    const bool inside = region.width > 0 && region.height > 0 && region.x <= descriptor.width &&
                        region.width <= descriptor.width - region.x && region.y <= descriptor.height &&
                        region.height <= descriptor.height - region.y;
    if (!inside || bytesPerRow < region.width * gpuBytesPerPixel(descriptor.pixelFormat)) {
        throw GPUError(GPUError::Kind::invalidArgument, "The pixel region does not fit the texture.",
                       "region " + std::to_string(region.x) + "," + std::to_string(region.y) + " " +
                           std::to_string(region.width) + "x" + std::to_string(region.height));
    }
    if (descriptor.sampleCount != 1) {
        throw GPUError(GPUError::Kind::invalidArgument, "A multisampled texture cannot be read or written directly.",
                       "sample count " + std::to_string(descriptor.sampleCount));
    }
}

// Grows the staging buffer when needed and does not shrink it, so repeated transfers of one size
// allocate once. The old buffer can go at once because runImmediately() has waited for its last
// use. If the new allocation throws, an empty buffer is left, which a later call can replace.
static void ensureStaging(GPUTexture::Impl& impl, std::size_t size) {
    if (impl.staging.size < size) {
        impl.core->destroyRawBuffer(impl.staging);
        impl.staging =
            impl.core->makeRawBuffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, false);
    }
}

// Copies `rowCount` rows of `rowBytes` between strided buffers, reversing their order on request.
static void copyRows(std::uint8_t* target, std::size_t targetStride, const std::uint8_t* source,
                     std::size_t sourceStride, std::size_t rowBytes, std::uint32_t rowCount, GPURowOrder rowOrder) {
    // With tight rows on both sides and no flip the pixels are one contiguous block, so a single
    // copy will do; padding or reversal needs the loop.
    if (rowOrder == GPURowOrder::sameAsTexture && targetStride == rowBytes && sourceStride == rowBytes) {
        std::memcpy(target, source, rowBytes * rowCount);
        return;
    }
    for (std::uint32_t row = 0; row < rowCount; ++row) {
        // With 4 rows reversed, target row 0 takes source row 3 and target row 3 takes source row
        // 0.
        const std::uint32_t from = rowOrder == GPURowOrder::reversed ? rowCount - 1 - row : row;
        std::memcpy(target + row * targetStride, source + from * sourceStride, rowBytes);
    }
}

// Where row `y` of the region starts in a texture the host addresses in place.
static std::uint8_t* hostRow(const GPUTexture::Impl& impl, const GPURegion& region, std::uint32_t y) {
    // With a pitch of 512, 4-byte pixels and a region at x 3, y 2, row 1 starts at 3 * 512 + 3 * 4
    // = 1548 bytes. The casts widen before multiplying, so large textures do not overflow 32 bits.
    return impl.hostRows + std::size_t(region.y + y) * impl.hostRowPitch +
           std::size_t(region.x) * gpuBytesPerPixel(impl.descriptor.pixelFormat);
}

void gpuWaitForDevice(GPUDeviceCore& core) { core.waitUntilIdle(); }

// Writes the caller's pixels into the region and returns once the texture holds them, so `bytes`
// may go away. Textures with host rows are written in place after an idle wait; the rest go
// through staging and a device copy.
void GPUTexture::replaceRegion(const GPURegion& region, const void* bytes, std::size_t bytesPerRow,
                               GPURowOrder rowOrder) {
    checkRegion(impl_->descriptor, region, bytesPerRow);
    const std::size_t rowBytes = region.width * gpuBytesPerPixel(impl_->descriptor.pixelFormat);
    if (impl_->hostRows) {
        // Work committed before may still read or write the texture.
        gpuWaitForDevice(*impl_->core);
        const auto* source = static_cast<const std::uint8_t*>(bytes);
        for (std::uint32_t row = 0; row < region.height; ++row) {
            const std::uint32_t from = rowOrder == GPURowOrder::reversed ? region.height - 1 - row : row;
            std::memcpy(hostRow(*impl_, region, row), source + from * bytesPerRow, rowBytes);
        }
        return;
    }
    ensureStaging(*impl_, rowBytes * region.height);
    // Padding and row order are dealt with here on the host, so the device copy sees tight rows in
    // texture order.
    copyRows(static_cast<std::uint8_t*>(impl_->staging.mapped), rowBytes, static_cast<const std::uint8_t*>(bytes),
             bytesPerRow, rowBytes, region.height, rowOrder);
    impl_->core->runImmediately([&](VkCommandBuffer commandBuffer) {
        // A row length and image height of 0 mean tightly packed rows, which matches the
        // `rowBytes` stride used in the staging buffer.
        VkBufferImageCopy copy{};
        copy.imageSubresource = {copyAspect(impl_->descriptor.pixelFormat), 0, 0, 1};
        copy.imageOffset = {static_cast<std::int32_t>(region.x), static_cast<std::int32_t>(region.y), 0};
        copy.imageExtent = {region.width, region.height, 1};
        vkCmdCopyBufferToImage(commandBuffer, impl_->staging.buffer, impl_->image, VK_IMAGE_LAYOUT_GENERAL, 1, &copy);
    });
}

// Mirrors replaceRegion(), with the device copy coming before the host copy. Although const, it
// fills the texture's own staging buffer, so transfers on one texture must come one at a time.
void GPUTexture::getBytes(void* bytes, std::size_t bytesPerRow, const GPURegion& region, GPURowOrder rowOrder) const {
    checkRegion(impl_->descriptor, region, bytesPerRow);
    const std::size_t rowBytes = region.width * gpuBytesPerPixel(impl_->descriptor.pixelFormat);
    if (impl_->hostRows) {
        // Committed work may still be drawing into these rows; reading before it ends could mix
        // old and new pixels.
        gpuWaitForDevice(*impl_->core);
        auto* target = static_cast<std::uint8_t*>(bytes);
        for (std::uint32_t row = 0; row < region.height; ++row) {
            const std::uint32_t from = rowOrder == GPURowOrder::reversed ? region.height - 1 - row : row;
            // The flip picks the texture row here, while replaceRegion() flips the caller's rows.
            // Writing reversed and reading reversed therefore gives back the same bytes.
            std::memcpy(target + row * bytesPerRow, hostRow(*impl_, region, from), rowBytes);
        }
        return;
    }
    ensureStaging(*impl_, rowBytes * region.height);
    impl_->core->runImmediately([&](VkCommandBuffer commandBuffer) {
        VkBufferImageCopy copy{};
        copy.imageSubresource = {copyAspect(impl_->descriptor.pixelFormat), 0, 0, 1};
        copy.imageOffset = {static_cast<std::int32_t>(region.x), static_cast<std::int32_t>(region.y), 0};
        copy.imageExtent = {region.width, region.height, 1};
        vkCmdCopyImageToBuffer(commandBuffer, impl_->image, VK_IMAGE_LAYOUT_GENERAL, impl_->staging.buffer, 1, &copy);
    });
    // The staging buffer holds the pixels only once runImmediately() has returned, so this has to
    // follow it.
    copyRows(static_cast<std::uint8_t*>(bytes), bytesPerRow, static_cast<const std::uint8_t*>(impl_->staging.mapped),
             rowBytes, rowBytes, region.height, rowOrder);
}

// Appends the whole texture to `out` as tight rows, straight from host memory. Returns false with
// `out` untouched when the texture has no host rows, and the caller must then use another way such
// as getBytes(). Appending spares the zero-fill that resizing `out` first would cost.
bool gpuAppendRows(const GPUTexture& texture, GPURowOrder rowOrder, std::vector<std::uint8_t>& out) {
    const GPUTexture::Impl& impl = texture.impl();
    if (!impl.hostRows) return false;
    const GPURegion whole{0, 0, texture.width(), texture.height()};
    const std::size_t rowBytes = std::size_t(whole.width) * gpuBytesPerPixel(impl.descriptor.pixelFormat);
    gpuWaitForDevice(*impl.core);
    // Reserves once so that the inserts below do not reallocate: 640x480 at 4 bytes a pixel adds
    // 2560 * 480 = 1228800 bytes.
    out.reserve(out.size() + rowBytes * whole.height);
    for (std::uint32_t row = 0; row < whole.height; ++row) {
        const std::uint8_t* from = hostRow(impl, whole, rowOrder == GPURowOrder::reversed ? whole.height - 1 - row : row);
        out.insert(out.end(), from, from + rowBytes);
    }
    return true;
}

GPUBuffer::Impl::~Impl() {
    if (core) core->destroyRawBuffer(raw);
}
GPUBuffer::GPUBuffer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GPUBuffer::~GPUBuffer() = default;
std::size_t GPUBuffer::lengthBytes() const { return impl_->raw.size; }
// The pointer is valid as long as the buffer lives. Nothing here waits for the GPU, so the caller
// must do so before reading what a command wrote or changing what one still reads.
void* GPUBuffer::contents() { return impl_->raw.mapped; }
const void* GPUBuffer::contents() const { return impl_->raw.mapped; }

GPUSamplerState::Impl::~Impl() {
    // Destroying the sampler needs a live device, which the Impl's own reference to the core
    // provides.
    if (core && sampler) vkDestroySampler(core->device, sampler, nullptr);
}
GPUSamplerState::GPUSamplerState(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GPUSamplerState::~GPUSamplerState() = default;

}  // namespace vantrel
