/*
 * Exercises the shared cache of pipeline states, shader functions and command queues. The tests
 * all work on the one object from sharedCache(), so entries and counters outlive a single test;
 * they therefore use their own plugin or bundle ids and compare counters as differences. A build
 * call looks for an existing entry first, and a plain lookup finds what an earlier build
 * registered.
 */
#include "VantrelKit/QVMetalDeviceCache.hpp"

#include <gtest/gtest.h>

#include "Platform/GPU/GPUBuiltinShaders.hpp"

namespace vantrel {
namespace {

TEST(QVMetalDeviceCache, BuildsOncePerKeyDeviceAndFormatThenHits) {
    auto& cache = QVMetalDeviceCache::sharedCache();
    const auto device = GPUDevice::systemDefault();
    const auto id = device->registryID();
    // Other tests in the process may already have raised these counters, so only the growth from
    // here on is checked.
    const auto before = cache.statistics();
    auto first = cache.buildAndRegisterPipelineStateForPluginID("test.passthrough", id, GPUPixelFormat::rgba8Unorm,
                                                                "com.example", "QVVertexShader",
                                                                "QVTexturePassthroughFragment", 2);
    ASSERT_NE(first, nullptr);
    auto again = cache.buildAndRegisterPipelineStateForPluginID("test.passthrough", id, GPUPixelFormat::rgba8Unorm,
                                                                "com.example", "QVVertexShader",
                                                                "QVTexturePassthroughFragment", 2);
    EXPECT_EQ(again, first);
    EXPECT_EQ(cache.pipelineStateForPluginID("test.passthrough", id, GPUPixelFormat::rgba8Unorm), first);
    // Another format is another entry.
    auto half = cache.buildAndRegisterPipelineStateForPluginID("test.passthrough", id, GPUPixelFormat::rgba16Float,
                                                               "com.example", "QVVertexShader",
                                                               "QVTexturePassthroughFragment", 2);
    ASSERT_NE(half, nullptr);
    EXPECT_NE(half, first);
    const auto after = cache.statistics();
    // The two builds are the first rgba8Unorm call and the rgba16Float one. The two hits are the
    // repeated build call and the plain lookup, so a build call that finds its entry counts as a
    // hit.
    EXPECT_EQ(after.pipelineBuilds - before.pipelineBuilds, 2u);
    EXPECT_EQ(after.pipelineHits - before.pipelineHits, 2u);
}

TEST(QVMetalDeviceCache, MissesBuildNothingWithoutDeviceOrFunction) {
    auto& cache = QVMetalDeviceCache::sharedCache();
    const auto id = GPUDevice::systemDefault()->registryID();
    // Each case spoils one argument and keeps the others usable, so a null result can be traced to
    // that argument.
    struct Case {
        const char* name;
        std::uint64_t registryID;
        const char* fragment;
        std::uint32_t blendMode;
    };
    const Case cases[] = {
        {"unknown device", id + 2, "QVTexturePassthroughFragment", 0},
        {"unknown function", id, "NoSuchFragment", 0},
        {"unknown blend mode", id, "QVTexturePassthroughFragment", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cache.buildAndRegisterPipelineStateForPluginID(std::string("test.miss.") + c.name, c.registryID,
                                                                 GPUPixelFormat::rgba8Unorm, "", "QVVertexShader",
                                                                 c.fragment, c.blendMode),
                  nullptr);
        // The lookup after the refused build shows that a failure leaves no pipeline behind under
        // its key.
        EXPECT_EQ(cache.pipelineStateForPluginID(std::string("test.miss.") + c.name, c.registryID,
                                                 GPUPixelFormat::rgba8Unorm),
                  nullptr);
    }
    EXPECT_EQ(cache.commandQueueWithRegistryID(id + 2, GPUPixelFormat::rgba8Unorm), nullptr);
}

TEST(QVMetalDeviceCache, BundleFunctionsComeBeforeTheKitsAndQueuesArePooled) {
    auto& cache = QVMetalDeviceCache::sharedCache();
    // The invert shader is registered under the passthrough's name, so the SPIR-V tells which
    // source answered: the bundle's own function here, the kit's for a bundle that registered
    // nothing.
    cache.registerShaderFunction("com.example.own", "QVTexturePassthroughFragment",
                                 gpuBuiltinShader(GPUBuiltinShader::invertFragment));
    EXPECT_EQ(cache.shaderFunction("com.example.own", "QVTexturePassthroughFragment")->spirv,
              gpuBuiltinShader(GPUBuiltinShader::invertFragment).spirv);
    EXPECT_EQ(cache.shaderFunction("com.example.other", "QVTexturePassthroughFragment")->spirv,
              gpuBuiltinShader(GPUBuiltinShader::texturePassthroughFragment).spirv);

    const auto id = GPUDevice::systemDefault()->registryID();
    auto queue = cache.commandQueueWithRegistryID(id, GPUPixelFormat::rgba8Unorm);
    ASSERT_NE(queue, nullptr);
    // Returning the queue is what makes it available again; the next request for the same device
    // and format must give this very object.
    cache.returnCommandQueueToCache(queue);
    EXPECT_EQ(cache.commandQueueWithRegistryID(id, GPUPixelFormat::rgba8Unorm), queue);

    FxImageTile tile;
    // Without a texture the format follows from the surface format, bgra8 giving rgba8Unorm. Once
    // a texture is set its own format wins, though the surface format still says bgra8.
    tile.surfacePixelFormat = FxSurfacePixelFormat::bgra8;
    EXPECT_EQ(QVMetalDeviceCache::pixelFormatForImageTile(tile), GPUPixelFormat::rgba8Unorm);
    tile.texture = GPUDevice::systemDefault()->makeTexture({2, 2, GPUPixelFormat::rgba16Float, GPUTextureUsage::shaderRead, 1});
    EXPECT_EQ(QVMetalDeviceCache::pixelFormatForImageTile(tile), GPUPixelFormat::rgba16Float);
}

}  // namespace
}  // namespace vantrel
