/*
 * Moves keyposes to new fractions when a clip's length or in-point changes, working on a copy of
 * the timeline. QVTimelineRebalanced moves only locked keyposes and accepts or rejects the new
 * times for a lane as a whole. QVTimelineRetimedForMaintainTiming recomputes the keyposes of
 * animatable lanes, drops those outside the clip and fills the edges with values from the
 * provider. Both use lockedTime, which divides by the new duration, so they check the durations
 * first.
 */
#include "VantrelKit/QVTimelineRetiming.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel {
namespace {

void sortKeyposes(QVLane& lane) {
    std::stable_sort(lane.keyposes.begin(), lane.keyposes.end(),
                     [](const QVKeyPose& a, const QVKeyPose& b) { return a.time < b.time; });
}

// The new fraction of a locked keypose that keeps its seconds from its edge.
double lockedTime(const QVKeyPose& keypose, double fromDuration, double toDuration) {
    // Callers pass only locked keyposes, so anything but a start lock is treated as an end lock.
    // From 10 to 5 seconds, a start lock at 0.1 moves to 0.2 (still 1 second in) and an end lock
    // at 0.9 moves to 0.8.
    if (keypose.durationLock == QVDurationLock::start) {
        return keypose.time * fromDuration / toDuration;
    }
    return 1.0 - (1.0 - keypose.time) * fromDuration / toDuration;
}

}  // namespace

QVTimeline QVTimelineRebalanced(const QVTimeline& timeline, double fromDurationSeconds, double toDurationSeconds) {
    QVTimeline copy = timeline;
    if (!(fromDurationSeconds > 0.0) || !(toDurationSeconds > 0.0)) {
        return copy;
    }
    for (QVLane& lane : copy.lanes) {
        if (!QVLaneHasDurationLocks(lane)) {
            continue;
        }
        // Collected apart from the lane so that their order can be checked first. From 8 to 2
        // seconds, locks at 0.25 (start) and 0.75 (end) would become 1 and 0, so both stay put.
        std::vector<double> times;
        for (const QVKeyPose& keypose : lane.keyposes) {
            times.push_back(keypose.durationLock == QVDurationLock::none
                                ? keypose.time
                                : std::clamp(lockedTime(keypose, fromDurationSeconds, toDurationSeconds), 0.0, 1.0));
        }
        // A clip too short for its locked spans would make keyposes overtake each other (a fade-out
        // before its fade-in); the lane then keeps its fractions.
        if (std::is_sorted(times.begin(), times.end())) {
            for (std::size_t i = 0; i < times.size(); ++i) {
                lane.keyposes[i].time = times[i];
            }
        }
        lane.lastKnownClipDuration = toDurationSeconds;
    }
    return copy;
}

QVTimeline QVTimelineRetimedForMaintainTiming(const QVTimeline& timeline, const QVLaneValueProvider& valueProvider,
                                              double fromSourceIn, double fromDuration, double toSourceIn,
                                              double toDuration, double edgeEpsilon) {
    QVTimeline copy = timeline;
    if (!(fromDuration > 0.0) || !(toDuration > 0.0)) {
        return copy;
    }
    edgeEpsilon = std::max(0.0, std::isfinite(edgeEpsilon) ? edgeEpsilon : 0.0);
    // The old fraction that shows at new fraction x.
    auto oldFraction = [&](double x) { return (toSourceIn + x * toDuration - fromSourceIn) / fromDuration; };
    for (QVLane& lane : copy.lanes) {
        if (!lane.animatable || lane.keyposes.empty()) {
            continue;
        }
        const QVLane original = lane;
        std::vector<QVKeyPose> kept;
        bool droppedBefore = false;
        bool droppedAfter = false;
        for (QVKeyPose keypose : lane.keyposes) {
            // With the in-point going from 0 to 2 and the duration from 10 to 4, a keypose at 0.5
            // moves to (5 - 2) / 4 = 0.75. One at 0.1 lands at -0.25 and is dropped if the epsilon
            // is smaller than that. The new edges show old fractions 0.2 and 0.6.
            double time = keypose.durationLock != QVDurationLock::none
                              ? lockedTime(keypose, fromDuration, toDuration)
                              : (fromSourceIn + keypose.time * fromDuration - toSourceIn) / toDuration;
            if (time < -edgeEpsilon) {
                droppedBefore = true;
                continue;
            }
            if (time > 1.0 + edgeEpsilon) {
                droppedAfter = true;
                continue;
            }
            keypose.time = std::clamp(time, 0.0, 1.0);
            kept.push_back(std::move(keypose));
        }
        auto hasKeyposeAt = [&kept](double time) {
            // An exact comparison is enough, because the clamp puts snapped keyposes at exactly 0
            // or 1.
            return std::any_of(kept.begin(), kept.end(), [time](const QVKeyPose& k) { return k.time == time; });
        };
        if (droppedBefore && valueProvider && !hasKeyposeAt(0.0)) {
            QVKeyPose edge = QVKeyPose::keyposeAtTime(0.0, valueProvider(original, oldFraction(0.0)));
            edge.outgoing = QVInterval{};
            edge.outgoing->curve = 0;
            kept.insert(kept.begin(), std::move(edge));
        }
        if (droppedAfter && valueProvider && !hasKeyposeAt(1.0)) {
            kept.push_back(QVKeyPose::keyposeAtTime(1.0, valueProvider(original, oldFraction(1.0))));
        }
        lane.keyposes = std::move(kept);
        // Locked and unlocked keyposes move by different rules and can pass each other.
        sortKeyposes(lane);
        // The interval that led past the new end now ends on the edge keypose; the last keypose has
        // no outgoing interval.
        if (!lane.keyposes.empty()) {
            lane.keyposes.back().outgoing.reset();
        }
        lane.lastKnownClipDuration = toDuration;
    }
    return copy;
}

}  // namespace vantrel
