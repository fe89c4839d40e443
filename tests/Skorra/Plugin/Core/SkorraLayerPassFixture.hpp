/*
 * Gives layer tests a way to draw on the system's GPU and look at single pixels. `render` builds a
 * fresh target, pipelines and command buffer for each call, encodes the layer pass, waits for the
 * GPU and copies the picture into memory, where `at` finds a pixel. The device and the image
 * texture cache belong to the fixture, so several renders within one test share them.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "Skorra/Plugin/Core/SkorraLayerRenderPass.hpp"

namespace vantrel::testing {

constexpr std::uint32_t kSize = 200;

// Renders layers (pictures, fills, strokes) into a transparent 200 x 200 picture on the real GPU
// layer; rows are read back top row first.
class SkorraLayerPassTest : public ::testing::Test {
protected:
    std::shared_ptr<GPUDevice> device = GPUDevice::systemDefault();
    SkorraImageTextureCache imageTextures;

    // `image` places the target as a tile of a larger picture when given.
    std::vector<std::uint8_t> render(const std::vector<QVBezierPath>& layers,
                                     SkorraFillArea fillArea = SkorraFillArea::shapeBounds,
                                     std::optional<SkorraImageGeometry> image = std::nullopt) {
        auto target = device->makeTexture(
            {kSize, kSize, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::renderTarget | GPUTextureUsage::shaderRead, 1});
        const SkorraRenderPipelines pipelines =
            SkorraBuildRenderPipelines(device->registryID(), GPUPixelFormat::rgba8Unorm);
        EXPECT_TRUE(pipelines.fills.stencil && pipelines.fills.colour && pipelines.fills.composite);
        SkorraLayerPassInput input;
        input.layers = layers;
        // Without a given geometry the picture is exactly as large as the target and has no
        // offset, so the target is the whole picture and not a tile.
        input.image = image.value_or(SkorraImageGeometry{float(kSize), float(kSize), 0.0f, 0.0f});
        input.fillArea = fillArea;
        input.fraction = 0.5;
        input.imageTextures = &imageTextures;
        // The drawing order is worked out from the same fraction and geometry as the pass itself;
        // different values could order the layers for another moment or tile.
        const std::vector<std::int64_t> order = SkorraOrderedDrawables(layers, input.fraction, input.image);
        input.order = order;
        auto commands = device->makeCommandQueue()->commandBuffer();
        SkorraEncodeLayerPass(*commands, target, *device, nullptr, pipelines, input);
        commands->commit();
        // The GPU works asynchronously, so reading the target before the commands complete could
        // return an unfinished picture.
        commands->waitUntilCompleted();
        std::vector<std::uint8_t> pixels(kSize * kSize * 4);
        target->getBytes(pixels.data(), kSize * 4, {0, 0, kSize, kSize}, GPURowOrder::reversed);
        return pixels;
    }
    // Points at the four RGBA bytes of a pixel inside `pixels`, so the vector must outlive the
    // pointer. `x` and `y` must be below 200, as nothing checks them. Pixel (3, 2) starts at byte
    // (2 * 200 + 3) * 4 = 1612.
    static const std::uint8_t* at(const std::vector<std::uint8_t>& pixels, std::uint32_t x, std::uint32_t y) {
        return &pixels[(y * kSize + x) * 4];
    }
};

}  // namespace vantrel::testing
