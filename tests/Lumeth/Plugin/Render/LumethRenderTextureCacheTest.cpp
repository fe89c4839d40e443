/*
 * Tests the cache that hands out render textures by integer key and by entry name, and the
 * neighbour copies built on it. The fixture holds one device and one cache, so the calls within a
 * test act on the same stored textures and their order matters. The neighbour tests go further:
 * they run the returned encode function on a command buffer, wait for it, and read the copies back
 * as floats to compare with the sRGB curve.
 */
#include "Lumeth/Plugin/Render/LumethRenderTextureCache.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "LumethGPUTestSupport.hpp"

namespace vantrel {
namespace {

using namespace vantrel::testing;

// googletest builds a new fixture for each test, so the cache member starts afresh and one test's
// keys cannot affect another's.
class LumethRenderTextureCacheTest : public ::testing::Test {
protected:
    std::shared_ptr<GPUDevice> device = GPUDevice::systemDefault();
    LumethRenderTextureCache cache;
};

TEST_F(LumethRenderTextureCacheTest, GammaDestinationsAreReusedWhileTheSizeHolds) {
    auto first = cache.reusableGammaDestinationForKey(0, device, 1920, 1080);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pixelFormat(), GPUPixelFormat::rgba16Float);
    EXPECT_EQ(cache.reusableGammaDestinationForKey(0, device, 1920, 1080), first);
    EXPECT_NE(cache.reusableGammaDestinationForKey(1, device, 1920, 1080), first);  // keys are apart

    auto smaller = cache.reusableGammaDestinationForKey(0, device, 1280, 720);
    ASSERT_NE(smaller, nullptr);
    EXPECT_NE(smaller, first);
    EXPECT_EQ(smaller->width(), 1280u);
    // Going back to 1920x1080 gives a new texture, so key 0 keeps only its latest size. Both
    // `first` and `smaller` are still held here, which means a new texture cannot reuse their
    // addresses and pass for one of them.
    auto third = cache.reusableGammaDestinationForKey(0, device, 1920, 1080);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third, first);
    EXPECT_NE(third, smaller);

    // A null device or a zero side yields null instead of a texture.
    EXPECT_EQ(cache.reusableGammaDestinationForKey(0, nullptr, 8, 8), nullptr);
    EXPECT_EQ(cache.reusableGammaDestinationForKey(0, device, 0, 8), nullptr);
    EXPECT_EQ(cache.reusableGammaDestinationForKey(0, device, 8, 0), nullptr);
}

TEST_F(LumethRenderTextureCacheTest, ChainTexturesAreReusedPerEntry) {
    auto entry = cache.reusableChainTextureForEntry("A", device, 64, 32);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->pixelFormat(), GPUPixelFormat::rgba16Float);
    EXPECT_TRUE(gpuHasUsage(entry->usage(), GPUTextureUsage::renderTarget));
    EXPECT_EQ(cache.reusableChainTextureForEntry("A", device, 64, 32), entry);
    EXPECT_NE(cache.reusableChainTextureForEntry("B", device, 64, 32), entry);
    EXPECT_NE(cache.reusableChainTextureForEntry("A", device, 32, 32), entry);
    EXPECT_EQ(cache.reusableChainTextureForEntry("", device, 64, 32), nullptr);
    EXPECT_EQ(cache.reusableChainTextureForEntry("A", nullptr, 64, 32), nullptr);
    EXPECT_EQ(LumethNewBufferTexture(device, 0, 1), nullptr);
}

TEST_F(LumethRenderTextureCacheTest, NeighboursBecomeCopiesThatTheEncodeFunctionConverts) {
    auto first = makeFloatTexture(*device, 2, 1, {0.5f, 0.5f, 0.5f, 1, 0.25f, 0.25f, 0.25f, 1});
    auto third = makeFloatTexture(*device, 1, 1, {0.2f, 0.2f, 0.2f, 0.5f});
    LumethNeighborEncode encode = [](GPUCommandBuffer&) {};
    // Each copy is stored under key 100 plus its slot index, so slots 0 and 2 use keys 100 and
    // 102. Asking for those keys at the same size returns the same textures, and the null slot
    // stays null in its place.
    const QVTextureList matched = cache.gammaMatchNeighbors({first, nullptr, third}, false, device, &encode);
    ASSERT_EQ(matched.size(), 3u);
    EXPECT_EQ(matched[0], cache.reusableGammaDestinationForKey(100, device, 2, 1));
    EXPECT_EQ(matched[1], nullptr);
    EXPECT_EQ(matched[2], cache.reusableGammaDestinationForKey(102, device, 1, 1));
    ASSERT_TRUE(encode);

    auto queue = device->makeCommandQueue();
    auto commandBuffer = queue->commandBuffer();
    // The copies get their pixels only through this call, so it must come before the commit.
    encode(*commandBuffer);
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
    const auto encodedFirst = readFloatPixels(*matched[0]);
    // Linear 0.5 encodes to about 0.735, and 0.25 to about 0.537.
    EXPECT_NEAR(encodedFirst[0], 1.055f * std::pow(0.5f, 1 / 2.4f) - 0.055f, 2e-3f);
    EXPECT_NEAR(encodedFirst[4], 1.055f * std::pow(0.25f, 1 / 2.4f) - 0.055f, 2e-3f);
    const auto encodedThird = readFloatPixels(*matched[2]);
    EXPECT_NEAR(encodedThird[0], 1.055f * std::pow(0.2f, 1 / 2.4f) - 0.055f, 2e-3f);
    // Alpha skips the curve, and 0.5 is exact in a half float, so equality holds.
    EXPECT_FLOAT_EQ(encodedThird[3], 0.5f);
}

TEST_F(LumethRenderTextureCacheTest, NeighboursStayAsGivenWhenNothingCanBeCopied) {
    auto texture = makeFloatTexture(*device, 1, 1, {0, 0, 0, 1});
    struct Case {
        const char* name;
        QVTextureList neighbors;
        std::shared_ptr<GPUDevice> device;
    };
    const Case cases[] = {
        {"no device", {texture}, nullptr},
        {"no neighbours", {}, device},
        {"only empty slots", {nullptr, nullptr}, device},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts out callable, so the check below proves that the call cleared it.
        LumethNeighborEncode encode = [](GPUCommandBuffer&) {};
        EXPECT_EQ(cache.gammaMatchNeighbors(c.neighbors, true, c.device, &encode), c.neighbors);
        EXPECT_FALSE(encode);
    }
    // Without an out pointer the copies are still made.
    EXPECT_NE(cache.gammaMatchNeighbors({texture}, true, device, nullptr)[0], texture);
}

}  // namespace
}  // namespace vantrel
