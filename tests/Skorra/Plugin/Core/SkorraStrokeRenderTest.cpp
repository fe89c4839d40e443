/*
 * Draws strokes and a source tile on the GPU and compares single pixels with positions worked out
 * by hand. Most tests build a layer with horizontalStroke, change a few fields, pass it to the
 * fixture's render() and look at the returned RGBA bytes. The fixture's tessellation cache lives
 * through all renders of one test, which lets a test count how often geometry was built anew. The
 * last test exercises that cache alone, without a device.
 */
#include "Skorra/Plugin/Core/SkorraStrokeRender.hpp"

#include <gtest/gtest.h>

#include <array>

#include "Skorra/Plugin/Geometry/SkorraMarkers.hpp"
#include "Skorra/Plugin/Geometry/SkorraStrokeTessellation.hpp"
#include "VantrelKit/QVMetalDeviceCache.hpp"
#include "VantrelKit/QVTimeline.hpp"
#include "tests/Skorra/Plugin/Geometry/SkorraLaneFixtures.hpp"

namespace vantrel {
namespace {

// Layer coordinates are fractions of the picture, so multiplying by 200 gives the pixel: 0.25 is
// column 50 and 0.3 is row 60.
constexpr std::uint32_t kSize = 200;

// Renders layers into a transparent 200 x 200 picture on the real GPU layer (lavapipe here). Like
// the host's tiles, the picture's rows are read back top row first.
class SkorraStrokeRenderTest : public ::testing::Test {
protected:
    std::shared_ptr<GPUDevice> device = GPUDevice::systemDefault();
    // GoogleTest builds a new fixture for each test, so the insertion counts start at zero and do
    // not depend on the order of the tests.
    SkorraStrokeTessCache cache;

    std::shared_ptr<GPURenderPipelineState> pipeline(const char* id, const char* vertex, const char* fragment) {
        return QVMetalDeviceCache::sharedCache().buildAndRegisterPipelineStateForPluginID(
            id, device->registryID(), GPUPixelFormat::rgba8Unorm, "com.vantrel.Skorra", vertex, fragment, 2);
    }
    SkorraStrokePipelines pipelines() {
        // The braces fill the struct by position: plain line, gradient, dash. Swapping two entries
        // would still compile but draw with the wrong shaders.
        return {pipeline("com.vantrel.Skorra.stroke", "QVTransformVertexShader", "QVLineFragment"),
                pipeline("com.vantrel.Skorra.strokeGradient", "QVTransformVertexShader", "QVGradientLineFragment"),
                pipeline("com.vantrel.Skorra.strokeDash", "QVStrokeDashVertexShader", "QVStrokeDashFragment")};
    }

