/*
 * Compiles fragment GLSL to SPIR-V words with glslang, and translates SPIR-V to Metal source and
 * reflection data with SPIRV-Cross. The two functions share no objects, so a caller chains them by
 * passing the words of the first result to the second. Library handles sit in small local owners
 * that free them on early returns too, so whatever a result keeps is copied out before the
 * function ends.
 */
#include "Platform/ShaderCompiler/ShaderCompiler.hpp"

#include <glslang/Include/glslang_c_interface.h>
#include <glslang/Public/resource_limits_c.h>
#include <spirv_cross/spirv_cross_c.h>

#include <mutex>
#include <string>

namespace vantrel {

namespace {

// glslang needs its process set-up before the first shader is created; threads that arrive during
// it wait in call_once until it is done.
void initialiseGlslangOnce() {
    static std::once_flag once;
    std::call_once(once, [] { glslang_initialize_process(); });
}

// Building a std::string from a null pointer is undefined behaviour, so library texts that may be
// null pass through here.
std::string textOrEmpty(const char* text) { return text ? std::string(text) : std::string(); }

// Owns a glslang shader or program for the length of one compile.
struct GlslangShader {
    // Null when creation failed. One owner per handle: a copy of this struct would delete the same
    // handle a second time.
    glslang_shader_t* handle;
    ~GlslangShader() {
        if (handle) glslang_shader_delete(handle);
    }
};
struct GlslangProgram {
    glslang_program_t* handle;
    ~GlslangProgram() {
        if (handle) glslang_program_delete(handle);
    }
};
struct SpvcContext {
    // SPIRV-Cross ties the parsed module, compiler, options and returned strings to the context,
    // so this one destroy call frees them together.
    spvc_context handle = nullptr;
    ~SpvcContext() {
        if (handle) spvc_context_destroy(handle);
    }
};

// Index 0 is a real binding and stays 0; an absent value is the only sign of "none".
std::optional<std::uint32_t> assigned(unsigned value) {
    // The translator marks "no index" with all ones.
    if (value == 0xFFFFFFFFu) return std::nullopt;
    return value;
}

}  // namespace

SPIRVCompileResult compileFragmentGLSLToSPIRV(std::string_view glslUTF8) {
    initialiseGlslangOnce();
    SPIRVCompileResult result;
    // A string_view need not end in a zero byte, but the input takes a C string. This copy must
    // outlive the preprocess and parse calls, which read through the pointer.
    const std::string code(glslUTF8);
    const auto messages = static_cast<glslang_messages_t>(GLSLANG_MSG_SPV_RULES_BIT | GLSLANG_MSG_VULKAN_RULES_BIT);

    glslang_input_t input{};
    input.language = GLSLANG_SOURCE_GLSL;
    input.stage = GLSLANG_STAGE_FRAGMENT;
    input.client = GLSLANG_CLIENT_VULKAN;
    input.client_version = GLSLANG_TARGET_VULKAN_1_0;
    input.target_language = GLSLANG_TARGET_SPV;
    input.target_language_version = GLSLANG_TARGET_SPV_1_0;
    input.code = code.c_str();
    input.default_version = 450;
    input.default_profile = GLSLANG_CORE_PROFILE;
    input.force_default_version_and_profile = 1;
    input.forward_compatible = 0;
    input.messages = messages;
    input.resource = glslang_default_resource();

    GlslangShader shader{glslang_shader_create(&input)};
    if (!shader.handle) {
        result.errorLog = "The shader compiler could not start.";
        return result;
    }
    // Parsing works on the preprocessed text, so it runs only after that step succeeds. The line
    // feed keeps the error log non-empty even when both library logs are empty.
    if (!glslang_shader_preprocess(shader.handle, &input) || !glslang_shader_parse(shader.handle, &input)) {
        result.errorLog = textOrEmpty(glslang_shader_get_info_log(shader.handle)) + "\n" +
                          textOrEmpty(glslang_shader_get_info_debug_log(shader.handle));
        return result;
    }
    // Declared after the shader, so it is destroyed first, while the shader it refers to still
    // exists.
    GlslangProgram program{glslang_program_create()};
    glslang_program_add_shader(program.handle, shader.handle);
    if (!glslang_program_link(program.handle, messages)) {
        result.errorLog = textOrEmpty(glslang_program_get_info_log(program.handle));
        if (result.errorLog.empty()) result.errorLog = "Linking failed.";
        return result;
    }
    // Generation returns no status; a size of 0 afterwards is the sign of failure.
    glslang_program_SPIRV_generate(program.handle, GLSLANG_STAGE_FRAGMENT);
    // The size counts 32-bit words, not bytes, so it fits the vector's element count directly.
    const std::size_t count = glslang_program_SPIRV_get_size(program.handle);
    result.words.resize(count);
    if (count > 0) glslang_program_SPIRV_get(program.handle, result.words.data());
    if (result.words.empty()) result.errorLog = "The shader compiler produced no SPIR-V.";
    return result;
}

MSLTranslation translateSPIRVToMSL(std::span<const std::uint32_t> words, const MSLOptions& options) {
    MSLTranslation out;
    SpvcContext context;
    if (spvc_context_create(&context.handle) != SPVC_SUCCESS) {
        out.errorLog = "The Metal translator could not start.";
        return out;
    }
    // Copies the text at once, because the string belongs to the context.
    auto lastError = [&] {
        std::string text = textOrEmpty(spvc_context_get_last_error_string(context.handle));
        return text.empty() ? std::string("The Metal translator failed.") : text;
    };

    spvc_parsed_ir ir = nullptr;
    if (spvc_context_parse_spirv(context.handle, words.data(), words.size(), &ir) != SPVC_SUCCESS) {
        out.errorLog = lastError();
        return out;
    }
    spvc_compiler compiler = nullptr;
    // The compiler takes over the parsed module here, so `ir` must not be used after this call.
    if (spvc_context_create_compiler(context.handle, SPVC_BACKEND_MSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                     &compiler) != SPVC_SUCCESS) {
        out.errorLog = lastError();
        return out;
    }
    spvc_compiler_options compilerOptions = nullptr;
    const char* source = nullptr;
    bool compiled = spvc_compiler_create_compiler_options(compiler, &compilerOptions) == SPVC_SUCCESS;
    if (compiled) {
        spvc_compiler_options_set_uint(compilerOptions, SPVC_COMPILER_OPTION_MSL_VERSION, options.languageVersion);
        spvc_compiler_options_set_uint(compilerOptions, SPVC_COMPILER_OPTION_MSL_PLATFORM,
                                       options.platform == MSLPlatform::macOS ? SPVC_MSL_PLATFORM_MACOS
                                                                              : SPVC_MSL_PLATFORM_IOS);
        spvc_compiler_options_set_bool(compilerOptions, SPVC_COMPILER_OPTION_FORCE_ZERO_INITIALIZED_VARIABLES,
                                       options.zeroInitializeVariables ? SPVC_TRUE : SPVC_FALSE);
        // Options take effect when installed, so this must come before compiling.
        compiled = spvc_compiler_install_compiler_options(compiler, compilerOptions) == SPVC_SUCCESS &&
                   spvc_compiler_compile(compiler, &source) == SPVC_SUCCESS;
    }
    if (!compiled || !source) {
        out.errorLog = lastError();
        return out;
    }
    // The source text is freed with the context on return, hence the copy.
    out.msl = std::string(source);

    // Metal does not accept an entry point called main, so the translator renames it, usually to
    // main0; a pipeline has to look the function up by this name.
    if (const char* name = spvc_compiler_get_cleansed_entry_point_name(compiler, "main", SpvExecutionModelFragment)) {
        out.fragmentEntryName = std::string(name);
    }

    spvc_resources resources = nullptr;
    const spvc_reflected_resource* list = nullptr;
    std::size_t listCount = 0;
    // A failure here leaves the image list empty but still returns the translated source.
    if (spvc_compiler_create_shader_resources(compiler, &resources) == SPVC_SUCCESS &&
        spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &listCount) ==
            SPVC_SUCCESS) {
        for (std::size_t i = 0; i < listCount; ++i) {
            MSLSampledImage image;
            image.name = textOrEmpty(list[i].name);
            // Automatic indices exist only after compiling. For a combined image the primary
            // binding is the texture and the secondary one the sampler.
            image.textureIndex = assigned(spvc_compiler_msl_get_automatic_resource_binding(compiler, list[i].id));
            image.samplerIndex =
                assigned(spvc_compiler_msl_get_automatic_resource_binding_secondary(compiler, list[i].id));
            out.sampledImages.push_back(std::move(image));
        }
    }
    return out;
}

}  // namespace vantrel
