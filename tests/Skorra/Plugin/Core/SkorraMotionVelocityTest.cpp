/*
 * Exercises the calculations behind motion blur velocities: a layer's maximum speed, the fan
 * between two outline shapes, points at a given arc length and the moving tips of draw-on strokes.
 * Small helpers build a horizontal stroke and a lane with two keyposes; the tests attach such
 * lanes to layers and compare a current clip fraction with a previous one. Expected speeds are in
 * pixels of an image 200 wide and 100 high.
 */
#include "Skorra/Plugin/Core/SkorraMotionVelocity.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "tests/Skorra/Plugin/Geometry/SkorraLaneFixtures.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {
namespace {

const SkorraImageGeometry kImage{200.0f, 100.0f, 0.0f, 0.0f};

QVBezierPath line(float y = 0.5f) {
    QVBezierPath layer;
    layer.setLinearPositions(std::vector<QVFloat2>{{0.25f, y}, {0.75f, y}}, false);
    layer.strokeWidth = 4.0f;
    return layer;
}

// A lane going from `from` at fraction 0 to `to` at fraction 1, linearly.
QVLane movingLane(const std::string& key, std::vector<double> from, std::vector<double> to) {
    QVLane lane = QVLane::laneWithKey(key, key);
    QVKeyPose first = QVKeyPose::keyposeAtTime(0.0, std::move(from));
    // The interval leaving the first keypose carries the curve; nothing follows the last one, so
    // it needs none.
    first.outgoing = QVInterval{};
    first.outgoing->curve = 0;
    lane.keyposes = {first, QVKeyPose::keyposeAtTime(1.0, std::move(to))};
    return lane;
}

TEST(SkorraMotionVelocity, MaximumVelocityFollowsTheLayersMotion) {
    QVBezierPath moving = line();
    SkorraTestSetLayerLanes(moving, {movingLane("Position", {0.4, 0.5}, {0.6, 0.5})});
    QVBezierPath recoloured = line();
    SkorraTestSetLayerLanes(recoloured, {movingLane("Stroke Solid", {1, 0, 0, 1}, {0, 0, 1, 1})});
    QVBezierPath thickening = line();
    // The width grows by 20 over the clip, so by 2 between fractions 0.4 and 0.5. Each edge
    // travels half of that, hence the expected 1 pixel.
    SkorraTestSetLayerLanes(thickening, {movingLane("Stroke Width", {4}, {24})});
    // Copied after the lane is attached, so it moves just as `moving` does and only the hidden
    // flag can bring its velocity to zero.
    QVBezierPath hidden = moving;
    hidden.hidden = true;

    struct Case {
        const char* name;
        QVBezierPath layer;
        double fraction, previous;
        float expected;
    };
    const Case cases[] = {
        // 0.2 of 200 pixels over the clip; a tenth of the clip is 4 pixels.
        {"moving right", moving, 0.5, 0.4, 4.0f},
        {"only its colour changes", recoloured, 0.5, 0.4, 0.0f},
        {"half its width change", thickening, 0.5, 0.4, 1.0f},
        {"hidden", hidden, 0.5, 0.4, 0.0f},
        {"no previous time", moving, 0.5, -1.0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<QVBezierPath> layers{c.layer};
        EXPECT_NEAR(SkorraLayerMaxVelocityPx(layers, 0, nullptr, c.fraction, c.previous, kImage), c.expected, 0.05f);
    }
    // Index 1 is past the end of this one-layer list and yields zero.
    EXPECT_EQ(SkorraLayerMaxVelocityPx(std::vector<QVBezierPath>{moving}, 1, nullptr, 0.5, 0.4, kImage), 0.0f);
}

TEST(SkorraMotionVelocity, OutlineFanSamplesAtMost84PointsOfEqualShapes) {
    auto ring = [](std::size_t count, float radius) {
        std::vector<QVFloat2> points;
        for (std::size_t i = 0; i < count; ++i) {
            const float a = static_cast<float>(i) * 6.2831853f / static_cast<float>(count);
            points.push_back({0.5f + radius * std::cos(a), 0.5f + radius * std::sin(a)});
        }
        QVBezierPath path;
        path.setLinearPositions(points, true);
        return path;
    };
    std::vector<SkorraVelocityVertex> now, before;
    // 300 points exceed the limit of 84, so the stride is 300 / 84 rounded up, 4. The 75 points
    // left make one triangle each, 225 vertices.
    EXPECT_EQ(SkorraMorphOutlineFan(ring(300, 0.2f), ring(300, 0.3f), now, before, {200, 100}, {0, 0}), 225u)
        << "stride 4, 75 samples";
    EXPECT_EQ(before.size(), 225u);
    // Exactly at the limit the stride stays 1: 84 triangles, 252 vertices.
    EXPECT_EQ(SkorraMorphOutlineFan(ring(84, 0.2f), ring(84, 0.3f), now, before, {200, 100}, {0, 0}), 252u);
    EXPECT_EQ(SkorraMorphOutlineFan(ring(10, 0.2f), ring(11, 0.3f), now, before, {200, 100}, {0, 0}), 0u)
        << "point counts differ";
    // The margin pushes samples away from the centroid: a sample right of the centre moves right.
    SkorraMorphOutlineFan(ring(4, 0.1f), ring(4, 0.1f), now, before, {200, 100}, {0.05f, 0.0f});
    // The ring's first point is (0.6, 0.5), at angle 0. With the margin it lies 0.15 of the width
    // from the centre, 30 pixels.
    EXPECT_NEAR(now[1].x, (0.6f + 0.05f - 0.5f) * 200.0f, 1e-3f);
}

TEST(SkorraMotionVelocity, PolylinePointsByArcLength) {
    const std::array<simd::float2, 3> points{{{0, 0}, {10, 0}, {10, 10}}};
    const std::array<float, 3> open{0, 10, 20};
    // The closing edge from (10, 10) back to the start is 14.142136 long, so a closed polyline has
    // one more cumulative length than it has points.
    const std::array<float, 4> closed{0, 10, 20, 34.142136f};
    struct Case {
        bool closed;
        float distance;
        simd::float2 expected;
    };
    // Distances outside the range clamp to the ends. On the closed polyline 40 is past the total
    // and gives the start point rather than wrapping to (5.86, 0); 27.071068 is 20 plus half the
    // closing edge, so (5, 5).
    for (const Case c : {Case{false, -1, {0, 0}}, Case{false, 5, {5, 0}}, Case{false, 15, {10, 5}},
                         Case{false, 25, {10, 10}}, Case{true, 40, {0, 0}}, Case{true, 27.071068f, {5, 5}}}) {
        const simd::float2 p = c.closed ? SkorraPolylinePointAtArc(points, closed, true, c.distance)
                                        : SkorraPolylinePointAtArc(points, open, false, c.distance);
        EXPECT_NEAR(p.x, c.expected.x, 1e-4f) << c.distance;
        EXPECT_NEAR(p.y, c.expected.y, 1e-4f) << c.distance;
    }
}

TEST(SkorraMotionVelocity, DrawOnTipsMoveWithTheWindowButNotAcrossAWrap) {
    QVBezierPath arrow = line();
    // Only the end carries a marker, so a single tip pair is expected.
    arrow.endMarker = 1;
    SkorraTestSetLayerLanes(arrow, {movingLane("Draw On End", {0}, {100})});
    std::array<SkorraTipPair, 2> tips;
    const std::vector<QVBezierPath> layers{arrow};
    ASSERT_EQ(SkorraDrawOnTipMotion(layers, 0, nullptr, tips, 0.6, 0.5, 200, 100), 1u);
    EXPECT_GT(tips[0].current.x, tips[0].previous.x) << "the tip runs along the stroke";
    EXPECT_GT(tips[0].halfSize, 2.0f);
    // A jump over more than 40 % of the length is a wrap, not motion.
    EXPECT_EQ(SkorraDrawOnTipMotion(layers, 0, nullptr, tips, 0.95, 0.05, 200, 100), 0u);
    EXPECT_EQ(SkorraDrawOnTipMotion(std::vector<QVBezierPath>{line()}, 0, nullptr, tips, 0.6, 0.5, 200, 100), 0u)
        << "no markers";
}

}  // namespace
}  // namespace vantrel
