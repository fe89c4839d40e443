/*
 * Renders a user's shader offscreen with direct Vulkan calls. The constructor runs parse,
 * createDevice, createTargets and createPipeline in that order, because the block size found by
 * parse sizes the uniform buffer, and the descriptor set written in createPipeline needs that
 * buffer. After that, each frame() fills the mapped uniforms, records the single command buffer,
 * submits it and blocks on the fence, so one set of buffers serves all frames. The member offsets
 * worked out in parse must agree with the block text that fragmentFrom emits, since writeUniforms
 * copies raw bytes to those offsets. Errors travel as std::runtime_error through fail and check.
 */
#include "bench/RawVulkanFrame.hpp"

#include <glslang/Include/glslang_c_interface.h>
#include <glslang/Public/resource_limits_c.h>
#include <vulkan/vulkan.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <sstream>

namespace vantrel::bench {

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("raw Vulkan frame: " + what); }

// Any result other than VK_SUCCESS throws, including positive status codes that Vulkan itself does
// not class as errors. The message carries the numeric code, not its enum name.
void check(VkResult result, const char* call) {
    if (result != VK_SUCCESS) fail(std::string(call) + " returned " + std::to_string(result));
}

// One member of the uniform block, at its std140 offset.
struct Member {
    // Holds the GLSL type word just as it was written, because fragmentFrom prints it back into
    // the block declaration.
    std::string type;
    std::string name;
    std::uint32_t offset = 0;
    // Counts 4-byte slots: 1 for float and int, 2 to 4 for the vectors. It drives both the
    // alignment in parse and the copy limit in writeUniforms.
    std::uint32_t components = 1;
    bool isInt = false;
};

// The fixed head of the block; the user's members follow from byte 40.
//   vec3 iResolution (0), float iTime (12), vec4 iMouse (16), float iTimeDelta (32), int iFrame (36)
constexpr std::uint32_t kHeadBytes = 40;

// Result of parse, shared by the text side (fragmentFrom) and the byte side (createTargets and
// writeUniforms). The members stay in source order, which the std140 offsets depend on.
struct ParsedCode {
    std::vector<Member> members;
    std::string body;  // the user's code with its uniform lines blanked (line breaks kept)
    std::uint32_t blockBytes = kHeadBytes;
};

ParsedCode parse(std::string_view userCode) {
    // Accepts one declaration per line of these five types. A line such as "uniform mat4 m;" or
    // "uniform float a, b;" does not match and stays in body, where the Vulkan GLSL rules reject a
    // plain uniform outside a block.
    static const std::regex uniformLine(R"(^[ \t]*uniform[ \t]+(float|int|vec2|vec3|vec4)[ \t]+(\w+)[ \t]*;.*$)");
    static const std::regex channel(R"(\biChannel[0-3]\b)");
    ParsedCode parsed;
    std::uint32_t offset = kHeadBytes;
    std::istringstream lines{std::string(userCode)};
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, uniformLine)) {
            Member member;
            member.type = match[1].str();
            member.name = match[2].str();
            member.isInt = member.type == "int";
            // Reads the digit at index 3 of the type word, so "vec3" gives 3. A new type whose
            // name starts with "vec" would need a digit in the same place.
            member.components = member.type.starts_with("vec") ? std::uint32_t(member.type[3] - '0') : 1;
            // std140: scalars align to 4, vec2 to 8, vec3 and vec4 to 16.
            const std::uint32_t alignment = member.components == 1 ? 4 : member.components == 2 ? 8 : 16;
            // Rounds up to the next multiple of the alignment. For float, vec3, float after the
            // head: the float takes 40, the vec3 moves from 44 to 48, and the last float fits at
            // 60, directly behind the vec3's 12 bytes.
            offset = (offset + alignment - 1) / alignment * alignment;
            member.offset = offset;
            offset += 4 * member.components;
            parsed.members.push_back(member);
            // The empty line stands in for the removed declaration and keeps the later line
            // numbers in step.
            parsed.body += "\n";
            continue;
        }
        // Only the part before "//" is searched, so a channel named in a line comment does not
        // cause a refusal. Without a "//", find returns npos and substr takes the whole line.
        // Block comments are not recognised, so a channel named in one is still refused.
        const std::string code = line.substr(0, line.find("//"));
        if (std::regex_search(code, channel)) fail("the shader reads a channel, which this baseline has none of");
        parsed.body += line + "\n";
    }
    // std140 rounds a block up to a multiple of 16. With no user members the 40-byte head becomes
    // 48, and an end offset of 64 stays 64.
    parsed.blockBytes = (offset + 15) / 16 * 16;
    return parsed;
}

