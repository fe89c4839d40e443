/*
 * Turns a built-in shader's enumerator into a function object holding that shader's SPIR-V code.
 * The code is compiled into the program as word arrays from the included headers, so a lookup
 * reads no file and can't fail for a missing one. A switch picks the array, and one small template
 * copies it and attaches the entry-point name. Nothing is cached or shared between calls, so they
 * may come in any order, and each pays for a fresh copy.
 */
#include "Platform/GPU/GPUBuiltinShaders.hpp"

#include <cstdint>
#include <iterator>

#include "Platform/GPU/Shaders/QVFillColorFragment.spv.h"
#include "Platform/GPU/Shaders/QVFullScreenTriangleVertex.spv.h"
#include "Platform/GPU/Shaders/QVFullScreenVertex.spv.h"
#include "Platform/GPU/Shaders/QVGammaDecodeFragment.spv.h"
#include "Platform/GPU/Shaders/QVGradientFillFragment.spv.h"
#include "Platform/GPU/Shaders/QVGradientLineFragment.spv.h"
#include "Platform/GPU/Shaders/QVHachureMaskGradientFragment.spv.h"
#include "Platform/GPU/Shaders/QVHachureMaskSolidFragment.spv.h"
#include "Platform/GPU/Shaders/QVGammaEncodeFragment.spv.h"
#include "Platform/GPU/Shaders/QVInvertFragment.spv.h"
#include "Platform/GPU/Shaders/QVInvertImageCompute.spv.h"
#include "Platform/GPU/Shaders/QVLineFragment.spv.h"
#include "Platform/GPU/Shaders/QVMotionBlurGatherFragment.spv.h"
#include "Platform/GPU/Shaders/QVScaledDecodedTextureFragment.spv.h"
#include "Platform/GPU/Shaders/QVScaledTextureFragment.spv.h"
#include "Platform/GPU/Shaders/QVSolidColorFragment.spv.h"
#include "Platform/GPU/Shaders/QVStrokeDashFragment.spv.h"
#include "Platform/GPU/Shaders/QVStrokeDashVertex.spv.h"
#include "Platform/GPU/Shaders/QVTextureGradientTintFragment.spv.h"
#include "Platform/GPU/Shaders/QVTextureOpacityFragment.spv.h"
#include "Platform/GPU/Shaders/QVTexturePassthroughFragment.spv.h"
#include "Platform/GPU/Shaders/QVTextureTintFragment.spv.h"
#include "Platform/GPU/Shaders/QVTransformVertex.spv.h"
#include "Platform/GPU/Shaders/QVVelocityFragment.spv.h"
#include "Platform/GPU/Shaders/QVVelocityMorphVertex.spv.h"
#include "Platform/GPU/Shaders/QVVelocityNeighborMaxFragment.spv.h"
#include "Platform/GPU/Shaders/QVVelocityTileMaxFragment.spv.h"
#include "Platform/GPU/Shaders/QVVelocityVertex.spv.h"

namespace vantrel {

namespace {
// Takes the array by reference so that its length is deduced from its type. Passed as a pointer,
// the length would be lost and would have to be kept beside each array by hand.
template <std::size_t N>
GPUShaderFunction function(const std::uint32_t (&words)[N]) {
    // Lengths are in 32-bit words, not bytes: a 5-word array gives N = 5 and a vector of 5
    // elements, though it occupies 20 bytes. The name must match the entry point declared inside
    // the SPIR-V module, so a shader added here has to be built with "main" as its entry point.
    return GPUShaderFunction{std::vector<std::uint32_t>(std::begin(words), std::end(words)), "main"};
}
}  // namespace

GPUShaderFunction gpuBuiltinShader(GPUBuiltinShader shader) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a new one without a case. All the arrays have the same element type, so pairing a case
    // with the wrong array still compiles.
    switch (shader) {
    case GPUBuiltinShader::fullScreenVertex: return function(kQVFullScreenVertexSPIRV);
    case GPUBuiltinShader::fullScreenTriangleVertex: return function(kQVFullScreenTriangleVertexSPIRV);
    case GPUBuiltinShader::texturePassthroughFragment: return function(kQVTexturePassthroughFragmentSPIRV);
    case GPUBuiltinShader::solidColorFragment: return function(kQVSolidColorFragmentSPIRV);
    case GPUBuiltinShader::invertFragment: return function(kQVInvertFragmentSPIRV);
    case GPUBuiltinShader::gammaEncodeFragment: return function(kQVGammaEncodeFragmentSPIRV);
    case GPUBuiltinShader::gammaDecodeFragment: return function(kQVGammaDecodeFragmentSPIRV);
    // A compute shader takes the same path as the vertex and fragment ones. No stage is passed
    // along here, only words and a name, so the caller has to know the stage from the enumerator
    // it asked for.
    case GPUBuiltinShader::invertImageCompute: return function(kQVInvertImageComputeSPIRV);
    case GPUBuiltinShader::scaledTextureFragment: return function(kQVScaledTextureFragmentSPIRV);
    case GPUBuiltinShader::scaledDecodedTextureFragment: return function(kQVScaledDecodedTextureFragmentSPIRV);
    case GPUBuiltinShader::transformVertex: return function(kQVTransformVertexSPIRV);
    case GPUBuiltinShader::strokeDashVertex: return function(kQVStrokeDashVertexSPIRV);
    case GPUBuiltinShader::lineFragment: return function(kQVLineFragmentSPIRV);
    case GPUBuiltinShader::gradientLineFragment: return function(kQVGradientLineFragmentSPIRV);
    case GPUBuiltinShader::strokeDashFragment: return function(kQVStrokeDashFragmentSPIRV);
    case GPUBuiltinShader::textureOpacityFragment: return function(kQVTextureOpacityFragmentSPIRV);
    case GPUBuiltinShader::fillColorFragment: return function(kQVFillColorFragmentSPIRV);
    case GPUBuiltinShader::gradientFillFragment: return function(kQVGradientFillFragmentSPIRV);
    case GPUBuiltinShader::hachureMaskSolidFragment: return function(kQVHachureMaskSolidFragmentSPIRV);
    case GPUBuiltinShader::hachureMaskGradientFragment: return function(kQVHachureMaskGradientFragmentSPIRV);
    case GPUBuiltinShader::textureTintFragment: return function(kQVTextureTintFragmentSPIRV);
    case GPUBuiltinShader::textureGradientTintFragment: return function(kQVTextureGradientTintFragmentSPIRV);
    case GPUBuiltinShader::velocityVertex: return function(kQVVelocityVertexSPIRV);
    case GPUBuiltinShader::velocityMorphVertex: return function(kQVVelocityMorphVertexSPIRV);
    case GPUBuiltinShader::velocityFragment: return function(kQVVelocityFragmentSPIRV);
    case GPUBuiltinShader::velocityTileMaxFragment: return function(kQVVelocityTileMaxFragmentSPIRV);
    case GPUBuiltinShader::velocityNeighborMaxFragment: return function(kQVVelocityNeighborMaxFragmentSPIRV);
    case GPUBuiltinShader::motionBlurGatherFragment: return function(kQVMotionBlurGatherFragmentSPIRV);
    }
    // Reached only when the value matches no case, such as an integer cast to the enum. The caller
    // then gets a value-initialised function rather than an exception.
    return {};
}

}  // namespace vantrel
