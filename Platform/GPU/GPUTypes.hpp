#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// Pixel formats of textures. The numbers are the ones the plug-ins' stored settings and render
// code already use for these formats (65 is two-channel 16-bit float, for instance), so a number
// read from a plug-in converts with a plain cast. Call gpuPixelFormatKnown first on outside input.
enum class GPUPixelFormat : std::uint32_t {
    invalid = 0,
    r8Unorm = 10,
    r16Float = 25,
    r32Float = 55,
    rg16Float = 65,
    rgba8Unorm = 70,
    rgba8UnormSRGB = 71,
    bgra8Unorm = 80,
    bgra8UnormSRGB = 81,
    rgba16Float = 115,
    rgba32Float = 125,
    depth32Float = 252,
    stencil8 = 253,
    depth32FloatStencil8 = 260,
};

bool gpuPixelFormatKnown(std::uint32_t value);
// Bytes of one pixel; 0 for invalid. depth32FloatStencil8 reads back as its 4 depth bytes.
std::size_t gpuBytesPerPixel(GPUPixelFormat format);
bool gpuPixelFormatHasDepth(GPUPixelFormat format);
bool gpuPixelFormatHasStencil(GPUPixelFormat format);
const char* gpuPixelFormatName(GPUPixelFormat format);

// What a texture is used for; combine with |.
enum class GPUTextureUsage : std::uint32_t {
    shaderRead = 1,
    shaderWrite = 2,
    renderTarget = 4,
};
constexpr GPUTextureUsage operator|(GPUTextureUsage a, GPUTextureUsage b) {
    return static_cast<GPUTextureUsage>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool gpuHasUsage(GPUTextureUsage set, GPUTextureUsage bit) {
    return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(bit)) != 0;
}

struct GPUTextureDescriptor {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    GPUPixelFormat pixelFormat = GPUPixelFormat::rgba8Unorm;
    GPUTextureUsage usage = GPUTextureUsage::shaderRead;
    // 1 for an ordinary texture; 4 for a multisampled render target (resolve it to read it).
    std::uint32_t sampleCount = 1;
};

// A rectangle of pixels, origin at the top-left row of the texture.
struct GPURegion {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// How the rows of bytes given to or taken from a texture line up with the texture's rows: in the
// same order, or with the region's last row first (for pictures stored the other way up).
enum class GPURowOrder { sameAsTexture, reversed };

enum class GPUSamplerFilter { nearest, linear };
enum class GPUSamplerAddressMode { clampToEdge, repeat, mirrorRepeat, clampToZero };
struct GPUSamplerDescriptor {
    GPUSamplerFilter minFilter = GPUSamplerFilter::nearest;
    GPUSamplerFilter magFilter = GPUSamplerFilter::nearest;
    GPUSamplerAddressMode addressS = GPUSamplerAddressMode::clampToEdge;
    GPUSamplerAddressMode addressT = GPUSamplerAddressMode::clampToEdge;
    bool operator==(const GPUSamplerDescriptor&) const = default;
};

// How a render pipeline combines its output with what the attachment holds.
enum class GPUBlendMode : std::uint32_t {
    none = 0,                // replace
    alpha = 1,               // straight alpha: src * a + dst * (1 - a)
    premultipliedAlpha = 2,  // src + dst * (1 - a), on colour and alpha
    additive = 3,            // src + dst
};

enum class GPUCompareFunction { never, less, equal, lessEqual, greater, notEqual, greaterEqual, always };
enum class GPUStencilOperation { keep, zero, replace, incrementClamp, decrementClamp, invert, incrementWrap, decrementWrap };

struct GPUStencilDescriptor {
    GPUCompareFunction compare = GPUCompareFunction::always;
    GPUStencilOperation stencilFailure = GPUStencilOperation::keep;
    GPUStencilOperation depthFailure = GPUStencilOperation::keep;
    GPUStencilOperation depthStencilPass = GPUStencilOperation::keep;
    std::uint32_t readMask = 0xff;
    std::uint32_t writeMask = 0xff;
    bool operator==(const GPUStencilDescriptor&) const = default;
};

// A SPIR-V module and the entry point to run in it.
struct GPUShaderFunction {
    std::vector<std::uint32_t> spirv;
    std::string entryPoint = "main";
};

enum class GPUPrimitiveType { triangle, triangleStrip, line, lineStrip, point };

struct GPURenderPipelineDescriptor {
    std::string label;
    GPUShaderFunction vertex;
    GPUShaderFunction fragment;
    // Up to eight colour attachments; `invalid` entries are skipped.
    std::vector<GPUPixelFormat> colorFormats{GPUPixelFormat::rgba8Unorm};
    GPUBlendMode blendMode = GPUBlendMode::none;
    GPUPixelFormat depthStencilFormat = GPUPixelFormat::invalid;
    bool depthTest = false;
    bool depthWrite = false;
    GPUCompareFunction depthCompare = GPUCompareFunction::less;
    bool stencilTest = false;
    GPUStencilDescriptor stencil;  // front and back faces alike
    std::uint32_t sampleCount = 1;
    GPUPrimitiveType topology = GPUPrimitiveType::triangleStrip;
};

enum class GPULoadAction { dontCare, load, clear };
enum class GPUStoreAction { dontCare, store, multisampleResolve, storeAndMultisampleResolve };

struct GPUClearColor {
    double red = 0, green = 0, blue = 0, alpha = 0;
};

}  // namespace vantrel