// Builds the full fragment shader: fixed head, user members, user code, then a main that calls
// mainImage. The five head members must keep the order and types that writeUniforms assumes, and
// the user members must come in the order parse laid them out.
std::string fragmentFrom(const ParsedCode& parsed) {
    std::string text =
        "#version 450\n"
        "layout(location = 0) out vec4 outColor;\n"
        "layout(std140, binding = 0) uniform Inputs {\n"
        "  vec3 iResolution;\n"
        "  float iTime;\n"
        "  vec4 iMouse;\n"
        "  float iTimeDelta;\n"
        "  int iFrame;\n";
    // The members carry no explicit offset qualifiers, so their place comes from the std140 rules
    // alone. Any change to the emitted order or types must be matched in parse. As the block has
    // no instance name, the user's code can refer to its members directly.
    for (const Member& member : parsed.members) text += "  " + member.type + " " + member.name + ";\n";
    text += "};\n";
    text += parsed.body;
    // The color starts as opaque black, which is what a mainImage that leaves its output untouched
    // will show. gl_FragCoord counts rows from the top in Vulkan, so y is flipped: at height 1080
    // the top row's 0.5 becomes 1079.5 and the bottom row's 1079.5 becomes 0.5.
    text +=
        "void main() {\n"
        "  vec4 color = vec4(0.0, 0.0, 0.0, 1.0);\n"
        "  mainImage(color, vec2(gl_FragCoord.x, iResolution.y - gl_FragCoord.y));\n"
        "  outColor = color;\n"
        "}\n";
    return text;
}

// Makes its corners without a vertex buffer. Indices 0, 1 and 2 give (0,0), (2,0) and (0,2), hence
// clip positions (-1,-1), (3,-1) and (-1,3). That one triangle contains the whole -1 to 1 square,
// so every pixel is shaded and there is no inner diagonal edge.
constexpr const char* kVertexSource =
    "#version 450\n"
    "void main() {\n"
    "  vec2 corner = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);\n"
    "  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n";

// Runs one GLSL source through preprocess, parse, link and SPIR-V generation, and returns the
// module as 32-bit words. The input struct borrows the text of source, which therefore has to
// outlive the parse call. A compile or link failure throws with glslang's log.
std::vector<std::uint32_t> compile(const std::string& source, glslang_stage_t stage) {
    // A function-local static runs the process-wide glslang setup on the first call only, however
    // many shaders or RawVulkanFrame objects follow.
    static const bool initialised = glslang_initialize_process() != 0;
    (void)initialised;
    glslang_input_t input{};
    input.language = GLSLANG_SOURCE_GLSL;
    input.stage = stage;
    input.client = GLSLANG_CLIENT_VULKAN;
    input.client_version = GLSLANG_TARGET_VULKAN_1_3;
    input.target_language = GLSLANG_TARGET_SPV;
    input.target_language_version = GLSLANG_TARGET_SPV_1_6;
    input.code = source.c_str();
    // This default applies only to a source without a #version line; both shaders built here state
    // 450 themselves.
    input.default_version = 450;
    input.default_profile = GLSLANG_CORE_PROFILE;
    input.messages = static_cast<glslang_messages_t>(GLSLANG_MSG_SPV_RULES_BIT | GLSLANG_MSG_VULKAN_RULES_BIT);
    input.resource = glslang_default_resource();
    glslang_shader_t* shader = glslang_shader_create(&input);
    if (!glslang_shader_preprocess(shader, &input) || !glslang_shader_parse(shader, &input)) {
        // The log text belongs to the shader object, so it is copied into a string before the
        // delete.
        const std::string log = glslang_shader_get_info_log(shader);
        glslang_shader_delete(shader);
        fail("the shader does not compile:\n" + log);
    }
    glslang_program_t* program = glslang_program_create();
    glslang_program_add_shader(program, shader);
    if (!glslang_program_link(program, input.messages)) {
        const std::string log = glslang_program_get_info_log(program);
        glslang_program_delete(program);
        glslang_shader_delete(shader);
        fail("the shader does not link:\n" + log);
    }
    glslang_program_SPIRV_generate(program, stage);
    // The size is reported in 32-bit words, not bytes, so it can size the vector directly.
    std::vector<std::uint32_t> words(glslang_program_SPIRV_get_size(program));
    glslang_program_SPIRV_get(program, words.data());
    // The program refers to the shader attached to it, so it is deleted first.
    glslang_program_delete(program);
    glslang_shader_delete(shader);
    return words;
}

}  // namespace

