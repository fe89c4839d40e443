#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Fragment-shader compilation in two steps: GLSL 4.50 core to SPIR-V 1.0 for Vulkan 1.0, and
// SPIR-V to Metal Shading Language. The SPIR-V is also what the GPU layer runs on Linux.
//
// Neither step throws: a failure comes back as the compiler's own log text. Both steps share the
// compilers' process-wide state, so callers serialise their calls (one compilation at a time in
// the process); the one-time process set-up runs on the first call and is itself thread-safe.

struct SPIRVCompileResult {
    // The SPIR-V words; empty on failure.
    std::vector<std::uint32_t> words;
    // Empty on success. On a preprocess or parse failure: the information log, a line feed and
    // the debug log. On a link failure: the program's information log.
    std::string errorLog;
    bool succeeded() const { return errorLog.empty() && !words.empty(); }
};

// Compiles one fragment shader whose text has no version line: version 450, core profile, both
// forced; SPIR-V and Vulkan rules; the compiler's default resource limits; no includes.
SPIRVCompileResult compileFragmentGLSLToSPIRV(std::string_view glslUTF8);

// One combined image-and-sampler of a translated shader with the Metal indices the translator
// gave its texture and its sampler (absent when it assigned none).
struct MSLSampledImage {
    std::string name;
    std::optional<std::uint32_t> textureIndex;
    std::optional<std::uint32_t> samplerIndex;
};

enum class MSLPlatform { iOS, macOS };

struct MSLOptions {
    // Major * 10000 + minor * 100 + patch, e.g. 20300 for 2.3.
    std::uint32_t languageVersion = 20300;
    MSLPlatform platform = MSLPlatform::macOS;
    // Every variable starts at zero, as a GLSL author on desktop drivers tends to assume.
    bool zeroInitializeVariables = true;
};

struct MSLTranslation {
    // The Metal source; absent on failure.
    std::optional<std::string> msl;
    // Empty on success; otherwise the translator's last error text.
    std::string errorLog;
    // The Metal name of the GLSL function `main` of the fragment stage, when the translator gives one.
    std::optional<std::string> fragmentEntryName;
    // Combined image-and-sampler resources in the translator's order; empty when it could not list them.
    std::vector<MSLSampledImage> sampledImages;
};

// Translates fragment SPIR-V to Metal Shading Language with `options`.
MSLTranslation translateSPIRVToMSL(std::span<const std::uint32_t> words, const MSLOptions& options = {});

}  // namespace vantrel
