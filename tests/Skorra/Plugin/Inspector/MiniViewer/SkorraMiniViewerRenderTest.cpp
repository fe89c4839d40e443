// The mini viewer's frames against the plug-in's own render of the same layers, on the machine's
// Vulkan device.

#include <algorithm>
#include <cstdlib>

#include "Skorra/Plugin/Core/SkorraLayerRenderPass.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "tests/Skorra/Plugin/Inspector/MiniViewer/SkorraMiniViewerFixture.hpp"

namespace vantrel {
namespace {

using testing::rectangleLayer;

// The frame test expects the renderer to report this same size, and its byte comparison indexes
// both pictures together, so the two renders have to agree on it.
constexpr std::uint32_t kWidth = 320, kHeight = 180;

// Checks the mini viewer's frames in two ways: against a reference that encodes the layer pass
// directly, without going through the renderer, and by probing single pixels. Probe points are
// fractions of the picture, with y counted down from the top row.
class SkorraMiniViewerRenderTest : public testing::SkorraMiniViewerTest {
protected:
    // What the plug-in draws for the layers over the same plain source, read top row first.
    std::vector<std::uint8_t> pluginRender(const std::vector<QVBezierPath>& layers) {
        auto source =
            device->makeTexture({kWidth, kHeight, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead, 1});
        // Opaque 20, 40, 90 in every pixel. Pixels no layer covers are compared too, so this has
        // to equal the source behind renderFrame(); the frame test looks for the blue 90 again.
        std::vector<std::uint8_t> fill(kWidth * kHeight * 4);
        for (std::size_t i = 0; i < fill.size(); i += 4) {
            fill[i] = 20, fill[i + 1] = 40, fill[i + 2] = 90, fill[i + 3] = 255;
        }
        source->replaceRegion({0, 0, kWidth, kHeight}, fill.data(), kWidth * 4);
        auto target = device->makeTexture({kWidth, kHeight, GPUPixelFormat::rgba8Unorm,
                                           GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
        // The pipelines are built for the target's own pixel format, so changing the target's
        // format carries over to them.
        const SkorraRenderPipelines pipelines = SkorraBuildRenderPipelines(device->registryID(), target->pixelFormat());
        SkorraImageTextureCache pictures;
        SkorraLayerPassInput input;
        input.layers = layers;
        input.image = {float(kWidth), float(kHeight), 0, 0};
        input.fraction = 0;
        // Passed by pointer, so the cache has to outlive the encoding below.
        input.imageTextures = &pictures;
        // The drawing order is worked out from the same layers, fraction and image that the pass
        // receives; a different fraction here could order the layers for another moment than the
        // one drawn.
        const auto order = SkorraOrderedDrawables(layers, input.fraction, input.image);
        input.order = order;
        auto commands = device->makeCommandQueue()->commandBuffer();
        SkorraEncodeLayerPass(*commands, target, *device, source, pipelines, input);
        commands->commit();
        // The bytes are read on the CPU next, so the GPU has to be done with the target first.
        commands->waitUntilCompleted();
        std::vector<std::uint8_t> pixels(kWidth * kHeight * 4);
        // Reversing the rows gives the top-first layout that pixel() indexes; without it the
        // reference would be upside down against the mini viewer's frame.
        target->getBytes(pixels.data(), kWidth * 4, {0, 0, kWidth, kHeight}, GPURowOrder::reversed);
        return pixels;
    }
    // For (0.5, 0.45) this is column 160, row 81, so byte (81 * 320 + 160) * 4 = 104320. Both
    // fractions must stay below 1: x = 1 lands in the next row and y = 1 past the end. The pointer
    // is good only as long as the vector lives.
    static const std::uint8_t* pixel(const std::vector<std::uint8_t>& pixels, double x, double y) {
        const auto px = static_cast<std::size_t>(x * kWidth), py = static_cast<std::size_t>(y * kHeight);
        return &pixels[(py * kWidth + px) * 4];
    }
    static bool isStroke(const std::uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }  // white
};

TEST_F(SkorraMiniViewerRenderTest, FramesMatchThePluginsRenderOfTheSameLayers) {
    QVBezierPath filled = rectangleLayer("filled", 0.55f, 0.2f, 0.85f, 0.8f);
    // One layer with fill alone beside one with its stroke, so the comparison covers both kinds of
    // drawing.
    filled.fillEnabled = true;
    filled.strokeEnabled = false;
    renderer.layers = {rectangleLayer("frame", 0.1f, 0.2f, 0.45f, 0.7f), filled};
    const auto mini = renderFrame();
    const auto plugin = pluginRender(renderer.layers);
    int largest = 0;
    for (std::size_t i = 0; i < mini.size(); ++i)
        largest = std::max(largest, std::abs(mini[i] - plugin[i]));
    // The largest difference over all four channels of every pixel, alpha included, may be 2
    // levels out of 255.
    EXPECT_LE(largest, 2);
    // Upright: the frame's top edge is near the top of the picture, the source shows elsewhere.
    EXPECT_TRUE(isStroke(pixel(mini, 0.3, 0.2)));
    EXPECT_EQ(pixel(mini, 0.05, 0.95)[2], 90);
    EXPECT_EQ(renderer.renderWidth(), kWidth);
    EXPECT_EQ(renderer.outputHeight(), kHeight);
}

TEST_F(SkorraMiniViewerRenderTest, TheSelectedLayerIsDrawnFromTheTimelineBeingEdited) {
    renderer.layers = {rectangleLayer("frame", 0.1f, 0.2f, 0.3f, 0.7f)};
    select({"frame"});
    QVTimeline edited = SkorraLayerTimelineForPath(&renderer.layers[0], renderer.laneTemplates);
    QVLane* position = edited.laneWithKey("Position");
    ASSERT_NE(position, nullptr);
    // The lane starts from 0.5, so the left edge moves from x = 0.1 to 0.5, where the probes below
    // look, at mid-height of that edge.
    position->keyposes.front().values = {0.9, 0.5};  // 0.4 of the width to the right
    // The stored layer is left as it was; only this timeline carries the move.
    renderer.setTimeline(edited);
    const auto pixels = renderFrame();
    EXPECT_FALSE(isStroke(pixel(pixels, 0.1, 0.45)));
    EXPECT_TRUE(isStroke(pixel(pixels, 0.5, 0.45)));
    // Another layer selected: the stored animation again.
    select({"other"});
    EXPECT_TRUE(isStroke(pixel(renderFrame(), 0.1, 0.45)));
}

TEST_F(SkorraMiniViewerRenderTest, StrokeScaleOverrideWidensStrokes) {
    renderer.layers = {rectangleLayer("frame", 0.2f, 0.2f, 0.8f, 0.8f)};
    auto strokeRows = [&] {
        const auto pixels = renderFrame();
        int rows = 0;
        // Steps one pixel row at a time down the middle column. The range takes in the top edge at
        // 0.2 and stops well short of the bottom one at 0.8, so only one stroke is counted.
        for (double y = 0.05; y < 0.35; y += 1.0 / kHeight)
            rows += isStroke(pixel(pixels, 0.5, y)) ? 1 : 0;
        return rows;
    };
    const int plain = strokeRows();
    renderer.strokeScaleOverride = 2.5f;
    // More than double rather than the full 2.5 times, since rows are counted whole and soft edge
    // rows may miss the white threshold.
    EXPECT_GT(strokeRows(), plain * 2);
}

TEST_F(SkorraMiniViewerRenderTest, FastMotionBlurNeedsAShutterAndLayers) {
    auto texture = device->makeTexture(
        {8, 8, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
    auto commands = device->makeCommandQueue()->commandBuffer();
    renderer.layers = {rectangleLayer("frame", 0.2f, 0.2f, 0.8f, 0.8f)};
    EXPECT_FALSE(renderer.encodeFastMotionBlurFromSource(texture, texture, 0, *commands));
    renderer.layers.clear();
    // The shutter is open this time, so the missing layers are the reason for the refusal.
    EXPECT_FALSE(renderer.encodeFastMotionBlurFromSource(texture, texture, 0.1, *commands));
    EXPECT_FALSE(renderer.encodeEffectFromSource(nullptr, texture, *commands));
}

TEST_F(SkorraMiniViewerRenderTest, FastMotionBlurSmearsAMovingLayer) {
    QVBezierPath moving = rectangleLayer("moving", 0.1f, 0.3f, 0.3f, 0.7f);
    QVTimeline timeline = SkorraLayerTimelineForPath(&moving, renderer.laneTemplates);
    QVLane* position = timeline.laneWithKey("Position");
    ASSERT_NE(position, nullptr);
    position->keyposes = {QVKeyPose::keyposeAtTime(0, {0.5, 0.5}), QVKeyPose::keyposeAtTime(1, {0.9, 0.5})};
    // The timeline is a separate object, so the new keyposes reach the layer only through this
    // call.
    SkorraApplyTimelineToPath(&timeline, &moving);
    renderer.layers = {moving};
    // Halfway between the two keyposes, the layer is under way on a path of 0.4 of the width, or
    // 128 pixels.
    renderer.setEditFraction(0.5);
    // Taken before blur is switched on, as the sharp frame to compare with.
    const auto still = renderFrame();
    renderer.setPreviewMotionBlurEnabled(true);
    renderer.setPreviewMotionBlurShutterFraction(0.25);
    auto source = device->makeTexture({kWidth, kHeight, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead, 1});
    auto target = device->makeTexture(
        {kWidth, kHeight, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
    auto commands = device->makeCommandQueue()->commandBuffer();
    ASSERT_TRUE(renderer.processSourceTexture(canvas, source, target, *commands));
    commands->commit();
    commands->waitUntilCompleted();
    std::vector<std::uint8_t> blurred(kWidth * kHeight * 4);
    target->getBytes(blurred.data(), kWidth * 4, {0, 0, kWidth, kHeight});
    EXPECT_NE(blurred, still);
}

}  // namespace
}  // namespace vantrel
