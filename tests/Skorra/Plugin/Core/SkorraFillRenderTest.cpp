#include "Skorra/Plugin/Core/SkorraFillRender.hpp"

#include <gtest/gtest.h>

#include "Skorra/Plugin/Geometry/SkorraHachure.hpp"
#include "tests/Skorra/Plugin/Core/SkorraLayerPassFixture.hpp"
#include "tests/Skorra/Plugin/Geometry/SkorraLaneFixtures.hpp"

namespace vantrel {
namespace {

using SkorraFillRenderTest = testing::SkorraLayerPassTest;
using testing::kSize;

// A red filled 100-pixel square (no stroke) with, optionally, a 40-pixel square hole.
QVBezierPath redSquare(bool withHole) {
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

TEST_F(SkorraFillRenderTest, EvenOddFillLeavesItsHole) {
    const auto pixels = render({redSquare(true)});
    struct Case {
        const char* name;
        std::uint32_t x, y;
        std::uint8_t alpha;
    };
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
    EXPECT_EQ(at(pixels, 160, 90)[3], 0);
    EXPECT_EQ(at(pixels, 55, 90)[3], 255);
}

TEST_F(SkorraFillRenderTest, GradientFillRunsFromItsFirstToItsLastColourAcrossTheShape) {
    // The ring's hole stays clear of the gradient.
    QVBezierPath layer = redSquare(true);
    SkorraTestSetRedToBlueGradient(layer, "Fill");  // red on the left, blue on the right
    const auto pixels = render({layer});
    const std::uint8_t* left = at(pixels, 51, 100);
    const std::uint8_t* right = at(pixels, 148, 100);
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
