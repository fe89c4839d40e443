/*
 * Renders filled layers offscreen through the shared layer-pass fixture and reads the resulting
 * RGBA pixels. One test draws the same layers with two fill areas, the shapes' bounds and the
 * whole target, and demands identical output. The others sample chosen pixels of a red square to
 * check the even-odd hole, hatching lines and a gradient. The square spans 0.25 to 0.75 of a
 * 200-pixel frame, so its edges lie at pixels 50 and 150, and the sample positions are derived
 * from that.
 */
#include "Skorra/Plugin/Core/SkorraFillRender.hpp"

#include <gtest/gtest.h>

#include "Skorra/Plugin/Core/SkorraLayerDescription.hpp"
#include "Skorra/Plugin/Geometry/SkorraHachure.hpp"
#include "tests/Skorra/Plugin/Core/SkorraLayerPassFixture.hpp"
#include "tests/Skorra/Plugin/Geometry/SkorraLaneFixtures.hpp"

namespace vantrel {
namespace {

using SkorraFillRenderTest = testing::SkorraLayerPassTest;
using testing::kSize;

// A red filled 100-pixel square (no stroke) with, optionally, a 40-pixel square hole.
QVBezierPath redSquare(bool withHole) {
    // The outer square's four points come first, so a hole starts at index 4, the contour start
    // set below. In pixels the hole reaches from 80 to 120.
    std::vector<QVFloat2> points{{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}};
    if (withHole)
        points.insert(points.end(), {{0.4f, 0.4f}, {0.6f, 0.4f}, {0.6f, 0.6f}, {0.4f, 0.6f}});
    QVBezierPath layer;
    layer.setLinearPositions(points, true);
    if (withHole)
        layer.setContourStarts(std::vector<std::uint32_t>{4});
    layer.strokeEnabled = false;
    layer.fillEnabled = true;
    layer.fillR = 1.0f;
    layer.fillG = 0.0f;
    layer.fillB = 0.0f;
    return layer;
}

TEST_F(SkorraFillRenderTest, FillsDrawnOnlyWhereTheirShapesLieEqualFillsOverTheWholeTarget) {
    // Each drawing in layer descriptions (index 0 on top).
    struct Drawing {
        const char* name;
        const char* layers;
        std::optional<SkorraImageGeometry> tile;
    };
    // The first and third squares overlap between 0.12 and 0.13. The third is half transparent and
    // lies underneath, so a wrong drawing order or a pixel blended twice would change the picture.
    const char* squares = R"({"layers": [
        {"points": [[0.1, 0.1], [0.13, 0.1], [0.13, 0.13], [0.1, 0.13]], "closed": true, "fill": {"color": [1, 0, 0]}},
        {"points": [[0.5, 0.6], [0.53, 0.6], [0.53, 0.63], [0.5, 0.63]], "closed": true, "fill": {"color": [0, 1, 0]}},
        {"points": [[0.12, 0.11], [0.15, 0.11], [0.15, 0.14], [0.12, 0.14]], "closed": true, "opacity": 0.5,
         "fill": {"color": [0, 0, 1]}}]})";
    // The cases are those where a shape's bounds are hard to get right: clipped by the frame,
    // beyond it on all sides, entirely outside, filled with lines instead of a solid area, moved
    // by rotation and scale, roughened by the sketch, or shifted by a tile's offset.
    const Drawing drawings[] = {
        {"small shapes overlapping", squares, std::nullopt},
        {"a shape over the edge",
         R"({"layers": [{"points": [[-0.2, -0.1], [0.3, 0.2], [0.1, 0.4]], "closed": true, "fill": {"color": [1, 1, 0]}}]})",
         std::nullopt},
        {"a shape larger than the frame",
         R"({"layers": [{"points": [[-0.5, -0.4], [1.6, -0.5], [1.4, 1.5], [-0.3, 1.6]], "closed": true,
             "fill": {"color": [0, 1, 1]}}]})",
         std::nullopt},
        {"a shape outside the frame",
         R"({"layers": [{"points": [[1.2, 0.2], [1.5, 0.2], [1.5, 0.5]], "closed": true, "fill": {"color": [1, 0, 1]}}]})",
         std::nullopt},
        {"hatched and cross-hatched",
         R"({"layers": [{"points": [[0.1, 0.1], [0.6, 0.15], [0.4, 0.7]], "closed": true,
             "fill": {"color": [1, 0, 0], "style": "cross", "gap": 9, "weight": 2}},
            {"points": [[0.5, 0.5], [0.9, 0.55], [0.7, 0.9]], "closed": true,
             "fill": {"color": [0, 0, 1], "style": "zigzag", "gap": 12, "weight": 3}}]})",
         std::nullopt},
        {"a gradient",
         R"({"layers": [{"points": [[0.2, 0.3], [0.8, 0.2], [0.7, 0.8], [0.3, 0.7]], "closed": true, "fill": {},
             "lanes": {"Fill Mode": [[0, 1]], "Fill Gradient": [[0, 1, 30, 0, 1, 0, 0, 0.5, 1, 0, 0, 1, 0.5]]}}]})",
         std::nullopt},
        {"turned, tilted, scaled and sketched",
         R"({"layers": [{"points": [[0.4, 0.4], [0.6, 0.4], [0.6, 0.6], [0.4, 0.6]], "closed": true,
             "fill": {"color": [0, 1, 0]}, "sketch": {"roughness": 2, "seed": 3},
             "lanes": {"Rotation": [[0, 50, 35, 20]], "Scale": [[0, 180, 120]], "Position": [[0, 0.3, 0.6]]}}]})",
         std::nullopt},
        {"a tile of a larger picture", squares, SkorraImageGeometry{400.0f, 300.0f, 60.0f, -40.0f}},
    };
    for (const Drawing& drawing : drawings) {
        SCOPED_TRACE(drawing.name);
        const std::vector<QVBezierPath> layers = SkorraLayersFromDescription(nlohmann::json::parse(drawing.layers));
        // A description that failed to give a fill would leave both renders without one, and the
        // comparison would then prove nothing.
        for (const QVBezierPath& layer : layers) EXPECT_TRUE(layer.fillEnabled);
        const auto bounded = render(layers, SkorraFillArea::shapeBounds, drawing.tile);
        const auto whole = render(layers, SkorraFillArea::wholeTarget, drawing.tile);
        EXPECT_TRUE(bounded == whole);
        std::size_t drawn = 0;
        // Counts the pixels with any coverage: starting at 3 and stepping by 4 visits the alpha
        // byte of each RGBA pixel.
        for (std::size_t i = 3; i < whole.size(); i += 4) drawn += whole[i] != 0;
        // Two blank pictures are equal too, so every drawing must leave something visible, except
        // the one outside the frame, which must leave nothing.
        EXPECT_EQ(drawn == 0, std::string(drawing.name) == "a shape outside the frame");
    }
}

