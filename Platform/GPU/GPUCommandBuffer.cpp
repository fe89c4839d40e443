/*
 * Records GPU work into a Vulkan command buffer, submits it and holds what that work uses until
 * the device is done. A command buffer starts out recording, hands out one render, compute or blit
 * encoder at a time, and is then committed and waited for. Setters on the encoders only fill
 * tables of bound resources; a draw or dispatch turns those tables into fresh descriptor sets when
 * something has changed. Encoders share their command buffer's upload memory, descriptor pools and
 * keep-alive list through a plain pointer, so the command buffer has to outlive them. Images are
 * used in the general layout throughout, so no layout transitions are recorded here.
 */
#include "Platform/GPU/GPUCommandBuffer.hpp"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

#include "Platform/GPU/GPUVulkan.hpp"

namespace vantrel {

namespace {

// Smallest upload chunk, 1 MiB. Small copies share a chunk, while a request larger than this gets
// a chunk of exactly its own size.
constexpr std::size_t kUploadChunkBytes = 1 << 20;
// Covers the offset alignment every device asks of uniform and storage buffers.
constexpr std::size_t kUploadAlignment = 256;

// Throws for misuse by the caller. Being noreturn, it lets the checks below carry on without a
// return value or an else branch.
[[noreturn]] void invalid(const std::string& userMessage, const std::string& detail) {
    throw GPUError(GPUError::Kind::invalidArgument, userMessage, detail);
}

// A buffer range in the form a descriptor needs. It holds the bare Vulkan handle and owns nothing:
// the buffer behind it is kept by the command buffer, either in its upload chunks or through the
// keep-alive list.
struct BufferSlot {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    VkDeviceSize range = VK_WHOLE_SIZE;
    // Stays null for slots set from a GPUBuffer, which is how a draw tells the slots it may copy
    // again with padding from those it must leave alone.
    const std::uint8_t* uploaded = nullptr;  // the copied bytes, for slots set from bytes
};

// What a stage has bound, keyed by binding number alone; the descriptor set number plays no part
// in the lookup. Buffers, textures and samplers have separate tables, so a texture and a sampler
// can share one index, which is what a combined image sampler reads.
struct StageBindings {
    std::map<std::uint32_t, BufferSlot> buffers;
    std::map<std::uint32_t, std::shared_ptr<GPUTexture>> textures;
    std::map<std::uint32_t, std::shared_ptr<GPUSamplerState>> samplers;
};

// The don't-care case leaves the switch to share the final return, which also gives a value
// outside the enum a defined result.
VkAttachmentLoadOp loadOp(GPULoadAction action) {
    switch (action) {
    case GPULoadAction::load: return VK_ATTACHMENT_LOAD_OP_LOAD;
    case GPULoadAction::clear: return VK_ATTACHMENT_LOAD_OP_CLEAR;
    case GPULoadAction::dontCare: break;
    }
    return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
}

// Says whether the attachment's own samples are kept. A plain multisample resolve gives don't-care
// here: the resolved picture goes to the resolve texture, and the multisampled contents may be
// dropped afterwards.
VkAttachmentStoreOp storeOp(GPUStoreAction action) {
    return (action == GPUStoreAction::store || action == GPUStoreAction::storeAndMultisampleResolve)
               ? VK_ATTACHMENT_STORE_OP_STORE
               : VK_ATTACHMENT_STORE_OP_DONT_CARE;
}

bool resolves(GPUStoreAction action) {
    return action == GPUStoreAction::multisampleResolve || action == GPUStoreAction::storeAndMultisampleResolve;
}

}  // namespace

// ---- command buffer ----

struct GPUCommandBuffer::Impl {
    // Declared before the core on purpose: members are initialised in declaration order, and the
    // core is fetched from this pointer after the constructor's argument has been moved into it.
    std::shared_ptr<GPUDevice> device;
    std::shared_ptr<GPUDeviceCore> core;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    std::vector<VkDescriptorPool> descriptorPools;
    std::size_t descriptorPool = 0;  // the pool of `descriptorPools` sets come from
    // Host-mapped chunks that back the bytes set on encoders and the zeros for empty slots. They
    // are filled front to back and are not reused within one command buffer, since commands
    // already recorded still refer to them.
    std::vector<GPUDeviceCore::RawBuffer> uploads;
    std::size_t uploadChunk = 0;  // the chunk of `uploads` being filled
    std::size_t uploadOffset = 0;
    // Owners of the objects the recorded commands refer to, held as untyped shared pointers so one
    // list can take pipelines, buffers, textures and samplers. Vulkan does not hold references
    // itself, so dropping an entry before the fence signals could free an object the device is
    // still reading.
    std::vector<std::shared_ptr<const void>> keepAlive;
    Status status = Status::notEnqueued;
    std::uint64_t submission = 0;  // the device's count of submissions once this one was made
    // True from the opening of an encoder until it ends. While it is set, neither another encoder
    // nor a commit is accepted.
    bool encoderOpen = false;

