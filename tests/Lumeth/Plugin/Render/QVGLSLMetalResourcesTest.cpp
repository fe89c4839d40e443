/*
 * Tests the GPU objects and binding helpers that custom shaders draw with: the per-device object
 * cache, shared textures and samplers, gamma copies, and the binding of uniforms, channels and
 * neighbours. Most drawing tests follow one path: build a pipeline from a small GLSL source, draw
 * into a tiny target while binding the case's resources, then read the pixels back. The sources
 * and texel values are picked so that a pixel's colour tells which resource reached the shader.
 * The gamma tests compare GPU results with the two CPU curves defined first.
 */
#include "Lumeth/Plugin/Render/QVGLSLMetalResources.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Lumeth/Plugin/Render/LumethCustomPipeline.hpp"
#include "LumethGPUTestSupport.hpp"

namespace vantrel {
namespace {

using namespace vantrel::testing;

// CPU reference for the encode pass. Clamping comes first, so -0.5 gives 0 and 1.5 gives 1. The
// two branches meet at the knee: 12.92 * 0.0031308 is about 0.04045, the threshold used by the
// inverse below.
float linearToSRGB(float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

// Inverse of linearToSRGB within 0 to 1, with the same clamping; CPU reference for the decode
// pass.
float sRGBToLinear(float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

class QVGLSLMetalResources : public ::testing::Test {
protected:
    std::shared_ptr<GPUDevice> device = GPUDevice::systemDefault();

    // Builds the pipeline for a buffer pass, which the final argument 1 selects; the neighbour
    // test passes 0 for the Image pass. The check here does not stop the test, so callers must
    // assert on the result before drawing.
    std::shared_ptr<GPURenderPipelineState> bufferPipeline(const std::string& source,
                                                           GPUPixelFormat format = GPUPixelFormat::rgba8Unorm) {
        auto pipeline = LumethCustomPipelineForSource(source, format, device->registryID(), 1);
        EXPECT_NE(pipeline, nullptr) << source;
        return pipeline;
    }
};

// The counters in the build functions show when the cache really builds, which comparing pointers
// alone would not.
TEST_F(QVGLSLMetalResources, DeviceObjectCacheBuildsOncePerDeviceAndName) {
    auto first = QVDeviceObjectCache::cacheNamed("test.identity");
    EXPECT_EQ(QVDeviceObjectCache::cacheNamed("test.identity"), first);
    EXPECT_NE(QVDeviceObjectCache::cacheNamed("test.other"), first);

    int builds = 0;
    const QVDeviceObjectCache::Build build = [&](GPUDevice&) {
        ++builds;
        return std::make_shared<int>(7);
    };
    // Without a device the build function is not called at all, hence the count of zero.
    EXPECT_EQ(first->objectForDevice(nullptr, build), nullptr);
    EXPECT_EQ(builds, 0);
    auto object = first->objectForDevice(device, build);
    EXPECT_EQ(first->objectForDevice(device, build), object);
    EXPECT_EQ(builds, 1);
    // Another name keeps its own table.
    EXPECT_NE(QVDeviceObjectCache::cacheNamed("test.other")->objectForDevice(device, build), object);
    // The count goes from 1 to 2 although device and build function are the same, because the name
    // is part of what identifies an object.
    EXPECT_EQ(builds, 2);

    // A failed build is not remembered: the next call tries again.
    auto failing = QVDeviceObjectCache::cacheNamed("test.failing");
    int attempts = 0;
    const QVDeviceObjectCache::Build fail = [&](GPUDevice&) -> std::shared_ptr<void> {
        ++attempts;
        return nullptr;
    };
    EXPECT_EQ(failing->objectForDevice(device, fail), nullptr);
    EXPECT_EQ(failing->objectForDevice(device, fail), nullptr);
    EXPECT_EQ(attempts, 2);
}

// Each getter is asked first without a device, then twice with one. The same pointer both times
// shows that the object is shared; the gamma destination is the exception and is new on each call.
TEST_F(QVGLSLMetalResources, SharedObjectsExistOncePerDeviceAndNeverForNone) {
    EXPECT_EQ(QVCustomChannelNoiseTexture(nullptr), nullptr);
    EXPECT_EQ(QVCustomTransparentTexture(nullptr), nullptr);
    EXPECT_EQ(QVCustomChannelSampler(nullptr), nullptr);
    EXPECT_EQ(QVCustomSourceSampler(nullptr), nullptr);
    EXPECT_FALSE(QVGammaPipelineAvailable(nullptr, false));
    EXPECT_FALSE(QVGammaPipelineAvailable(nullptr, true));
    EXPECT_EQ(QVGammaConvertDestinationTexture(nullptr, 4, 4), nullptr);
    EXPECT_EQ(QVGammaConvertDestinationTexture(device, 0, 4), nullptr);
    EXPECT_EQ(QVGammaConvertDestinationTexture(device, 4, 0), nullptr);

    auto noise = QVCustomChannelNoiseTexture(device);
    ASSERT_NE(noise, nullptr);
    EXPECT_EQ(QVCustomChannelNoiseTexture(device), noise);
    EXPECT_EQ(noise->width(), 256u);
    EXPECT_EQ(noise->height(), 256u);
    EXPECT_EQ(noise->pixelFormat(), GPUPixelFormat::rgba8Unorm);
    const auto bytes = readBytePixels(*noise);
    // The texture has 256 * 256 * 4 = 262144 bytes. If one of the four channels were all zero, at
    // most 196608 could be non-zero, so the limit of 200000 requires data in every channel.
    EXPECT_GT(std::count_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; }), 200000);

    auto transparent = QVCustomTransparentTexture(device);
    ASSERT_NE(transparent, nullptr);
    EXPECT_EQ(QVCustomTransparentTexture(device), transparent);
    // Comparing with a vector of exactly four bytes also proves that the texture is a single
    // pixel.
    EXPECT_EQ(readBytePixels(*transparent), (std::vector<std::uint8_t>{0, 0, 0, 0}));

    EXPECT_NE(QVCustomChannelSampler(device), nullptr);
    EXPECT_EQ(QVCustomChannelSampler(device), QVCustomChannelSampler(device));
    // The two samplers must be separate objects, so a mix-up of their cache names would show here.
    EXPECT_NE(QVCustomSourceSampler(device), QVCustomChannelSampler(device));
    EXPECT_TRUE(QVGammaPipelineAvailable(device, false));
    EXPECT_TRUE(QVGammaPipelineAvailable(device, true));

    auto destination = QVGammaConvertDestinationTexture(device, 3, 2);
    ASSERT_NE(destination, nullptr);
    EXPECT_NE(QVGammaConvertDestinationTexture(device, 3, 2), destination);  // never cached
    EXPECT_EQ(destination->pixelFormat(), GPUPixelFormat::rgba16Float);
    EXPECT_TRUE(gpuHasUsage(destination->usage(), GPUTextureUsage::renderTarget));
}

// Runs the same source through both directions and compares each pixel with the CPU curve.
TEST_F(QVGLSLMetalResources, GammaCopiesFollowTheCurvesRowsAndAlpha) {
    // Two rows that differ, so a flipped copy would show; values below, at and above each curve's
    // knee, and out of range on both sides.
    const std::vector<float> values = {-0.5f, 0.002f, 0.0031308f, 0.02f, 0.04045f, 0.2f, 0.5f, 0.8f, 1.0f, 1.5f};
    const std::uint32_t width = 5;
    const std::uint32_t height = 2;
    std::vector<float> rgba;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Alpha differs by row, which helps to reveal a flip, and both values are exact in half
        // floats, so the check below can ask for equality.
        const float alpha = i < width ? 0.25f : 0.75f;
        // Green is half of red, so the curve has to be applied to each channel by itself.
        rgba.insert(rgba.end(), {values[i], values[i] * 0.5f, values[i], alpha});
    }
    auto source = makeFloatTexture(*device, width, height, rgba);

