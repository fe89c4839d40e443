/*
 * Checks which layer a point picks: widened strokes, holes in fills, front-to-back order, layers
 * that cannot be picked and transparent picture pixels. The cases go through hit(), which turns
 * the alpha test on and fixes the surface height at 1000 pixels; one picture case calls the tested
 * function directly to turn the alpha test off. Positions are fractions of the surface, so 0.001
 * is one pixel of its height, and the first layer in a list is the front one.
 */
#include "Skorra/Plugin/Core/SkorraHitTest.hpp"

#include <gtest/gtest.h>

#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Support/TinyPng.hpp"

namespace vantrel {
namespace {

// Fill only, so that no widened stroke reaches beyond the edges and blurs where a hit ends.
QVBezierPath square(const std::string& id, float low, float high) {
    QVBezierPath layer;
    layer.layerID = id;
    layer.setLinearPositions(std::vector<QVFloat2>{{low, low}, {high, low}, {high, high}, {low, high}}, true);
    layer.strokeEnabled = false;
    layer.fillEnabled = true;
    return layer;
}

// An empty optional means that nothing was hit; a null exclusion set excludes nothing.
std::optional<std::string> hit(const std::vector<QVBezierPath>& layers, float x, float y,
                               const std::set<std::string>* excluded = nullptr, float aspect = 1.0f) {
    return SkorraHitTestLayerID(layers, true, excluded, false, {}, 0.5, aspect, x, y, 1000.0f);
}

TEST(SkorraHitTest, StrokesAreWidenedToAnEasyTarget) {
    // A 4-pixel line across the middle of a 1000-pixel-high surface is tested 24 pixels wide.
    QVBezierPath line;
    line.layerID = "line";
    line.setLinearPositions(std::vector<QVFloat2>{{0.2f, 0.5f}, {0.8f, 0.5f}}, false);
    line.strokeWidth = 4.0f;
    const std::vector<QVBezierPath> layers{line};
    struct Case {
        float x, y;
        bool hits;
    };
    // Half of 24 pixels is 12, or 0.012 of the height: y 0.511 is 11 pixels off the line and hits,
    // 0.516 is 16 off and misses. The last two points lie on the line's level but 100 pixels
    // before its start and 50 past its end.
    for (const Case c : {Case{0.5f, 0.5f, true}, Case{0.5f, 0.511f, true}, Case{0.3f, 0.489f, true},
                         Case{0.5f, 0.516f, false}, Case{0.1f, 0.5f, false}, Case{0.85f, 0.5f, false}}) {
        EXPECT_EQ(hit(layers, c.x, c.y).has_value(), c.hits) << c.x << ", " << c.y;
    }
    // On a wide surface x is stretched, and the line still spans its own part of the width.
    EXPECT_TRUE(hit(layers, 0.79f, 0.505f, nullptr, 16.0f / 9.0f));
}

TEST(SkorraHitTest, AHoleOfAFilledShapeIsNotHitByItsFill) {
    QVBezierPath ring = square("ring", 0.2f, 0.8f);
    std::vector<QVBezierPoint> points = ring.points();
    // The hole runs in the same direction as the outer square, so a fill rule that only adds up
    // windings would count the middle as filled.
    for (const QVFloat2 p : {QVFloat2{0.4f, 0.4f}, {0.6f, 0.4f}, {0.6f, 0.6f}, {0.4f, 0.6f}}) {
        points.push_back({p, {}, {}, kQVPointTypeCorner});
    }
    ring.setBezierPoints(points, true);
    // Points 0 to 3 are the outer square and point 4 starts the second contour; without this the
    // eight points would be one outline.
    const std::uint32_t starts[] = {4};
    ring.setContourStarts(starts);
    std::vector<QVBezierPath> layers{ring};
    EXPECT_EQ(hit(layers, 0.3f, 0.5f), "ring");
    EXPECT_FALSE(hit(layers, 0.5f, 0.5f)) << "inside the hole";
    // A stroke along the hole's edge is hit there.
    layers[0].strokeEnabled = true;
    layers[0].strokeWidth = 10.0f;
    // The point lies on the hole's edge from (0.4, 0.4) to (0.6, 0.4), while (0.5, 0.5) is 100
    // pixels from each edge of the hole, out of the stroke's reach.
    EXPECT_EQ(hit(layers, 0.5f, 0.4f), "ring");
    EXPECT_FALSE(hit(layers, 0.5f, 0.5f));
}

TEST(SkorraHitTest, TheFrontLayerWinsAndUnselectableLayersNeverDo) {
    const std::vector<QVBezierPath> layers{square("top", 0.2f, 0.6f), square("bottom", 0.4f, 0.8f)};
    // (0.5, 0.5) lies on the fill fan's edge from the top square's centre to its corner: it counts once.
    EXPECT_EQ(hit(layers, 0.5f, 0.5f), "top") << "equal depth: the earlier one is drawn on top";
    EXPECT_EQ(hit(layers, 0.7f, 0.7f), "bottom");
    EXPECT_FALSE(hit(layers, 0.1f, 0.1f));

    for (const char* how : {"locked", "hidden", "excluded"}) {
        SCOPED_TRACE(how);
        // A fresh copy for each way, so that only one of them is in force at a time.
        std::vector<QVBezierPath> changed = layers;
        const std::set<std::string> excluded{"top"};
        if (std::string(how) == "locked") changed[0].locked = true;
        if (std::string(how) == "hidden") changed[0].hidden = true;
        const std::set<std::string>* exclusions = std::string(how) == "excluded" ? &excluded : nullptr;
        EXPECT_EQ(hit(changed, 0.5f, 0.5f, exclusions), "bottom");
        EXPECT_FALSE(hit(changed, 0.3f, 0.3f, exclusions)) << "even where it is the only layer";
    }
}

TEST(SkorraHitTest, TransparentPicturePixelsFallThroughToTheLayerBeneath) {
    testing::TemporaryFolder folder;
    // 4 x 4 pixels: the left half transparent, the right half opaque.
    std::vector<std::uint8_t> rgba(4 * 4 * 4, 255);
    // Only the alpha byte of columns 0 and 1 is cleared; their colour stays white.
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 2; ++x) rgba[(y * 4 + x) * 4 + 3] = 0;
    }
    const auto file = folder.path() / "half.png";
    testing::writeTinyPng(file, 4, 4, rgba);
    QVBezierPath picture;
    picture.layerID = "picture";
    picture.isImage = true;
    picture.imagePath = file.string();
    picture.shape = QVShape{QVShape::Kind::rect, {0.2f, 0.2f}, {0.8f, 0.8f}};
    const std::vector<QVBezierPath> layers{picture, square("under", 0.1f, 0.9f)};
    // The picture spans 0.2 to 0.8: x 0.7 is 0.83 of the way across, in opaque column 3, and x 0.3
    // is 0.17 across, in transparent column 0.
    EXPECT_EQ(hit(layers, 0.7f, 0.5f), "picture");
    EXPECT_EQ(hit(layers, 0.3f, 0.5f), "under") << "a transparent pixel";
    EXPECT_EQ(SkorraHitTestLayerID(layers, false, nullptr, false, {}, 0.5, 1.0f, 0.3f, 0.5f, 1000.0f), "picture")
        << "without the alpha test the whole rectangle counts";
}

}  // namespace
}  // namespace vantrel
