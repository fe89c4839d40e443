/*
 * Checks how a lane of keyposes yields a value at a fraction of the clip. Most tests start from
 * one two-component ramp, alter a single property of it and compare the value between or at the
 * keyposes. Between two keyposes the outgoing interval of the earlier one decides whether values
 * blend, curve, hold or swing. The later tests cover the edits: setting values on a copy,
 * inserting in time order, and finding the nearest keypose.
 */
#include "VantrelKit/QVLane.hpp"

#include <gtest/gtest.h>

#include "VantrelKit/QVEasing.hpp"

#include <cmath>

namespace vantrel {
namespace {

QVInterval transition(int curve) {
    QVInterval interval;
    interval.curve = curve;
    return interval;
}

// A lane from 10 to 30 over the middle of the clip (0.2 .. 0.6).
QVLane rampLane(int curve) {
    // Two components with different spans, 20 and 100, show that one eased progress drives both.
    QVLane lane = QVLane::laneWithKey("Scale", "Scale");
    QVKeyPose start = QVKeyPose::keyposeAtTime(0.2, {10.0, 100.0});
    // The curve belongs to the keypose the interval leaves, so only the first one needs it.
    start.outgoing = transition(curve);
    lane.insertKeypose(start);
    lane.insertKeypose(QVKeyPose::keyposeAtTime(0.6, {30.0, 200.0}));
    return lane;
}

TEST(QVLane, EvaluatesEachEasingCurveBetweenKeyposes) {
    struct Case {
        const char* name;
        int curve;
        double fraction;
    };
    const Case cases[] = {
        {"linear a quarter in", 0, 0.3},   {"ease in a quarter in", 1, 0.3},  {"ease out half way", 2, 0.4},
        {"ease in out three quarters", 3, 0.5}, {"elastic early", 4, 0.25}, {"bounce late", 5, 0.55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Progress is measured between the keyposes, not over the clip: the fraction 0.3 is (0.3 -
        // 0.2) / 0.4 = 0.25 of the way.
        const double t = (c.fraction - 0.2) / 0.4;
        const double eased = QVApplyEasing(c.curve, t, 0.5, 0.5);
        const auto values = QVLaneDisplayValueAtFraction(rampLane(c.curve), c.fraction);
        ASSERT_EQ(values.size(), 2u);
        EXPECT_NEAR(values[0], 10.0 + 20.0 * eased, 1e-9);
        EXPECT_NEAR(values[1], 100.0 + 100.0 * eased, 1e-9);
    }
}

TEST(QVLane, APathCurvesThroughItsKeyposesHandles) {
    QVLane lane = QVLane::laneWithKey("Position", "Position");
    QVKeyPose start = QVKeyPose::keyposeAtTime(0.0, {0.0, 0.0, 10.0});
    start.outgoing = transition(0);
    // Handles are offsets from their own keypose. The outgoing (0, 1) at (0, 0) puts a control
    // point at (0, 1), and the incoming (0, 1) at (1, 0) puts one at (1, 1).
    start.spatialOut = std::array{0.0, 1.0};
    lane.insertKeypose(start);
    QVKeyPose end = QVKeyPose::keyposeAtTime(1.0, {1.0, 0.0, 20.0});
    end.spatialIn = std::array{0.0, 1.0};
    lane.insertKeypose(end);
    // Half way along the cubic (0,0) (0,1) (1,1) (1,0); the third component still blends straight.
    EXPECT_EQ(QVLaneDisplayValueAtFraction(lane, 0.5), (std::vector<double>{0.5, 0.75, 15.0}));
    EXPECT_EQ(QVLaneDisplayValueAtFraction(lane, 1.0), (std::vector<double>{1.0, 0.0, 20.0}));
    // A handle on one side only still bends the path; none at all leaves it straight.
    lane.keyposes[1].spatialIn.reset();
    // At the middle of a cubic each inner control point weighs 3/8. Two raised points gave 0.75,
    // and the one that is left gives 0.375.
    EXPECT_NEAR(QVLaneDisplayValueAtFraction(lane, 0.5)[1], 0.375, 1e-12);
    lane.keyposes[0].spatialOut.reset();
    EXPECT_EQ(QVLaneDisplayValueAtFraction(lane, 0.5), (std::vector<double>{0.5, 0.0, 15.0}));
}

// Before the first keypose and after the last the nearest value is held, and an undefined fraction
// reads as the start. A lane without keyposes answers an empty list, so callers must check before
// they index.
TEST(QVLane, HoldsOutsideItsKeyposesAndOnTheirTimes) {
    const QVLane lane = rampLane(0);
    EXPECT_EQ(QVLaneDisplayValueAtFraction(lane, 0.0), (std::vector<double>{10.0, 100.0}));
    EXPECT_EQ(QVLaneDisplayValueAtFraction(lane, 0.2), (std::vector<double>{10.0, 100.0}));
    EXPECT_EQ(QVLaneDisplayValueAtFraction(lane, 0.6), (std::vector<double>{30.0, 200.0}));
    EXPECT_EQ(QVLaneDisplayValueAtFraction(lane, 1.0), (std::vector<double>{30.0, 200.0}));
    EXPECT_EQ(QVLaneDisplayValueAtFraction(lane, std::nan("")), (std::vector<double>{10.0, 100.0}));
    EXPECT_TRUE(QVLaneDisplayValueAtFraction(QVLane::laneWithKey("Empty", "Empty"), 0.5).empty());
}

TEST(QVLane, StepsWhereValuesCannotBlend) {
    struct Case {
        const char* name;
        // The lambdas capture nothing, so they convert to a plain function pointer.
        void (*shape)(QVLane&);
        std::vector<double> atMiddle;
    };
    const Case cases[] = {
        {"no outgoing interval steps", [](QVLane& lane) { lane.keyposes[0].outgoing.reset(); }, {10.0, 100.0}},
        {"a toggle steps", [](QVLane& lane) { lane.isToggle = true; }, {10.0, 100.0}},
        {"a choice steps", [](QVLane& lane) { lane.choiceLabels = {"A", "B"}; }, {10.0, 100.0}},
        {"value lists of different length step", [](QVLane& lane) { lane.keyposes[1].values = {30.0}; },
         {10.0, 100.0}},
        {"not animatable keeps the first keypose", [](QVLane& lane) { lane.animatable = false; }, {10.0, 100.0}},
        {"integer lanes round halves away from zero", [](QVLane& lane) { lane.integerValued = true; },
         {20.0, 150.0}},
        {"a hold keeps the first value", [](QVLane& lane) { lane.keyposes[0].outgoing->endpointsLinked = true; },
         {10.0, 100.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case bends a fresh ramp, so no change carries over to the next.
        QVLane lane = rampLane(0);
        c.shape(lane);
        // The fraction 0.4 is the middle of the ramp, where blending would give 20 and 150. A
        // stepping lane still shows 10 and 100 there, and both evaluators have to agree.
        EXPECT_EQ(QVLaneDisplayValueAtFraction(lane, 0.4), c.atMiddle);
        EXPECT_EQ(QVTimelineLaneValueAtFraction(lane, 0.4), c.atMiddle);
    }
}

TEST(QVLane, ModulatedHoldSwingsInsideAndMeetsItsEnds) {
    for (int modulation = 1; modulation <= 3; ++modulation) {
        SCOPED_TRACE(modulation);
        QVLane lane = rampLane(0);
        // The swing is scaled by the component's range, here 0 to 100, so a tenth of it is 10. The
        // limits name the first component only, and only that one is checked.
        lane.componentMin = {0.0};
        lane.componentMax = {100.0};
        lane.keyposes[0].outgoing->endpointsLinked = true;
        lane.keyposes[0].outgoing->modulation = modulation;
        lane.keyposes[0].outgoing->modulationIntensity = 1.0;
        // Without this flag a lane that merely held 10 would pass the bound below.
        bool moved = false;
        for (int i = 1; i < 40; ++i) {
            const auto values = QVLaneDisplayValueAtFraction(lane, 0.2 + 0.4 * i / 40.0);
            moved = moved || values[0] != 10.0;
            // A tenth of the range at full intensity.
            EXPECT_LE(std::fabs(values[0] - 10.0), 10.0 + 1e-9);
        }
        EXPECT_TRUE(moved);
        EXPECT_DOUBLE_EQ(QVLaneDisplayValueAtFraction(lane, 0.2)[0], 10.0);
        // The end is approached from just before it, because at 0.6 itself the second keypose
        // takes over with 30.
        EXPECT_NEAR(QVLaneDisplayValueAtFraction(lane, 0.6 - 1e-12)[0], 10.0, 1e-6);
    }
}

TEST(QVLane, NearestKeyposeAndSettingValues) {
    QVLane lane = rampLane(0);
    EXPECT_EQ(QVLaneNearestKeyposeIndex(lane, 0.0), 0);
    EXPECT_EQ(QVLaneNearestKeyposeIndex(lane, 0.39), 0);
    // A tie needs times that are exact in binary. 0.25 and 0.75 lie equally far from 0.5, while
    // the distances from 0.4 to 0.2 and 0.6 may differ by rounding.
    QVLane even;
    even.insertKeypose(QVKeyPose::keyposeAtTime(0.25, {0.0}));
    even.insertKeypose(QVKeyPose::keyposeAtTime(0.75, {1.0}));
    EXPECT_EQ(QVLaneNearestKeyposeIndex(even, 0.5), 0);  // a tie goes to the earlier keypose
    EXPECT_EQ(QVLaneNearestKeyposeIndex(lane, 0.41), 1);
    EXPECT_EQ(QVLaneNearestKeyposeIndex(QVLane{}, 0.5), kQVNotFound);

    // 0.9 is nearest to the keypose at 0.6, so index 1 changes, in the returned lane alone.
    const QVLane changed = QVLaneBySettingValuesNearestFraction(lane, {1.0, 2.0}, 0.9);
    EXPECT_EQ(changed.keyposes[1].values, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(lane.keyposes[1].values, (std::vector<double>{30.0, 200.0}));  // the original is untouched
    // An index outside the keyposes changes nothing and is not an error.
    EXPECT_EQ(QVLaneBySettingValuesAtIndex(lane, 5, {0.0}).keyposes, lane.keyposes);
    EXPECT_EQ(QVLaneBySettingValuesAtIndex(lane, -1, {0.0}).keyposes, lane.keyposes);

    // With no keypose to change, one is made at the given fraction, limited to the clip: 1.5
    // becomes 1.
    const QVLane seeded = QVLaneBySettingValuesNearestFraction(QVLane{}, {7.0}, 1.5);
    ASSERT_EQ(seeded.keyposes.size(), 1u);
    EXPECT_EQ(seeded.keyposes[0].time, 1.0);
}

TEST(QVLane, KeyposesStayInTimeOrder) {
    QVLane lane;
    // The times come unsorted and 0.5 comes twice. Insertion sorts them and keeps both equal ones.
    for (double time : {0.5, 0.1, 0.9, 0.5}) {
        lane.insertKeypose(QVKeyPose::keyposeAtTime(time, {time}));
    }
    std::vector<double> times;
    for (const auto& keypose : lane.keyposes) {
        times.push_back(keypose.time);
    }
    EXPECT_EQ(times, (std::vector<double>{0.1, 0.5, 0.5, 0.9}));
}

TEST(QVLane, DurationLocksAndVisibility) {
    QVLane lane = rampLane(0);
    EXPECT_FALSE(QVLaneHasDurationLocks(lane));
    lane.keyposes[1].durationLock = QVDurationLock::end;
    EXPECT_TRUE(QVLaneHasDurationLocks(lane));

    // The frame length is in seconds and the lane works in fractions, so the clip duration links
    // them: half of 0.04 s over 10 s is 0.002. The last keypose at 0.6 thus reaches to 0.602.
    lane.lastKnownClipDuration = 10.0;
    EXPECT_TRUE(QVLaneVisibleAtFraction(lane, 0.4, 0.04));
    EXPECT_TRUE(QVLaneVisibleAtFraction(lane, 0.6019, 0.04));  // within half a frame (0.002)
    EXPECT_FALSE(QVLaneVisibleAtFraction(lane, 0.61, 0.04));
    EXPECT_TRUE(QVLaneVisibleAtFraction(QVLane::opacityLane(), 0.9, 0.04));
}

}  // namespace
}  // namespace vantrel