    for (const bool decode : {false, true}) {
        SCOPED_TRACE(decode ? "decode" : "encode");
        auto queue = device->makeCommandQueue();
        auto commandBuffer = queue->commandBuffer();
        // The call only records the pass; the copy has no usable pixels until the command buffer
        // is committed and completed.
        auto copy = decode ? QVGammaDecodeSourceTextureOnBuffer(commandBuffer.get(), source)
                           : QVGammaEncodeSourceTextureOnBuffer(commandBuffer.get(), source);
        // The helpers give the source back when they cannot convert, so a different pointer shows
        // that a copy was made.
        ASSERT_NE(copy, source);
        EXPECT_EQ(copy->pixelFormat(), GPUPixelFormat::rgba16Float);
        EXPECT_EQ(copy->width(), width);
        EXPECT_EQ(copy->height(), height);
        commandBuffer->commit();
        commandBuffer->waitUntilCompleted();
        const auto pixels = readFloatPixels(*copy);
        const auto curve = decode ? sRGBToLinear : linearToSRGB;
        for (std::size_t i = 0; i < values.size(); ++i) {
            SCOPED_TRACE("value " + std::to_string(values[i]));
            // The curve clamps, so the values out of range expect exactly 0 or 1 when encoded or
            // decoded.
            const float expected = curve(values[i]);
            // Half floats keep about three decimal digits.
            const float tolerance = 2e-3f * std::max(1.0f, expected) + 1e-5f;
            EXPECT_NEAR(pixels[i * 4 + 0], expected, tolerance);
            EXPECT_NEAR(pixels[i * 4 + 1], curve(values[i] * 0.5f), tolerance);
            EXPECT_FLOAT_EQ(pixels[i * 4 + 3], i < width ? 0.25f : 0.75f);
        }
    }
}

// The two layers refuse in different ways. The function with an explicit destination returns
// false, while the helpers that make their own destination hand back the source they were given,
// which is null if the source was null.
TEST_F(QVGLSLMetalResources, GammaConversionRefusesMissingOrUnfitArguments) {
    auto source = makeFloatTexture(*device, 1, 1, {0.5f, 0.5f, 0.5f, 1});
    auto destination = QVGammaConvertDestinationTexture(device, 1, 1);
    // It can be rendered to and has the right size, so only its 8-bit format makes it unfit as a
    // destination.
    auto byteTarget = makeTarget(*device, 1, 1, GPUPixelFormat::rgba8Unorm);
    auto queue = device->makeCommandQueue();
    auto commandBuffer = queue->commandBuffer();
    EXPECT_FALSE(QVGammaConvertOnBufferInto(nullptr, source, destination, false));
    EXPECT_FALSE(QVGammaConvertOnBufferInto(commandBuffer.get(), nullptr, destination, false));
    EXPECT_FALSE(QVGammaConvertOnBufferInto(commandBuffer.get(), source, nullptr, true));
    EXPECT_FALSE(QVGammaConvertOnBufferInto(commandBuffer.get(), source, byteTarget, false));
    EXPECT_EQ(QVGammaEncodeSourceTextureOnBuffer(nullptr, source), source);
    EXPECT_EQ(QVGammaDecodeSourceTextureOnBuffer(commandBuffer.get(), nullptr), nullptr);
}

TEST_F(QVGLSLMetalResources, UniformBlockCarriesThePoolOnlyWhenGiven) {
    // A buffer pass writes its colour unchanged, so the pixel is the third pool entry itself.
    auto pipeline = bufferPipeline("// #color\nuniform vec4 first;\n// #color\nuniform vec4 second;\n"
                                   "// #color\nuniform vec4 third;\n"
                                   "void mainImage(out vec4 o, in vec2 p) { o = third + vec4(iTime / 255.0, 0, 0, 0); }\n");
    // Stops here because drawing with a null pipeline would make the cases below meaningless.
    ASSERT_NE(pipeline, nullptr);
    const LumethPoolEntry pool[3] = {{0.1f, 0.1f, 0.1f, 0.1f}, {0.3f, 0.3f, 0.3f, 0.3f}, {0.2f, 0.4f, 0.6f, 0.8f}};
    // Has the full pool length, with zeros after the three copied entries, for the case whose
    // count is larger than the pool.
    LumethPoolEntry wholePool[kLumethUniformPoolEntries] = {};
    std::copy(std::begin(pool), std::end(pool), wholePool);
    struct Case {
        const char* name;
        const LumethPoolEntry* pool;
        std::int32_t count;
        std::vector<std::uint8_t> pixel;
    };
    // The third entry times 255 gives 51, 102, 153 and 204, and the time of 3 adds three levels to
    // red. A red of 3 with zeros elsewhere therefore means that the head arrived but the third
    // entry did not. The count of 98 must be cut to the pool length, since the array behind the
    // pointer ends there.
    const Case cases[] = {
        {"three entries", pool, 3, {51 + 3, 102, 153, 204}},
        {"count of zero sends the head alone", pool, 0, {3, 0, 0, 0}},
        {"null pool sends the head alone", nullptr, 3, {3, 0, 0, 0}},
        {"two entries leave the third unsent", pool, 2, {3, 0, 0, 0}},
        {"a count past the pool sends the pool alone", wholePool, 98, {51 + 3, 102, 153, 204}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = makeTarget(*device, 2, 2);
        const QVGLSLUniforms head = headFor(2, 2, 3.0f);
        drawInto(*device, target, pipeline,
                 [&](GPURenderCommandEncoder& encoder) { QVBindGLSLUniforms(encoder, &head, c.pool, c.count); });
        // drawInto has already waited for the GPU, so the pixels can be read at once. The shader's
        // colour is the same all over the target, and the first pixel is enough.
        const auto pixels = readBytePixels(*target);
        EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin(), pixels.begin() + 4), c.pixel);
    }
}

