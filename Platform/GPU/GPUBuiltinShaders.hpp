#pragma once

#include "Platform/GPU/GPUTypes.hpp"

namespace vantrel {

// Shaders that come with the GPU layer, written in GLSL and compiled to SPIR-V when the layer is
// built. The vertex shader draws a quad over the whole target as a 4-vertex triangle strip and
// hands the fragment shaders a top-down uv; the fragment shaders read their texture at binding 0
// (a combined image sampler) or their colour from the uniform block at binding 0.
enum class GPUBuiltinShader {
    fullScreenVertex,
    texturePassthroughFragment,  // the texture at uv
    solidColorFragment,          // uniform { vec4 color; }
    invertFragment,              // (a - rgb, a) of the texture
    gammaEncodeFragment,         // linear to sRGB encoding, alpha untouched
    gammaDecodeFragment,         // sRGB encoding to linear
    invertImageCompute,          // inverts an rgba8 storage image at binding 0 in place; 8x8 groups
    scaledTextureFragment,       // the texture at binding 0 times uniform { float weight; } at binding 1
};

GPUShaderFunction gpuBuiltinShader(GPUBuiltinShader shader);

}  // namespace vantrel
