/*
 * Checks how corner radii are turned into real curve geometry and where the handle for dragging a
 * radius appears. Radii are measured in heights of the drawing area, so x distances are multiplied
 * by the aspect ratio before lengths or angles are compared. The expansion replaces a rounded
 * corner by two anchors with handles between them, and the tests count anchors to see which
 * corners were rounded. The arc and widget functions are checked against the same geometry.
 */
#include "Skorra/Plugin/Geometry/SkorraRoundedCorners.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vantrel {
namespace {

using simd::float2;

constexpr float kWide = 16.0f / 9.0f;

// A square 0.4 drawing-area heights on a side, centred, in layer coordinates of a 16:9 area.
QVBezierPath squareOnWideArea(float radius) {
    // In layer coordinates x spans the full width, so half the side is 0.2 / (16 / 9) = 0.1125.
    // The square runs from 0.3875 to 0.6125 in x but from 0.3 to 0.7 in y.
    const float half = 0.2f / kWide;
    QVBezierPath path;
    path.setLinearPositions(
        std::vector<QVFloat2>{{0.5f - half, 0.3f}, {0.5f + half, 0.3f}, {0.5f + half, 0.7f}, {0.5f - half, 0.7f}},
        true);
    for (std::size_t i = 0; i < 4; ++i)
        path.setCornerRadius(radius, i);
    return path;
}

TEST(SkorraRoundedCorners, SquareGetsCircularFillets) {
    const QVBezierPath expanded = SkorraPathByExpandingCorners(squareOnWideArea(0.1f), kWide);
    // Four corners with two anchors each.
    ASSERT_EQ(expanded.count(), 8u);
    EXPECT_TRUE(expanded.closed());
    EXPECT_FALSE(expanded.hasCornerRadii()) << "rounding is geometry now, not radii";
    const float left = 0.5f - 0.2f / kWide;
    // The first corner (top left) turns from the left edge into the top edge: its fillet starts
    // 0.1 below the corner and ends 0.1 heights (0.1 / aspect in layer x) to its right.
    const QVBezierPoint t1 = expanded.pointAtIndex(0);
    const QVBezierPoint t2 = expanded.pointAtIndex(1);
    EXPECT_NEAR(t1.position.x, left, 1e-6f);
    EXPECT_NEAR(t1.position.y, 0.4f, 1e-6f);
    EXPECT_NEAR(t2.position.x, left + 0.1f / kWide, 1e-6f);
    EXPECT_NEAR(t2.position.y, 0.3f, 1e-6f);
    // A quarter circle's handles are 0.5523 of its radius, pointing at the corner.
    EXPECT_EQ(t1.type, kQVPointTypeSmooth);
    EXPECT_NEAR(t1.outHandle.y, -0.1f * 0.55228f, 1e-5f);
    EXPECT_NEAR(t1.outHandle.x, 0.0f, 1e-6f);
    EXPECT_NEAR(t2.inHandle.x * kWide, -0.1f * 0.55228f, 1e-5f);
    EXPECT_EQ(t1.inHandle, (QVFloat2{}));

    // The fillet's middle lies one radius from the circle's centre in aspect space.
    std::array<SkorraFilletArc, 8> arcs;
    ASSERT_EQ(SkorraPathFilletArcs(squareOnWideArea(0.1f), arcs, kWide), 4u);
    const SkorraFilletArc& arc = arcs[0];
    // A cubic Bezier curve at t = 0.5 weighs its end points by 1/8 and its two control points by
    // 3/8.
    const float2 middle = (arc[0] + arc[3]) * 0.125f + (arc[1] + arc[2]) * 0.375f;
    const float2 centre{left + 0.1f / kWide, 0.4f};
    EXPECT_NEAR(std::hypot((middle.x - centre.x) * kWide, middle.y - centre.y), 0.1f, 1e-4f);
    // With room for two arcs the count returned is the number written, not the four that the
    // square has.
    EXPECT_EQ(SkorraPathFilletArcs(squareOnWideArea(0.1f), std::span(arcs).first(2), kWide), 2u) << "capacity";
}

TEST(SkorraRoundedCorners, RadiusIsClippedToHalfTheShorterEdge) {
    const QVBezierPath expanded = SkorraPathByExpandingCorners(squareOnWideArea(5.0f), kWide);
    ASSERT_EQ(expanded.count(), 8u);
    // A radius of 5 is cut to half the side, 0.2, so the first fillet starts at y = 0.3 + 0.2 =
    // 0.5. There are still eight anchors, so anchors that coincide where two fillets meet are not
    // merged.
    EXPECT_NEAR(expanded.pointAtIndex(0).position.y, 0.5f, 1e-6f) << "the fillets meet at the edges' middles";
}

TEST(SkorraRoundedCorners, SharpWhereACornerCannotBeRounded) {
    struct Case {
        const char* name;
        std::vector<QVFloat2> points;
        bool closed;
        std::size_t expectedCount;
    };
    const Case cases[] = {
        {"open polyline: its ends stay, its middle rounds", {{0.1f, 0.1f}, {0.5f, 0.1f}, {0.5f, 0.5f}}, false, 4},
        {"two coincident points stay sharp", {{0.1f, 0.1f}, {0.5f, 0.1f}, {0.5f, 0.1f}, {0.5f, 0.5f}}, true, 6},
        {"a straight corner stays", {{0.1f, 0.1f}, {0.3f, 0.1f}, {0.5f, 0.1f}, {0.3f, 0.5f}}, true, 7},
        {"two points are copied", {{0.1f, 0.1f}, {0.5f, 0.1f}}, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVBezierPath path;
        path.setLinearPositions(c.points, c.closed);
        for (std::size_t i = 0; i < c.points.size(); ++i)
            path.setCornerRadius(0.05f, i);
        // A rounded corner counts as two points and a sharp one as one. The coincident pair, for
        // example, gives 1 + 1 for the pair and 2 + 2 for the other corners, which is 6.
        EXPECT_EQ(SkorraPathByExpandingCorners(path, 1.0f).count(), c.expectedCount);
    }
}

TEST(SkorraRoundedCorners, RadiusHandleWhereACornerCanBeRounded) {
    auto widget = [](const QVBezierPath& path, std::size_t anchor) {
        // The path serves both as the whole list of layers and as the layer asked about, so no
        // parent group can affect the result.
        return SkorraCornerWidgetObj(std::span(&path, 1), path, anchor, 0.0, 1.0f);
    };
    QVBezierPath open;
    open.setLinearPositions(std::vector<QVFloat2>{{0.1f, 0.1f}, {0.5f, 0.1f}, {0.5f, 0.5f}}, false);
    EXPECT_FALSE(widget(open, 0).valid) << "open end";
    EXPECT_FALSE(widget(open, 2).valid) << "open end";
    const SkorraCornerWidget corner = widget(open, 1);
    ASSERT_TRUE(corner.valid);
    EXPECT_NEAR(corner.corner.x, 0.5f, 1e-5f);
    // From the corner (0.5, 0.1) the edges leave to the left and downwards, as (-1, 0) and (0, 1).
    // Their normalized sum is the bisector (-0.707, 0.707), which points into the corner.
    EXPECT_NEAR(corner.bisector.x, -std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(corner.bisector.y, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(corner.maxRadius, 0.2f, 1e-5f) << "half the shorter edge at 90 degrees";
    EXPECT_NEAR(corner.position.x, 0.5f - 0.05f * std::sqrt(0.5f), 1e-5f) << "just inside an unrounded corner";
    EXPECT_FALSE(corner.maxed);

    QVBezierPath rounded = open;
    rounded.setCornerRadius(1.0f, 1);
    // The radius of 1.0 is far beyond the limit of 0.2 found above, so the handle reports that it
    // is at its end.
    EXPECT_TRUE(widget(rounded, 1).maxed);

    QVBezierPath straightish;
    straightish.setLinearPositions(std::vector<QVFloat2>{{0.1f, 0.5f}, {0.5f, 0.5f}, {0.9f, 0.45f}}, false);
    EXPECT_FALSE(widget(straightish, 1).valid) << "above 160 degrees";

    QVBezierPath smooth = open;
    // The neighbouring points still form a right angle here; it is the two handles, leaving in
    // nearly opposite directions, that make the anchor smooth.
    smooth.setInHandle({-0.1f, 0.0f}, 1);
    smooth.setOutHandle({0.1f, 0.01f}, 1);
    EXPECT_FALSE(widget(smooth, 1).valid) << "a smooth anchor";
}

}  // namespace
}  // namespace vantrel
