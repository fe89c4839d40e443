// Pipelines from SPIR-V: the shaders' resources are read from the modules themselves, so any
// SPIR-V (built-in or compiled from a user's shader) gets a matching layout.

#include <spirv_cross/spirv_cross_c.h>

#include <algorithm>
#include <map>

#include "Platform/GPU/GPUDevice.hpp"
#include "Platform/GPU/GPUSoftwareDriverSPIRV.hpp"
#include "Platform/GPU/GPUVulkan.hpp"

namespace vantrel {

namespace {

// Scope guard for a SPIRV-Cross context. The parsed module, compiler and resource lists that
// reflect() obtains live in the context's memory, so whatever must outlast it is copied out first.
struct SpvcContext {
    spvc_context context = nullptr;
    SpvcContext() { spvc_context_create(&context); }
    ~SpvcContext() {
        if (context) spvc_context_destroy(context);
    }
};

// The label and the failed step go into the detail; an empty label reads as "pipeline:
// vkCreatePipelineLayout failed". Because this throws, whatever was built so far is released by
// the destructors of the objects holding it.
[[noreturn]] void pipelineFailure(const std::string& label, const std::string& detail) {
    throw GPUError(GPUError::Kind::pipelineFailed, "A shader could not be prepared for the graphics device.",
                   (label.empty() ? std::string("pipeline") : label) + ": " + detail);
}

struct Reflection {
    std::vector<GPUShaderResource> resources;
    std::uint32_t localSizeX = 1;
};

// Collects one stage's bindings by asking SPIRV-Cross for each resource kind in turn. Pass the
// same words that go into the ShaderModule: forDevice() may change descriptor kinds or add a
// binding, and the layout has to match what the driver sees.
Reflection reflect(const GPUShaderFunction& function, VkShaderStageFlags stage, const std::string& label) {
    if (function.spirv.empty()) pipelineFailure(label, "empty SPIR-V module");
    SpvcContext holder;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    // The compiler is created only if the parse succeeded. It takes ownership of the parsed module
    // instead of copying it, so ir is not to be used afterwards.
    if (spvc_context_parse_spirv(holder.context, function.spirv.data(), function.spirv.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(holder.context, SPVC_BACKEND_NONE, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                     &compiler) != SPVC_SUCCESS) {
        // The message belongs to the context, so it is copied into a string before the throw
        // unwinds holder.
        pipelineFailure(label, std::string("unreadable SPIR-V: ") + spvc_context_get_last_error_string(holder.context));
    }
    spvc_resources resources = nullptr;
    spvc_compiler_create_shader_resources(compiler, &resources);
    Reflection out;
    // The naming schemes cross here: SPIRV-Cross's sampled image is a texture joined with its
    // sampler, while a texture bound on its own is its separate image.
    const std::pair<spvc_resource_type, GPUShaderResource::Type> kinds[] = {
        {SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, GPUShaderResource::Type::uniformBuffer},
        {SPVC_RESOURCE_TYPE_STORAGE_BUFFER, GPUShaderResource::Type::storageBuffer},
        {SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, GPUShaderResource::Type::combinedImageSampler},
        {SPVC_RESOURCE_TYPE_SEPARATE_IMAGE, GPUShaderResource::Type::sampledImage},
        {SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS, GPUShaderResource::Type::sampler},
        {SPVC_RESOURCE_TYPE_STORAGE_IMAGE, GPUShaderResource::Type::storageImage},
    };
    for (const auto& [spvcType, type] : kinds) {
        const spvc_reflected_resource* list = nullptr;
        size_t count = 0;
        spvc_resources_get_resource_list_for_type(resources, spvcType, &list, &count);
        for (size_t i = 0; i < count; ++i) {
            GPUShaderResource resource;
            resource.type = type;
            resource.set = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationDescriptorSet);
            resource.binding = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding);
            resource.stages = stage;
            if (type == GPUShaderResource::Type::uniformBuffer || type == GPUShaderResource::Type::storageBuffer) {
                size_t size = 0;
                // base_type_id names the block's struct without any array around it, so the arrays
                // of one that forDevice() can produce still measure as the plain struct.
                spvc_compiler_get_declared_struct_size(
                    compiler, spvc_compiler_get_type_handle(compiler, list[i].base_type_id), &size);
                resource.declaredSizeBytes = size;
            }
            out.resources.push_back(resource);
        }
    }
    if (stage == VK_SHADER_STAGE_COMPUTE_BIT) {
        out.localSizeX = std::max(1u, spvc_compiler_get_execution_mode_argument_by_index(
                                          compiler, SpvExecutionModeLocalSize, 0));
    }
    return out;
}

// A new resource type needs a case here and a row in reflect()'s table; a value without a case
// would be laid out as a uniform buffer.
VkDescriptorType descriptorType(GPUShaderResource::Type type) {
    switch (type) {
    case GPUShaderResource::Type::uniformBuffer: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case GPUShaderResource::Type::storageBuffer: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    case GPUShaderResource::Type::combinedImageSampler: return VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    case GPUShaderResource::Type::sampledImage: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case GPUShaderResource::Type::sampler: return VK_DESCRIPTOR_TYPE_SAMPLER;
    case GPUShaderResource::Type::storageImage: return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    }
    return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
}

// Fills layout with the merged resources, the set layouts and the pipeline layout over them.
// layout.core must be set before the call. Each handle is stored in layout as soon as it exists,
// so if a later step throws, ~GPUPipelineLayout destroys those already made.
void buildLayout(GPUPipelineLayout& layout, std::vector<GPUShaderResource> resources, const std::string& label) {
    // A resource both stages declare is one slot seen by both.
    std::map<std::pair<std::uint32_t, std::uint32_t>, GPUShaderResource> merged;
    for (const auto& resource : resources) {
        // The map is ordered by (set, binding), so layout.resources comes out sorted that way. A
        // slot seen a second time only widens its first entry.
        auto [it, inserted] = merged.try_emplace({resource.set, resource.binding}, resource);
        if (!inserted) {
            // A Vulkan binding has one descriptor type, so a buffer in one stage and a texture in
            // the other cannot share a number.
            if (it->second.type != resource.type) pipelineFailure(label, "stages disagree on a binding's kind");
            it->second.stages |= resource.stages;
            // The larger view wins: 64 bytes declared by the vertex stage and 80 by the fragment
            // stage give 80, which covers both.
            it->second.declaredSizeBytes = std::max(it->second.declaredSizeBytes, resource.declaredSizeBytes);
        }
    }
    std::uint32_t setCount = 0;
    for (const auto& [key, resource] : merged) {
        setCount = std::max(setCount, key.first + 1);
        layout.resources.push_back(resource);
    }
    // A stray set number such as 1000 stops here instead of making 1001 set layouts.
    if (setCount > 8) pipelineFailure(label, "too many descriptor sets");
    VkDevice device = layout.core->device;
    // Vulkan finds a set layout by its position in the array, so unused numbers get an empty one.
    // Sets 0 and 2 give a setCount of 3: set 1 has zero bindings and set 2 stays at index 2.
    for (std::uint32_t set = 0; set < setCount; ++set) {
        std::vector<VkDescriptorSetLayoutBinding> bindings;
        for (const auto& resource : layout.resources) {
            if (resource.set != set) continue;
            VkDescriptorSetLayoutBinding binding{};
            binding.binding = resource.binding;
            binding.descriptorType = descriptorType(resource.type);
            binding.descriptorCount = 1;
            binding.stageFlags = resource.stages;
            bindings.push_back(binding);
        }
        VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        info.bindingCount = static_cast<std::uint32_t>(bindings.size());
        info.pBindings = bindings.data();
        VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
        if (vkCreateDescriptorSetLayout(device, &info, nullptr, &setLayout) != VK_SUCCESS) {
            pipelineFailure(label, "vkCreateDescriptorSetLayout failed");
        }
        layout.setLayouts.push_back(setLayout);
    }
    VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    info.setLayoutCount = static_cast<std::uint32_t>(layout.setLayouts.size());
    info.pSetLayouts = layout.setLayouts.data();
    if (vkCreatePipelineLayout(device, &info, nullptr, &layout.layout) != VK_SUCCESS) {
        pipelineFailure(label, "vkCreatePipelineLayout failed");
    }
}

// Holds a shader module for the length of pipeline creation. Vulkan lets the module be destroyed
// once the pipeline exists, so a local is enough, and it is also freed when a later step throws.
struct ShaderModule {
    VkDevice device;
    VkShaderModule module = VK_NULL_HANDLE;
    ShaderModule(VkDevice device, const GPUShaderFunction& function, const std::string& label) : device(device) {
        VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
        // Vulkan wants bytes, while spirv holds 32-bit words: 300 words are 1200 bytes.
        info.codeSize = function.spirv.size() * sizeof(std::uint32_t);
        info.pCode = function.spirv.data();
        if (vkCreateShaderModule(device, &info, nullptr, &module) != VK_SUCCESS) {
            pipelineFailure(label, "vkCreateShaderModule failed");
        }
    }
    ~ShaderModule() { vkDestroyShaderModule(device, module, nullptr); }
};

VkCompareOp compareOp(GPUCompareFunction function) {
    switch (function) {
    case GPUCompareFunction::never: return VK_COMPARE_OP_NEVER;
    case GPUCompareFunction::less: return VK_COMPARE_OP_LESS;
    case GPUCompareFunction::equal: return VK_COMPARE_OP_EQUAL;
    case GPUCompareFunction::lessEqual: return VK_COMPARE_OP_LESS_OR_EQUAL;
    case GPUCompareFunction::greater: return VK_COMPARE_OP_GREATER;
    case GPUCompareFunction::notEqual: return VK_COMPARE_OP_NOT_EQUAL;
    case GPUCompareFunction::greaterEqual: return VK_COMPARE_OP_GREATER_OR_EQUAL;
    case GPUCompareFunction::always: return VK_COMPARE_OP_ALWAYS;
    }
    return VK_COMPARE_OP_ALWAYS;
}

// The clamping operations stop at the ends of the range and the wrapping ones go round: in an
// 8-bit stencil, incrementing 255 gives 255 or 0.
VkStencilOp stencilOp(GPUStencilOperation operation) {
    switch (operation) {
    case GPUStencilOperation::keep: return VK_STENCIL_OP_KEEP;
    case GPUStencilOperation::zero: return VK_STENCIL_OP_ZERO;
    case GPUStencilOperation::replace: return VK_STENCIL_OP_REPLACE;
    case GPUStencilOperation::incrementClamp: return VK_STENCIL_OP_INCREMENT_AND_CLAMP;
    case GPUStencilOperation::decrementClamp: return VK_STENCIL_OP_DECREMENT_AND_CLAMP;
    case GPUStencilOperation::invert: return VK_STENCIL_OP_INVERT;
    case GPUStencilOperation::incrementWrap: return VK_STENCIL_OP_INCREMENT_AND_WRAP;
    case GPUStencilOperation::decrementWrap: return VK_STENCIL_OP_DECREMENT_AND_WRAP;
    }
    return VK_STENCIL_OP_KEEP;
}

// Returns the shader to build from: unchanged unless the Vulkan device runs on the CPU. The
// rewrite can turn uniform blocks into read-only storage buffers or add a binding for a hidden
// zero, so reflection and module creation must both use this result, not the function given.
GPUShaderFunction forDevice(const GPUShaderFunction& function, const GPUDeviceCore& core) {
    if (core.properties.deviceType != VK_PHYSICAL_DEVICE_TYPE_CPU) return function;
    return GPUShaderFunction{gpuSPIRVForSoftwareDriver(function.spirv, core.uniformBufferArrayDynamicIndexing),
                             function.entryPoint};
}

}  // namespace

