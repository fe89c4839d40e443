/*
 * Checks how a layer's fill settings are read at a point in time and how its outline becomes a
 * triangle fan. A keyed lane overrides the layer's own value and is clamped or converted on
 * reading, while a lane without keyposes leaves the layer's value in force. The fan tests cover
 * closing, bounds and empty paths.
 */
#include "Skorra/Plugin/Geometry/SkorraFillLanes.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>

#include "tests/Skorra/Plugin/Geometry/SkorraLaneFixtures.hpp"

namespace vantrel {
namespace {

QVBezierPath filledSquare() {
    QVBezierPath layer;
    layer.setLinearPositions(std::vector<QVFloat2>{{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}},
                             true);
    layer.fillEnabled = true;
    return layer;
}

TEST(SkorraFillLanes, LaneValuesAreClampedAsTheyAreRead) {
    struct Case {
        const char* name;
        const char* key;
        double value;
        std::function<float(const QVBezierPath&)> read;
        float expected;
    };
    // The style is converted to float so that one reader signature and one tolerance check serve
    // the whole table.
    auto style = [](const QVBezierPath& l) { return float(SkorraFillStyleAtFraction(l, nullptr, 0.5).style); };
    auto gap = [](const QVBezierPath& l) { return SkorraFillStyleAtFraction(l, nullptr, 0.5).gap; };
    auto weight = [](const QVBezierPath& l) { return SkorraFillStyleAtFraction(l, nullptr, 0.5).weight; };
    auto angle = [](const QVBezierPath& l) { return SkorraFillStyleAtFraction(l, nullptr, 0.5).angle; };
    auto amount = [](const QVBezierPath& l) { return SkorraFillTintAtFraction(l, nullptr, 0.5); };
    // Lane units differ from the values read: an amount is a percentage, so 150 becomes 1.5 and is
    // cut to 1, and an angle of 90 degrees becomes pi / 2.
    const Case cases[] = {
        {"gap below 1", "Fill Gap", 0.3, gap, 1.0f},
        {"weight below 0.5", "Fill Weight", 0.2, weight, 0.5f},
        {"negative style", "Fill Style", -2, style, 0.0f},
        {"style rounds half away", "Fill Style", 2.5, style, 3.0f},
        {"amount above 100 %", "Fill Amount", 150, amount, 1.0f},
        {"negative amount", "Fill Amount", -5, amount, 0.0f},
        {"angle in degrees", "Fill Angle", 90, angle, std::numbers::pi_v<float> / 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh layer for each case keeps a lane from an earlier case out of the reading.
        QVBezierPath layer = filledSquare();
        SkorraTestSetLayerLanes(layer, {SkorraTestKeyedLane(c.key, {c.value})});
        EXPECT_NEAR(c.read(layer), c.expected, 1e-6f);
    }
}

TEST(SkorraFillLanes, LanesWithoutKeyposesKeepTheLayersValues) {
    QVBezierPath layer = filledSquare();
    layer.fillTint = 0.4f;
    layer.sketchFillAngle = 180.0f;
    QVLane amount = QVLane::laneWithKey("Fill Amount", "Fill Amount");
    amount.linkExpression = "other.Fill Amount";  // a link alone does not count for the amount
    SkorraTestSetLayerLanes(layer, {QVLane::laneWithKey("Fill Enabled", "Fill Enabled"), amount});
    EXPECT_TRUE(SkorraFillEnabledAtFraction(layer, nullptr, 0.5));
    EXPECT_FLOAT_EQ(SkorraFillTintAtFraction(layer, nullptr, 0.5), 0.4f);
    // The layer's own angle is in degrees as well, so 180 reads as pi.
    EXPECT_NEAR(SkorraFillStyleAtFraction(layer, nullptr, 0.5).angle, std::numbers::pi_v<float>, 1e-6f);

    // None of the stored lanes concerns colour, so mode and green come from the layer's fields.
    layer.fillColorMode = 1;
    layer.fillG = 0.25f;
    const QVColorRecord colour = SkorraFillColorAtFraction(layer, nullptr, 0.5);
    EXPECT_EQ(colour.mode, 1);
    EXPECT_FLOAT_EQ(colour.g, 0.25f);
}

TEST(SkorraFillLanes, FanClosesEveryContourWithoutASliver) {
    // 4 segments of 32 samples; straight segments ease into their corners, so the closing
    // segment's last sample lies within a pixel of the first one and is dropped: 127 triangles.
    simd::float2 low;
    simd::float2 high;
    const auto square = SkorraBuildFillFan(filledSquare(), 200, 200, &low, &high);
    ASSERT_EQ(square.size(), 127u * 3);
    EXPECT_NEAR(square[0].x, 0.0f, 1.0f) << "the fan's centre is the samples' mean";
    // Vertices come in threes starting with the centre, so index 1 is the first sample. Sharing
    // that exact point at the end leaves no gap in the fan.
    EXPECT_EQ(square[square.size() - 1].x, square[1].x) << "the last triangle ends on the first sample";
    EXPECT_EQ(square[square.size() - 1].y, square[1].y);
    // Object space has its origin at the image centre: 0.25 x 200 - 100 = -50, and 0.75 gives +50.
    EXPECT_FLOAT_EQ(low.x, -50.0f);
    EXPECT_FLOAT_EQ(high.y, 50.0f);

    // An open contour fills as if closed.
    QVBezierPath open = filledSquare();
    open.setClosed(false);
    EXPECT_EQ(SkorraBuildFillFan(open, 200, 200).size(), square.size());

    EXPECT_TRUE(SkorraBuildFillFan(QVBezierPath(), 200, 200).empty());
}

}  // namespace
}  // namespace vantrel
