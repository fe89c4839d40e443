/*
 * Checks the triangle strips built for strokes: flattening, caps, joins, trims, draw-on windows,
 * dots and buffer limits. Paths are given in normalised coordinates and come out in pixels around
 * the centre, so the helpers use simple shapes whose lengths and corners are easy to work out by
 * hand. The stroke helpers size their buffers from the capacity function, let the tessellator fill
 * them and then cut them to the returned count. Plain strokes put two vertices at each point, left
 * edge first, so point k starts at vertex 2k. Edges lie half the width plus a 0.75 fringe from the
 * centre line.
 */
#include "Skorra/Plugin/Geometry/SkorraStrokeTessellation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace vantrel {
namespace {

using simd::float2;

// Scales of 200 pixels: a normalised step of 0.25 is 50 pixels.
constexpr float kScale = 200.0f;

// Points become pixels as (value - 0.5) x 200, so 0.25 maps to -50 and 0.5 to the origin.
QVBezierPath polyline(std::vector<QVFloat2> points, bool closed = false) {
    QVBezierPath path;
    path.setLinearPositions(points, closed);
    return path;
}

// The 100-pixel horizontal line from (-50, 0) to (50, 0).
QVBezierPath straightLine() {
    return polyline({{0.25f, 0.5f}, {0.75f, 0.5f}});
}

// A 50-pixel square around the centre.
QVBezierPath closedSquare() {
    return polyline({{0.375f, 0.375f}, {0.625f, 0.375f}, {0.625f, 0.625f}, {0.375f, 0.625f}}, true);
}

// Two 50-pixel segments meeting at the origin, the second turned by `turnDegrees`.
QVBezierPath bentLine(float turnDegrees) {
    const float turn = turnDegrees * std::numbers::pi_v<float> / 180.0f;
    return polyline({{0.25f, 0.5f}, {0.5f, 0.5f}, {0.5f + 0.25f * std::cos(turn), 0.5f + 0.25f * std::sin(turn)}});
}

// The two vectors run in step: distances[k] is the length along the stroke at vertices[k].
struct Tessellation {
    std::vector<SkorraStrokeVertex> vertices;
    std::vector<float> distances;
};

Tessellation strokeArc(const QVBezierPath& path, std::uint8_t cap, std::uint8_t join, float widthStart = 10.0f,
                       float widthEnd = 10.0f, float trimStart = 0.0f, float trimEnd = 0.0f) {
    Tessellation t;
    // The tessellator writes into the storage it is handed and does not grow it, so the vectors
    // must be large enough before the call. The returned count then removes the unused tail.
    t.vertices.resize(SkorraStrokeVertexCapacity(path));
    t.distances.resize(t.vertices.size());
    const std::size_t n = SkorraTessellateStrokeArc(path, cap, join, t.vertices, nullptr, widthStart, widthEnd, kScale,
                                                    kScale, trimStart, trimEnd, t.distances);
    t.vertices.resize(n);
    t.distances.resize(n);
    return t;
}

Tessellation drawOn(const QVBezierPath& path, std::uint8_t cap, float start, float end, float offset) {
    Tessellation t;
    t.vertices.resize(SkorraStrokeVertexCapacity(path));
    t.distances.resize(t.vertices.size());
    const std::size_t n = SkorraTessellateStrokeDrawOn(path, cap, kSkorraLineJoinMiter, t.vertices, t.distances, 10.0f,
                                                       10.0f, kScale, kScale, start, end, offset, 0.0f, 0.0f);
    t.vertices.resize(n);
    t.distances.resize(n);
    return t;
}

float distanceBetween(const SkorraStrokeVertex& v, float2 p) {
    return std::hypot(v.x - p.x, v.y - p.y);
}

TEST(SkorraStrokeTessellation, FlattensEachSegmentWith32Samples) {
    std::vector<float2> points(SkorraMaxContourPolyCap(straightLine(), false));
    EXPECT_EQ(points.size(), 34u);
    // One segment gives 32 samples and an open contour adds its last point, hence 33 points in a
    // buffer of 34.
    ASSERT_EQ(SkorraBuildContourPolyline(straightLine(), 0, 2, false, points, kScale, kScale), 33u);
    EXPECT_EQ(points[0], (float2{-50.0f, 0.0f}));
    EXPECT_EQ(points[32], (float2{50.0f, 0.0f}));
    // Only the 33 points written are measured; including the spare slot would add a false segment.
    EXPECT_NEAR(SkorraContourArcLength(std::span(points).first(33), false), 100.0f, 1e-3f);
    EXPECT_NEAR(SkorraContourTotalArc(closedSquare(), kScale, kScale), 200.0f, 1e-3f);

    // A closed square has 4 x 32 samples and does not repeat its first point.
    std::vector<float2> square(SkorraMaxContourPolyCap(closedSquare(), true));
    // A closed contour leaves out the repeated first point, so its length must be asked for as
    // closed to include the edge back to the start.
    EXPECT_EQ(SkorraBuildContourPolyline(closedSquare(), 0, 4, true, square, kScale, kScale), 128u);
    // A small output stops at its capacity.
    std::vector<float2> small(5);
    EXPECT_EQ(SkorraBuildContourPolyline(straightLine(), 0, 2, false, small, kScale, kScale), 5u);
}

TEST(SkorraStrokeTessellation, DegeneratePathsGiveNoVertices) {
    QVBezierPath onePoint = polyline({{0.5f, 0.5f}});
    QVBezierPath loneContour = polyline({{0.1f, 0.1f}, {0.2f, 0.2f}, {0.5f, 0.5f}});
    // The first contour takes points 0 and 1. Point 2 stands alone and has no direction to build
    // an edge from.
    loneContour.setContourStarts(std::vector<std::uint32_t>{2});  // the second contour has one point
    std::vector<SkorraStrokeVertex> vertices(4096);
    EXPECT_EQ(SkorraStrokeVertexCapacity(onePoint), 0u);
    EXPECT_EQ(SkorraTessellateStrokeArc(onePoint, 0, 0, vertices, nullptr, 10, 10, kScale, kScale, 0, 0, {}), 0u);
    EXPECT_EQ(SkorraTessellateDottedStroke(onePoint, vertices, 10, 10, kScale, kScale, 5, 0, 0, 1, 0), 0u);
    // The one-point contour adds nothing; the two-point one is drawn as usual.
    EXPECT_EQ(SkorraTessellateStrokeArc(loneContour, 0, 0, vertices, nullptr, 10, 10, kScale, kScale, 0, 0, {}), 66u);
}

TEST(SkorraStrokeTessellation, OpenLineWithEachCap) {
    struct Case {
        const char* name;
        std::uint8_t cap;
        std::size_t vertexCount;
        float firstX;  // the start of the strip
    };
    const Case cases[] = {
        {"butt", kSkorraLineCapButt, 66, -50.0f},
        {"round: two bridged half discs", kSkorraLineCapRound, 66 + 52 + 52, -50.0f},
        {"square: ends pushed out by half the width plus the fringe", kSkorraLineCapSquare, 66, -55.75f},
        {"unknown draws butt", 7, 66, -50.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tessellation t = strokeArc(straightLine(), c.cap, kSkorraLineJoinMiter);
        ASSERT_EQ(t.vertices.size(), c.vertexCount);
        // The strip starts with the body even when the caps are round, so the first vertex stays
        // at -50. A square cap moves it to -50 - 5 - 0.75 = -55.75.
        EXPECT_FLOAT_EQ(t.vertices[0].x, c.firstX);
        EXPECT_FLOAT_EQ(t.vertices[0].y, 5.75f) << "left edge: half width 5 plus the 0.75 fringe";
        EXPECT_FLOAT_EQ(t.vertices[0].edge, 1.0f);
        EXPECT_FLOAT_EQ(t.vertices[1].y, -5.75f);
        EXPECT_FLOAT_EQ(t.vertices[1].edge, -1.0f);
        // Vertex 65 is the last of the 33 body pairs. Its distance is 100 for a square cap as
        // well, so pushing the ends out does not lengthen the measured path.
        EXPECT_NEAR(t.distances[65], 100.0f, 1e-3f);
    }
    // The round end cap is a fan about the end point whose rim lies one half width away.
    const Tessellation round = strokeArc(straightLine(), kSkorraLineCapRound, kSkorraLineJoinMiter);
    // The end cap comes last in the strip and its fan alternates rim and centre, so the final
    // vertex is the centre and the one before it lies on the rim.
    const SkorraStrokeVertex& endCentre = round.vertices[round.vertices.size() - 1];
    EXPECT_FLOAT_EQ(endCentre.x, 50.0f);
    EXPECT_FLOAT_EQ(endCentre.edge, 0.0f);
    EXPECT_NEAR(distanceBetween(round.vertices[round.vertices.size() - 2], {50.0f, 0.0f}), 5.75f, 1e-4f);
}

TEST(SkorraStrokeTessellation, JoinsAtATurn) {
    // 64 plain pairs along the two legs plus the pairs at the corner.
    struct Case {
        const char* name;
        float turnDegrees;
        std::uint8_t join;
        // A round join needs one pair more than it has steps, as both ends of the arc get a pair:
        // 14 steps give 15 pairs.
        std::size_t cornerPairs;
    };
    const Case cases[] = {
        {"miter", 90, kSkorraLineJoinMiter, 1},
        {"round turning 100 degrees: 14 steps", 100, kSkorraLineJoinRound, 15},
        {"round turning 35 degrees: 5 steps", 35, kSkorraLineJoinRound, 6},
        {"bevel", 100, kSkorraLineJoinBevel, 2},
        {"any other join is a bevel", 100, 9, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tessellation t = strokeArc(bentLine(c.turnDegrees), kSkorraLineCapButt, c.join);
        // The legs share their corner, so 33 + 33 - 1 = 65 points are left, 64 of them plain. A
        // miter then gives 130 vertices and the 100 degree round join 158.
        EXPECT_EQ(t.vertices.size(), (64 + c.cornerPairs) * 2);
    }
    // Every vertex of a round join's outer side lies one half width from the corner.
    const Tessellation round = strokeArc(bentLine(100), kSkorraLineCapButt, kSkorraLineJoinRound);
    // The 32 pairs before the corner fill vertices 0 to 63, and the 15 join pairs fill 64 to 93.
    // The line turns to its left, so the outer side is the right edge, which has the odd indices.
    for (std::size_t k = 64; k < 64 + 30; k += 2) {
        EXPECT_NEAR(distanceBetween(round.vertices[k + 1], {0, 0}), 5.75f, 1e-3f) << "pair " << k / 2;
    }
}

TEST(SkorraStrokeTessellation, MiterIsCutAtFourHalfWidthsAndReversalsDoNotSpike) {
    // A 170 degree turn would need a miter of about 23 half widths.
    const Tessellation sharp = strokeArc(bentLine(170), kSkorraLineCapButt, kSkorraLineJoinMiter);
    const SkorraStrokeVertex& outer = sharp.vertices[64];
    // The limit works out as 4 x 5.75 = 23 pixels from the corner.
    EXPECT_NEAR(distanceBetween(outer, {0, 0}), 4 * 5.75f, 1e-3f);

    // Going back along itself, the join uses the incoming normal.
    const Tessellation reversal = strokeArc(bentLine(180), kSkorraLineCapButt, kSkorraLineJoinMiter);
    // At 180 degrees the normals of the two legs cancel, so their sum gives no direction for a
    // miter. The incoming normal points along +y, which puts the left vertex at (0, 5.75).
    EXPECT_NEAR(reversal.vertices[64].x, 0.0f, 1e-3f);
    EXPECT_NEAR(reversal.vertices[64].y, 5.75f, 1e-3f);
}

TEST(SkorraStrokeTessellation, ClosedPathReturnsToItsStartWithoutCaps) {
    for (const std::uint8_t cap : {kSkorraLineCapButt, kSkorraLineCapRound, kSkorraLineCapSquare}) {
        SCOPED_TRACE(static_cast<int>(cap));
        // Different start and end widths make the two visits to the first point tell apart: 5 +
        // 0.75 at the start and 10 + 0.75 at the close.
        const Tessellation t = strokeArc(closedSquare(), cap, kSkorraLineJoinMiter, 10.0f, 20.0f);
        ASSERT_EQ(t.vertices.size(), 129u * 2) << "128 points and the closing pair, no caps";
        // The closing pair sits on the first point with the end half width and the whole length.
        const SkorraStrokeVertex& last = t.vertices.back();
        // At a right angle the miter reaches the half width times the square root of 2, so the
        // closing pair lies about 15.2 pixels from the corner and the first pair about 8.1.
        EXPECT_NEAR(distanceBetween(t.vertices[t.vertices.size() - 2], {-25, -25}), 10.75f * std::sqrt(2.0f), 1e-3f);
        EXPECT_NEAR(distanceBetween(last, {-25, -25}), 10.75f * std::sqrt(2.0f), 1e-3f);
        EXPECT_NEAR(t.distances.back(), 200.0f, 1e-3f);
        EXPECT_NEAR(distanceBetween(t.vertices[0], {-25, -25}), 5.75f * std::sqrt(2.0f), 1e-3f);
    }
}

TEST(SkorraStrokeTessellation, TrimsCutOnlyASingleOpenContour) {
    const Tessellation trimmed = strokeArc(straightLine(), 0, 0, 10, 10, 10.0f, 20.0f);
    ASSERT_FALSE(trimmed.vertices.empty());
    EXPECT_FLOAT_EQ(trimmed.vertices.front().x, -40.0f);
    EXPECT_FLOAT_EQ(trimmed.vertices.back().x, 30.0f);
    // Distances count from the trimmed start, so the last one is 100 - 10 - 20 = 70 and not 80.
    EXPECT_NEAR(trimmed.distances.back(), 70.0f, 1e-3f);

    // The trims add up to 110 pixels on a 100-pixel line, which leaves nothing to draw.
    EXPECT_TRUE(strokeArc(straightLine(), 0, 0, 10, 10, 60.0f, 50.0f).vertices.empty()) << "more than the length";
    EXPECT_TRUE(strokeArc(straightLine(), 0, 0, 10, 10, 0.0f, 101.0f).vertices.empty());
    EXPECT_EQ(strokeArc(closedSquare(), 0, 0, 10, 10, 10.0f, 10.0f).vertices.size(), 258u) << "ignored when closed";

    std::vector<float2> points{{0, 0}, {10, 0}, {20, 0}, {30, 0}};
    // Trimming works in place and returns the new count. Cutting 15 from the front drops the
    // points at 0 and 10 and adds one at 15; cutting 5 from the back replaces 30 with 25. Entries
    // past the count are no longer part of the line.
    ASSERT_EQ(SkorraTrimOpenPolyline(points, 15.0f, 5.0f), 3u);
    EXPECT_EQ(points[0], (float2{15, 0}));
    EXPECT_EQ(points[1], (float2{20, 0}));
    EXPECT_EQ(points[2], (float2{25, 0}));
}

TEST(SkorraStrokeTessellation, DrawOnWindowShowsOnlyItsPart) {
    // Start 0.3, end 0.6 shows x from -20 to 10 with caps at the window's ends.
    const Tessellation middle = drawOn(straightLine(), kSkorraLineCapRound, 0.3f, 0.6f, 0.0f);
    ASSERT_FALSE(middle.vertices.empty());
    EXPECT_FLOAT_EQ(middle.vertices.front().x, -20.0f);
    float lowest = 1e9f;
    float highest = -1e9f;
    for (const SkorraStrokeVertex& v : middle.vertices) {
        lowest = std::min(lowest, v.x);
        highest = std::max(highest, v.x);
    }
    // Round caps reach 5.75 pixels beyond the window at both ends: -20 - 5.75 and 10 + 5.75.
    EXPECT_NEAR(lowest, -25.75f, 1e-3f);
    EXPECT_NEAR(highest, 15.75f, 1e-3f);
    EXPECT_NEAR(middle.distances[middle.vertices.size() - 1], 30.0f, 1e-3f) << "distances run from the window start";

    // The whole path shown is the plain stroke.
    EXPECT_EQ(drawOn(straightLine(), kSkorraLineCapButt, 0.0f, 1.0f, 0.0f).vertices.size(), 66u);
    // Half a pixel or less draws nothing.
    EXPECT_TRUE(drawOn(straightLine(), kSkorraLineCapButt, 0.5f, 0.504f, 0.0f).vertices.empty());
}

TEST(SkorraStrokeTessellation, DrawOnWindowPushedPastTheEndWrapsToTheStart) {
    // 40 pixels shown from 80 on: 80..100, then 0..20 as a second bridged piece.
    const Tessellation t = drawOn(straightLine(), kSkorraLineCapButt, 0.0f, 0.4f, 0.8f);
    ASSERT_FALSE(t.vertices.empty());
    EXPECT_FLOAT_EQ(t.vertices.front().x, 30.0f);
    EXPECT_FLOAT_EQ(t.vertices.back().x, -30.0f);
    std::size_t restarts = 0;
    for (std::size_t k = 0; k < t.vertices.size(); ++k) {
        const float x = t.vertices[k].x;
        // Joining two pieces in one strip takes bridge vertices. These must repeat positions from
        // the pieces themselves, or a triangle would show across the gap between -30 and 30.
        EXPECT_TRUE(x >= 29.99f || x <= -29.99f) << "vertex " << k << " at " << x << " lies in the hidden part";
        // Distance grows along a piece, so a drop marks the start of the next one.
        if (k > 0 && t.distances[k] < t.distances[k - 1])
            ++restarts;
    }
    EXPECT_EQ(restarts, 1u) << "the second piece's distances start again at 0";

    // On a closed square the window wraps as one piece across the first point.
    const Tessellation loop = drawOn(closedSquare(), kSkorraLineCapButt, 0.0f, 0.25f, 0.875f);
    ASSERT_FALSE(loop.vertices.empty());
    // It starts half way up the left edge, heading up, with its left side towards the inside.
    EXPECT_NEAR(loop.vertices.front().x, -25.0f + 5.75f, 1e-3f);
    EXPECT_NEAR(loop.vertices.front().y, 0.0f, 1e-3f);
    EXPECT_NEAR(loop.distances.back(), 50.0f, 1e-3f);
}

TEST(SkorraStrokeTessellation, DottedStrokePlacesRoundDotsAPeriodApart) {
    const QVBezierPath line = straightLine();
    std::vector<SkorraStrokeVertex> vertices(SkorraDottedStrokeVertexCapacity(line, 10.0f, kScale, kScale));
    // The sum is 2080 vertices, enough for 14 dots of 144, while the calls below draw at most
    // eight.
    EXPECT_EQ(vertices.size(), 64u + 576u + 144u * 10u);
    // Each call overwrites the same buffer, so the centres are copied out before the next one.
    auto dots = [&](float phase, float start = 0.0f, float end = 1.0f) {
        const std::size_t n =
            SkorraTessellateDottedStroke(line, vertices, 4.0f, 4.0f, kScale, kScale, 10.0f, phase, start, end, 0.0f);
        EXPECT_EQ(n % 144, 0u);
        std::vector<float> centres;
        // A dot is 144 vertices long and begins with its centre, so stepping by 144 collects the
        // centres.
        for (std::size_t k = 0; k < n; k += 144)
            centres.push_back(vertices[k].x);
        return centres;
    };
    // Period 10 + 4 = 14 pixels.
    auto expectCentres = [](const std::vector<float>& actual, const std::vector<float>& expected) {
        // A failed assert returns from this lambda only, which is enough to keep the loop from
        // reading past the shorter list.
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t k = 0; k < actual.size(); ++k)
            EXPECT_NEAR(actual[k], expected[k], 1e-3f) << "dot " << k;
    };
    // Dots start at -50 and advance by 14 up to 48; the next would be at 62, beyond the end at 50.
    const std::vector<float> atZero{-50, -36, -22, -8, 6, 20, 34, 48};
    expectCentres(dots(0.0f), atZero);
    {
        SCOPED_TRACE("a phase of one period draws the same dots");
        expectCentres(dots(14.0f), atZero);
    }
    {
        SCOPED_TRACE("a negative phase wraps into the period");
        // A phase of -4 wraps to 14 - 4 = 10, so the first dot sits at -50 + 10 = -40.
        expectCentres(dots(-4.0f), {-40, -26, -12, 2, 16, 30, 44});
    }
    {
        SCOPED_TRACE("only the draw-on window");
        // Half the line ends at x = 0, so the dot at -8 is the last one and the dot at 6 is left
        // out.
        expectCentres(dots(0.0f, 0.0f, 0.5f), {-50, -36, -22, -8});
    }
    // The buffer still holds the dots of the last call, where the radius is 4 / 2 + 0.75.
    EXPECT_NEAR(vertices[1].x - vertices[0].x, 2.75f, 1e-4f) << "radius: half the width plus the fringe";
}

TEST(SkorraStrokeTessellation, EmittersNeverWritePastTheirCapacity) {
    const SkorraStrokeVertex sentinel{123.0f, 456.0f, 7.0f, 8.0f};
    const QVBezierPath bent = bentLine(100);
    struct Case {
        const char* name;
        std::function<std::size_t(std::span<SkorraStrokeVertex>)> emit;
    };
    const Case cases[] = {
        {"round joins and caps",
         [&](auto v) { return SkorraTessellateStrokeArc(bent, 1, 1, v, nullptr, 10, 10, kScale, kScale, 0, 0, {}); }},
        {"draw-on window",
         [&](auto v) {
             // The window runs from 0.7 to 1.4 of the path and so wraps into two pieces, which
             // puts the bridge under the capacity check too.
             return SkorraTessellateStrokeDrawOn(bent, 1, 1, v, {}, 10, 10, kScale, kScale, 0.2f, 0.9f, 0.5f, 0, 0);
         }},
        {"dots", [&](auto v) { return SkorraTessellateDottedStroke(bent, v, 6, 6, kScale, kScale, 2, 0, 0, 1, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sizes include zero, odd counts and values that end in the middle of a cap, join or
        // dot, where a check made only once per shape would overrun.
        for (std::size_t capacity : {0u, 3u, 4u, 37u, 100u, 151u, 400u}) {
            // Eight extra entries behind the usable part keep the sentinel value, so a write just
            // past the capacity shows up as a changed entry.
            std::vector<SkorraStrokeVertex> buffer(capacity + 8, sentinel);
            const std::size_t n = c.emit(std::span(buffer).first(capacity));
            EXPECT_LE(n, capacity);
            for (std::size_t k = capacity; k < buffer.size(); ++k) {
                ASSERT_EQ(buffer[k].x, sentinel.x) << "capacity " << capacity << " overrun at " << k;
            }
        }
    }
    // A distance output shorter than the vertices limits the emission too.
    std::vector<SkorraStrokeVertex> vertices(4096);
    std::vector<float> distances(50);
    // An empty distance output, as used above, sets no limit, but one of 50 entries must hold a
    // value for each vertex and so caps the count at 50.
    EXPECT_LE(SkorraTessellateStrokeArc(bent, 0, 0, vertices, nullptr, 10, 10, kScale, kScale, 0, 0, distances), 50u);
}

TEST(SkorraStrokeTessellation, ScratchIsReusedAcrossCalls) {
    SkorraStrokeScratch scratch;
    std::vector<SkorraStrokeVertex> vertices(SkorraStrokeVertexCapacity(closedSquare()));
    // The larger path goes first so that the scratch buffer grows to its full size here; capacity
    // and address are recorded only after that.
    EXPECT_EQ(SkorraTessellateStrokeScratch(closedSquare(), 0, 0, vertices, &scratch, 10, 10, kScale, kScale), 258u);
    const std::uint64_t capacity = scratch.capacity;
    const float2* buffer = scratch.points.data();
    EXPECT_EQ(SkorraTessellateStrokeScratch(straightLine(), 0, 0, vertices, &scratch, 10, 10, kScale, kScale), 66u);
    EXPECT_EQ(scratch.capacity, capacity);
    // Comparing the address as well as the capacity catches a buffer that was freed and allocated
    // again at the same size.
    EXPECT_EQ(scratch.points.data(), buffer) << "a smaller path does not reallocate";
}

}  // namespace
}  // namespace vantrel
