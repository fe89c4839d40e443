/*
 * Checks the functions that turn a mini viewer renderer into a JPEG thumbnail, mostly by decoding
 * the returned bytes and comparing the size and a few pixels. The test renderers note the times
 * they are asked to draw at and then pass the work on to the real encoder, so a test can tell
 * which path was taken as well as what came out. A frame shown by the canvas is copied with no
 * effect pass, while the gradient or a given source goes through the effect. For that pass the
 * times move to the clip's middle, and they must be back in place when the call returns.
 */
#include "Lumeth/Plugin/Library/LumethThumbnailRenderer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "Lumeth/Plugin/Core/LumethPreviewPlayhead.hpp"
#include "Platform/GPU/GPUDevice.hpp"
#include "Platform/Media/ImageDecoder.hpp"
#include "VantrelKit/QVMiniViewerCanvas.hpp"
#include "VantrelKit/QVMiniViewerRenderer.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

// Apart from the frame, the answers are fixed. The sizes stay 640 by 360 whatever frame is set, so
// a thumbnail with another aspect can only have taken it from the texture.
class FrameCanvas : public QVMiniViewerCanvas {
public:
    std::shared_ptr<GPUTexture> frame;
    bool livePlaybackActive() const override { return false; }
    QVSize sourceMediaSize() const override { return {640, 360}; }
    QVSize sourceRenderPixelSize() const override { return {640, 360}; }
    std::shared_ptr<GPUTexture> processedTexture() const override { return frame; }
    QVRect contentRectInViewPoints() const override { return {0, 0, 640, 360}; }
    QVRect bounds() const override { return {0, 0, 640, 360}; }
    bool pointerOverPicture() const override { return false; }
    void setNeedsDisplay() override {}
    void setHandlesNeedDisplay() override {}
};

// Records the edit fraction it renders at; can refuse to render.
class RecordingRenderer : public QVMiniViewerRenderer {
public:
    bool fails = false;
    std::vector<double> renderedFractions;
    bool encodeEffectFromSource(const std::shared_ptr<GPUTexture>& source, const std::shared_ptr<GPUTexture>& destination,
                                GPUCommandBuffer& commandBuffer) override {
        // Noted before the failure flag is looked at, so a refused render still counts as one
        // call.
        renderedFractions.push_back(editFraction());
        // When the flag is set, the real encoder is not reached and nothing goes into the command
        // buffer.
        return !fails && QVMiniViewerRenderer::encodeEffectFromSource(source, destination, commandBuffer);
    }
};

DecodedImage decodeJPEG(const std::string& bytes) {
    testing::TemporaryFolder folder;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the decoder opens it.
    std::ofstream(folder / "t.jpg", std::ios::binary) << bytes;
    return decodeImageFile(folder / "t.jpg");
}