TEST_F(QVGLSLMetalResources, ChannelsTakeTheirTextureAndSamplerOrTheFallbacks) {
    // Sampled past the right edge: the clamping sampler reads the right texel, the repeating one
    // wraps to the left texel, so each pixel tells which texture and which sampler a channel got.
    const std::string source =
        "void mainImage(out vec4 o, in vec2 p) {\n"
        "  vec2 uv = vec2(1.25, 0.5);\n"
        "  o = vec4(texture(iChannel0, uv).r, texture(iChannel1, uv).r, texture(iChannel2, uv).r,\n"
        "           texture(iChannel3, uv).r);\n}\n";
    auto pipeline = bufferPipeline(source);
    ASSERT_NE(pipeline, nullptr);
    // The binder needs the transpile result besides the pipeline, so the same source is transpiled
    // here as a buffer, matching the pipeline's kind.
    const auto result = QVTranspileGLSLBuffer(source);
    // Four distinct reds identify each pairing. At x = 1.25 the clamping sampler reads the right
    // texel and the repeating one wraps to 0.25, the left texel. So 80 means the given texture
    // with clamp and 120 the fallback with repeat, while 40 or 160 would mean the wrong sampler.
    auto given = makeByteTexture(*device, 2, 1, {40, 0, 0, 255, 80, 0, 0, 255});
    auto fallback = makeByteTexture(*device, 2, 1, {120, 0, 0, 255, 160, 0, 0, 255});
    // Nearest filtering keeps the texels from blending, so the values read are exact.
    auto clamp = device->makeSamplerState({GPUSamplerFilter::nearest, GPUSamplerFilter::nearest,
                                           GPUSamplerAddressMode::clampToEdge, GPUSamplerAddressMode::clampToEdge});
    auto repeat = device->makeSamplerState({GPUSamplerFilter::nearest, GPUSamplerFilter::nearest,
                                            GPUSamplerAddressMode::repeat, GPUSamplerAddressMode::repeat});
    struct Case {
        const char* name;
        QVTextureList channels;
        std::shared_ptr<GPUTexture> fallback;
        std::vector<std::uint8_t> pixel;
    };
    // A list shorter than four counts as having empty slots at its end. With neither texture nor
    // fallback a channel reads as 0, in alpha too, because the fourth channel is written there.
    const Case cases[] = {
        {"one channel, fallback for the rest", {given}, fallback, {80, 120, 120, 120}},
        {"empty slot takes the fallback", {nullptr, given}, fallback, {120, 80, 120, 120}},
        {"no fallback leaves slots empty", {given, nullptr}, nullptr, {80, 0, 0, 0}},
        {"all four given", {given, given, given, given}, nullptr, {80, 80, 80, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = makeTarget(*device, 1, 1);
        const QVGLSLUniforms head = headFor(1, 1);
        drawInto(*device, target, pipeline, [&](GPURenderCommandEncoder& encoder) {
            // No pool is needed as the source declares no controls; only the head is sent.
            QVBindGLSLUniforms(encoder, &head, nullptr, 0);
            QVBindCustomChannelTextures(encoder, *result, c.channels, clamp, c.fallback, repeat);
        });
        EXPECT_EQ(readBytePixels(*target), c.pixel);
    }
}

// Red comes from neighbour 0 and green from neighbour 1, so each can be checked alone. Blue reads
// iChannel0, which this test does not bind, and is left out of the checks.
TEST_F(QVGLSLMetalResources, NeighboursTakeTheirTextureOrTheFallback) {
    const std::string source =
        "// #frames offsets=\"-1,1\"\n"
        "void mainImage(out vec4 o, in vec2 p) {\n"
        "  o = vec4(iNeighborAt(0, vec2(0.5)).r, iNeighborAt(1, vec2(0.5)).r, texture(iChannel0, p).b, 1.0);\n}\n";
    const auto result = QVTranspileGLSL(source);
    ASSERT_TRUE(result->succeeded());
    // The two offsets in the directive must give two neighbour slots, otherwise the cases below
    // would not match the shader.
    ASSERT_EQ(result->neighborCount(), 2);
    // The final 0 selects the Image pass, in keeping with QVTranspileGLSL above; the binder's
    // result and the pipeline have to come from the same kind of pass.
    auto pipeline = LumethCustomPipelineForSource(source, GPUPixelFormat::rgba8Unorm, device->registryID(), 0);
    ASSERT_NE(pipeline, nullptr);
    auto first = makeByteTexture(*device, 1, 1, {40, 0, 0, 255});
    auto second = makeByteTexture(*device, 1, 1, {200, 0, 0, 255});
    auto fallback = makeByteTexture(*device, 1, 1, {120, 0, 0, 255});
    auto sampler = QVCustomSourceSampler(device);
    struct Case {
        const char* name;
        QVTextureList neighbors;
        std::shared_ptr<GPUTexture> fallback;
        int red;
        int green;
    };
    // List position decides the slot: a null first entry leaves `second` in slot 1, giving 120 and
    // 200 with the fallback, or 0 and 200 without it.
    const Case cases[] = {
        {"both given", {first, second}, fallback, 40, 200},
        {"missing second takes the fallback", {first}, fallback, 40, 120},
        {"empty slot takes the fallback", {nullptr, second}, fallback, 120, 200},
        {"nothing to bind leaves the slot empty", {nullptr, second}, nullptr, 0, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = makeTarget(*device, 1, 1);
        QVGLSLUniforms head = headFor(1, 1);
        head.qvExtra[3] = 1;  // a display-encoded destination takes the shader's colour as it is
        drawInto(*device, target, pipeline, [&](GPURenderCommandEncoder& encoder) {
            QVBindGLSLUniforms(encoder, &head, nullptr, 0);
            QVBindCustomNeighborTextures(encoder, *result, c.neighbors, sampler, c.fallback);
        });
        const auto pixel = readBytePixels(*target);
        // The Image pass dithers its output by up to one level.
        EXPECT_NEAR(pixel[0], c.red, 2);
        EXPECT_NEAR(pixel[1], c.green, 2);
    }
}

}  // namespace
}  // namespace vantrel