// Owns every Vulkan handle along with the state carried between frames. Handles start as null and
// are filled in by the create methods, which lets the destructor tell what exists when
// construction stops halfway.
struct RawVulkanFrame::Impl {
    Settings settings;
    ParsedCode code;
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    // Overwritten for each candidate in createDevice. The search stops at the chosen device, so
    // after success this describes that one and deviceName can read it.
    VkPhysicalDeviceProperties properties{};
    VkPhysicalDeviceMemoryProperties memory{};
    VkDevice device = VK_NULL_HANDLE;
    std::uint32_t family = 0;
    VkQueue queue = VK_NULL_HANDLE;
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory imageMemory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkBuffer uniforms = VK_NULL_HANDLE;
    VkDeviceMemory uniformMemory = VK_NULL_HANDLE;
    // Stays mapped from createTargets until the memory is freed, so a frame needs no map or unmap
    // call.
    std::uint8_t* uniformBytes = nullptr;
    // Stays null with ReadBack::skip; record and submitAndWait test this handle to decide whether
    // to do the copy work.
    VkBuffer readBack = VK_NULL_HANDLE;
    VkDeviceMemory readBackMemory = VK_NULL_HANDLE;
    // False means the CPU must invalidate its caches before reading the picture, which
    // submitAndWait does.
    bool readBackCoherent = false;
    std::uint8_t* readBackBytes = nullptr;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    // Becomes iFrame. It counts frames that ran to completion, since frame() raises it only after
    // submitAndWait returns.
    std::int32_t frameNumber = 0;
    // Time passed to the previous writeUniforms call, used for iTimeDelta. It starts at 0, so a
    // first frame at 2.0 gets a delta of 2.0.
    float lastTime = 0;