TEST_F(SkorraFillRenderTest, EvenOddFillLeavesItsHole) {
    const auto pixels = render({redSquare(true)});
    struct Case {
        const char* name;
        std::uint32_t x, y;
        std::uint8_t alpha;
    };
    // The corner samples sit close to the edges: (83, 83) is 3 pixels inside the hole's corner at
    // 80, and (45, 45) is 5 pixels outside the square's corner at 50.
    const Case cases[] = {
        {"ring, left", 60, 100, 255}, {"ring, top", 100, 60, 255}, {"hole", 100, 100, 0},
        {"hole corner", 83, 83, 0},   {"outside", 40, 100, 0},     {"outside corner", 45, 45, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(at(pixels, c.x, c.y)[3], c.alpha);
        if (c.alpha) {
            EXPECT_EQ(at(pixels, c.x, c.y)[0], 255);
        }
    }
    // The counterpart without a hole shows that the clear middle above came from the second
    // contour.
    const auto solid = render({redSquare(false)});
    EXPECT_EQ(at(solid, 100, 100)[3], 255) << "without the hole the middle is filled";
}

TEST_F(SkorraFillRenderTest, HachureStaysInsideTheShape) {
    QVBezierPath layer = redSquare(false);
    layer.sketchFillStyle = kSkorraFillStyleHachure;
    layer.sketchFillGap = 20.0f;
    layer.sketchFillWeight = 4.0f;
    layer.sketchFillAngle = 0.0f;
    const auto pixels = render({layer});
    // Horizontal lines every 20 pixels from 20 below the top edge (y 70, 90, 110, 130).
    for (std::uint32_t y : {70u, 90u, 110u, 130u})
        EXPECT_EQ(at(pixels, 100, y)[3], 255) << "line at " << y;
    for (std::uint32_t y : {80u, 100u, 120u})
        EXPECT_EQ(at(pixels, 100, y)[3], 0) << "gap at " << y;
    // The lines stop at the outline.
    EXPECT_EQ(at(pixels, 40, 90)[3], 0);
    // Row 90 carries a line, so the columns decide here: 40 and 160 are 10 pixels outside the
    // edges and must be clear, while 55 is 5 pixels inside and must be covered.
    EXPECT_EQ(at(pixels, 160, 90)[3], 0);
    EXPECT_EQ(at(pixels, 55, 90)[3], 255);
}

TEST_F(SkorraFillRenderTest, GradientFillRunsFromItsFirstToItsLastColourAcrossTheShape) {
    // The ring's hole stays clear of the gradient.
    QVBezierPath layer = redSquare(true);
    SkorraTestSetRedToBlueGradient(layer, "Fill");  // red on the left, blue on the right
    const auto pixels = render({layer});
    // Columns 51 and 148 are just inside the edges at 50 and 150. About 1.5 % into an even ramp
    // the starting colour has dropped from 255 to 251, which is why the limits are 245 and 10 and
    // not the pure colours.
    const std::uint8_t* left = at(pixels, 51, 100);
    const std::uint8_t* right = at(pixels, 148, 100);
    // Row 65 lies between the top edge at 50 and the hole's top at 80, since the square's true
    // middle is empty. Pixel 100 has its centre at 100.5, half a percent past the middle, so red
    // and blue differ by about 2.6, within the margin of 3.
    const std::uint8_t* middle = at(pixels, 100, 65);
    EXPECT_GT(left[0], 245);
    EXPECT_LT(left[2], 10);
    EXPECT_LT(right[0], 10);
    EXPECT_GT(right[2], 245);
    EXPECT_EQ(middle[3], 255);
    EXPECT_NEAR(middle[0], middle[2], 3) << "half way the two colours are equal";
    EXPECT_EQ(at(pixels, 100, 100)[3], 0) << "the hole";
}

}  // namespace
}  // namespace vantrel
