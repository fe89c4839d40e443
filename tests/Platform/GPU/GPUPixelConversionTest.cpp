/*
 * Checks the half-float conversions and the read-back that turns a texture into packed RGBA8
 * bytes. Known bytes or halves go through replaceRegion into tiny textures on the system default
 * device, and the bytes read back must match the expected picture exactly.
 */
#include "Platform/GPU/GPUPixelConversion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Platform/GPU/GPUError.hpp"

namespace vantrel {
namespace {

TEST(GPUPixelConversion, HalvesRoundTripAndSaturate) {
    // Each of these values has an exact half representation, so equality needs no tolerance; 65504
    // is the largest finite half.
    for (float value : {0.0f, 1.0f, -2.5f, 0.5f, 65504.0f, 1.0f / 1024}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(GPUHalfToFloat(GPUFloatToHalf(value)), value);
    }
    // Too large a value becomes infinity instead of stopping at 65504, while 1e-9 lies far below
    // the smallest half, 2^-24 or about 6e-8, and rounds to zero.
    EXPECT_TRUE(std::isinf(GPUHalfToFloat(GPUFloatToHalf(1e6f))));
    EXPECT_EQ(GPUHalfToFloat(GPUFloatToHalf(1e-9f)), 0.0f);
}

// One 2x1 picture in each readable format: 8-bit as stored (BGRA swizzled), float as display values;
// rows come back in the order asked for.
TEST(GPUPixelConversion, ReadsBackEightBitRGBA) {
    auto device = GPUDevice::systemDefault();
    const std::vector<std::uint8_t> rgba = {10, 20, 30, 40, 50, 60, 70, 80};
    auto texture = device->makeTexture({2, 1, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead, 1});
    texture->replaceRegion({0, 0, 2, 1}, rgba.data(), 8);
    EXPECT_EQ(GPUReadBackRGBA8(*texture), rgba);

    const std::vector<std::uint8_t> bgra = {30, 20, 10, 40, 70, 60, 50, 80};
    auto swizzled = device->makeTexture({2, 1, GPUPixelFormat::bgra8Unorm, GPUTextureUsage::shaderRead, 1});
    swizzled->replaceRegion({0, 0, 2, 1}, bgra.data(), 8);
    EXPECT_EQ(GPUReadBackRGBA8(*swizzled), rgba);

    // Linear 0, 0.5, 1 and 2 encode to 0, 188, 255 and 255; alpha 0.5 stays linear (128).
    const std::vector<std::uint16_t> halves = {GPUFloatToHalf(0), GPUFloatToHalf(0.5f), GPUFloatToHalf(1), GPUFloatToHalf(0.5f),
                                               GPUFloatToHalf(2), GPUFloatToHalf(0),    GPUFloatToHalf(0), GPUFloatToHalf(1)};
    // The texture is one pixel wide and two high, so each group of four halves is one 8-byte row.
    auto linear = device->makeTexture({1, 2, GPUPixelFormat::rgba16Float, GPUTextureUsage::shaderRead, 1});
    linear->replaceRegion({0, 0, 1, 2}, halves.data(), 8);
    EXPECT_EQ(GPUReadBackRGBA8(*linear), (std::vector<std::uint8_t>{0, 188, 255, 128, 255, 0, 0, 255}));
    EXPECT_EQ(GPUReadBackRGBA8(*linear, GPURowOrder::reversed),
              (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 188, 255, 128}));

    // A single-channel texture has no RGBA8 reading and must be refused with an error.
    auto single = device->makeTexture({1, 1, GPUPixelFormat::r8Unorm, GPUTextureUsage::shaderRead, 1});
    EXPECT_THROW(GPUReadBackRGBA8(*single), GPUError);
}

}  // namespace
}  // namespace vantrel