    // The fraction is the moment of the animation to draw, from 0 to 1; a negative one draws the
    // layer's own geometry.
    std::vector<std::uint8_t> render(const std::vector<QVBezierPath>& layers, double fraction = 0.5) {
        auto target = device->makeTexture(
            {kSize, kSize, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::renderTarget | GPUTextureUsage::shaderRead, 1});
        auto queue = device->makeCommandQueue();
        auto commands = queue->commandBuffer();
        GPURenderPassDescriptor pass;
        pass.colorAttachments[0].texture = target;
        // Clearing makes the uncovered pixels start at alpha 0, which the tests for gaps and empty
        // surroundings rely on.
        pass.colorAttachments[0].loadAction = GPULoadAction::clear;
        auto encoder = commands->renderCommandEncoder(pass);
        encoder->setViewport(0, 0, kSize, kSize);
        const std::uint32_t targetSize[2] = {kSize, kSize};
        // The target size goes to vertex buffer index 1 before the first draw, since the draws
        // that follow use what is bound on the encoder.
        encoder->setVertexBytes(targetSize, sizeof(targetSize), 1);
        const SkorraStrokePipelines strokes = pipelines();
        // Runs from the last layer to the first, so layer 0 is drawn last and ends up on top.
        // Testing before decrementing keeps the unsigned index from wrapping below zero, also for
        // an empty list: three layers give 2, 1, 0.
        for (std::size_t i = layers.size(); i-- > 0;) {
            SkorraEncodeVectorLayers(layers, i, *encoder, *device, nullptr, strokes,
                                     {float(kSize), float(kSize), 0.0f, 0.0f}, fraction, 1.0f, 0.0, -1.0, cache);
        }
        encoder->endEncoding();
        commands->commit();
        // The commands run asynchronously after commit, so the pixels can be read back only once
        // the GPU has finished.
        commands->waitUntilCompleted();
        std::vector<std::uint8_t> pixels(kSize * kSize * 4);
        target->getBytes(pixels.data(), kSize * 4, {0, 0, kSize, kSize}, GPURowOrder::reversed);
        return pixels;
    }
    static std::uint8_t alpha(const std::vector<std::uint8_t>& pixels, std::uint32_t x, std::uint32_t y) {
        // Four bytes per pixel with alpha as the fourth: pixel (100, 60) is at (60 * 200 + 100) *
        // 4 + 3 = 48403.
        return pixels[(y * kSize + x) * 4 + 3];
    }
};

// A horizontal stroke 100 pixels long and 20 wide, its centre line at `y` (layer coordinates).
QVBezierPath horizontalStroke(float y, std::uint8_t style = kSkorraStrokeStyleSolid) {
    QVBezierPath layer;
    // Columns 50 to 150 of the 200-pixel picture. With the width of 20 the band reaches 10 pixels
    // to either side of the centre line, so y = 0.5 covers rows 90 to 110.
    layer.setLinearPositions(std::vector<QVFloat2>{{0.25f, y}, {0.75f, y}}, false);
    layer.strokeWidth = 20.0f;
    layer.strokeStyle = style;
    layer.dashLength = 20.0f;
    layer.dashGap = 20.0f;
    return layer;
}

TEST_F(SkorraStrokeRenderTest, SolidStrokeCoversExactlyItsBand) {
    // Centre line 40 pixels above the middle: rows 50 to 70, columns 50 to 150.
    const auto pixels = render({horizontalStroke(0.3f)});
    struct Case {
        const char* name;
        std::uint32_t x, y;
        bool covered;
    };
    // The samples stay at least a pixel away from the edges, where partial coverage could give an
    // alpha between 0 and 255. Row 140 mirrors row 60 about the middle, so a picture drawn upside
    // down would fail there.
    const Case cases[] = {
        {"centre", 100, 60, true},
        {"inside near the top edge", 100, 51, true},
        {"inside near the bottom", 100, 68, true},
        {"above", 100, 47, false},
        {"below", 100, 73, false},
        {"before the butt start", 47, 60, false},
        {"after the butt end", 153, 60, false},
        {"the other half of the picture", 100, 140, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.covered) {
            EXPECT_EQ(alpha(pixels, c.x, c.y), 255);
        } else {
            EXPECT_EQ(alpha(pixels, c.x, c.y), 0);
        }
    }
    EXPECT_EQ(pixels[(60 * kSize + 100) * 4], 255) << "white";
}

TEST_F(SkorraStrokeRenderTest, DashedStrokeLeavesItsGaps) {
    // Dashes of 20 every 40 pixels from the start at column 50.
    const auto pixels = render({horizontalStroke(0.5f, kSkorraStrokeStyleDashed)});
    // Dashes cover columns 50 to 70, 90 to 110 and 130 to 150, with gaps from 70 to 90 and 110 to
    // 130. Each sample lies about 5 pixels from the nearest change, clear of soft edges.
    for (std::uint32_t x : {55u, 65u, 95u, 105u, 135u})
        EXPECT_EQ(alpha(pixels, x, 100), 255) << "dash at " << x;
    for (std::uint32_t x : {75u, 85u, 115u, 125u})
        EXPECT_EQ(alpha(pixels, x, 100), 0) << "gap at " << x;
}

TEST_F(SkorraStrokeRenderTest, ShapeKeyposesMoveTheDrawnStroke) {
    // The stroke's shape keyposes put it 40 pixels above the middle at 0 and 40 below at 1.
    QVBezierPath layer = horizontalStroke(0.5f);
    QVLane lane = QVLane::laneWithKey("Points", "Points");
    for (const auto& [time, y] : {std::pair{0.0, 0.3f}, std::pair{1.0, 0.7f}}) {
        QVKeyPose keypose = QVKeyPose::keyposeAtTime(time, {});
        // The shape travels in the snapshot, so the keypose's own list of values stays empty.
        keypose.geometrySnapshot = QVMorphSnapshotCapture(horizontalStroke(y));
        lane.keyposes.push_back(keypose);
    }
    QVTimeline timeline;
    timeline.lanes = {lane};
    layer.animationJSON = QVTimeline::jsonFromTimeline(timeline);
    const auto atStart = render({layer}, 0.0);
    // At 0 the centre line is at row 60 and the band covers rows 50 to 70, which leaves row 100
    // empty.
    EXPECT_EQ(alpha(atStart, 100, 60), 255);
    EXPECT_EQ(alpha(atStart, 100, 100), 0);
    // Half way between 0.3 and 0.7 is 0.5: the band now covers rows 90 to 110 and has left row 60.
    const auto halfway = render({layer}, 0.5);
    EXPECT_EQ(alpha(halfway, 100, 100), 255);
    EXPECT_EQ(alpha(halfway, 100, 60), 0);
    // Without animation time the layer draws its own geometry.
    EXPECT_EQ(alpha(render({layer}, -1.0), 100, 100), 255);
}

TEST_F(SkorraStrokeRenderTest, CacheBuildsOneTessellationPerKey) {
    QVBezierPath layer = horizontalStroke(0.5f);
    render({layer});
    render({layer});
    EXPECT_EQ(cache.insertions(), 1u) << "the same stroke again";
    layer.strokeR = 0.2f;
    layer.opacity = 0.5f;
    const auto recoloured = render({layer});
    EXPECT_EQ(cache.insertions(), 1u) << "colour and opacity are uniforms, not geometry";
    // An opacity of 0.5 gives 0.5 * 255 = 127.5, so both 127 and 128 are accepted.
    EXPECT_NEAR(alpha(recoloured, 100, 100), 128, 1);
    layer.strokeWidth = 30.0f;
    render({layer});
    EXPECT_EQ(cache.insertions(), 2u) << "a new width is a new tessellation";
}

TEST_F(SkorraStrokeRenderTest, NothingForUndrawableStrokes) {
    QVBezierPath zeroWidth = horizontalStroke(0.5f);
    zeroWidth.strokeWidth = 0.0f;
    QVBezierPath hidden = horizontalStroke(0.5f);
    hidden.hidden = true;
    QVBezierPath lonePoint;
    lonePoint.setLinearPositions(std::vector<QVFloat2>{{0.5f, 0.5f}}, false);
    for (const QVBezierPath& layer : {zeroWidth, hidden, lonePoint}) {
        const auto pixels = render({layer});
        EXPECT_EQ(alpha(pixels, 100, 100), 0);
    }
    // Pixels alone would not show this: an undrawable stroke must not leave an entry behind in the
    // cache either.
    EXPECT_EQ(cache.count(), 0u);
}

TEST_F(SkorraStrokeRenderTest, GradientRunsFromItsFirstToItsLastColourAcrossTheBox) {
    // Round caps reach the box's ends, which lie half the width beyond the path's ends.
    QVBezierPath layer = horizontalStroke(0.5f);
    layer.lineCap = kSkorraLineCapRound;
    SkorraTestSetRedToBlueGradient(layer, "Stroke");  // red on the left, blue on the right
    const auto pixels = render({layer});
    // The path spans columns 50 to 150 and the caps add 10 at either end, so the gradient runs
    // over 120 columns from 40 to 160. Column 41 lies about 1% along it and column 158 about 99%,
    // hence limits of 245 and 10 instead of pure colours. Column 100 lies just past the middle,
    // where red and blue differ by about 2.
    const std::uint8_t* start = &pixels[(100 * kSize + 41) * 4];
    const std::uint8_t* middle = &pixels[(100 * kSize + 100) * 4];
    const std::uint8_t* end = &pixels[(100 * kSize + 158) * 4];
    EXPECT_GT(start[0], 245);
    EXPECT_LT(start[2], 10);
    EXPECT_LT(end[0], 10);
    EXPECT_GT(end[2], 245);
    EXPECT_EQ(middle[3], 255);
    EXPECT_NEAR(middle[0], middle[2], 3) << "half way the two colours are equal";
}

TEST_F(SkorraStrokeRenderTest, EndMarkerIsDrawnBeyondThePulledBackStroke) {
    QVBezierPath layer = horizontalStroke(0.5f);
    layer.strokeWidth = 4.0f;
    layer.endMarker = kSkorraMarkerCircle;
    layer.endMarkerSize = 5.0f;  // a disc of 20 pixels across the end point
    const auto pixels = render({layer});
    // Row 92 is about 8 pixels above the centre line: inside the disc's radius of 10, but outside
    // the stroke, which reaches just 2 pixels up and down.
    EXPECT_EQ(alpha(pixels, 150, 92), 255) << "inside the disc, above the thin stroke";
    EXPECT_EQ(alpha(pixels, 100, 92), 0) << "beside the thin stroke";
}

TEST_F(SkorraStrokeRenderTest, SourceTileIsDrawnUpright) {
    auto source = device->makeTexture({kSize, kSize, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead, 1});
    std::vector<std::uint8_t> picture(kSize * kSize * 4);
    for (std::uint32_t y = 0; y < kSize; ++y) {
        for (std::uint32_t x = 0; x < kSize; ++x) {
            std::uint8_t* p = &picture[(y * kSize + x) * 4];
            // The top half is red and the bottom half blue, so a vertical flip anywhere on the way
            // swaps the two colours sampled at the end.
            p[0] = y < kSize / 2 ? 255 : 0;
            p[2] = y < kSize / 2 ? 0 : 255;
            p[3] = 255;
        }
    }
    // The picture is built top row first; the reversed order stores its row 0 as the tile's last
    // row.
    source->replaceRegion({0, 0, kSize, kSize}, picture.data(), kSize * 4, GPURowOrder::reversed);
    auto target = device->makeTexture(
        {kSize, kSize, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::renderTarget | GPUTextureUsage::shaderRead, 1});
    auto commands = device->makeCommandQueue()->commandBuffer();
    GPURenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    pass.colorAttachments[0].loadAction = GPULoadAction::clear;
    auto encoder = commands->renderCommandEncoder(pass);
    encoder->setViewport(0, 0, kSize, kSize);
    const std::uint32_t targetSize[2] = {kSize, kSize};
    encoder->setVertexBytes(targetSize, sizeof(targetSize), 1);
    // SkorraEncodeSourceTile is given no pipeline, unlike the layer encoder in render(), so one
    // has to be bound first.
    encoder->setRenderPipelineState(
        pipeline("com.vantrel.Skorra.image", "QVTransformVertexShader", "QVTextureOpacityFragment"));
    SkorraEncodeSourceTile(*encoder, source, {float(kSize), float(kSize), 0.0f, 0.0f});
    encoder->endEncoding();
    commands->commit();
    commands->waitUntilCompleted();
    std::array<std::uint8_t, 4> top{};
    std::array<std::uint8_t, 4> bottom{};
    // Tiles hold their bottom row first.
    target->getBytes(top.data(), 4, {100, kSize - 1 - 10, 1, 1});
    // Row 10 from the top is stored at 200 - 1 - 10 = 189, and row 190 at 9.
    target->getBytes(bottom.data(), 4, {100, kSize - 1 - 190, 1, 1});
    EXPECT_EQ(top, (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(bottom, (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
}

TEST(SkorraStrokeTessCache, DropsTheLeastRecentlyUsedBeyondItsLimit) {
    SkorraStrokeTessCache cache(2);
    // One entry serves all three keys, because the limit counts keys and the contents play no
    // part.
    auto entry = std::make_shared<SkorraStrokeTess>();
    cache.insert("a", entry);
    cache.insert("b", entry);
    EXPECT_NE(cache.find("a"), nullptr);  // "a" is now the most recent
    // The lookup has left "b" as the oldest of the two, so the third key pushes out "b" although
    // "a" was inserted first.
    cache.insert("c", entry);
    EXPECT_EQ(cache.count(), 2u);
    EXPECT_EQ(cache.find("b"), nullptr);
    EXPECT_NE(cache.find("a"), nullptr);
    EXPECT_NE(cache.find("c"), nullptr);
}

}  // namespace
}  // namespace vantrel
