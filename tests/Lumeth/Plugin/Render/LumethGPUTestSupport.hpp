#pragma once

// Small helpers for tests that draw on the GPU layer and read the pixels back.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Lumeth/Plugin/Render/QVGLSLUniforms.hpp"
#include "Platform/GPU/GPUCommandBuffer.hpp"

namespace vantrel::testing {

inline float halfToFloat(std::uint16_t half) {
    const std::uint32_t sign = (half >> 15) & 1;
    const std::uint32_t exponent = (half >> 10) & 0x1f;
    const std::uint32_t mantissa = half & 0x3ff;
    float value;
    if (exponent == 0) {
        value = static_cast<float>(mantissa) / 1024.0f / 16384.0f;
    } else if (exponent == 31) {
        value = mantissa ? NAN : INFINITY;
    } else {
        value = (1.0f + static_cast<float>(mantissa) / 1024.0f) * std::ldexp(1.0f, static_cast<int>(exponent) - 15);
    }
    return sign ? -value : value;
}

// RGBA floats of an RGBA16F or RGBA32F texture, rows top-down.
inline std::vector<float> readFloatPixels(const GPUTexture& texture) {
    const std::size_t count = std::size_t{texture.width()} * texture.height() * 4;
    std::vector<float> out(count);
    const GPURegion region{0, 0, texture.width(), texture.height()};
    if (texture.pixelFormat() == GPUPixelFormat::rgba32Float) {
        texture.getBytes(out.data(), std::size_t{texture.width()} * 16, region);
        return out;
    }
    std::vector<std::uint16_t> halves(count);
    texture.getBytes(halves.data(), std::size_t{texture.width()} * 8, region);
    for (std::size_t i = 0; i < count; ++i) out[i] = halfToFloat(halves[i]);
    return out;
}

inline std::vector<std::uint8_t> readBytePixels(const GPUTexture& texture) {
    std::vector<std::uint8_t> out(std::size_t{texture.width()} * texture.height() * 4);
    texture.getBytes(out.data(), std::size_t{texture.width()} * 4, {0, 0, texture.width(), texture.height()});
    return out;
}

inline std::shared_ptr<GPUTexture> makeFloatTexture(GPUDevice& device, std::uint32_t width, std::uint32_t height,
                                                    const std::vector<float>& rgba) {
    auto texture = device.makeTexture({width, height, GPUPixelFormat::rgba32Float, GPUTextureUsage::shaderRead, 1});
    texture->replaceRegion({0, 0, width, height}, rgba.data(), std::size_t{width} * 16);
    return texture;
}

inline std::shared_ptr<GPUTexture> makeByteTexture(GPUDevice& device, std::uint32_t width, std::uint32_t height,
                                                   const std::vector<std::uint8_t>& rgba) {
    auto texture = device.makeTexture({width, height, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead, 1});
    texture->replaceRegion({0, 0, width, height}, rgba.data(), std::size_t{width} * 4);
    return texture;
}

// A render target of the format, cleared to `clear` in a pass of its own when given.
inline std::shared_ptr<GPUTexture> makeTarget(GPUDevice& device, std::uint32_t width, std::uint32_t height,
                                              GPUPixelFormat format = GPUPixelFormat::rgba8Unorm) {
    return device.makeTexture(
        {width, height, format, GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
}

// The uniform head for a target of the size: resolution and time set, everything else zero.
inline QVGLSLUniforms headFor(std::uint32_t width, std::uint32_t height, float time = 0) {
    QVGLSLUniforms head{};
    head.qvResTime[0] = static_cast<float>(width);
    head.qvResTime[1] = static_cast<float>(height);
    head.qvResTime[2] = 1;
    head.qvResTime[3] = time;
    return head;
}

// One pass into `target` that first loads (or clears) it, lets `commands` bind, and draws the
// full-screen strip with `pipeline`; committed and waited for.
inline void drawInto(GPUDevice& device, const std::shared_ptr<GPUTexture>& target,
                     const std::shared_ptr<GPURenderPipelineState>& pipeline,
                     const std::function<void(GPURenderCommandEncoder&)>& commands,
                     GPULoadAction load = GPULoadAction::clear, GPUClearColor clear = {}) {
    auto queue = device.makeCommandQueue();
    auto commandBuffer = queue->commandBuffer();
    GPURenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    pass.colorAttachments[0].loadAction = load;
    pass.colorAttachments[0].clearColor = clear;
    auto encoder = commandBuffer->renderCommandEncoder(pass);
    encoder->setRenderPipelineState(pipeline);
    commands(*encoder);
    encoder->drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
    encoder->endEncoding();
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
}

}  // namespace vantrel::testing
