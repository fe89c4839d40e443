#include "VantrelKit/QVTimelineRetiming.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

QVTimeline lockedTimeline() {
    QVLane lane = QVLane::laneWithKey("Opacity", "Opacity");
    QVKeyPose in = QVKeyPose::keyposeAtTime(0.1, {0.0});
    in.durationLock = QVDurationLock::start;
    in.outgoing = QVInterval{};
    QVKeyPose middle = QVKeyPose::keyposeAtTime(0.5, {100.0});
    middle.outgoing = QVInterval{};
    QVKeyPose out = QVKeyPose::keyposeAtTime(0.9, {0.0});
    out.durationLock = QVDurationLock::end;
    lane.keyposes = {in, middle, out};
    lane.lastKnownClipDuration = 10.0;
    QVTimeline timeline;
    timeline.lanes.push_back(lane);
    return timeline;
}

std::vector<double> timesOf(const QVLane& lane) {
    std::vector<double> times;
    for (const auto& keypose : lane.keyposes) {
        times.push_back(keypose.time);
    }
    return times;
}

TEST(QVTimelineRetiming, RebalanceKeepsLockedSecondsFromTheirEdge) {
    // 10 s -> 20 s: the fade-in stays 1 s after the start, the fade-out 1 s before the end.
    const QVTimeline longer = QVTimelineRebalanced(lockedTimeline(), 10.0, 20.0);
    const auto times = timesOf(longer.lanes[0]);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_DOUBLE_EQ(times[0], 0.05);
    EXPECT_DOUBLE_EQ(times[1], 0.5);
    EXPECT_DOUBLE_EQ(times[2], 0.95);
    EXPECT_EQ(longer.lanes[0].lastKnownClipDuration, 20.0);

    // 10 s -> 1 s: the fade-in would land after the fade-out, so the lane keeps its fractions.
    EXPECT_EQ(timesOf(QVTimelineRebalanced(lockedTimeline(), 10.0, 1.0).lanes[0]), (std::vector<double>{0.1, 0.5, 0.9}));
    // 10 s -> 2.5 s: still room for both 1 s spans.
    const auto shorter = timesOf(QVTimelineRebalanced(lockedTimeline(), 10.0, 2.5).lanes[0]);
    ASSERT_EQ(shorter.size(), 3u);
    EXPECT_NEAR(shorter[0], 0.4, 1e-12);
    EXPECT_NEAR(shorter[2], 0.6, 1e-12);
    EXPECT_EQ(timesOf(QVTimelineRebalanced(lockedTimeline(), 0.0, 5.0).lanes[0]), timesOf(lockedTimeline().lanes[0]));
}

TEST(QVTimelineRetiming, MaintainTimingFollowsTheSourceAndRefillsTrimmedEdges) {
    QVLane ramp = QVLane::laneWithKey("Scale", "Scale");
    QVKeyPose a = QVKeyPose::keyposeAtTime(0.0, {0.0});
    a.outgoing = QVInterval{};
    a.outgoing->curve = 0;
    ramp.keyposes = {a, QVKeyPose::keyposeAtTime(1.0, {100.0})};
    QVTimeline timeline;
    timeline.lanes.push_back(ramp);
    const QVLaneValueProvider provider = [](const QVLane& lane, double fraction) {
        return QVLaneDisplayValueAtFraction(lane, fraction);
    };
    // A 10 s clip from source second 0, trimmed to seconds 2..7 (5 s).
    const QVTimeline retimed = QVTimelineRetimedForMaintainTiming(timeline, provider, 0.0, 10.0, 2.0, 5.0, 1e-4);
    const QVLane& lane = retimed.lanes[0];
    ASSERT_EQ(lane.keyposes.size(), 2u);
    EXPECT_EQ(lane.keyposes[0].time, 0.0);
    EXPECT_NEAR(lane.keyposes[0].values[0], 20.0, 1e-9);
    EXPECT_EQ(lane.keyposes[1].time, 1.0);
    EXPECT_NEAR(lane.keyposes[1].values[0], 70.0, 1e-9);
    EXPECT_FALSE(lane.keyposes[1].outgoing.has_value());
    // The animation still reads the same value at the same source second (4 s).
    EXPECT_NEAR(QVLaneDisplayValueAtFraction(lane, 0.4)[0], 40.0, 1e-9);

    // Extending the clip keeps keyposes inside; nothing is added.
    const QVTimeline extended = QVTimelineRetimedForMaintainTiming(timeline, provider, 0.0, 10.0, 0.0, 20.0, 1e-4);
    EXPECT_EQ(timesOf(extended.lanes[0]), (std::vector<double>{0.0, 0.5}));
}

}  // namespace
}  // namespace vantrel
