/*
 * Checks the hatch lines that fill a shape and the triangles they are drawn with. Generation cuts
 * the outline with parallel scanlines a gap apart, leaves holes free, and then adds a
 * perpendicular set or folds the pieces, depending on the style. A second step turns the segments
 * into quads or, for the dot style, into small discs, so dots share the segments of the plain
 * hatching. Coordinates are object-space pixels around the image centre.
 */
#include "Skorra/Plugin/Geometry/SkorraHachure.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel {
namespace {

using simd::float2;

constexpr float kImage = 400.0f;

// A 100 x 100 pixel square from (-50, -50) to (50, 50) in object space of a 400 x 400 image.
QVBezierPath square(bool closed = true) {
    QVBezierPath path;
    path.setLinearPositions(
        std::vector<QVFloat2>{{0.375f, 0.375f}, {0.625f, 0.375f}, {0.625f, 0.625f}, {0.375f, 0.625f}}, closed);
    return path;
}

std::vector<SkorraHatchSegment> hatch(const QVBezierPath& path, std::uint8_t style, float gap = 25.0f,
                                      float angle = 0.0f) {
    return SkorraGenerateHachureLines(path, style, kImage, kImage, gap, angle);
}

// Start and end are compared separately, so a segment that runs the opposite way fails.
void expectSegment(const SkorraHatchSegment& actual, float2 start, float2 end) {
    EXPECT_NEAR(actual.start.x, start.x, 1e-3f);
    EXPECT_NEAR(actual.start.y, start.y, 1e-3f);
    EXPECT_NEAR(actual.end.x, end.x, 1e-3f);
    EXPECT_NEAR(actual.end.y, end.y, 1e-3f);
}

TEST(SkorraHachure, SquareGetsThreeScanlinesAGapApart) {
    const auto lines = hatch(square(), kSkorraFillStyleHachure);
    // Lines that would fall on the edges at -50 and 50 are left out, which leaves -25, 0 and 25.
    ASSERT_EQ(lines.size(), 3u);
    expectSegment(lines[0], {-50, -25}, {50, -25});
    expectSegment(lines[1], {-50, 0}, {50, 0});
    expectSegment(lines[2], {-50, 25}, {50, 25});

    // An open contour is hatched as if it were closed.
    ASSERT_EQ(hatch(square(false), kSkorraFillStyleHachure).size(), 3u);
    // Dots keep the plain segments (they become dots as triangles).
    EXPECT_EQ(hatch(square(), kSkorraFillStyleDots), lines);
}

TEST(SkorraHachure, CrossAddsThePerpendicularSet) {
    const auto lines = hatch(square(), kSkorraFillStyleCross);
    ASSERT_EQ(lines.size(), 6u);
    // The first three segments are the plain set, so the perpendicular one starts at index 3. The
    // absolute length lets these run up or down.
    for (std::size_t k = 3; k < 6; ++k) {
        EXPECT_NEAR(lines[k].start.x, lines[k].end.x, 1e-3f) << "vertical";
        EXPECT_NEAR(std::abs(lines[k].end.y - lines[k].start.y), 100.0f, 1e-3f);
    }
}

TEST(SkorraHachure, AngleTurnsTheSegments) {
    const float angle = std::numbers::pi_v<float> / 6.0f;
    const auto lines = hatch(square(), kSkorraFillStyleHachure, 10.0f, angle);
    ASSERT_FALSE(lines.empty());
    for (const SkorraHatchSegment& line : lines) {
        const float2 d = line.end - line.start;
        const float length = std::hypot(d.x, d.y);
        // Comparing signed components fixes the direction from start to end as well as the slope.
        EXPECT_NEAR(d.x / length, std::cos(angle), 1e-3f);
        EXPECT_NEAR(d.y / length, std::sin(angle), 1e-3f);
    }
}

TEST(SkorraHachure, HoleStaysEmpty) {
    // The square with a 30-pixel square hole in its middle, its edges between scanlines.
    QVBezierPath holed;
    std::vector<QVFloat2> points{{0.375f, 0.375f},   {0.625f, 0.375f},   {0.625f, 0.625f},   {0.375f, 0.625f},
                                 {0.4625f, 0.4625f}, {0.5375f, 0.4625f}, {0.5375f, 0.5375f}, {0.4625f, 0.5375f}};
    holed.setLinearPositions(points, true);
    // Points 0 to 3 form the outer square and points 4 to 7 the hole, whose edges lie at 0.4625 x
    // 400 - 200 = -15 and at +15.
    holed.setContourStarts(std::vector<std::uint32_t>{4});
    const auto lines = hatch(holed, kSkorraFillStyleHachure, 10.0f);
    // Scanlines run from -40 to 40 in steps of 10. Those at -10, 0 and 10 pass through the hole
    // and give two segments apiece, hence 9 + 3 = 12.
    ASSERT_EQ(lines.size(), 9u + 3u) << "nine lines, three of them split by the hole";
    for (const SkorraHatchSegment& line : lines) {
        const bool crossesHoleRows = line.start.y > -15.0f && line.start.y < 15.0f;
        if (!crossesHoleRows)
            continue;
        const float low = std::min(line.start.x, line.end.x);
        const float high = std::max(line.start.x, line.end.x);
        EXPECT_TRUE(high <= -15.0f + 1e-3f || low >= 15.0f - 1e-3f)
            << "segment at y " << line.start.y << " enters the hole";
    }
}

TEST(SkorraHachure, ZigzagFoldsEachSegment) {
    QVBezierPath tall;
    // The rectangle reaches from y = -25 to 25, and with a gap of 25 that leaves one scanline, at
    // 0.
    tall.setLinearPositions(
        std::vector<QVFloat2>{{0.375f, 0.4375f}, {0.625f, 0.4375f}, {0.625f, 0.5625f}, {0.375f, 0.5625f}}, true);
    // One 100-pixel scanline at y = 0 folded into 8 pieces with corners 12.5 to alternate sides.
    const auto lines = hatch(tall, kSkorraFillStyleZigzag, 25.0f);
    // Pieces advance by half a gap, so 100 / 12.5 = 8. Both outer ends stay on the scanline; the
    // seven corners between them alternate, starting and ending on the positive side.
    ASSERT_EQ(lines.size(), 8u);
    expectSegment(lines[0], {-50, 0}, {-37.5f, 12.5f});
    expectSegment(lines[1], {-37.5f, 12.5f}, {-25, -12.5f});
    expectSegment(lines[7], {37.5f, 12.5f}, {50, 0});
}

TEST(SkorraHachure, NothingForATooSmallGapOrTooFewPoints) {
    EXPECT_TRUE(hatch(square(), kSkorraFillStyleHachure, 0.5f).empty());
    // NaN makes ordered comparisons false, so a plain "gap too small" test would let it through.
    EXPECT_TRUE(hatch(square(), kSkorraFillStyleHachure, NAN).empty());
    QVBezierPath line;
    line.setLinearPositions(std::vector<QVFloat2>{{0.1f, 0.1f}, {0.9f, 0.9f}}, true);
    // Two points enclose no area, even when the path is marked closed.
    EXPECT_TRUE(hatch(line, kSkorraFillStyleHachure).empty());
}

TEST(SkorraHachure, MovingAnyAnchorChangesTheHatching) {
    QVBezierPath pentagon;
    pentagon.setLinearPositions(
        std::vector<QVFloat2>{{0.375f, 0.375f}, {0.625f, 0.375f}, {0.625f, 0.625f}, {0.5f, 0.6f}, {0.375f, 0.625f}},
        true);
    const auto before = hatch(pentagon, kSkorraFillStyleHachure, 10.0f);
    EXPECT_EQ(hatch(pentagon, kSkorraFillStyleHachure, 10.0f), before) << "cached copy";
    // Point 3 is the notch in the bottom edge: moving it changes neither the bounds nor the first
    // and last points, so a cache that looked at those alone would return stale lines.
    pentagon.moveAtIndex(3, {0.5f, 0.5f});
    EXPECT_NE(hatch(pentagon, kSkorraFillStyleHachure, 10.0f), before);
}

TEST(SkorraHachure, TrianglesForLinesAndDots) {
    const std::vector<SkorraHatchSegment> segments{{{0, 0}, {100, 0}}, {{5, 5}, {5, 5}}};
    // A weight of 4 puts the quad's long edges 2 to either side of the line, and two triangles
    // make the 6 vertices.
    const auto quads = SkorraHachureTriangles(segments, kSkorraFillStyleHachure, 25.0f, 4.0f);
    ASSERT_EQ(quads.size(), 6u) << "the zero-length segment draws nothing";
    EXPECT_FLOAT_EQ(quads[0].y, 2.0f);
    EXPECT_FLOAT_EQ(quads[1].y, -2.0f);
    EXPECT_FLOAT_EQ(quads[0].x2, quads[0].x) << "the position is written twice";
    EXPECT_FLOAT_EQ(SkorraHachureTriangles(segments, kSkorraFillStyleCross, 25.0f, 0.1f)[0].y, 0.25f)
        << "at least 0.5 wide";

    struct Case {
        const char* name;
        float weight;
        float radius;
    };
    // The dot diameter is the larger of the weight and 0.18 of the gap. With a gap of 25 that is
    // 4.5, so weight 2 gives radius 2.25, while weight 10 wins and gives 5.
    const Case cases[] = {{"thin weight: 0.18 of the gap", 2.0f, 2.25f}, {"heavy weight", 10.0f, 5.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dots = SkorraHachureTriangles(segments, kSkorraFillStyleDots, 25.0f, c.weight);
        // A dot takes 42 vertices, or 14 triangles. The zero-length segment adds no dot, so the
        // five come from the 100-pixel one.
        ASSERT_EQ(dots.size(), 5u * 42u) << "dots at 0, 25, 50, 75 and 100";
        // Vertex 0 is the dot's centre and vertex 1 lies on its rim in the +x direction, so their
        // distance is the radius.
        EXPECT_NEAR(dots[1].x - dots[0].x, c.radius, 1e-4f);
        EXPECT_FLOAT_EQ(dots[42 * 4].x, 100.0f);
    }
}

}  // namespace
}  // namespace vantrel