    // Returns the first memory type that the resource allows and that has all the wanted flags.
    // Bit i of bits stands for type i, so a mask of 6 allows types 1 and 2 only. UINT32_MAX means
    // no match; makeBuffer tests for it to fall back or to throw.
    std::uint32_t memoryType(std::uint32_t bits, VkMemoryPropertyFlags wanted) const {
        for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
            if ((bits & (1u << i)) && (memory.memoryTypes[i].propertyFlags & wanted) == wanted) return i;
        }
        return UINT32_MAX;
    }

    VkDeviceMemory allocate(const VkMemoryRequirements& requirements, std::uint32_t type) {
        VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        info.allocationSize = requirements.size;
        info.memoryTypeIndex = type;
        VkDeviceMemory out = VK_NULL_HANDLE;
        check(vkAllocateMemory(device, &info, nullptr, &out), "vkAllocateMemory");
        return out;
    }

    // A mapped buffer; true when its memory is host-coherent.
    bool makeBuffer(VkDeviceSize size, VkBufferUsageFlags usage, VkBuffer& buffer, VkDeviceMemory& bound,
                    std::uint8_t*& mapped, bool hostCached) {
        VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
        info.size = size;
        info.usage = usage;
        check(vkCreateBuffer(device, &info, nullptr, &buffer), "vkCreateBuffer");
        VkMemoryRequirements requirements;
        vkGetBufferMemoryRequirements(device, buffer, &requirements);
        std::uint32_t type = UINT32_MAX;
        // Cached memory makes CPU reads of the picture fast but may lack coherence, so this first
        // try does not ask for it. If no such type exists, the coherent lookup below takes over.
        if (hostCached) {
            type = memoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_CACHED_BIT);
        }
        if (type == UINT32_MAX) {
            type = memoryType(requirements.memoryTypeBits,
                              VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        }
        if (type == UINT32_MAX) fail("no host-visible memory");
        bound = allocate(requirements, type);
        check(vkBindBufferMemory(device, buffer, bound, 0), "vkBindBufferMemory");
        void* pointer = nullptr;
        // The mapping is left open on purpose of the returned pointer: the caller keeps using
        // mapped for as long as the memory lives, and freeing the memory ends the mapping.
        check(vkMapMemory(device, bound, 0, VK_WHOLE_SIZE, 0, &pointer), "vkMapMemory");
        mapped = static_cast<std::uint8_t*>(pointer);
        // Looks at the flags of the type actually picked, as a cached type may be coherent as
        // well. The caller uses the answer to decide whether an invalidate is needed.
        return (memory.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
    }

    VkShaderModule module(const std::vector<std::uint32_t>& words) {
        VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
        // Vulkan wants the size in bytes, while the vector counts words.
        info.codeSize = words.size() * sizeof(std::uint32_t);
        info.pCode = words.data();
        VkShaderModule out = VK_NULL_HANDLE;
        check(vkCreateShaderModule(device, &info, nullptr, &out), "vkCreateShaderModule");
        return out;
    }

    // Creates the instance, picks a physical device and one graphics queue family, then opens the
    // logical device with a single queue. It must run before the other create methods, which need
    // device, memory and family.
    void createDevice() {
        VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
        app.pApplicationName = "raw-vulkan-frame";
        app.apiVersion = VK_API_VERSION_1_3;
        VkInstanceCreateInfo instanceInfo{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
        instanceInfo.pApplicationInfo = &app;
        check(vkCreateInstance(&instanceInfo, nullptr, &instance), "vkCreateInstance");
        std::uint32_t count = 0;
        vkEnumeratePhysicalDevices(instance, &count, nullptr);
        std::vector<VkPhysicalDevice> devices(count);
        vkEnumeratePhysicalDevices(instance, &count, devices.data());
        // A hardware GPU before a software one, as the product's GPU layer chooses.
        std::stable_sort(devices.begin(), devices.end(), [](VkPhysicalDevice a, VkPhysicalDevice b) {
            VkPhysicalDeviceProperties pa, pb;
            vkGetPhysicalDeviceProperties(a, &pa);
            vkGetPhysicalDeviceProperties(b, &pb);
            // True only for a non-CPU device against a CPU one. All other pairs count as equal, so
            // the stable sort leaves them in the driver's enumeration order.
            return (pa.deviceType != VK_PHYSICAL_DEVICE_TYPE_CPU) && (pb.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU);
        });
        for (VkPhysicalDevice candidate : devices) {
            vkGetPhysicalDeviceProperties(candidate, &properties);
            // Version 1.3 is required because the drawing uses dynamic rendering as a core
            // feature, without render pass or framebuffer objects.
            if (properties.apiVersion < VK_API_VERSION_1_3) continue;
            std::uint32_t familyCount = 0;
            vkGetPhysicalDeviceQueueFamilyProperties(candidate, &familyCount, nullptr);
            std::vector<VkQueueFamilyProperties> families(familyCount);
            vkGetPhysicalDeviceQueueFamilyProperties(candidate, &familyCount, families.data());
            for (std::uint32_t i = 0; i < familyCount; ++i) {
                if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
                    physical = candidate;
                    family = i;
                    break;
                }
            }
            // The inner break leaves only the queue family loop; this one ends the device search,
            // so properties keeps describing the chosen device.
            if (physical) break;
        }
        if (!physical) fail("no Vulkan 1.3 device with a graphics queue");
        vkGetPhysicalDeviceMemoryProperties(physical, &memory);
        const float priority = 1.0f;
        VkDeviceQueueCreateInfo queueInfo{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
        queueInfo.queueFamilyIndex = family;
        queueInfo.queueCount = 1;
        queueInfo.pQueuePriorities = &priority;
        VkPhysicalDeviceVulkan13Features features13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
        // Supporting 1.3 is not enough: the feature must also be enabled here, or
        // vkCmdBeginRendering and a pipeline without a render pass are not allowed.
        features13.dynamicRendering = VK_TRUE;
        features13.synchronization2 = VK_TRUE;
        VkDeviceCreateInfo deviceInfo{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
        deviceInfo.pNext = &features13;
        deviceInfo.queueCreateInfoCount = 1;
        deviceInfo.pQueueCreateInfos = &queueInfo;
        check(vkCreateDevice(physical, &deviceInfo, nullptr, &device), "vkCreateDevice");
        vkGetDeviceQueue(device, family, 0, &queue);
    }

    void createTargets() {
        VkImageCreateInfo imageInfo{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
        imageInfo.imageType = VK_IMAGE_TYPE_2D;
        imageInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
        imageInfo.extent = {settings.width, settings.height, 1};
        imageInfo.mipLevels = 1;
        imageInfo.arrayLayers = 1;
        imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
        imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
        // The image is drawn into and then used as a copy source; the second flag is needed by the
        // read-back copy in record.
        imageInfo.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
        check(vkCreateImage(device, &imageInfo, nullptr, &image), "vkCreateImage");
        VkMemoryRequirements requirements;
        vkGetImageMemoryRequirements(device, image, &requirements);
        imageMemory = allocate(requirements, memoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT));
        check(vkBindImageMemory(device, image, imageMemory, 0), "vkBindImageMemory");
        VkImageViewCreateInfo viewInfo{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        viewInfo.image = image;
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = imageInfo.format;
        viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        check(vkCreateImageView(device, &viewInfo, nullptr, &view), "vkCreateImageView");

        // The coherence result is ignored here because passing false for hostCached accepts only
        // coherent memory, so uniform writes need no flush.
        makeBuffer(code.blockBytes, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, uniforms, uniformMemory, uniformBytes, false);
        if (settings.readBack == ReadBack::copyToHost) {
            // Four bytes per pixel: 1920 by 1080 takes 8294400 bytes. Widening the first factor
            // makes the whole product 64-bit, so large sizes do not wrap in 32 bits.
            readBackCoherent = makeBuffer(VkDeviceSize(settings.width) * settings.height * 4,
                                          VK_BUFFER_USAGE_TRANSFER_DST_BIT, readBack, readBackMemory, readBackBytes, true);
        }
    }

    // Builds what every frame reuses: the descriptor set, the pipeline, the command buffer and the
    // fence. It needs the uniform buffer from createTargets and the parsed code. The picture size
    // is baked into the pipeline through its fixed viewport and scissor.
    void createPipeline() {
        VkDescriptorSetLayoutBinding binding{};
        binding.binding = 0;
        binding.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        binding.descriptorCount = 1;
        binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
        VkDescriptorSetLayoutCreateInfo layoutInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        layoutInfo.bindingCount = 1;
        layoutInfo.pBindings = &binding;
        check(vkCreateDescriptorSetLayout(device, &layoutInfo, nullptr, &setLayout), "vkCreateDescriptorSetLayout");
        const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1};
        VkDescriptorPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
        poolInfo.maxSets = 1;
        poolInfo.poolSizeCount = 1;
        poolInfo.pPoolSizes = &size;
        check(vkCreateDescriptorPool(device, &poolInfo, nullptr, &descriptorPool), "vkCreateDescriptorPool");
        VkDescriptorSetAllocateInfo setInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        setInfo.descriptorPool = descriptorPool;
        setInfo.descriptorSetCount = 1;
        setInfo.pSetLayouts = &setLayout;
        check(vkAllocateDescriptorSets(device, &setInfo, &set), "vkAllocateDescriptorSets");
        // The set is written once and keeps pointing at the same buffer; later frames change only
        // the buffer's contents.
        const VkDescriptorBufferInfo bufferInfo{uniforms, 0, VK_WHOLE_SIZE};
        VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        write.dstSet = set;
        write.dstBinding = 0;
        write.descriptorCount = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        write.pBufferInfo = &bufferInfo;
        vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
        VkPipelineLayoutCreateInfo pipelineLayoutInfo{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
        pipelineLayoutInfo.setLayoutCount = 1;
        pipelineLayoutInfo.pSetLayouts = &setLayout;
        check(vkCreatePipelineLayout(device, &pipelineLayoutInfo, nullptr, &pipelineLayout), "vkCreatePipelineLayout");

        const VkShaderModule vertex = module(compile(kVertexSource, GLSLANG_STAGE_VERTEX));
        const VkShaderModule fragment = module(compile(fragmentFrom(code), GLSLANG_STAGE_FRAGMENT));
        VkPipelineShaderStageCreateInfo stages[2]{};
        stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_VERTEX_BIT, vertex, "main", nullptr};
        stages[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_FRAGMENT_BIT, fragment, "main", nullptr};
        VkPipelineVertexInputStateCreateInfo vertexInput{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
        VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
        assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        const VkViewport viewport{0, 0, float(settings.width), float(settings.height), 0, 1};
        const VkRect2D scissor{{0, 0}, {settings.width, settings.height}};
        VkPipelineViewportStateCreateInfo viewportState{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
        viewportState.viewportCount = 1;
        viewportState.pViewports = &viewport;
        viewportState.scissorCount = 1;
        viewportState.pScissors = &scissor;
        VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
        raster.polygonMode = VK_POLYGON_MODE_FILL;
        // With no culling, the winding of the generated triangle does not matter.
        raster.cullMode = VK_CULL_MODE_NONE;
        raster.lineWidth = 1.0f;
        VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
        multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        VkPipelineColorBlendAttachmentState blend{};
        // Blending stays off, so the shader's color replaces the pixel. The write mask still has
        // to name all four channels, since a zero mask would write nothing.
        blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                               VK_COLOR_COMPONENT_A_BIT;
        VkPipelineColorBlendStateCreateInfo blendState{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
        blendState.attachmentCount = 1;
        blendState.pAttachments = &blend;
        // Must equal the image format set in createTargets, because dynamic rendering requires the
        // pipeline and the attachment to agree.
        const VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
        VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
        rendering.colorAttachmentCount = 1;
        rendering.pColorAttachmentFormats = &format;
        VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
        info.pNext = &rendering;
        info.stageCount = 2;
        info.pStages = stages;
        info.pVertexInputState = &vertexInput;
        info.pInputAssemblyState = &assembly;
        info.pViewportState = &viewportState;
        info.pRasterizationState = &raster;
        info.pMultisampleState = &multisample;
        info.pColorBlendState = &blendState;
        info.layout = pipelineLayout;
        // The result is held until both modules are destroyed, so they are released even when
        // pipeline creation fails. A finished pipeline no longer needs its modules.
        const VkResult result = vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline);
        vkDestroyShaderModule(device, vertex, nullptr);
        vkDestroyShaderModule(device, fragment, nullptr);
        check(result, "vkCreateGraphicsPipelines");

        VkCommandPoolCreateInfo commandPoolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
        // Lets record reset the one command buffer by itself instead of resetting the whole pool.
        commandPoolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        commandPoolInfo.queueFamilyIndex = family;
        check(vkCreateCommandPool(device, &commandPoolInfo, nullptr, &commandPool), "vkCreateCommandPool");
        VkCommandBufferAllocateInfo allocateInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        allocateInfo.commandPool = commandPool;
        allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocateInfo.commandBufferCount = 1;
        check(vkAllocateCommandBuffers(device, &allocateInfo, &commandBuffer), "vkAllocateCommandBuffers");
        VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        // Created unsignalled, as vkQueueSubmit requires of the fence it is given.
        check(vkCreateFence(device, &fenceInfo, nullptr, &fence), "vkCreateFence");
    }

    // Assembles the whole block in a zeroed local buffer, then copies it to the mapped memory in
    // one go. Padding, unset members and missing components therefore read as 0. It has to run
    // before the submit, which is what makes host writes visible to the GPU.
    void writeUniforms(float time) {
        std::vector<std::uint8_t> block(code.blockBytes, 0);
        // Ten floats fill the 40-byte head: iResolution with z fixed at 1, iTime, four zeros for
        // iMouse, iTimeDelta, and a placeholder slot for iFrame.
        const float head[10] = {float(settings.width), float(settings.height), 1.0f, time, 0, 0, 0, 0, time - lastTime, 0};
        std::memcpy(block.data(), head, sizeof head);
        // iFrame is an int in the block, so its raw integer bits replace the float placeholder at
        // byte 36.
        std::memcpy(block.data() + 36, &frameNumber, 4);
        for (const Member& member : code.members) {
            for (const auto& [name, values] : settings.values) {
                // Names are matched exactly, and a value whose name matches no declared member has
                // no effect. There is no early exit, so if a name is listed twice the later entry
                // overwrites the components it supplies.
                if (name != member.name) continue;
                for (std::uint32_t i = 0; i < member.components && i < values.size(); ++i) {
                    if (member.isInt) {
                        // An int member needs integer bits, not float bits. The conversion drops
                        // the fraction, so 2.9 is stored as 2.
                        const std::int32_t value = std::int32_t(values[i]);
                        std::memcpy(block.data() + member.offset + 4 * i, &value, 4);
                    } else {
                        std::memcpy(block.data() + member.offset + 4 * i, &values[i], 4);
                    }
                }
            }
        }
        std::memcpy(uniformBytes, block.data(), block.size());
        lastTime = time;
    }

    // Records the barrier, the draw and, when a read-back buffer exists, the copy to it. The reset
    // at the start requires that the GPU has finished with the command buffer, which the wait in
    // submitAndWait ensures for the previous frame.
    void record() {
        check(vkResetCommandBuffer(commandBuffer, 0), "vkResetCommandBuffer");
        VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        check(vkBeginCommandBuffer(commandBuffer, &begin), "vkBeginCommandBuffer");
        // The old contents are not kept, so the image starts each frame from the undefined layout.
        VkImageMemoryBarrier toAttachment{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
        // Nothing earlier has to be made visible, since the old pixels are dropped and the
        // previous frame has already been waited for.
        toAttachment.srcAccessMask = 0;
        toAttachment.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        toAttachment.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        toAttachment.newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        toAttachment.srcQueueFamilyIndex = toAttachment.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        toAttachment.image = image;
        toAttachment.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                             VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, 0, nullptr, 0, nullptr, 1, &toAttachment);
        VkRenderingAttachmentInfo attachment{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        attachment.imageView = view;
        attachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        // Skipping the load and the clear works because the triangle covers the full render area.
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
        rendering.renderArea = {{0, 0}, {settings.width, settings.height}};
        rendering.layerCount = 1;
        rendering.colorAttachmentCount = 1;
        rendering.pColorAttachments = &attachment;
        vkCmdBeginRendering(commandBuffer, &rendering);
        vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout, 0, 1, &set, 0, nullptr);
        // Three vertices with no vertex buffer bound; the vertex shader derives the positions from
        // the index.
        vkCmdDraw(commandBuffer, 3, 1, 0, 0);
        vkCmdEndRendering(commandBuffer);
        if (readBack) {
            // Starts as a copy of the first barrier to reuse its image, range and queue family
            // fields; only accesses and layouts change. It makes the color writes finish and moves
            // the image to the layout the copy expects.
            VkImageMemoryBarrier toCopy = toAttachment;
            toCopy.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
            toCopy.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
            toCopy.oldLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            toCopy.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
            vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                                 VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1, &toCopy);
            // Row length and image height stay 0, which means tightly packed rows. Pixel (x, y)
            // therefore starts at byte 4 * (y * width + x), with row 0 at the top.
            VkBufferImageCopy copy{};
            copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            copy.imageExtent = {settings.width, settings.height, 1};
            vkCmdCopyImageToBuffer(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readBack, 1, &copy);
            // Waiting on the fence does not by itself make the copied bytes visible to the CPU, so
            // this barrier hands the transfer writes over to host reads.
            VkBufferMemoryBarrier toHost{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER};
            toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
            toHost.srcQueueFamilyIndex = toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            toHost.buffer = readBack;
            toHost.size = VK_WHOLE_SIZE;
            vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0,
                                 nullptr, 1, &toHost, 0, nullptr);
        }
        check(vkEndCommandBuffer(commandBuffer), "vkEndCommandBuffer");
    }

    void submitAndWait() {
        VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &commandBuffer;
        check(vkQueueSubmit(queue, 1, &submit, fence), "vkQueueSubmit");
        check(vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX), "vkWaitForFences");
        // The fence is returned to the unsignalled state here so that the next frame's submit can
        // use it again.
        check(vkResetFences(device, 1, &fence), "vkResetFences");
        // The invalidate must follow the fence wait, or the CPU could still see stale cache lines.
        // Covering the whole allocation from offset 0 also meets the atom-size alignment rule for
        // such ranges.
        if (readBack && !readBackCoherent) {
            const VkMappedMemoryRange range{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE, nullptr, readBackMemory, 0, VK_WHOLE_SIZE};
            check(vkInvalidateMappedMemoryRanges(device, 1, &range), "vkInvalidateMappedMemoryRanges");
        }
    }

    // Destroys child objects before the device and the device before the instance. The null checks
    // allow it to run after a create method has thrown. The command buffer and descriptor set go
    // with their pools, and freeing memory also unmaps it.
    ~Impl() {
        if (device) {
            vkDeviceWaitIdle(device);
            if (fence) vkDestroyFence(device, fence, nullptr);
            if (commandPool) vkDestroyCommandPool(device, commandPool, nullptr);
            if (pipeline) vkDestroyPipeline(device, pipeline, nullptr);
            if (pipelineLayout) vkDestroyPipelineLayout(device, pipelineLayout, nullptr);
            if (descriptorPool) vkDestroyDescriptorPool(device, descriptorPool, nullptr);
            if (setLayout) vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
            if (readBack) vkDestroyBuffer(device, readBack, nullptr);
            if (readBackMemory) vkFreeMemory(device, readBackMemory, nullptr);
            if (uniforms) vkDestroyBuffer(device, uniforms, nullptr);
            if (uniformMemory) vkFreeMemory(device, uniformMemory, nullptr);
            if (view) vkDestroyImageView(device, view, nullptr);
            if (image) vkDestroyImage(device, image, nullptr);
            if (imageMemory) vkFreeMemory(device, imageMemory, nullptr);
            vkDestroyDevice(device, nullptr);
        }
        if (instance) vkDestroyInstance(instance, nullptr);
    }
};

// impl_ is complete before the first step that can throw, so an exception in this body still runs
// the destructor of Impl, which releases the handles stored by then.
RawVulkanFrame::RawVulkanFrame(const Settings& settings) : impl_(std::make_unique<Impl>()) {
    // Vulkan does not allow an image extent of 0, so an empty size is refused before any Vulkan
    // object is created.
    if (settings.width == 0 || settings.height == 0) fail("the picture needs a size");
    impl_->settings = settings;
    impl_->code = parse(settings.userCode);
    impl_->createDevice();
    impl_->createTargets();
    impl_->createPipeline();
}

// Defined here rather than in the header because unique_ptr needs the full definition of Impl to
// delete it.
RawVulkanFrame::~RawVulkanFrame() = default;

// The order matters: uniforms go in while the GPU is idle, then recording, then submit and wait.
// The counter rises last, so the first frame sees iFrame 0.
void RawVulkanFrame::frame(float timeSeconds) {
    impl_->writeUniforms(timeSeconds);
    impl_->record();
    impl_->submitAndWait();
    ++impl_->frameNumber;
}

// Points straight into the mapped buffer, so the next frame() overwrites the pixels and destroying
// the object ends the pointer's validity. Copy the bytes to keep a picture.
const std::uint8_t* RawVulkanFrame::picture() const { return impl_->readBackBytes; }

std::string RawVulkanFrame::deviceName() const { return impl_->properties.deviceName; }

// Uses the same parse and fragmentFrom steps as the constructor but touches neither Vulkan nor
// glslang, so it works without a GPU. It still throws for a shader that reads a channel.
std::string RawVulkanFrame::fragmentSource(std::string_view userCode) { return fragmentFrom(parse(userCode)); }

}  // namespace vantrel::bench