// A pipeline is built with this as its topology, and a draw may replace it within the same class:
// triangles can switch between list and strip, but not to lines or points.
VkPrimitiveTopology gpuTopology(GPUPrimitiveType type) {
    switch (type) {
    case GPUPrimitiveType::triangle: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    case GPUPrimitiveType::triangleStrip: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    case GPUPrimitiveType::line: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case GPUPrimitiveType::lineStrip: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
    case GPUPrimitiveType::point: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    }
    return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
}

// Without a core nothing was created. The pipeline layout may still be null when buildLayout()
// threw halfway, while setLayouts holds just the handles that were made.
GPUPipelineLayout::~GPUPipelineLayout() {
    if (!core) return;
    if (layout) vkDestroyPipelineLayout(core->device, layout, nullptr);
    for (auto setLayout : setLayouts) vkDestroyDescriptorSetLayout(core->device, setLayout, nullptr);
}

// This body runs before the layout member's destructor, so the pipeline goes before the layouts it
// was built with. The null test covers an Impl dropped before its pipeline was made.
GPURenderPipelineState::Impl::~Impl() {
    if (layout.core && pipeline) vkDestroyPipeline(layout.core->device, pipeline, nullptr);
}
GPUComputePipelineState::Impl::~Impl() {
    if (layout.core && pipeline) vkDestroyPipeline(layout.core->device, pipeline, nullptr);
}

