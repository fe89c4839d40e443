/*
 * Runs the motion blur encoder on the system's GPU device and judges the result from pixels read
 * back to the CPU. The fixture uploads a white square and one uniform velocity, encodes, waits for
 * the GPU and returns the output bytes. One test compares a still render with a moving one through
 * the alpha channel. The other needs only the encoder's return value, so its command buffer is
 * never committed.
 */
#include "VantrelKit/QVMotionBlurReconstruct.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace vantrel {
namespace {

constexpr std::uint32_t kSize = 48;
constexpr std::uint16_t kHalfZero = 0x0000;
// The exponent bits hold 18, less the bias of 15 that is a factor of 8, and the mantissa makes
// 1.5: 1.5 x 8 = 12.
constexpr std::uint16_t kHalfTwelve = 0x4A00;  // 12.0 as a 16-bit float

class QVMotionBlurReconstructTest : public ::testing::Test {
protected:
    std::shared_ptr<GPUDevice> device = GPUDevice::systemDefault();

    std::shared_ptr<GPUTexture> texture(GPUPixelFormat format) {
        return device->makeTexture(
            {kSize, kSize, format, GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
    }
    // An opaque white square of 8 x 8 pixels at (20, 20) on transparency, everything moving
    // `motionX` pixels along the rows.
    std::vector<std::uint8_t> reconstruct(std::uint16_t motionX, int tileSize = 16, int samples = 12) {
        auto colour = texture(GPUPixelFormat::rgba8Unorm);
        std::vector<std::uint8_t> pixels(kSize * kSize * 4, 0);
        for (std::uint32_t y = 20; y < 28; ++y) {
            for (std::uint32_t x = 20; x < 28; ++x) std::fill_n(&pixels[(y * kSize + x) * 4], 4, 255);
        }
        colour->replaceRegion({0, 0, kSize, kSize}, pixels.data(), kSize * 4);
        auto velocity = texture(GPUPixelFormat::rg16Float);
        std::vector<std::uint16_t> motion(kSize * kSize * 2, kHalfZero);
        // Stepping by two writes the first channel of each pixel only, so the motion along y stays
        // zero.
        for (std::size_t i = 0; i < motion.size(); i += 2) motion[i] = motionX;
        // Two 16-bit channels also take 4 bytes a pixel, so the row stride equals that of the
        // colour texture.
        velocity->replaceRegion({0, 0, kSize, kSize}, motion.data(), kSize * 4);
        auto output = texture(GPUPixelFormat::rgba8Unorm);
        auto queue = device->makeCommandQueue();
        auto commands = queue->commandBuffer();
        // This has to be an EXPECT: the fatal ASSERT macros return without a value and do not
        // compile in a function that returns a vector.
        EXPECT_TRUE(QVMotionBlurReconstruct::encodeReconstructionToTexture(output, colour, velocity, tileSize, samples,
                                                                            device->registryID(), *device, *commands));
        commands->commit();
        // Without this wait the read below could run before the GPU has written the output.
        commands->waitUntilCompleted();
        std::vector<std::uint8_t> result(kSize * kSize * 4);
        output->getBytes(result.data(), kSize * 4, {0, 0, kSize, kSize});
        return result;
    }
    // Alpha is the fourth byte of a pixel. Nothing checks the range, so x and y must stay below
    // kSize.
    static int alpha(const std::vector<std::uint8_t>& pixels, std::uint32_t x, std::uint32_t y) {
        return pixels[(y * kSize + x) * 4 + 3];
    }
};

TEST_F(QVMotionBlurReconstructTest, BlursAlongTheMotionOnly) {
    const auto still = reconstruct(kHalfZero);
    EXPECT_EQ(alpha(still, 24, 24), 255);
    EXPECT_EQ(alpha(still, 18, 24), 0);

    // Moving 12 pixels along x: a trail reaches back to where the square came from (x 8..20),
    // nothing above or below the square's rows, and the light is spread, not added.
    const auto moving = reconstruct(kHalfTwelve);
    EXPECT_GT(alpha(moving, 14, 24), 40) << "the trail behind the square";
    EXPECT_LT(alpha(moving, 24, 24), 250) << "the square itself is partly see-through";
    EXPECT_EQ(alpha(moving, 32, 24), 0) << "nothing ahead of it";
    // The square fills rows 20 to 27, so 18 and 29 are just clear of it on either side.
    for (const std::uint32_t x : {10u, 14u, 20u, 24u}) {
        EXPECT_EQ(alpha(moving, x, 18), 0) << "above, at x " << x;
        EXPECT_EQ(alpha(moving, x, 29), 0) << "below, at x " << x;
    }
    int stillTotal = 0;
    int movingTotal = 0;
    for (std::uint32_t x = 0; x < kSize; ++x) {
        stillTotal += alpha(still, x, 24);
        movingTotal += alpha(moving, x, 24);
    }
    // The still row sums to 8 x 255 = 2040, and an eighth of that allows a difference of 255, one
    // opaque pixel's worth.
    EXPECT_NEAR(movingTotal, stillTotal, stillTotal / 8);
}

TEST_F(QVMotionBlurReconstructTest, RefusesMismatchedOrMissingTextures) {
    auto queue = device->makeCommandQueue();
    auto commands = queue->commandBuffer();
    auto colour = texture(GPUPixelFormat::rgba8Unorm);
    auto small = device->makeTexture({8, 8, GPUPixelFormat::rg16Float, GPUTextureUsage::shaderRead, 1});
    EXPECT_FALSE(QVMotionBlurReconstruct::encodeReconstructionToTexture(colour, colour, small, 16, 9,
                                                                         device->registryID(), *device, *commands));
    EXPECT_FALSE(QVMotionBlurReconstruct::encodeReconstructionToTexture(nullptr, colour, colour, 16, 9,
                                                                         device->registryID(), *device, *commands));
}

}  // namespace
}  // namespace vantrel
