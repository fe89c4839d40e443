/*
 * Checks how a section of GLSL becomes a render pipeline state, and when an earlier state is
 * handed back instead of a new one. The tests pass section text, a pixel format, a device registry
 * ID and a pass index to one lookup, then compare the returned pointers with each other and with
 * the shared device cache. The cache outlives each test, so its counters are compared as
 * differences. Later tests cover failed lookups, with what they log, and a real draw whose pixels
 * are read back.
 */
#include "Lumeth/Plugin/Render/LumethCustomPipeline.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "Lumeth/Plugin/Render/QVGLSLMetalResources.hpp"
#include "Lumeth/Plugin/Render/QVGLSLTranspiler.hpp"
#include "LumethGPUTestSupport.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "VantrelKit/QVMetalDeviceCache.hpp"

namespace vantrel {
namespace {

using namespace vantrel::testing;

class LumethCustomPipelineTest : public ::testing::Test {
protected:
    std::shared_ptr<GPUDevice> device = GPUDevice::systemDefault();
    QVMetalDeviceCache& kit = QVMetalDeviceCache::sharedCache();
};

TEST_F(LumethCustomPipelineTest, BuildsOncePerSectionDeviceAndFormat) {
    const std::string section = "void mainImage(out vec4 o, in vec2 p) { o = vec4(0.25, 0.5, 0.75, 1.0); }\n";
    const auto before = kit.statistics();
    auto first = LumethCustomPipelineForSource(section, GPUPixelFormat::rgba8Unorm, device->registryID(), 0);
    // A failed lookup returns null, so without this check the equality below could also hold
    // between two failures.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(LumethCustomPipelineForSource(section, GPUPixelFormat::rgba8Unorm, device->registryID(), 0), first);
    auto otherFormat = LumethCustomPipelineForSource(section, GPUPixelFormat::rgba16Float, device->registryID(), 0);
    ASSERT_NE(otherFormat, nullptr);
    EXPECT_NE(otherFormat, first);
    // Taken before the direct cache lookup further down, so the differences cover just the three
    // calls above: rgba8Unorm misses, its repeat hits and rgba16Float misses, giving two misses
    // and one hit.
    const auto after = kit.statistics();
    EXPECT_EQ(after.pipelineMisses - before.pipelineMisses, 2u);
    EXPECT_EQ(after.pipelineHits - before.pipelineHits, 1u);

    // Registered under the plug-in's key and the section's digest.
    const auto digest = QVTranspileGLSL(section)->mslDigest();
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(kit.pipelineStateForPluginID("com.vantrel.Lumeth.custom." + *digest, device->registryID(),
                                           GPUPixelFormat::rgba8Unorm),
              first);

    // The tile form asks for the Image pass in the tile's own format.
    FxImageTile tile;
    tile.deviceRegistryID = device->registryID();
    tile.texture = makeTarget(*device, 2, 2, GPUPixelFormat::rgba16Float);
    EXPECT_EQ(LumethCustomPipelineForSource(section, tile), otherFormat);
}

TEST_F(LumethCustomPipelineTest, SectionsWithTheSameMetalTextShareOneState) {
    const std::string plain = "void mainImage(out vec4 o, in vec2 p) { o = vec4(0.125); }\n";
    const std::string commented = "// a comment leaves no trace in the compiled shader\n" + plain;
    // The precondition for sharing: the cache key is built from the digest of the Metal text, not
    // of the GLSL, so equal digests must lead to one state.
    ASSERT_EQ(QVTranspileGLSL(plain)->mslDigest(), QVTranspileGLSL(commented)->mslDigest());
    auto state = LumethCustomPipelineForSource(plain, GPUPixelFormat::rgba8Unorm, device->registryID(), 0);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(LumethCustomPipelineForSource(commented, GPUPixelFormat::rgba8Unorm, device->registryID(), 0), state);

    // The buffer pass of the same text has a wrapper of its own.
    ASSERT_NE(QVTranspileGLSLBuffer(plain)->mslDigest(), QVTranspileGLSL(plain)->mslDigest());
    // Pass index 1 selects the buffer wrapper, so the same GLSL gets another digest and with it a
    // state of its own.
    auto buffer = LumethCustomPipelineForSource(plain, GPUPixelFormat::rgba8Unorm, device->registryID(), 1);
    ASSERT_NE(buffer, nullptr);
    EXPECT_NE(buffer, state);
}

TEST_F(LumethCustomPipelineTest, FailuresReturnNothingAndLogOnlyCompileErrors) {
    const std::string broken =
        "float one() { return 1.0; }\nvoid mainImage(out vec4 o, in vec2 p) {\n  o = undeclaredThing;\n}\n";
    {
        // Once per failing text, in the user's words: the section and its own line after the
        // Common code's, which the pass text starts with. The compiler's log goes to the debug log.
        LogCapture capture;
        const LumethPassOrigin origin{"Buffer B", 1};
        for (int frame = 0; frame < 3; ++frame) {
            const auto pipeline = LumethCustomPipelineForSource(broken, GPUPixelFormat::rgba8Unorm,
                                                                device->registryID(), 1, nullptr, origin);
            EXPECT_EQ(pipeline, nullptr);
        }
        std::vector<std::string> messages;
        // Other levels are skipped because the compiler's own log is captured too; comparing the
        // whole list then proves that three failing frames gave one error.
        for (const auto& record : capture.records()) {
            if (record.level == LogLevel::error) messages.push_back(record.message);
        }
        EXPECT_EQ(messages, std::vector<std::string>{"[Custom] GLSL transpile failed: Buffer B, line 2: "
                                                     "undeclaredThing: undeclared identifier"});
        EXPECT_EQ(LumethPassCompileError(*QVTranspileGLSLBuffer(broken), {"Image", 3}),
                  "Common, line 3: undeclaredThing: undeclared identifier");
        const auto compiled = QVTranspileGLSLBuffer("void mainImage(out vec4 o, in vec2 p) { o = vec4(1.0); }");
        EXPECT_EQ(LumethPassCompileError(*compiled, {}), std::nullopt);
    }
    {
        LogCapture capture;
        // The section itself is valid, so the null result comes from the registry ID, which is
        // expected to match no device. Here not even a debug record may appear.
        std::uint64_t unknown = device->registryID() + 1;
        EXPECT_EQ(LumethCustomPipelineForSource("void mainImage(out vec4 o, in vec2 p) { o = vec4(0.375); }\n",
                                                GPUPixelFormat::rgba8Unorm, unknown, 0),
                  nullptr);
        EXPECT_TRUE(capture.records().empty());
    }
}

TEST_F(LumethCustomPipelineTest, OutputReplacesWhatTheTargetHeld) {
    // Half-transparent output over an opaque white target: blending would brighten it.
    auto pipeline =
        LumethCustomPipelineForSource("void mainImage(out vec4 o, in vec2 p) { o = vec4(0.2, 0.4, 0.6, 0.5); }\n",
                                      GPUPixelFormat::rgba8Unorm, device->registryID(), 1);
    ASSERT_NE(pipeline, nullptr);
    auto target = makeTarget(*device, 2, 2);
    const QVGLSLUniforms head = headFor(2, 2);
    drawInto(
        *device, target, pipeline,
        [&](GPURenderCommandEncoder& encoder) { QVBindGLSLUniforms(encoder, &head, nullptr, 0); },
        GPULoadAction::clear, GPUClearColor{1, 1, 1, 1});
    const auto pixels = readBytePixels(*target);
    // Each channel is the shader's value times 255: 0.2 gives 51, 0.4 gives 102, 0.6 gives 153,
    // and 0.5 gives 127.5, stored as 128. Source-over blending on white would have made red 0.2 *
    // 0.5 + 0.5 = 0.6, or 153.
    EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin(), pixels.begin() + 4),
              (std::vector<std::uint8_t>{51, 102, 153, 128}));
}

}  // namespace
}  // namespace vantrel