std::shared_ptr<GPUTexture> solidFrame(std::uint32_t width, std::uint32_t height) {
    auto texture = GPUDevice::systemDefault()->makeTexture(
        {width, height, GPUPixelFormat::bgra8Unorm, GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
    // Each byte is 200, alpha included, so swapped colour channels make no difference to a
    // comparison.
    std::vector<std::uint8_t> bytes(std::size_t(width) * height * 4, 200);
    texture->replaceRegion({0, 0, width, height}, bytes.data(), std::size_t(width) * 4);
    return texture;
}

TEST(LumethThumbnailRendererTest, RefusesMissingRendererAndZeroSizes) {
    RecordingRenderer renderer;
    EXPECT_FALSE(LumethRenderThumbnailJPEG(nullptr, 320, 180));
    EXPECT_FALSE(LumethRenderThumbnailJPEG(&renderer, 0, 180));
    EXPECT_FALSE(LumethRenderThumbnailJPEG(&renderer, 320, 0));
    EXPECT_FALSE(LumethRenderThumbnailJPEGFromSource(&renderer, 0, 180, nullptr));
    EXPECT_FALSE(LumethRenderEffectToJPEG(&renderer, 320, 0, nullptr));
    // A zero size is refused before the effect is encoded.
    EXPECT_TRUE(renderer.renderedFractions.empty());
}

TEST(LumethThumbnailRendererTest, GradientStandsInForTheSourcePicture) {
    const auto bytes = LumethThumbnailGradientBGRA(2, 2);
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ((std::vector<int>{bytes[0], bytes[1], bytes[2], bytes[3]}), (std::vector<int>{102, 0, 0, 255}));

    // No canvas is set here, so there is no shown frame to copy.
    RecordingRenderer renderer;
    const auto jpeg = LumethRenderThumbnailJPEG(&renderer, 320, 180);
    ASSERT_TRUE(jpeg);
    const auto image = decodeJPEG(*jpeg);
    ASSERT_EQ(image.width, 320u);
    ASSERT_EQ(image.height, 180u);
    // The gradient's first row in memory (green 0) is the picture's bottom row.
    const auto green = [&](std::uint32_t x, std::uint32_t y) { return int(image.rgba[(y * 320 + x) * 4 + 1]); };
    // Four bytes per pixel with green second: (2, 2) reads byte (2 * 320 + 2) * 4 + 1 = 2569. The
    // limits are loose because JPEG is lossy and the gradient has already moved a little this far
    // from the edge.
    EXPECT_LT(green(2, 177), 40);
    EXPECT_GT(green(2, 2), 200);
}

TEST(LumethThumbnailRendererTest, ARendererThatCannotRenderGivesNothing) {
    RecordingRenderer renderer;
    renderer.fails = true;
    EXPECT_FALSE(LumethRenderEffectToJPEG(&renderer, 32, 18, nullptr));
    // The single entry shows that the call got as far as the encoder, even with a null source, and
    // was not turned away early like a zero size.
    EXPECT_EQ(renderer.renderedFractions.size(), 1u);
}

TEST(LumethThumbnailRendererTest, TheShownFrameKeepsItsAspect) {
    const struct {
        // The expected height is 320 * frameHeight / frameWidth, not the height asked for. A 100
        // by 400 frame gives 1280, well above 180, and a 640 by 1 frame would give half a row,
        // which is raised to 1.
        std::uint32_t frameWidth, frameHeight, height, expectedHeight;
    } cases[] = {{640, 360, 180, 180}, {100, 400, 180, 1280}, {640, 1, 180, 1}};
    for (const auto& c : cases) {
        // Declared before the renderer that gets its address, so it is destroyed after it.
        FrameCanvas canvas;
        canvas.frame = solidFrame(c.frameWidth, c.frameHeight);
        RecordingRenderer renderer;
        renderer.setCanvas(&canvas);
        const auto jpeg = LumethRenderThumbnailJPEG(&renderer, 320, c.height);
        ASSERT_TRUE(jpeg);
        const auto image = decodeJPEG(*jpeg);
        EXPECT_EQ(image.width, 320u);
        EXPECT_EQ(image.height, c.expectedHeight) << c.frameWidth << "x" << c.frameHeight;
        EXPECT_NEAR(image.rgba[0], 200, 6);
        // The shown frame carries the effect already: it is copied, not rendered again.
        EXPECT_TRUE(renderer.renderedFractions.empty());
    }
}

// A renderer with a playhead of its own, like the shader mini viewer's.
class PlayheadRenderer : public RecordingRenderer, public LumethPreviewPlayhead {
public:
    double playhead = 0;
    std::vector<std::array<double, 3>> renderedTimes;  // edit fraction, playhead, link time
    double playheadFraction() const override { return playhead; }
    void setPlayheadFraction(double fraction) override { playhead = fraction; }
    bool encodeEffectFromSource(const std::shared_ptr<GPUTexture>& source, const std::shared_ptr<GPUTexture>& destination,
                                GPUCommandBuffer& commandBuffer) override {
        // The moved times can only be seen during the encode, since they are restored before the
        // call returns.
        renderedTimes.push_back({editFraction(), playhead, linkTimelineSec()});
        return RecordingRenderer::encodeEffectFromSource(source, destination, commandBuffer);
    }
};

TEST(LumethThumbnailRendererTest, RendersTheMiddleOfTheClipAndPutsTheTimesBack) {
    RecordingRenderer renderer;
    renderer.setEditFraction(0.2);
    const auto jpeg = LumethRenderThumbnailJPEGFromSource(&renderer, 64, 36, solidFrame(64, 36));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(decodeJPEG(*jpeg).width, 64u);
    EXPECT_EQ(renderer.renderedFractions, (std::vector<double>{0.5}));
    EXPECT_EQ(renderer.editFraction(), 0.2);

    struct Case {
        // The middle is clipStart + duration / 2, so 10 and 4 give 12. A start of 0 is a known
        // place and gives 2, but a start of -1 or a duration of 0 leaves the link time at 7.5.
        double clipStart, duration, expectedLinkTime;
    };
    // The link time moves to the clip's middle only when the clip's place and length are known.
    for (const Case c : {Case{10, 4, 12}, Case{0, 4, 2}, Case{-1, 4, 7.5}, Case{10, 0, 7.5}}) {
        PlayheadRenderer withPlayhead;
        withPlayhead.setEditFraction(0.1);
        withPlayhead.playhead = 0.3;
        withPlayhead.setLinkTimelineSec(7.5);
        withPlayhead.setClipTimelineStartSec(c.clipStart);
        withPlayhead.setClipDurationSeconds(c.duration);
        ASSERT_TRUE(LumethRenderThumbnailJPEGFromSource(&withPlayhead, 32, 18, solidFrame(32, 18)));
        ASSERT_EQ(withPlayhead.renderedTimes.size(), 1u);
        EXPECT_EQ(withPlayhead.renderedTimes[0], (std::array<double, 3>{0.5, 0.5, c.expectedLinkTime})) << c.clipStart;
        EXPECT_EQ(withPlayhead.editFraction(), 0.1);
        EXPECT_EQ(withPlayhead.playhead, 0.3);
        EXPECT_EQ(withPlayhead.linkTimelineSec(), 7.5);
    }

    // A failed render puts everything back too.
    PlayheadRenderer failing;
    failing.fails = true;
    failing.playhead = 0.7;
    // With a known start and length the link time has somewhere to move, so the last check below
    // covers its return as well.
    failing.setClipDurationSeconds(4);
    failing.setClipTimelineStartSec(0);
    EXPECT_FALSE(LumethRenderThumbnailJPEGFromSource(&failing, 32, 18, solidFrame(32, 18)));
    EXPECT_EQ(failing.playhead, 0.7);
    EXPECT_EQ(failing.linkTimelineSec(), -1);
}

}  // namespace
}  // namespace vantrel
