/*
 * Checks boolean operations on layers, the conversion of strokes into filled outlines, and the
 * preview of both. The operations edit the vector of layers in place and return the IDs of the new
 * layers, or nothing when they cannot apply. The preview takes the same kinds of input but returns
 * sources and results without touching the layers. Results are judged mainly by filled area and
 * contour count, because the order of the resulting points is not fixed.
 */
#include "Skorra/Plugin/Geometry/SkorraPathOperations.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "Platform/Geometry/PolygonClipping.hpp"
#include "tests/Skorra/Plugin/Geometry/SkorraLaneFixtures.hpp"
#include "VantrelKit/QVPathOperations.hpp"

namespace vantrel {
namespace {

QVBezierPath rectangle(const std::string& id, float x0, float y0, float x1, float y1) {
    QVBezierPath layer;
    layer.layerID = id;
    layer.name = id;
    layer.setLinearPositions(std::vector<QVFloat2>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true);
    layer.fillEnabled = true;
    return layer;
}

// The area a layer fills by the even-odd rule, and its contour count.
double filledArea(const QVBezierPath& layer) {
    // Signed areas are summed and the sign is dropped once at the end, so a hole wound against its
    // outer ring is subtracted. The absolute value of each ring would add holes instead. Handles
    // are ignored: the area is that of the polygon through the anchors.
    double area = 0.0;
    for (std::size_t c = 0; c < layer.contourCount(); ++c) {
        const QVIndexRange range = layer.contourRangeAtIndex(c);
        Polygon ring;
        for (std::size_t i = 0; i < range.length; ++i) {
            const QVFloat2 p = layer.pointAtIndex(range.location + i).position;
            ring.push_back({p.x, p.y});
        }
        area += polygonSignedArea(ring);
    }
    return std::fabs(area);
}

TEST(SkorraPathOperations, BooleansOfTwoOverlappingRectangles) {
    // Two 0.4 x 0.4 squares overlapping in a 0.2 x 0.2 square.
    const QVBezierPath a = rectangle("a", 0.1f, 0.1f, 0.5f, 0.5f);
    const QVBezierPath b = rectangle("b", 0.3f, 0.3f, 0.7f, 0.7f);
    struct Case {
        int operation;
        const char* tooltip;
        double area;
        std::size_t contours;
    };
    // Each square covers 0.16 and the overlap 0.04. Union is 0.16 + 0.16 - 0.04 = 0.28, subtract
    // 0.16 - 0.04 = 0.12, and exclude 0.32 - 2 * 0.04 = 0.24.
    const Case cases[] = {
        {0, "Union", 0.28, 1},
        {1, "Subtract", 0.12, 1},
        {2, "Intersect", 0.04, 1},
        {3, "Exclude", 0.24, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tooltip);
        EXPECT_EQ(SkorraBooleanOperationTooltip(c.operation), c.tooltip);
        // Built anew for each case, since a successful operation replaces its operands: three
        // layers become two, with "other" left alone.
        std::vector<QVBezierPath> layers{a, b, rectangle("other", 0.8f, 0.8f, 0.9f, 0.9f)};
        const auto ids = SkorraApplyBooleanOp(layers, {"a", "b"}, c.operation, 1.0f, 0.5);
        ASSERT_TRUE(ids);
        ASSERT_EQ(layers.size(), 2u);
        EXPECT_EQ(layers[0].layerID, ids->at(0));
        EXPECT_EQ(layers[0].name, "a") << "named after the target, at its place";
        EXPECT_EQ(layers[1].layerID, "other");
        EXPECT_NEAR(filledArea(layers[0]), c.area, 1e-5);
        EXPECT_EQ(layers[0].contourCount(), c.contours);
    }
    // Subtract cuts the front shapes from the one behind (the last in the list).
    std::vector<QVBezierPath> layers{a, b};
    SkorraApplyBooleanOp(layers, {"a", "b"}, 1, 1.0f, 0.5);
    // The area cannot tell a minus b from b minus a, as both are 0.12. Points with x at or above
    // 0.3 can: they belong to b, the last in the list, with a cut away.
    for (const QVBezierPoint& point : layers[0].points()) EXPECT_GE(point.position.x, 0.3f - 1e-6f);
    EXPECT_FALSE(SkorraBooleanOperationTooltip(4).size());
}

TEST(SkorraPathOperations, BooleansNeedTwoClosedShapesAndIgnorePicturesAndGroups) {
    QVBezierPath open = rectangle("open", 0.3f, 0.3f, 0.7f, 0.7f);
    open.setClosed(false);
    QVBezierPath picture = rectangle("picture", 0.0f, 0.0f, 1.0f, 1.0f);
    picture.isImage = true;
    std::vector<QVBezierPath> layers{rectangle("a", 0.1f, 0.1f, 0.5f, 0.5f), open, picture};
    const std::vector<QVBezierPath> before = layers;
    // In each of these three calls only "a" counts as an operand, because the open path and the
    // picture are passed over. One shape is not enough, even for a union.
    EXPECT_FALSE(SkorraApplyBooleanOp(layers, {"a", "open"}, 0, 1.0f, 0.5));
    EXPECT_FALSE(SkorraApplyBooleanOp(layers, {"a"}, 0, 1.0f, 0.5));
    EXPECT_FALSE(SkorraApplyBooleanOp(layers, {"a", "picture"}, 0, 1.0f, 0.5));
    EXPECT_EQ(layers, before);
    // Disjoint shapes intersect in nothing: nothing changes.
    layers.push_back(rectangle("far", 0.8f, 0.8f, 0.9f, 0.9f));
    EXPECT_FALSE(SkorraApplyBooleanOp(layers, {"a", "far"}, 2, 1.0f, 0.5));
    // Two shapes and a picture: the shapes unite, the picture stays.
    EXPECT_TRUE(SkorraApplyBooleanOp(layers, {"a", "far", "picture"}, 0, 1.0f, 0.5));
    // Four layers become three: the united shape, then "open", which was not selected, then the
    // picture.
    EXPECT_EQ(layers.size(), 3u);
    EXPECT_TRUE(layers[2].isImage);
}

TEST(SkorraPathOperations, UnionInsideARotatedGroupStaysInTheGroup) {
    QVBezierPath group;
    group.isGroup = true;
    group.groupID = "G";
    SkorraTestSetLayerLanes(group, {SkorraTestKeyedLane("Rotation", {0, 0, 30})});
    QVBezierPath a = rectangle("a", 0.1f, 0.1f, 0.5f, 0.5f);
    a.parentGroupID = "G";
    QVBezierPath b = rectangle("b", 0.3f, 0.3f, 0.7f, 0.7f);
    b.parentGroupID = "G";
    std::vector<QVBezierPath> layers{group, a, b};
    ASSERT_TRUE(SkorraApplyBooleanOp(layers, {"a", "b"}, 0, 16.0f / 9.0f, 0.5));
    // The group layer itself stays first and the union takes the place of a behind it, so the
    // result is at index 1.
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[1].parentGroupID, "G");
    EXPECT_EQ(layers[1].name, "a");
    EXPECT_NEAR(filledArea(layers[1]), 0.28, 1e-4) << "the shapes keep their place inside the group";
}

TEST(SkorraPathOperations, OutlineOfAnOpenStroke) {
    QVBezierPath line;
    line.layerID = "line";
    line.setLinearPositions(std::vector<QVFloat2>{{0.25f, 0.5f}, {0.75f, 0.5f}}, false);
    line.strokeWidth = 10.0f;
    line.strokeR = 0.2f;
    QVBezierPath both = rectangle("both", 0.1f, 0.1f, 0.3f, 0.3f);
    both.strokeWidth = 4.0f;
    QVBezierPath fillOnly = rectangle("fill", 0.6f, 0.6f, 0.9f, 0.9f);
    fillOnly.strokeEnabled = false;
    std::vector<QVBezierPath> layers{line, both, fillOnly};
    // The layer "fill" is selected but has its stroke off, so it yields no outline: two IDs come
    // back, and three layers grow to five. Each outline is inserted directly after its source.
    const auto ids = SkorraApplyOutlineOp(layers, {"line", "both", "fill"}, 200.0f, 100.0f);
    ASSERT_TRUE(ids);
    ASSERT_EQ(ids->size(), 2u);
    ASSERT_EQ(layers.size(), 5u);
    // line, its outline, both, its outline, fill.
    EXPECT_FALSE(layers[0].strokeEnabled);
    const QVBezierPath& outline = layers[1];
    EXPECT_TRUE(outline.fillEnabled);
    EXPECT_FALSE(outline.strokeEnabled);
    // The stroke's colour becomes the outline's fill colour, while the source's stroke is switched
    // off so that it is not drawn twice.
    EXPECT_EQ(outline.fillR, 0.2f);
    EXPECT_TRUE(outline.closed());
    // 100 x 10 pixels of a 200 x 100 image, butt ends.
    EXPECT_NEAR(filledArea(outline), 0.5 * 0.1, 1e-4);
    EXPECT_TRUE(layers[2].fillEnabled) << "a filled source keeps its fill";
    EXPECT_FALSE(layers[2].strokeEnabled);
    EXPECT_EQ(layers[3].contourCount(), 2u) << "a closed stroke outlines as a ring";
    EXPECT_EQ(layers[4].layerID, "fill");
    // A selection without a single enabled stroke gives an empty result instead of an empty list.
    EXPECT_FALSE(SkorraApplyOutlineOp(layers, {"fill"}, 200.0f, 100.0f));
}

TEST(SkorraPathOperations, RoundedCornersTakePartAsTheirFillets) {
    QVBezierPath rounded = rectangle("r", 0.2f, 0.2f, 0.8f, 0.8f);
    for (std::size_t i = 0; i < 4; ++i) rounded.setCornerRadius(0.1f, i);
    const std::vector<QVBezierPath> layers{rounded, rectangle("s", 0.5f, 0.5f, 0.9f, 0.9f)};
    const auto preview = SkorraPathOpPreview(layers, {"r", "s"}, false, 2, 100.0f, 100.0f, 0.5);
    ASSERT_TRUE(preview);
    ASSERT_EQ(preview->results.size(), 1u);
    EXPECT_GT(preview->sources.back().count(), 4u) << "the fillets' points";
    // The intersection's corner at (0.8, 0.8) is rounded off.
    const double square = 0.3 * 0.3;
    // A fillet of radius r removes the square r * r less a quarter circle: 0.01 * (1 - 0.7854) is
    // about 0.00215. The expected area is 0.09 - 0.00215 = 0.08785. Since filledArea() sees
    // anchors alone, the result needs enough of them along the arc to stay within 2e-4.
    const double corner = 0.1 * 0.1 * (1.0 - 3.14159265 / 4.0);
    EXPECT_NEAR(filledArea(preview->results[0]), square - corner, 2e-4);
    EXPECT_EQ(layers[0].count(), 4u) << "the preview changes nothing";
    // In outline mode each layer gives a result of its own, so two come back, whereas the
    // intersection above gave one.
    const auto outlines = SkorraPathOpPreview(layers, {"r", "s"}, true, 0, 100.0f, 100.0f, 0.5);
    ASSERT_TRUE(outlines);
    EXPECT_EQ(outlines->results.size(), 2u);
    EXPECT_FALSE(SkorraPathOpPreview(layers, {"r"}, false, 0, 100.0f, 100.0f, 0.5));
}

}  // namespace
}  // namespace vantrel
