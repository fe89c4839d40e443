/*
 * Checks how a seeded random jitter roughens path outlines and hatch lines, and how its settings
 * are read from a layer and its lanes. The two helpers build a closed square and sketch it with
 * default settings, so a test can name just the arguments it varies. Jittered points are compared
 * with another run or held within a distance, not matched against stored coordinates, so the tests
 * lean on a seed giving the same result again. The threaded test first records its expected
 * results on one thread, then repeats the same calls on eight.
 */
#include "Skorra/Plugin/Geometry/SkorraSketch.hpp"

#include <gtest/gtest.h>

#include "tests/Skorra/Plugin/Geometry/SkorraLaneFixtures.hpp"

#include <cmath>
#include <thread>

namespace vantrel {
namespace {

QVBezierPath square(float x = 0.3f) {
    QVBezierPath path;
    path.setLinearPositions(std::vector<QVFloat2>{{x, 0.3f}, {x + 0.4f, 0.3f}, {x + 0.4f, 0.7f}, {x, 0.7f}}, true);
    return path;
}

QVBezierPath sketch(const QVBezierPath& path, std::uint32_t seed, std::uint8_t strokes = 1, float roughness = 1.0f,
                    float bowing = 1.0f, float pixelWidth = 1920.0f, float pixelHeight = 1080.0f) {
    return SkorraSketchPath(path, seed, strokes, roughness, bowing, 8.0f, pixelWidth, pixelHeight);
}

TEST(SkorraSketch, StableForASeedAndDifferentForAnother) {
    const QVBezierPath first = sketch(square(), 7);
    EXPECT_EQ(first.points(), sketch(square(), 7).points());
    EXPECT_NE(first.points(), sketch(square(), 8).points());
    EXPECT_NE(first.points(), square().points()) << "the outline moved";
    EXPECT_EQ(sketch(square(), 0).points(), sketch(square(), 1).points()) << "seed 0 reads as 1";
    // Jitter stays small: a few thousandths of the frame for a medium edge.
    for (std::size_t i = 0; i < first.count(); ++i) {
        const QVFloat2 moved = first.pointAtIndex(i).position;
        const QVFloat2 original = square().pointAtIndex(i).position;
        // The bound is in normalised units: 0.02 is 38.4 pixels across the 1920-pixel width.
        // Pairing points by index works because a single stroke keeps the four corners in their
        // order.
        EXPECT_LT(std::hypot(moved.x - original.x, moved.y - original.y), 0.02f);
    }
}

TEST(SkorraSketch, RoughnessAndBowing) {
    const QVBezierPath input = square();
    EXPECT_EQ(sketch(input, 3, 1, 0.0f), input) << "roughness 0 returns the path";

    // Without bowing straight segments stay straight: only their end points jitter.
    const QVBezierPath unbowed = sketch(input, 3, 1, 1.0f, 0.0f);
    // A single stroke gives four points for four corners and does not repeat the first one. The
    // assert also keeps the loop below from passing on an empty path.
    ASSERT_EQ(unbowed.count(), 4u);
    for (const QVBezierPoint& point : unbowed.points())
        EXPECT_EQ(point.type, kQVPointTypeCorner);
    // With bowing every segment becomes a cubic.
    const QVBezierPath bowed = sketch(input, 3);
    for (const QVBezierPoint& point : bowed.points())
        EXPECT_EQ(point.type, kQVPointTypeSmooth);
}

TEST(SkorraSketch, DoubleStrokeTracesTheOutlineTwiceAsOneOpenContour) {
    const QVBezierPath twice = sketch(square(), 5, 2);
    ASSERT_EQ(twice.count(), 8u);
    EXPECT_FALSE(twice.closed());
    EXPECT_EQ(twice.contourCount(), 1u);
    // Each pass over the square gives four points, so index 4 is where the second pass begins. Its
    // jitter may differ from that of index 0, hence a distance bound instead of equality.
    const QVFloat2 secondStart = twice.pointAtIndex(4).position;
    EXPECT_LT(std::hypot(secondStart.x - 0.3f, secondStart.y - 0.3f), 0.02f)
        << "the second half starts near the first point";
    // The first tracing is the single sketch's.
    const QVBezierPath once = sketch(square(), 5, 1);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(twice.pointAtIndex(i).position, once.pointAtIndex(i).position);
}

TEST(SkorraSketch, ContoursAreSketchedApartWithSteppedSeeds) {
    QVBezierPath both;
    std::vector<QVBezierPoint> points = square(0.05f).points();
    const std::vector<QVBezierPoint> right = square(0.55f).points();
    points.insert(points.end(), right.begin(), right.end());
    both.setBezierPoints(points, true);
    // Only contours after the first are listed, as the first starts at 0. With 4 here, points 0 to
    // 3 are the left square and 4 to 7 the right one.
    both.setContourStarts(std::vector<std::uint32_t>{4});

    const QVBezierPath whole = sketch(both, 11, 2);
    const QVBezierPath left = sketch(square(0.05f), 11, 2);
    // Each further contour adds a fixed step to the seed, so two equal shapes do not get equal
    // jitter. The right square sketched alone with the stepped seed must therefore match its part
    // of the whole.
    const QVBezierPath second = sketch(square(0.55f), 11u + 0x9E3779B1u, 2);
    ASSERT_EQ(whole.count(), left.count() + second.count());
    EXPECT_EQ(whole.contourStarts(), (std::vector<std::uint32_t>{static_cast<std::uint32_t>(left.count())}));
    // A lone square drawn with two strokes comes back open, but a path of several contours keeps
    // its closed flag.
    EXPECT_TRUE(whole.closed());
    for (std::size_t i = 0; i < left.count(); ++i)
        EXPECT_EQ(whole.pointAtIndex(i), left.pointAtIndex(i));
    for (std::size_t i = 0; i < second.count(); ++i) {
        EXPECT_EQ(whole.pointAtIndex(left.count() + i), second.pointAtIndex(i));
    }
}

TEST(SkorraSketch, TinyPixelSizeUsesAFullHDScale) {
    EXPECT_EQ(sketch(square(), 9, 1, 1, 1, 0.5f, 0.5f).points(), sketch(square(), 9, 1, 1, 1, 1920.0f, 0.0f).points());
    // NaN needs its own check because every ordered comparison with it is false, so a plain
    // "smaller than" test would let it through.
    EXPECT_EQ(sketch(square(), 9, 1, 1, 1, NAN, 1920.0f).points(),
              sketch(square(), 9, 1, 1, 1, 1920.0f, 0.0f).points());
}

TEST(SkorraSketch, ConcurrentRendersMatchOneAfterTheOther) {
    // Each call keeps its own random stream: sketches on several threads at once give what they
    // give alone.
    std::vector<QVBezierPath> alone;
    std::vector<std::vector<SkorraHatchSegment>> hatchesAlone;
    const std::vector<SkorraHatchSegment> hatch{{{0, 0}, {300, 0}}, {{0, 25}, {300, 40}}};
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        alone.push_back(sketch(square(), seed, 2));
        // The hatch function rewrites the vector it is given, so each call needs a fresh copy of
        // the input lines.
        std::vector<SkorraHatchSegment> lines = hatch;
        SkorraSketchifyHachureLines(lines, seed, 1.0f, 1.0f);
        hatchesAlone.push_back(lines);
    }
    std::vector<std::thread> threads;
    // Each thread writes just its own element, so the counters need no lock. The expected results
    // are only read while the threads run.
    std::vector<int> mismatches(8, 0);
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        // The seed is captured by value because the loop changes it while the thread runs; the
        // vectors are captured by reference and outlive the joins below.
        threads.emplace_back([&, seed] {
            for (int round = 0; round < 200; ++round) {
                if (sketch(square(), seed, 2).points() != alone[seed - 1].points())
                    ++mismatches[seed - 1];
                std::vector<SkorraHatchSegment> lines = hatch;
                SkorraSketchifyHachureLines(lines, seed, 1.0f, 1.0f);
                if (lines != hatchesAlone[seed - 1])
                    ++mismatches[seed - 1];
            }
        });
    }
    // Joining must come before the counters are read, and a thread destroyed while still joinable
    // would end the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

TEST(SkorraSketch, HatchLinesBecomeEightPieceCurvesFromTheirStart) {
    std::vector<SkorraHatchSegment> lines{{{10, 10}, {10.3f, 10}}, {{0, 0}, {300, 0}}};
    SkorraSketchifyHachureLines(lines, 4, 1.0f, 1.0f);
    ASSERT_EQ(lines.size(), 1u + 8u);
    EXPECT_EQ(lines[0], (SkorraHatchSegment{{10, 10}, {10.3f, 10}})) << "shorter than half a pixel: unchanged";
    EXPECT_EQ(lines[1].start, (simd::float2{0, 0})) << "the start point does not move";
    // Index 1 is the first of the eight pieces, so the chain check starts at 2. A gap between
    // pieces would show as a broken hatch line.
    for (std::size_t k = 2; k < lines.size(); ++k)
        EXPECT_EQ(lines[k].start, lines[k - 1].end) << "piece " << k;
    EXPECT_NEAR(lines.back().end.x, 300.0f, 3.0f);

    std::vector<SkorraHatchSegment> smooth{{{0, 0}, {300, 0}}};
    SkorraSketchifyHachureLines(smooth, 4, 0.0f, 1.0f);
    EXPECT_EQ(smooth.size(), 1u) << "no roughness, no change";
}

TEST(SkorraSketch, ParamsFromLayerAndLanes) {
    QVBezierPath layer = square();
    layer.sketchEnabled = true;
    layer.sketchStrokes = 0;
    layer.sketchSeed = 0;
    const SkorraSketchParams stored = SkorraSketchParamsAtFraction(layer, nullptr, 0.5);
    EXPECT_TRUE(stored.enabled);
    EXPECT_EQ(stored.strokes, 2) << "0 reads as double";
    EXPECT_EQ(stored.seed, 1u) << "0 reads as 1";

    // Lane values win over the stored ones and are brought into range: roughness -2 becomes 0 and
    // seed 41.6 rounds to 42. Strokes of 0.2 give 1, not the double stroke that a stored 0 stands
    // for.
    SkorraTestSetLayerLanes(layer,
                            {SkorraTestKeyedLane("Sketch Enabled", {0}), SkorraTestKeyedLane("Sketch Roughness", {-2}),
                             SkorraTestKeyedLane("Sketch Bowing", {3}), SkorraTestKeyedLane("Sketch Strokes", {0.2}),
                             SkorraTestKeyedLane("Sketch Seed", {41.6})});
    const SkorraSketchParams animated = SkorraSketchParamsAtFraction(layer, nullptr, 0.5);
    EXPECT_FALSE(animated.enabled);
    EXPECT_FALSE(SkorraSketchEnabledAtFraction(layer, nullptr, 0.5));
    EXPECT_FLOAT_EQ(animated.roughness, 0.0f);
    EXPECT_FLOAT_EQ(animated.bowing, 3.0f);
    EXPECT_EQ(animated.strokes, 1);
    EXPECT_EQ(animated.seed, 42u);
}

}  // namespace
}  // namespace vantrel
