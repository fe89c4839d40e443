#include "Skorra/Plugin/Geometry/SkorraMarkers.hpp"

#include <gtest/gtest.h>

#include "tests/Skorra/Plugin/Geometry/SkorraLaneFixtures.hpp"

#include <cmath>

namespace vantrel {
namespace {

using simd::float2;

constexpr float kScale = 200.0f;

// The 100-pixel horizontal line from (-50, 0) to (50, 0).
QVBezierPath straightLine() {
    QVBezierPath path;
    path.setLinearPositions(std::vector<QVFloat2>{{0.25f, 0.5f}, {0.75f, 0.5f}}, false);
    return path;
}

std::vector<SkorraStrokeVertex> markers(const QVBezierPath& path, std::uint8_t startKind, std::uint8_t endKind,
                                        float size = 20.0f, float width = 4.0f, float startOffset = 0.0f,
                                        float endOffset = 0.0f) {
    std::vector<SkorraStrokeVertex> vertices(SkorraMarkerVertexCapacity());
    const std::size_t n = SkorraTessellateMarkers(path, startKind, endKind, vertices, kScale, kScale, size, size, width,
                                                  width, startOffset, endOffset);
    vertices.resize(n);
    return vertices;
}

float maxX(const std::vector<SkorraStrokeVertex>& vertices) {
    float x = -1e9f;
    for (const auto& v : vertices)
        x = std::max(x, v.x);
    return x;
}
float minX(const std::vector<SkorraStrokeVertex>& vertices) {
    float x = 1e9f;
    for (const auto& v : vertices)
        x = std::min(x, v.x);
    return x;
}

TEST(SkorraMarkers, EachKindAtEachEnd) {
    // Size 20, width 4. Extents are along the path: the start marker sits at x = -50 pointing left,
    // the end marker at x = 50 pointing right.
    struct Case {
        const char* name;
        std::uint8_t kind;
        std::size_t vertexCount;  // 0: not checked here
        float reachOut;           // how far beyond the end point it reaches; negative: not checked
    };
    const Case cases[] = {
        {"arrow: a three-triangle fan, tip pushed out by the fringe", kSkorraMarkerArrow, 9, 0.75f},
        {"circle of radius 10 plus the fringe", kSkorraMarkerCircle, 0, 10.75f},
        {"square of side 20, corners pushed out by the fringe", kSkorraMarkerSquare, 12,
         10.0f + 0.75f / std::sqrt(2.0f)},
        {"arrowhead: two line pieces", kSkorraMarkerArrowhead, 12, -1.0f},
        {"line across the end: one piece of half width 2 plus the fringe", kSkorraMarkerLine, 6, 2.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = markers(straightLine(), c.kind, kSkorraMarkerNone);
        const auto end = markers(straightLine(), kSkorraMarkerNone, c.kind);
        const auto both = markers(straightLine(), c.kind, c.kind);
        if (c.vertexCount > 0) {
            EXPECT_EQ(start.size(), c.vertexCount);
        }
        ASSERT_FALSE(start.empty());
        EXPECT_EQ(end.size(), start.size());
        EXPECT_EQ(both.size(), 2 * start.size());
        // The start marker comes first and mirrors the end marker.
        EXPECT_LT(maxX(std::vector(both.begin(), both.begin() + static_cast<std::ptrdiff_t>(start.size()))), 0.0f);
        EXPECT_NEAR(minX(start), -maxX(end), 1e-3f);
        EXPECT_NEAR(maxX(start), -minX(end), 1e-3f);
        if (c.reachOut >= 0.0f) {
            EXPECT_NEAR(maxX(end) - 50.0f, c.reachOut, 1e-3f);
        }
    }
}

TEST(SkorraMarkers, ShapesSitOnTheEndPoint) {
    // The arrow's tip is the end point pushed out by the fringe; its base is 20 back.
    const auto arrow = markers(straightLine(), kSkorraMarkerNone, kSkorraMarkerArrow);
    EXPECT_NEAR(maxX(arrow), 50.75f, 1e-3f);
    EXPECT_LT(minX(arrow), 30.0f);
    EXPECT_GT(minX(arrow), 29.0f);
    for (std::size_t k = 0; k < arrow.size(); k += 3) {
        EXPECT_FLOAT_EQ(arrow[k].edge, 0.0f) << "fan centre";
        EXPECT_FLOAT_EQ(arrow[k + 1].edge, 1.0f);
    }
    // The square is centred on the end point: side 20 plus the fringe on the diagonal.
    const auto square = markers(straightLine(), kSkorraMarkerNone, kSkorraMarkerSquare);
    const float grown = 10.0f + 0.75f / std::sqrt(2.0f);
    EXPECT_NEAR(maxX(square), 50.0f + grown, 1e-3f);
    EXPECT_NEAR(minX(square), 50.0f - grown, 1e-3f);
    // The arrowhead's lines end at the tip; their edges are +1 and -1.
    const auto head = markers(straightLine(), kSkorraMarkerNone, kSkorraMarkerArrowhead);
    EXPECT_FLOAT_EQ(head[1].edge, -1.0f);
}

TEST(SkorraMarkers, CircleSegmentsFollowItsRadius) {
    EXPECT_EQ(markers(straightLine(), kSkorraMarkerCircle, 0, 1.0f).size(), 16u * 3) << "radius 1.25";
    EXPECT_EQ(markers(straightLine(), kSkorraMarkerCircle, 0, 0.2f).size(), 16u * 3) << "radius below 1";
    EXPECT_EQ(markers(straightLine(), kSkorraMarkerCircle, 0, 5000.0f).size(), 96u * 3) << "at most 96";
    // Both markers at their largest still fit the marker capacity.
    EXPECT_LE(markers(straightLine(), kSkorraMarkerCircle, kSkorraMarkerCircle, 5000.0f).size(),
              SkorraMarkerVertexCapacity());
}

TEST(SkorraMarkers, SkippedWhereTheyCannotBePlaced) {
    QVBezierPath closed = straightLine();
    closed.setClosed(true);
    QVBezierPath twoContours;
    twoContours.setLinearPositions(std::vector<QVFloat2>{{0.1f, 0.1f}, {0.3f, 0.1f}, {0.5f, 0.5f}, {0.7f, 0.5f}},
                                   false);
    twoContours.setContourStarts(std::vector<std::uint32_t>{2});
    EXPECT_TRUE(markers(closed, kSkorraMarkerArrow, kSkorraMarkerArrow).empty());
    EXPECT_TRUE(markers(twoContours, kSkorraMarkerArrow, kSkorraMarkerArrow).empty());
    EXPECT_TRUE(markers(straightLine(), kSkorraMarkerArrow, kSkorraMarkerArrow, 0.0f).empty()) << "zero size";
    EXPECT_TRUE(markers(straightLine(), 6, 9).empty()) << "unknown kinds";
    // An offset beyond the path puts the tip on the far end, where no direction can be probed.
    EXPECT_TRUE(markers(straightLine(), kSkorraMarkerNone, kSkorraMarkerArrow, 20, 4, 0, 150).empty());
    // An offset inside the path moves the marker along it.
    EXPECT_NEAR(maxX(markers(straightLine(), kSkorraMarkerNone, kSkorraMarkerArrow, 20, 4, 0, 30)), 20.75f, 1e-3f);
    // Output never passes the capacity.
    std::vector<SkorraStrokeVertex> small(10);
    EXPECT_LE(SkorraTessellateMarkers(straightLine(), kSkorraMarkerCircle, kSkorraMarkerCircle, small, kScale, kScale,
                                      20, 20, 4, 4, 0, 0),
              9u);
}

TEST(SkorraMarkers, PullbackAndLanes) {
    EXPECT_FLOAT_EQ(SkorraMarkerPullback(kSkorraMarkerArrow, 20.0f), 17.6f);
    for (std::uint8_t kind :
         {kSkorraMarkerNone, kSkorraMarkerCircle, kSkorraMarkerSquare, kSkorraMarkerArrowhead, kSkorraMarkerLine}) {
        EXPECT_EQ(SkorraMarkerPullback(kind, 20.0f), 0.0f) << static_cast<int>(kind);
    }

    QVBezierPath layer = straightLine();
    layer.startMarker = kSkorraMarkerCircle;
    layer.endMarkerSize = 2.0f;
    SkorraTestSetLayerLanes(layer,
                            {SkorraTestKeyedLane("Start Marker Width", {150}), SkorraTestKeyedLane("End Marker", {4}),
                             QVLane::laneWithKey("Start Marker", "Start Marker")});
    const SkorraStrokeMarkers resolved = SkorraStrokeMarkersAtFraction(layer, nullptr, 0.5);
    EXPECT_EQ(resolved.startKind, kSkorraMarkerCircle) << "a lane without keyposes keeps the layer's kind";
    EXPECT_EQ(resolved.endKind, kSkorraMarkerArrowhead);
    EXPECT_FLOAT_EQ(resolved.startSize, 1.5f) << "150 % is a factor of 1.5";
    EXPECT_FLOAT_EQ(resolved.endSize, 2.0f);
}

}  // namespace
}  // namespace vantrel
