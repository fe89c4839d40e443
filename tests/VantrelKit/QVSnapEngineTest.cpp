/*
 * Exercises snapping of a point to nearby lines, where x and y are decided separately and each may
 * take an anchor or the matching coordinate of a target. The engine keeps state between calls: a
 * line that caught the point holds it a little beyond the threshold. So the table test needs a new
 * engine for each case, while the hold test depends on the exact order of its calls.
 */
#include "VantrelKit/QVSnapEngine.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel {
namespace {

// Quarter steps lie much further apart than the thresholds used below, so no more than one anchor
// is ever in reach.
const std::vector<double> kAnchors = {0, 0.25, 0.5, 0.75, 1};

TEST(QVSnapEngine, SnapsEachAxisToTheNearestLineWithinTheThreshold) {
    struct Case {
        const char* name;
        FxOSCPoint point;
        std::vector<FxOSCPoint> targets;
        FxOSCPoint expected;
        bool snappedX, snappedY;
    };
    // Distances are powers of two, so "at the threshold" is exact.
    const double threshold = 1.0 / 128;
    // A target offers x and y separately: (0.507, 0.1) catches x = 0.505 because 0.002 beats the
    // 0.005 to the anchor, but leaves y = 0.4 alone. In the tie, the point is exactly 1/256 from
    // both lines.
    const Case cases[] = {
        {"both axes to anchors", {0.505, 0.245}, {}, {0.5, 0.25}, true, true},
        {"nothing near", {0.4, 0.4}, {}, {0.4, 0.4}, false, false},
        {"x to a target", {0.395, 0.4}, {{0.39, 0.9}}, {0.39, 0.4}, true, false},
        {"nearest of anchor and target", {0.505, 0.4}, {{0.507, 0.1}}, {0.507, 0.4}, true, false},
        {"anchor wins a tie", {0.5 + 1.0 / 256, 0.4}, {{0.5 + 2.0 / 256, 0.1}}, {0.5, 0.4}, true, false},
        {"at the threshold", {0.5 + threshold, 0.4}, {}, {0.5, 0.4}, true, false},
        {"past the threshold", {0.5 + threshold + 1e-9, 0.4}, {}, {0.5 + threshold + 1e-9, 0.4}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVSnapEngine engine;
        const FxOSCPoint snapped = engine.snapPoint(c.point, kAnchors, kAnchors, c.targets, threshold, threshold);
        EXPECT_NEAR(snapped.x, c.expected.x, 1e-12);
        EXPECT_NEAR(snapped.y, c.expected.y, 1e-12);
        EXPECT_EQ(engine.snappedX(), c.snappedX);
        EXPECT_EQ(engine.snappedY(), c.snappedY);
    }
}

TEST(QVSnapEngine, HoldsALineALittleLongerUntilReset) {
    QVSnapEngine engine;
    // 0.509 is 0.009 from the anchor, so it is caught. The hold then reaches 0.015: 0.514 is 0.014
    // away and stays, 0.516 is 0.016 away and goes.
    engine.snapPoint({0.509, 0.4}, kAnchors, kAnchors, {}, 0.01, 0.01);
    ASSERT_TRUE(engine.snappedX());
    // Past the threshold but within one and a half of it: still held.
    EXPECT_DOUBLE_EQ(engine.snapPoint({0.514, 0.4}, kAnchors, kAnchors, {}, 0.01, 0.01).x, 0.5);
    // Further: released.
    EXPECT_DOUBLE_EQ(engine.snapPoint({0.516, 0.4}, kAnchors, kAnchors, {}, 0.01, 0.01).x, 0.516);
    EXPECT_FALSE(engine.snappedX());
    // A fresh engine, or one that was reset, does not hold.
    engine.snapPoint({0.509, 0.4}, kAnchors, kAnchors, {}, 0.01, 0.01);
    engine.reset();
    EXPECT_DOUBLE_EQ(engine.snapPoint({0.514, 0.4}, kAnchors, kAnchors, {}, 0.01, 0.01).x, 0.514);
    // A held target that is no longer offered lets go.
    const std::vector<FxOSCPoint> target = {{0.3, 0.3}};
    engine.snapPoint({0.305, 0.6}, {}, {}, target, 0.01, 0.01);
    EXPECT_DOUBLE_EQ(engine.snapPoint({0.312, 0.6}, {}, {}, target, 0.01, 0.01).x, 0.3);
    EXPECT_DOUBLE_EQ(engine.snapPoint({0.312, 0.6}, {}, {}, {}, 0.01, 0.01).x, 0.312);
}

TEST(QVSnapEngine, IgnoresValuesThatAreNotFiniteAndThresholdsThatAreNotPositive) {
    QVSnapEngine engine;
    // The point lies exactly on an anchor, so a positive threshold would catch it; zero and a
    // negative one turn snapping off for their axis.
    const FxOSCPoint snapped = engine.snapPoint({0.5, 0.5}, kAnchors, kAnchors, {}, 0, -1);
    EXPECT_FALSE(engine.snappedX());
    EXPECT_FALSE(engine.snappedY());
    EXPECT_DOUBLE_EQ(snapped.x, 0.5);
    const std::vector<double> hostile = {NAN, INFINITY};
    const std::vector<FxOSCPoint> hostileTargets = {{NAN, NAN}};
    engine.snapPoint({0.5, 0.5}, hostile, hostile, hostileTargets, 0.01, 0.01);
    EXPECT_FALSE(engine.snappedX());
}

}  // namespace
}  // namespace vantrel
