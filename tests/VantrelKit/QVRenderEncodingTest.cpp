/*
 * Renders small textures on the real GPU and reads single pixels back to check the encoding
 * helpers. A render pass takes a destination tile and source tiles, runs a setup callback, then
 * hands an encoder and the source textures to a draw callback. Motion blur builds on the same quad
 * drawing: it asks a callback for one render per sample and averages them into the destination.
 * The tiles carry the device's registry ID, which is how a render finds the device it belongs to.
 */
#include "VantrelKit/QVRenderEncoding.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <array>

#include "VantrelKit/QVMetalDeviceCache.hpp"

namespace vantrel {
namespace {

using RGBA = std::array<std::uint8_t, 4>;

class QVRenderEncodingTest : public ::testing::Test {
protected:
    std::shared_ptr<GPUDevice> device = GPUDevice::systemDefault();

    // Makes a tile whose image and tile bounds are the same, so there is no offset between them.
    // The texture is both a render target and readable by shaders, since the tests use such tiles
    // as destinations and as sources.
    FxImageTile tile(std::uint32_t width, std::uint32_t height) {
        FxImageTile out;
        out.imagePixelBounds = out.tilePixelBounds = {0, 0, std::int32_t(width), std::int32_t(height)};
        out.deviceRegistryID = device->registryID();
        out.surfacePixelFormat = FxSurfacePixelFormat::bgra8;
        out.texture = device->makeTexture({width, height, GPUPixelFormat::rgba8Unorm,
                                           GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
        return out;
    }
    // The format has to match the texture being drawn into, so callers pass the target's own. The
    // fragment name is part of the plug-in ID, which keeps the pipelines of different shaders
    // apart in the shared cache.
    std::shared_ptr<GPURenderPipelineState> pipeline(const char* fragment, GPUPixelFormat format) {
        return QVMetalDeviceCache::sharedCache().buildAndRegisterPipelineStateForPluginID(
            std::string("test.encoding.") + fragment, device->registryID(), format, "", "QVVertexShader", fragment, 0);
    }
    static RGBA pixel(const FxImageTile& t, std::uint32_t x, std::uint32_t y) {
        RGBA out{};
        // Reads a 1 x 1 region, so a row is 4 bytes. They come out in RGBA order because the
        // texture is rgba8Unorm.
        t.texture->getBytes(out.data(), 4, {x, y, 1, 1});
        return out;
    }
};

TEST_F(QVRenderEncodingTest, RenderPassDrawsTheClipIntoTheDestinationAfterSetup) {
    auto destination = tile(4, 4);
    std::vector<FxImageTile> sources{tile(4, 4)};
    const RGBA red{255, 0, 0, 255};
    std::vector<RGBA> pixels(16, red);
    // 16 bytes per row: four pixels of four bytes.
    sources[0].texture->replaceRegion({0, 0, 4, 4}, pixels.data(), 16);
    FxImageTile well = tile(1, 1);
    well.imageSource = FxImageSource::imageParameter;
    well.parameterID = 205;
    sources.push_back(well);
    // The result points into the vector itself, so it is good only until the vector is changed or
    // reallocated. An ID that no tile carries gives null.
    EXPECT_EQ(QVImageTileForParameterID(sources, 205), &sources[1]);
    EXPECT_EQ(QVImageTileForParameterID(sources, 204), nullptr);

    int setupCalls = 0;
    const bool ok = QVEncodeRenderCommands(
        destination, sources, [&](GPUCommandBuffer&) { ++setupCalls; },
        [&](GPURenderCommandEncoder& encoder, const QVSourceTextures& textures) {
            // Textures come in the order of the sources, the image well included. A failed ASSERT
            // leaves just this lambda, not the test.
            ASSERT_EQ(textures.size(), 2u);
            encoder.setRenderPipelineState(pipeline("QVInvertFragment", GPUPixelFormat::rgba8Unorm));
            encoder.setFragmentTexture(textures[0], 0);
            encoder.drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
        });
    EXPECT_TRUE(ok);
    EXPECT_EQ(setupCalls, 1);
    // Inverting opaque red gives cyan. The expected alpha stays 255, so the inversion applies to
    // the colour channels alone.
    EXPECT_EQ(pixel(destination, 2, 2), (RGBA{0, 255, 255, 255}));

    FxImageTile noSurface = destination;
    noSurface.texture = nullptr;
    // Without a texture, or with a registry ID that matches no device, encoding reports failure.
    // The callbacks can be null because nothing is expected to be drawn.
    EXPECT_FALSE(QVEncodeRenderCommands(noSurface, sources, nullptr, nullptr));
    FxImageTile otherDevice = destination;
    otherDevice.deviceRegistryID += 2;
    EXPECT_FALSE(QVEncodeRenderCommands(otherDevice, sources, nullptr, nullptr));
}

TEST_F(QVRenderEncodingTest, SampledMotionBlurAveragesOneRenderPerSample) {
    auto destination = tile(4, 2);
    QVMotionBlurSnapshot state;
    state.setEnabled(true);
    state.setSampleCount(4);
    state.setShutterSeconds(0.02);
    std::vector<std::size_t> seen;
    auto fill = [&](std::size_t i, const std::shared_ptr<GPUTexture>& target, GPUCommandBuffer& commandBuffer,
                    const QVSourceTextures& textures) {
        // Records the order of the calls, so a skipped, repeated or reordered sample shows up.
        seen.push_back(i);
        // Samples 0..3 are grey levels 0, 1/3, 2/3 and 1, display-encoded as renders write into an
        // 8-bit destination.
        const float level = static_cast<float>(i) / 3.0f;
        const float color[4] = {level, level, level, 1};
        return QVEncodeFullScreenQuadIntoTexture(
            target, destination, commandBuffer, textures, [&](GPURenderCommandEncoder& encoder, const QVSourceTextures&) {
                // The target may be an intermediate texture in another format than the
                // destination, so the pipeline is built for the format of the target it is given.
                encoder.setRenderPipelineState(pipeline("QVSolidColorFragment", target->pixelFormat()));
                encoder.setFragmentBytes(color, sizeof color, 0);
                encoder.drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
            });
    };
    ASSERT_TRUE(QVMotionBlurApplyToDestinationImage(destination, {}, state, FxTime{25, 25}, fill));
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2, 3}));
    // The four levels are 0, 85, 170 and 255, whose mean is 127.5, hence the tolerance of one
    // step.
    EXPECT_NEAR(pixel(destination, 3, 1)[0], 128, 1);  // as written: the encoded levels' mean
    // In linear light the samples are decoded, averaged and the mean encoded again.
    seen.clear();
    ASSERT_TRUE(QVMotionBlurApplyToDestinationImage(destination, {}, state, FxTime{25, 25}, fill,
                                                    QVMotionBlurAverage::linearLight));
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2, 3}));
    // The sRGB transfer curve and its inverse, each with its linear part near black.
    const auto toLinear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const auto toEncoded = [](double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055; };
    // The decoded samples are about 0, 0.091, 0.402 and 1. Their mean of 0.373 encodes to about
    // 164, far enough from the 128 above to tell the two averages apart.
    const double linearMean = (toLinear(0) + toLinear(1 / 3.0) + toLinear(2 / 3.0) + toLinear(1)) / 4;
    const RGBA averaged = pixel(destination, 3, 1);
    EXPECT_NEAR(averaged[0], toEncoded(linearMean) * 255, 1.5);
    EXPECT_EQ(averaged[3], 255);

    // Blur off: one render, straight into the destination.
    seen.clear();
    state.setEnabled(false);
    ASSERT_TRUE(QVMotionBlurApplyToDestinationImage(destination, {}, state, FxTime{25, 25}, fill));
    // The single render is sample 0, whose level is 0, so the destination turns opaque black and
    // the earlier average is gone.
    EXPECT_EQ(seen, (std::vector<std::size_t>{0}));
    EXPECT_EQ(pixel(destination, 0, 0), (RGBA{0, 0, 0, 255}));

    // A failing sample fails the blur.
    state.setEnabled(true);
    // Samples 0 and 1 succeed and sample 2 returns false, so the failure comes after part of the
    // work has been encoded.
    EXPECT_FALSE(QVMotionBlurApplyToDestinationImage(
        destination, {}, state, FxTime{25, 25},
        [](std::size_t i, const std::shared_ptr<GPUTexture>&, GPUCommandBuffer&, const QVSourceTextures&) { return i < 2; }));
}

}  // namespace
}  // namespace vantrel