    // Takes a finished command buffer's resources if the core has some, or makes new ones, and
    // begins recording at once. Nothing here resets a recycled pool or fence, so they must arrive
    // ready: the fence unsignalled and the command buffer able to begin again.
    explicit Impl(std::shared_ptr<GPUDevice> owner) : device(std::move(owner)), core(device->core()) {
        if (auto recycled = core->takeCommandResources()) {
            pool = recycled->pool;
            commandBuffer = recycled->commandBuffer;
            fence = recycled->fence;
            descriptorPools = std::move(recycled->descriptorPools);
            uploads = std::move(recycled->uploads);
        } else {
            VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
            // Without the flag for resetting single command buffers, this command buffer can only
            // be reset by resetting its whole pool. That costs nothing here, as the pool holds
            // just this one.
            poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
            poolInfo.queueFamilyIndex = core->queueFamily;
            gpuCheck(vkCreateCommandPool(core->device, &poolInfo, nullptr, &pool), GPUError::Kind::outOfMemory,
                     "The graphics device could not start a command buffer.", "vkCreateCommandPool");
            VkCommandBufferAllocateInfo allocate{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
            allocate.commandPool = pool;
            allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
            allocate.commandBufferCount = 1;
            vkAllocateCommandBuffers(core->device, &allocate, &commandBuffer);
            VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
            vkCreateFence(core->device, &fenceInfo, nullptr, &fence);
        }
        VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(commandBuffer, &begin);
        // Orders this command buffer's work after what was submitted to the queue before it, so
        // the encoders need no knowledge of earlier command buffers.
        gpuFullBarrier(commandBuffer);
    }

    ~Impl() {
        // Vulkan forbids destroying or reusing a pool, buffer or fence that pending work still
        // uses, so dropping a committed command buffer blocks until the device is done.
        if (status == Status::committed) wait();
        // The vectors are moved into this bundle, so the clean-up below must go through the
        // bundle; the members are empty from here on.
        GPUDeviceCore::CommandResources resources{pool, commandBuffer, fence, std::move(descriptorPools),
                                                  std::move(uploads)};
        // What the device has finished with serves the next command buffer; nothing is kept after
        // an error.
        if (status != Status::error && core->keepCommandResources(resources)) return;
        for (auto descriptorPool : resources.descriptorPools) vkDestroyDescriptorPool(core->device, descriptorPool, nullptr);
        for (auto& upload : resources.uploads) core->destroyRawBuffer(upload);
        if (fence) vkDestroyFence(core->device, fence, nullptr);
        if (pool) vkDestroyCommandPool(core->device, pool, nullptr);
    }

    // Blocks without a time limit until the fence signals, then settles the status. Before a
    // commit, or once the outcome is known, it returns at once, so repeated calls are harmless.
    // Whether the wait succeeds or fails, the keep-alive list is released; only a success is
    // reported to the core as a finished submission.
    void wait() {
        if (status != Status::committed) return;
        const VkResult result = vkWaitForFences(core->device, 1, &fence, VK_TRUE, UINT64_MAX);
        status = result == VK_SUCCESS ? Status::completed : Status::error;
        if (status == Status::completed) core->noteSubmissionFinished(submission);
        keepAlive.clear();
    }

    // The common gate for opening an encoder and for committing. It fails once the command buffer
    // has left the recording state, and also while an encoder is open, so passes can neither nest
    // nor be cut off by a commit.
    void requireRecording() const {
        if (status != Status::notEnqueued) invalid("Work cannot be added after commit.", "command buffer committed");
        if (encoderOpen) invalid("A pass is still open.", "previous encoder not ended");
    }

    // Copies bytes into this command buffer's upload memory; `minimumBytes` zero-pads the copy so
    // a shader never reads past what was given.
    BufferSlot upload(const void* bytes, std::size_t lengthBytes, std::size_t minimumBytes) {
        // Takes the largest of the three, so even an empty upload yields 16 bytes and the
        // descriptor never gets a zero range, which Vulkan does not allow. A 12-byte copy with no
        // minimum takes up 16 bytes, the last 4 of them zero.
        const std::size_t size = std::max<std::size_t>({lengthBytes, minimumBytes, 16});
        // Rounds up to the next multiple of 256. After a 20-byte copy at offset 0 the next free
        // byte is 20, so the following copy starts at 256; one that ends exactly at 256 lets the
        // next start there too.
        std::size_t offset = (uploadOffset + kUploadAlignment - 1) / kUploadAlignment * kUploadAlignment;
        // Recycled chunks are used in turn before a new one is made; the bytes are copied or padded
        // below, so a chunk is never cleared first.
        while (uploadChunk < uploads.size() && offset + size > uploads[uploadChunk].size) {
            ++uploadChunk;
            offset = 0;
        }
        // No chunk left can take the request, so one is added that is certain to fit it: a 3 MiB
        // request gets a 3 MiB chunk, a 200-byte one gets the usual 1 MiB. Both usage flags are
        // set because the type of block that will read the bytes is not known here.
        if (uploadChunk == uploads.size()) {
            uploads.push_back(core->makeRawBuffer(std::max(kUploadChunkBytes, size),
                                                  VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
                                                  false));
            offset = 0;
        }
        auto* target = static_cast<std::uint8_t*>(uploads[uploadChunk].mapped) + offset;
        if (bytes && lengthBytes) std::memcpy(target, bytes, lengthBytes);
        if (size > lengthBytes) std::memset(target + lengthBytes, 0, size - lengthBytes);
        uploadOffset = offset + size;
        // The range is the padded size, not the caller's length, and the pointer leads to the copy
        // in mapped memory. A draw can therefore copy the bytes again later without needing the
        // caller's memory.
        return BufferSlot{uploads[uploadChunk].buffer, offset, size, target};
    }

    // Hands out one descriptor set. A set is not returned singly: it stays allocated until its
    // pool is emptied or destroyed, which is what lets recorded commands go on using it.
    VkDescriptorSet allocateSet(VkDescriptorSetLayout layout) {
        VkDescriptorSetAllocateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        info.descriptorSetCount = 1;
        info.pSetLayouts = &layout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        // Recycled pools come emptied; each is used until it is full.
        for (; descriptorPool < descriptorPools.size(); ++descriptorPool) {
            info.descriptorPool = descriptorPools[descriptorPool];
            // Any failure counts as a full pool and moves on to the next. The index persists
            // between calls, so a pool that has been passed over is not tried again by this
            // command buffer.
            if (vkAllocateDescriptorSets(core->device, &info, &set) == VK_SUCCESS) return set;
        }
        const VkDescriptorPoolSize sizes[] = {
            {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 256},  {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 256},
            {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 256}, {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 256},
            {VK_DESCRIPTOR_TYPE_SAMPLER, 256},         {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 256},
        };
        VkDescriptorPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
        // A pool is full when either limit is reached: 128 sets, or 256 descriptors of one type.
        // With four uniform buffers per set, the uniform descriptors run out after 64 sets, well
        // before the set limit.
        poolInfo.maxSets = 128;
        // Must match the number of entries in the array above.
        poolInfo.poolSizeCount = 6;
        poolInfo.pPoolSizes = sizes;
        VkDescriptorPool made = VK_NULL_HANDLE;
        gpuCheck(vkCreateDescriptorPool(core->device, &poolInfo, nullptr, &made), GPUError::Kind::outOfMemory,
                 "The graphics device ran out of binding memory.", "vkCreateDescriptorPool");
        descriptorPools.push_back(made);
        descriptorPool = descriptorPools.size() - 1;
        info.descriptorPool = made;
        // A failure in a brand-new pool means that another pool of the same size would not help,
        // so it is reported instead of retried.
        gpuCheck(vkAllocateDescriptorSets(core->device, &info, &set), GPUError::Kind::outOfMemory,
                 "The graphics device ran out of binding memory.", "vkAllocateDescriptorSets");
        return set;
    }

    // Writes every resource the pipeline declares from the bound slots (vertex slots for
    // resources the vertex stage uses, then the other stage's), standing in empty slots.
    void bindResources(const GPUPipelineLayout& layout, VkPipelineBindPoint bindPoint, const StageBindings* vertex,
                       const StageBindings& other) {
        // A pipeline without descriptor sets has nothing to write, and the bind call below
        // requires at least one set.
        if (layout.setLayouts.empty()) return;
        std::vector<VkDescriptorSet> sets;
        // New sets are made on each call instead of updating the last ones, because earlier draws
        // in this command buffer may refer to those, and Vulkan does not allow a plain set to
        // change once it is bound in recorded commands.
        for (auto setLayout : layout.setLayouts) sets.push_back(allocateSet(setLayout));
        // The writes keep pointers to these entries until the update call below. A deque leaves
        // existing elements in place when it grows at the end; a vector could move them and leave
        // the earlier pointers dangling.
        std::deque<VkDescriptorBufferInfo> bufferInfos;
        std::deque<VkDescriptorImageInfo> imageInfos;
        std::vector<VkWriteDescriptorSet> writes;
        for (const auto& resource : layout.resources) {
            const bool vertexFirst = vertex && (resource.stages & VK_SHADER_STAGE_VERTEX_BIT);
            // Looks the binding up in one of the three tables, chosen by a member pointer, and
            // returns the slot or null. A resource used by both stages takes the vertex slot if
            // there is one and otherwise falls back to the other stage's table. Compute passes no
            // vertex table, so only the second lookup runs.
            auto pick = [&](auto member) -> const auto* {
                if (vertexFirst) {
                    auto& table = vertex->*member;
                    if (auto it = table.find(resource.binding); it != table.end()) return &it->second;
                }
                auto& table = other.*member;
                if (auto it = table.find(resource.binding); it != table.end()) return &it->second;
                // The cast gives null the same pointer type as the other returns, which the
                // deduced return type requires.
                return static_cast<decltype(&table.begin()->second)>(nullptr);
            };
            VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
            write.dstSet = sets[resource.set];
            write.dstBinding = resource.binding;
            write.descriptorCount = 1;
            using Type = GPUShaderResource::Type;
            switch (resource.type) {
            case Type::uniformBuffer:
            case Type::storageBuffer: {
                const BufferSlot* slot = pick(&StageBindings::buffers);
                // An empty slot reads zeros: a block declared as 48 bytes gets 48 zero bytes from
                // upload memory, and one with a declared size of 0 still gets 16.
                const BufferSlot chosen = slot ? *slot : upload(nullptr, 0, resource.declaredSizeBytes);
                bufferInfos.push_back({chosen.buffer, chosen.offset, chosen.range});
                write.descriptorType = resource.type == Type::uniformBuffer ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER
                                                                            : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
                write.pBufferInfo = &bufferInfos.back();
                break;
            }
            case Type::combinedImageSampler:
            case Type::sampledImage:
            case Type::storageImage:
            case Type::sampler: {
                VkDescriptorImageInfo info{};
                info.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
                if (resource.type != Type::sampler) {
                    const auto* texture = pick(&StageBindings::textures);
                    // A slot may be absent or may hold a null pointer, as the setters store
                    // whatever they are given. Both count as empty and get the fallback texture,
                    // so the descriptor always has an image view.
                    std::shared_ptr<GPUTexture> chosen = texture && *texture ? *texture : nullptr;
                    if (!chosen) chosen = core->fallbackTexture(resource.type == Type::storageImage, device);
                    // Textures and samplers are retained here, when a draw or dispatch really uses
                    // them, while buffers are retained as soon as they are set because their slot
                    // keeps only a raw handle.
                    keepAlive.push_back(chosen);
                    info.imageView = chosen->impl().view;
                }
                // A combined image sampler passes through both this block and the one above,
                // taking its texture and its sampler from the same binding number.
                if (resource.type == Type::combinedImageSampler || resource.type == Type::sampler) {
                    const auto* sampler = pick(&StageBindings::samplers);
                    std::shared_ptr<GPUSamplerState> chosen = sampler && *sampler ? *sampler : nullptr;
                    if (!chosen) chosen = core->fallbackSampler(device);
                    keepAlive.push_back(chosen);
                    info.sampler = chosen->impl().sampler;
                }
                imageInfos.push_back(info);
                write.descriptorType = resource.type == Type::combinedImageSampler ? VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER
                                       : resource.type == Type::sampledImage       ? VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE
                                       : resource.type == Type::storageImage       ? VK_DESCRIPTOR_TYPE_STORAGE_IMAGE
                                                                                   : VK_DESCRIPTOR_TYPE_SAMPLER;
                write.pImageInfo = &imageInfos.back();
                break;
            }
            }
            writes.push_back(write);
        }
        // One update for all the sets, made before they are bound: the descriptors must be in
        // place by then, and the info entries need to live only until this call returns.
        vkUpdateDescriptorSets(core->device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
        vkCmdBindDescriptorSets(commandBuffer, bindPoint, layout.layout, 0, static_cast<std::uint32_t>(sets.size()),
                                sets.data(), 0, nullptr);
    }
};

GPUCommandBuffer::GPUCommandBuffer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is a complete type, as the unique pointer needs that to delete it. It
// can block, since destroying a committed Impl waits for the device.
GPUCommandBuffer::~GPUCommandBuffer() = default;

GPUCommandQueue::GPUCommandQueue(std::shared_ptr<GPUDevice> device) : device_(std::move(device)) {}

// The command buffer it returns is already recording; there is no separate begin step.
std::unique_ptr<GPUCommandBuffer> GPUCommandQueue::commandBuffer() {
    return std::make_unique<GPUCommandBuffer>(std::make_unique<GPUCommandBuffer::Impl>(device_));
}

// Ends recording and hands the work to the queue without waiting for it. It can succeed only once,
// and every encoder has to be ended first.
void GPUCommandBuffer::commit() {
    impl_->requireRecording();
    auto& core = *impl_->core;
    // Orders this work before whatever is submitted to the queue later, the counterpart of the
    // barrier recorded when the command buffer began.
    gpuFullBarrier(impl_->commandBuffer);
    vkEndCommandBuffer(impl_->commandBuffer);
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &impl_->commandBuffer;
    VkResult result;
    {
        // A Vulkan queue may be used by only one thread at a time. Counting under the same lock
        // makes the submission numbers follow the order in which the queue received the work.
        std::lock_guard lock(core.queueMutex);
        result = vkQueueSubmit(core.queue, 1, &submit, impl_->fence);
        if (result == VK_SUCCESS) impl_->submission = ++core.submissions;
    }
    if (result != VK_SUCCESS) {
        // Set before the check reports the failure, so the destructor neither waits on a fence
        // that will never signal nor hands the resources back for reuse.
        impl_->status = Status::error;
        gpuCheck(result, GPUError::Kind::submissionFailed, "The graphics device refused the work.", "vkQueueSubmit");
    }
    impl_->status = Status::committed;
}

void GPUCommandBuffer::waitUntilCompleted() { impl_->wait(); }
GPUCommandBuffer::Status GPUCommandBuffer::status() const { return impl_->status; }

// ---- render encoder ----

// Ends an encoder once: `finish` closes what the encoder itself opened, then a full barrier orders
// its work before whatever the command buffer records next, which may then open a new encoder.
template <typename EncoderImpl, typename Finish>
void endEncoderOnce(EncoderImpl& encoder, Finish finish) {
    // Encoders reach this both from endEncoding and from their destructor. The flag makes the
    // second call do nothing; otherwise a late destructor could record into a committed command
    // buffer or mark a newer encoder as closed.
    if (encoder.ended) return;
    encoder.ended = true;
    // Has to come before the barrier: a render pass must be closed first, as a general barrier is
    // not allowed inside dynamic rendering.
    finish();
    gpuFullBarrier(encoder.owner->commandBuffer);
    encoder.owner->encoderOpen = false;
}

// A compute or blit encoder on a command buffer that is recording.
template <typename Encoder>
std::unique_ptr<Encoder> openEncoder(GPUCommandBuffer::Impl& buffer) {
    buffer.requireRecording();
    buffer.encoderOpen = true;
    auto encoderImpl = std::make_unique<typename Encoder::Impl>();
    encoderImpl->owner = &buffer;
    return std::make_unique<Encoder>(std::move(encoderImpl));
}

struct GPURenderCommandEncoder::Impl {
    GPUCommandBuffer::Impl* owner = nullptr;
    std::shared_ptr<GPURenderPipelineState> pipeline;
    StageBindings vertex;
    StageBindings fragment;
    // Set by changes to the pipeline or the bound slots and cleared when a draw has written new
    // descriptor sets. It starts true so the first draw binds its sets; draws with nothing changed
    // in between reuse the last ones.
    bool dirty = true;
    bool ended = false;

    void end() {
        endEncoderOnce(*this, [this] { vkCmdEndRendering(owner->commandBuffer); });
    }
};

// Checks the attachments, translates them to Vulkan and begins dynamic rendering. The checks come
// before the begin call and the busy mark, so a rejected pass leaves no open rendering behind and
// the command buffer can still take another encoder.
std::unique_ptr<GPURenderCommandEncoder> GPUCommandBuffer::renderCommandEncoder(const GPURenderPassDescriptor& pass) {
    impl_->requireRecording();
    std::uint32_t width = 0, height = 0, colorCount = 0;
    // The first texture seen fixes the size of the pass, and later ones, depth included, must
    // match it. A width still at 0 afterwards means that no attachment had a texture.
    auto takeSize = [&](const std::shared_ptr<GPUTexture>& texture) {
        if (width == 0) {
            width = texture->width();
            height = texture->height();
        } else if (texture->width() != width || texture->height() != height) {
            invalid("The textures of a render pass must have one size.", "attachment sizes differ");
        }
    };
    std::vector<VkRenderingAttachmentInfo> colors;
    for (std::size_t i = 0; i < pass.colorAttachments.size(); ++i) {
        const auto& attachment = pass.colorAttachments[i];
        // Ends up as the last used index plus one, so gaps keep their place. With textures at 0
        // and 2 the count is 3, and slot 1 becomes an entry without an image view, which Vulkan
        // treats as unused; the shader's output locations stay aligned.
        if (attachment.texture) colorCount = static_cast<std::uint32_t>(i + 1);
    }
    for (std::uint32_t i = 0; i < colorCount; ++i) {
        const auto& attachment = pass.colorAttachments[i];
        VkRenderingAttachmentInfo info{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        if (attachment.texture) {
            if (!gpuHasUsage(attachment.texture->usage(), GPUTextureUsage::renderTarget)) {
                invalid("A texture drawn into must be made as a render target.", "colour attachment without usage");
            }
            takeSize(attachment.texture);
            impl_->keepAlive.push_back(attachment.texture);
            info.imageView = attachment.texture->impl().view;
            info.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
            info.loadOp = loadOp(attachment.loadAction);
            info.storeOp = storeOp(attachment.storeAction);
            info.clearValue.color = {{static_cast<float>(attachment.clearColor.red),
                                      static_cast<float>(attachment.clearColor.green),
                                      static_cast<float>(attachment.clearColor.blue),
                                      static_cast<float>(attachment.clearColor.alpha)}};
            if (resolves(attachment.storeAction)) {
                const auto& resolve = attachment.resolveTexture;
                // Averaging samples makes sense only from a multisampled source into a
                // single-sampled target, and Vulkan also requires the two to agree in format, so
                // each condition is checked before the resolve is set up.
                if (!resolve || resolve->sampleCount() != 1 || attachment.texture->sampleCount() == 1 ||
                    resolve->pixelFormat() != attachment.texture->pixelFormat() ||
                    resolve->width() != attachment.texture->width() || resolve->height() != attachment.texture->height()) {
                    invalid("A multisample resolve needs a single-sample texture of the same size and format.",
                            "bad resolve texture");
                }
                impl_->keepAlive.push_back(resolve);
                info.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
                info.resolveImageView = resolve->impl().view;
                info.resolveImageLayout = VK_IMAGE_LAYOUT_GENERAL;
            }
        }
        colors.push_back(info);
    }
    VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    VkRenderingAttachmentInfo stencil{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    bool hasDepth = false, hasStencil = false;
    if (pass.depthStencilAttachment && pass.depthStencilAttachment->texture) {
        const auto& attachment = *pass.depthStencilAttachment;
        const auto format = attachment.texture->pixelFormat();
        takeSize(attachment.texture);
        impl_->keepAlive.push_back(attachment.texture);
        hasDepth = gpuPixelFormatHasDepth(format);
        hasStencil = gpuPixelFormatHasStencil(format);
        if (!hasDepth && !hasStencil) invalid("A depth or stencil attachment needs a depth or stencil format.", "colour format");
        // Depth and stencil live in one image and share its view. Each still has its own load,
        // store and clear settings, and only the parts the format really has are passed on below.
        depth.imageView = stencil.imageView = attachment.texture->impl().view;
        depth.imageLayout = stencil.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
        depth.loadOp = loadOp(attachment.depthLoadAction);
        depth.storeOp = storeOp(attachment.depthStoreAction);
        depth.clearValue.depthStencil = {static_cast<float>(attachment.clearDepth), 0};
        stencil.loadOp = loadOp(attachment.stencilLoadAction);
        stencil.storeOp = storeOp(attachment.stencilStoreAction);
        stencil.clearValue.depthStencil = {0, attachment.clearStencil};
    }
    if (width == 0) invalid("A render pass needs a texture to draw into.", "no attachments");
    const GPURegion area = pass.renderArea.value_or(GPURegion{0, 0, width, height});
    // The offsets are compared with what remains instead of adding, which could overflow. With a
    // width of 100 and an area width of 120 the unsigned subtraction wraps to a huge number and
    // that test passes, but the later comparison of 120 with 100 rejects the area.
    if (area.width == 0 || area.height == 0 || area.x > width - area.width || area.y > height - area.height ||
        area.width > width || area.height > height) {
        invalid("A render pass's area must lie inside its textures.", "render area outside the attachments");
    }

    VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
    rendering.renderArea = {{static_cast<std::int32_t>(area.x), static_cast<std::int32_t>(area.y)},
                            {area.width, area.height}};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = static_cast<std::uint32_t>(colors.size());
    rendering.pColorAttachments = colors.data();
    rendering.pDepthAttachment = hasDepth ? &depth : nullptr;
    rendering.pStencilAttachment = hasStencil ? &stencil : nullptr;
    VkCommandBuffer commandBuffer = impl_->commandBuffer;
    vkCmdBeginRendering(commandBuffer, &rendering);
    impl_->encoderOpen = true;

    auto encoderImpl = std::make_unique<GPURenderCommandEncoder::Impl>();
    encoderImpl->owner = impl_.get();
    auto encoder = std::make_unique<GPURenderCommandEncoder>(std::move(encoderImpl));
    // Viewport, scissor and stencil reference are set as commands, so a pass starts with defined
    // values for them even if the caller sets none. The viewport covers the whole texture while
    // the scissor is limited to the render area.
    encoder->setViewport(0, 0, width, height);
    encoder->setScissorRect(area);
    encoder->setStencilReferenceValue(0);
    return encoder;
}

GPURenderCommandEncoder::GPURenderCommandEncoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GPURenderCommandEncoder::~GPURenderCommandEncoder() {
    if (impl_) impl_->end();
}

void GPURenderCommandEncoder::setRenderPipelineState(const std::shared_ptr<GPURenderPipelineState>& pipeline) {
    // A null pipeline is ignored and the previous one stays bound.
    if (!pipeline) return;
    impl_->pipeline = pipeline;
    impl_->owner->keepAlive.push_back(pipeline);
    vkCmdBindPipeline(impl_->owner->commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->impl().pipeline);
    // Another pipeline may declare other sets and bindings, so the resources have to be written
    // again for its layout even when no slot has changed.
    impl_->dirty = true;
}

// Depth limits are clamped to 0 to 1, the range core Vulkan accepts. For a height of 1080 at
// origin 0 the viewport starts at 1080 with height -1080, so clip-space y of 1 lands on row 0 and
// -1 on row 1080.
void GPURenderCommandEncoder::setViewport(double originX, double originY, double width, double height, double znear,
                                          double zfar) {
    // A flipped viewport keeps clip-space y pointing up while rows run top-down, as the plug-ins'
    // shaders expect.
    VkViewport viewport{static_cast<float>(originX),
                        static_cast<float>(originY + height),
                        static_cast<float>(width),
                        static_cast<float>(-height),
                        static_cast<float>(std::clamp(znear, 0.0, 1.0)),
                        static_cast<float>(std::clamp(zfar, 0.0, 1.0))};
    vkCmdSetViewport(impl_->owner->commandBuffer, 0, 1, &viewport);
}

void GPURenderCommandEncoder::setScissorRect(const GPURegion& rect) {
    VkRect2D scissor{{static_cast<std::int32_t>(rect.x), static_cast<std::int32_t>(rect.y)}, {rect.width, rect.height}};
    vkCmdSetScissor(impl_->owner->commandBuffer, 0, 1, &scissor);
}

void GPURenderCommandEncoder::setStencilReferenceValue(std::uint32_t value) {
    vkCmdSetStencilReference(impl_->owner->commandBuffer, VK_STENCIL_FACE_FRONT_AND_BACK, value);
}

void GPURenderCommandEncoder::setVertexBytes(const void* bytes, std::size_t lengthBytes, std::uint32_t index) {
    // The bytes are copied at once, so the caller may reuse its memory after the call. Setting the
    // same index again takes new upload memory, which leaves the values of draws already recorded
    // untouched. No minimum is given because the pipeline, and with it the declared size, may
    // still change before the draw.
    impl_->vertex.buffers[index] = impl_->owner->upload(bytes, lengthBytes, 0);
    impl_->dirty = true;
}
void GPURenderCommandEncoder::setVertexBuffer(const std::shared_ptr<GPUBuffer>& buffer, std::size_t offsetBytes,
                                              std::uint32_t index) {
    if (!buffer) return void(impl_->vertex.buffers.erase(index));
    impl_->owner->keepAlive.push_back(buffer);
    // The whole-size range reaches from the offset to the end of the buffer.
    impl_->vertex.buffers[index] = BufferSlot{buffer->impl().raw.buffer, offsetBytes, VK_WHOLE_SIZE};
    impl_->dirty = true;
}
void GPURenderCommandEncoder::setVertexTexture(const std::shared_ptr<GPUTexture>& texture, std::uint32_t index) {
    // Null is stored as it is and later counts as an empty slot, so it serves to unbind a texture.
    impl_->vertex.textures[index] = texture;
    impl_->dirty = true;
}
void GPURenderCommandEncoder::setFragmentBytes(const void* bytes, std::size_t lengthBytes, std::uint32_t index) {
    impl_->fragment.buffers[index] = impl_->owner->upload(bytes, lengthBytes, 0);
    impl_->dirty = true;
}
void GPURenderCommandEncoder::setFragmentBuffer(const std::shared_ptr<GPUBuffer>& buffer, std::size_t offsetBytes,
                                                std::uint32_t index) {
    if (!buffer) return void(impl_->fragment.buffers.erase(index));
    impl_->owner->keepAlive.push_back(buffer);
    impl_->fragment.buffers[index] = BufferSlot{buffer->impl().raw.buffer, offsetBytes, VK_WHOLE_SIZE};
    impl_->dirty = true;
}
void GPURenderCommandEncoder::setFragmentTexture(const std::shared_ptr<GPUTexture>& texture, std::uint32_t index) {
    impl_->fragment.textures[index] = texture;
    impl_->dirty = true;
}
void GPURenderCommandEncoder::setFragmentSamplerState(const std::shared_ptr<GPUSamplerState>& sampler,
                                                      std::uint32_t index) {
    impl_->fragment.samplers[index] = sampler;
    impl_->dirty = true;
}

// Brings the descriptor sets up to date if something changed, then records the draw. Setters may
// be called in any order before it, since slots are matched to the pipeline's layout only here.
void GPURenderCommandEncoder::drawPrimitives(GPUPrimitiveType type, std::uint32_t vertexStart,
                                             std::uint32_t vertexCount, std::uint32_t instanceCount) {
    if (!impl_->pipeline) invalid("Drawing needs a pipeline.", "draw without a pipeline");
    if (impl_->ended) invalid("The pass has ended.", "draw after endEncoding");
    auto* owner = impl_->owner;
    if (impl_->dirty) {
        // Bytes of a uniform block shorter than the shader declares are padded with zeros.
        const auto& layout = impl_->pipeline->impl().layout;
        for (auto* stage : {&impl_->vertex, &impl_->fragment}) {
            for (auto& [index, slot] : stage->buffers) {
                for (const auto& resource : layout.resources) {
                    // Only slots set from bytes have a source to copy from. Twelve bytes set for a
                    // 48-byte block were stored with a range of 16; here those 16 are copied to a
                    // new place with 32 zero bytes after them. The slot then has a range of 48, so
                    // later draws do not copy it again for this block.
                    if (resource.binding == index && slot.uploaded && slot.range < resource.declaredSizeBytes) {
                        slot = owner->upload(slot.uploaded, slot.range, resource.declaredSizeBytes);
                    }
                }
            }
        }
        owner->bindResources(layout, VK_PIPELINE_BIND_POINT_GRAPHICS, &impl_->vertex, impl_->fragment);
        impl_->dirty = false;
    }
    // Topology is set as a command for each draw, so one pipeline can serve different primitive
    // types.
    vkCmdSetPrimitiveTopology(owner->commandBuffer, gpuTopology(type));
    vkCmdDraw(owner->commandBuffer, vertexCount, instanceCount, vertexStart, 0);
}

void GPURenderCommandEncoder::endEncoding() { impl_->end(); }

// ---- compute encoder ----

struct GPUComputeCommandEncoder::Impl {
    GPUCommandBuffer::Impl* owner = nullptr;
    std::shared_ptr<GPUComputePipelineState> pipeline;
    StageBindings bindings;
    bool dirty = true;
    bool ended = false;
    void end() {
        // Nothing of its own to close, unlike the render pass; the shared code still records the
        // barrier and frees the command buffer for the next encoder.
        endEncoderOnce(*this, [] {});
    }
};

std::unique_ptr<GPUComputeCommandEncoder> GPUCommandBuffer::computeCommandEncoder() {
    return openEncoder<GPUComputeCommandEncoder>(*impl_);
}

GPUComputeCommandEncoder::GPUComputeCommandEncoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GPUComputeCommandEncoder::~GPUComputeCommandEncoder() {
    if (impl_) impl_->end();
}
void GPUComputeCommandEncoder::setComputePipelineState(const std::shared_ptr<GPUComputePipelineState>& pipeline) {
    if (!pipeline) return;
    impl_->pipeline = pipeline;
    impl_->owner->keepAlive.push_back(pipeline);
    vkCmdBindPipeline(impl_->owner->commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline->impl().pipeline);
    impl_->dirty = true;
}
void GPUComputeCommandEncoder::setBytes(const void* bytes, std::size_t lengthBytes, std::uint32_t index) {
    impl_->bindings.buffers[index] = impl_->owner->upload(bytes, lengthBytes, 0);
    impl_->dirty = true;
}
void GPUComputeCommandEncoder::setBuffer(const std::shared_ptr<GPUBuffer>& buffer, std::size_t offsetBytes,
                                         std::uint32_t index) {
    if (!buffer) return void(impl_->bindings.buffers.erase(index));
    impl_->owner->keepAlive.push_back(buffer);
    // Only the raw handle goes into the slot, which is why the buffer is put on the keep-alive
    // list just before.
    impl_->bindings.buffers[index] = BufferSlot{buffer->impl().raw.buffer, offsetBytes, VK_WHOLE_SIZE};
    impl_->dirty = true;
}
void GPUComputeCommandEncoder::setTexture(const std::shared_ptr<GPUTexture>& texture, std::uint32_t index) {
    impl_->bindings.textures[index] = texture;
    impl_->dirty = true;
}
void GPUComputeCommandEncoder::setSamplerState(const std::shared_ptr<GPUSamplerState>& sampler, std::uint32_t index) {
    impl_->bindings.samplers[index] = sampler;
    impl_->dirty = true;
}
// Counts are workgroups, not pixels. For a shader with 8x8 groups, a 100 by 60 image needs 13 by 8
// of them, rounding up so the edges are covered.
void GPUComputeCommandEncoder::dispatchThreadgroups(std::uint32_t countX, std::uint32_t countY, std::uint32_t countZ) {
    if (!impl_->pipeline) invalid("A dispatch needs a pipeline.", "dispatch without a pipeline");
    if (impl_->dirty) {
        // With no vertex table, each resource is looked up in this encoder's single table.
        impl_->owner->bindResources(impl_->pipeline->impl().layout, VK_PIPELINE_BIND_POINT_COMPUTE, nullptr,
                                    impl_->bindings);
        impl_->dirty = false;
    }
    vkCmdDispatch(impl_->owner->commandBuffer, countX, countY, countZ);
}
void GPUComputeCommandEncoder::endEncoding() { impl_->end(); }

// ---- blit encoder ----

struct GPUBlitCommandEncoder::Impl {
    GPUCommandBuffer::Impl* owner = nullptr;
    bool ended = false;
    void end() {
        endEncoderOnce(*this, [] {});
    }
};

std::unique_ptr<GPUBlitCommandEncoder> GPUCommandBuffer::blitCommandEncoder() {
    return openEncoder<GPUBlitCommandEncoder>(*impl_);
}

GPUBlitCommandEncoder::GPUBlitCommandEncoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GPUBlitCommandEncoder::~GPUBlitCommandEncoder() {
    if (impl_) impl_->end();
}

// Tests a rectangle without ever adding position and size, so large values cannot wrap around. In
// a texture 100 wide, x of 90 leaves 10, and a width of 20 is refused. Empty rectangles are
// refused as well, since Vulkan copies need a non-zero extent.
static bool fits(const GPUTexture& texture, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    return width > 0 && height > 0 && x <= texture.width() && width <= texture.width() - x && y <= texture.height() &&
           height <= texture.height() - y;
}

// Copies between buffers and images must name exactly one aspect, so a format with both depth and
// stencil is treated as depth.
static VkImageAspectFlags singleAspect(GPUPixelFormat format) {
    if (gpuPixelFormatHasDepth(format)) return VK_IMAGE_ASPECT_DEPTH_BIT;
    if (gpuPixelFormatHasStencil(format)) return VK_IMAGE_ASPECT_STENCIL_BIT;
    return VK_IMAGE_ASPECT_COLOR_BIT;
}

// Copies the region at its own size, with no scaling or conversion. Both textures need the same
// format and sample count, and the region must fit in the source and, at the new position, in the
// destination.
void GPUBlitCommandEncoder::copyTexture(const std::shared_ptr<GPUTexture>& source, const GPURegion& sourceRegion,
                                        const std::shared_ptr<GPUTexture>& destination, std::uint32_t destinationX,
                                        std::uint32_t destinationY) {
    if (!source || !destination || source->pixelFormat() != destination->pixelFormat() ||
        source->sampleCount() != destination->sampleCount() ||
        !fits(*source, sourceRegion.x, sourceRegion.y, sourceRegion.width, sourceRegion.height) ||
        !fits(*destination, destinationX, destinationY, sourceRegion.width, sourceRegion.height)) {
        invalid("Textures can only be copied between matching formats and inside their bounds.", "bad texture copy");
    }
    impl_->owner->keepAlive.push_back(source);
    impl_->owner->keepAlive.push_back(destination);
    VkImageCopy copy{};
    copy.srcSubresource = {singleAspect(source->pixelFormat()), 0, 0, 1};
    // The formats were checked to be equal, so both sides have the same aspect.
    copy.dstSubresource = copy.srcSubresource;
    copy.srcOffset = {static_cast<std::int32_t>(sourceRegion.x), static_cast<std::int32_t>(sourceRegion.y), 0};
    copy.dstOffset = {static_cast<std::int32_t>(destinationX), static_cast<std::int32_t>(destinationY), 0};
    copy.extent = {sourceRegion.width, sourceRegion.height, 1};
    vkCmdCopyImage(impl_->owner->commandBuffer, source->impl().image, VK_IMAGE_LAYOUT_GENERAL, destination->impl().image,
                   VK_IMAGE_LAYOUT_GENERAL, 1, &copy);
}

void GPUBlitCommandEncoder::copyBufferToTexture(const std::shared_ptr<GPUBuffer>& source, std::size_t sourceOffsetBytes,
                                                const std::shared_ptr<GPUTexture>& destination, const GPURegion& region) {
    if (!source || !destination || !fits(*destination, region.x, region.y, region.width, region.height) ||
        destination->sampleCount() != 1 || sourceOffsetBytes > source->lengthBytes() ||
        source->lengthBytes() - sourceOffsetBytes <
            std::size_t(region.width) * region.height * gpuBytesPerPixel(destination->pixelFormat())) {
        invalid("The buffer does not hold the texture region.", "bad buffer-to-texture copy");
    }
    impl_->owner->keepAlive.push_back(source);
    impl_->owner->keepAlive.push_back(destination);
    // Row length and image height stay zero, which tells Vulkan that the rows are packed tightly,
    // matching the size check above.
    VkBufferImageCopy copy{};
    copy.bufferOffset = sourceOffsetBytes;
    copy.imageSubresource = {singleAspect(destination->pixelFormat()), 0, 0, 1};
    copy.imageOffset = {static_cast<std::int32_t>(region.x), static_cast<std::int32_t>(region.y), 0};
    copy.imageExtent = {region.width, region.height, 1};
    vkCmdCopyBufferToImage(impl_->owner->commandBuffer, source->impl().raw.buffer, destination->impl().image,
                           VK_IMAGE_LAYOUT_GENERAL, 1, &copy);
}

// The reverse of the copy into a texture, with the same packed rows and size rule. The call only
// records the copy, so the buffer holds the pixels once the command buffer has been committed and
// has completed.
void GPUBlitCommandEncoder::copyTextureToBuffer(const std::shared_ptr<GPUTexture>& source, const GPURegion& region,
                                                const std::shared_ptr<GPUBuffer>& destination,
                                                std::size_t destinationOffsetBytes) {
    if (!source || !destination || !fits(*source, region.x, region.y, region.width, region.height) ||
        source->sampleCount() != 1 || destinationOffsetBytes > destination->lengthBytes() ||
        destination->lengthBytes() - destinationOffsetBytes <
            std::size_t(region.width) * region.height * gpuBytesPerPixel(source->pixelFormat())) {
        invalid("The buffer cannot hold the texture region.", "bad texture-to-buffer copy");
    }
    impl_->owner->keepAlive.push_back(source);
    impl_->owner->keepAlive.push_back(destination);
    VkBufferImageCopy copy{};
    copy.bufferOffset = destinationOffsetBytes;
    copy.imageSubresource = {singleAspect(source->pixelFormat()), 0, 0, 1};
    copy.imageOffset = {static_cast<std::int32_t>(region.x), static_cast<std::int32_t>(region.y), 0};
    copy.imageExtent = {region.width, region.height, 1};
    vkCmdCopyImageToBuffer(impl_->owner->commandBuffer, source->impl().image, VK_IMAGE_LAYOUT_GENERAL,
                           destination->impl().raw.buffer, 1, &copy);
}

void GPUBlitCommandEncoder::fillBuffer(const std::shared_ptr<GPUBuffer>& buffer, std::size_t offsetBytes,
                                       std::size_t lengthBytes, std::uint8_t value) {
    // Vulkan fills whole 32-bit words, hence the multiples of 4. Comparing the length with what
    // remains after the offset avoids a sum that could overflow.
    if (!buffer || offsetBytes % 4 != 0 || lengthBytes % 4 != 0 || offsetBytes > buffer->lengthBytes() ||
        lengthBytes > buffer->lengthBytes() - offsetBytes) {
        invalid("The fill does not fit the buffer.", "fill offset and length must be inside and multiples of 4");
    }
    // A fill of zero bytes is accepted and does nothing; it must not reach Vulkan, which requires
    // a size above zero.
    if (lengthBytes == 0) return;
    impl_->owner->keepAlive.push_back(buffer);
    // Repeats the byte in all four places of the word, so 0xAB becomes 0xABABABAB and the result
    // does not depend on byte order.
    const std::uint32_t word = value * 0x01010101u;
    vkCmdFillBuffer(impl_->owner->commandBuffer, buffer->impl().raw.buffer, offsetBytes, lengthBytes, word);
}

void GPUBlitCommandEncoder::endEncoding() { impl_->end(); }

}  // namespace vantrel