GPURenderPipelineState::GPURenderPipelineState(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here because unique_ptr can delete Impl only where its full definition is visible.
GPURenderPipelineState::~GPURenderPipelineState() = default;
const std::string& GPURenderPipelineState::label() const { return impl_->label; }

GPUComputePipelineState::GPUComputePipelineState(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GPUComputePipelineState::~GPUComputePipelineState() = default;
// Reports the workgroup's x size as reflect() read it from the shader, not a figure asked of the
// device: local_size_x = 16 gives 16.
std::uint32_t GPUComputePipelineState::threadExecutionWidth() const { return impl_->localSizeX; }

// Works in order of dependency: shaders adapted to the device, one layout merged from both stages,
// shader modules, then the pipeline. A failure at any of these steps throws, and impl and the
// local modules release what exists.
std::shared_ptr<GPURenderPipelineState> GPUDevice::makeRenderPipelineState(const GPURenderPipelineDescriptor& given) {
    // A copy, because the shaders are replaced below while the caller's descriptor stays as given.
    // It must live until the create call, which reads the entry point names through pointers into
    // it.
    GPURenderPipelineDescriptor d = given;
    d.vertex = forDevice(given.vertex, *core_);
    d.fragment = forDevice(given.fragment, *core_);
    auto impl = std::make_unique<GPURenderPipelineState::Impl>();
    impl->label = d.label;
    // Must come before buildLayout(), which creates its objects through this core; the destructors
    // need it too.
    impl->layout.core = core_;
    auto vertex = reflect(d.vertex, VK_SHADER_STAGE_VERTEX_BIT, d.label);
    auto fragment = reflect(d.fragment, VK_SHADER_STAGE_FRAGMENT_BIT, d.label);
    vertex.resources.insert(vertex.resources.end(), fragment.resources.begin(), fragment.resources.end());
    buildLayout(impl->layout, std::move(vertex.resources), d.label);

    if (d.colorFormats.size() > 8) pipelineFailure(d.label, "more than eight colour attachments");
    // Reported as unsupported rather than pipelineFailed, so a caller can tell a device limit from
    // a broken shader.
    if (!supportsTextureSampleCount(d.sampleCount)) {
        throw GPUError(GPUError::Kind::unsupported, "The graphics device cannot render with this many samples.",
                       d.label + ": sample count " + std::to_string(d.sampleCount));
    }
    ShaderModule vertexModule(core_->device, d.vertex, d.label);
    ShaderModule fragmentModule(core_->device, d.fragment, d.label);
    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0].sType = stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = vertexModule.module;
    stages[0].pName = d.vertex.entryPoint.c_str();
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = fragmentModule.module;
    stages[1].pName = d.fragment.entryPoint.c_str();

    // Left without bindings or attributes: vertex shaders have to fetch their data from bound
    // resources or derive it from the vertex index.
    VkPipelineVertexInputStateCreateInfo vertexInput{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    assembly.topology = gpuTopology(d.topology);
    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    // Just the counts are fixed. The rectangles themselves are dynamic state and must be set on
    // the command buffer before a draw.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    // Vulkan's sample flags have the value of their count (4 samples is 0x4), which is what makes
    // this cast work.
    multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(d.sampleCount);
    VkPipelineDepthStencilStateCreateInfo depthStencil{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    depthStencil.depthTestEnable = d.depthTest;
    depthStencil.depthWriteEnable = d.depthWrite;
    depthStencil.depthCompareOp = compareOp(d.depthCompare);
    depthStencil.stencilTestEnable = d.stencilTest;
    VkStencilOpState stencil{};
    stencil.failOp = stencilOp(d.stencil.stencilFailure);
    stencil.depthFailOp = stencilOp(d.stencil.depthFailure);
    stencil.passOp = stencilOp(d.stencil.depthStencilPass);
    stencil.compareOp = compareOp(d.stencil.compare);
    stencil.compareMask = d.stencil.readMask;
    stencil.writeMask = d.stencil.writeMask;
    // Culling is off, so both faces are drawn, and they share one stencil state. The reference
    // value is dynamic and comes with the draw.
    depthStencil.front = depthStencil.back = stencil;

    std::vector<VkFormat> colorFormats;
    std::vector<VkPipelineColorBlendAttachmentState> blends;
    for (auto format : d.colorFormats) {
        colorFormats.push_back(gpuVkFormat(format));
        VkPipelineColorBlendAttachmentState blend{};
        // A zeroed blend state writes no channels, so the mask is needed even when blending is
        // off.
        blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                               VK_COLOR_COMPONENT_A_BIT;
        if (d.blendMode != GPUBlendMode::none) {
            blend.blendEnable = VK_TRUE;
            blend.colorBlendOp = blend.alphaBlendOp = VK_BLEND_OP_ADD;
            switch (d.blendMode) {
            // Colour 0.8 at alpha 0.5 over 0.2 gives 0.8 * 0.5 + 0.2 * 0.5 = 0.5. The source alpha
            // takes factor ONE so that it is not multiplied by itself: 0.5 over 1 gives 0.5 + 1 *
            // 0.5 = 1.
            case GPUBlendMode::alpha:
                blend.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
                blend.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
                blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
                blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
                break;
            // The colour already carries its alpha, so the same 0.8 at 0.5 arrives as 0.4, and 0.4
            // + 0.2 * 0.5 = 0.5 again.
            case GPUBlendMode::premultipliedAlpha:
                blend.srcColorBlendFactor = blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
                blend.dstColorBlendFactor = blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
                break;
            case GPUBlendMode::additive:
            // The test above keeps this value out of the switch; it is listed for completeness.
            case GPUBlendMode::none:
                blend.srcColorBlendFactor = blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
                blend.dstColorBlendFactor = blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
                break;
            }
        }
        blends.push_back(blend);
    }
    VkPipelineColorBlendStateCreateInfo blendState{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    // Equals the colour format count given to rendering below, as Vulkan requires; the loop adds
    // to both lists together.
    blendState.attachmentCount = static_cast<std::uint32_t>(blends.size());
    blendState.pAttachments = blends.data();
    // The primitive type is chosen per draw, as long as it is of the pipeline's class.
    const VkDynamicState dynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                            VK_DYNAMIC_STATE_STENCIL_REFERENCE, VK_DYNAMIC_STATE_PRIMITIVE_TOPOLOGY};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = 4;
    dynamic.pDynamicStates = dynamicStates;

    VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    rendering.colorAttachmentCount = static_cast<std::uint32_t>(colorFormats.size());
    rendering.pColorAttachmentFormats = colorFormats.data();
    // A part the format lacks leaves its field at 0, VK_FORMAT_UNDEFINED, meaning no such
    // attachment. A combined depth and stencil format sets both fields to the same value.
    if (gpuPixelFormatHasDepth(d.depthStencilFormat)) rendering.depthAttachmentFormat = gpuVkFormat(d.depthStencilFormat);
    if (gpuPixelFormatHasStencil(d.depthStencilFormat)) rendering.stencilAttachmentFormat = gpuVkFormat(d.depthStencilFormat);

    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    // No render pass is given, so the attachment formats reach the driver through this chained
    // struct. The attachments bound when drawing must agree with them.
    info.pNext = &rendering;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depthStencil;
    info.pColorBlendState = &blendState;
    info.pDynamicState = &dynamic;
    info.layout = impl->layout.layout;
    // Vulkan keeps no pointers to the create info after this returns, so the structs, vectors and
    // modules it refers to can be locals.
    const VkResult result =
        vkCreateGraphicsPipelines(core_->device, VK_NULL_HANDLE, 1, &info, nullptr, &impl->pipeline);
    if (result != VK_SUCCESS) pipelineFailure(d.label, "vkCreateGraphicsPipelines: " + std::to_string(result));
    return std::make_shared<GPURenderPipelineState>(std::move(impl));
}

// Follows the same order as the render pipeline with a single stage, and keeps localSizeX for
// threadExecutionWidth().
std::shared_ptr<GPUComputePipelineState> GPUDevice::makeComputePipelineState(const GPUShaderFunction& given,
                                                                             const std::string& label) {
    const GPUShaderFunction function = forDevice(given, *core_);
    auto impl = std::make_unique<GPUComputePipelineState::Impl>();
    impl->label = label;
    impl->layout.core = core_;
    auto reflection = reflect(function, VK_SHADER_STAGE_COMPUTE_BIT, label);
    impl->localSizeX = reflection.localSizeX;
    buildLayout(impl->layout, std::move(reflection.resources), label);
    ShaderModule module(core_->device, function, label);
    VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = module.module;
    info.stage.pName = function.entryPoint.c_str();
    info.layout = impl->layout.layout;
    const VkResult result = vkCreateComputePipelines(core_->device, VK_NULL_HANDLE, 1, &info, nullptr, &impl->pipeline);
    if (result != VK_SUCCESS) pipelineFailure(label, "vkCreateComputePipelines: " + std::to_string(result));
    return std::make_shared<GPUComputePipelineState>(std::move(impl));
}

}  // namespace vantrel
