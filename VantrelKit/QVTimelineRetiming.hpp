#pragma once

#include <functional>
#include <vector>

#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

// Retiming a timeline when its clip is trimmed or its duration changes. Pure; any thread.

// Keeps locked keyposes at their distance in seconds from the clip's start or end when the clip's
// duration goes from `fromDurationSeconds` to `toDurationSeconds`; unlocked keyposes keep their
// fractions. Lanes with locks record the new duration as their last known clip duration. Times are
// clamped to 0..1; a lane whose keyposes would change order (the clip became too short for its
// locked spans) keeps its fractions. Durations of 0 or less give an unchanged copy.
QVTimeline QVTimelineRebalanced(const QVTimeline& timeline, double fromDurationSeconds, double toDurationSeconds);

using QVLaneValueProvider = std::function<std::vector<double>(const QVLane& lane, double fraction)>;

// Keeps the animation on the same moments of the source media when the clip's in-point and duration
// change: a keypose at fraction f of the old clip moves to (fromIn + f x fromDuration - toIn) /
// toDuration (locked keyposes keep their distance from their edge instead). Keyposes that land
// outside 0..1 by more than `edgeEpsilon` are dropped; the clip's new edges then get a keypose with
// the value the old animation had there (from `valueProvider` at the old fraction), and keyposes
// within `edgeEpsilon` of an edge snap onto it. A lane that is not animatable, or durations of 0 or
// less, are left as they are.
QVTimeline QVTimelineRetimedForMaintainTiming(const QVTimeline& timeline, const QVLaneValueProvider& valueProvider,
                                              double fromSourceIn, double fromDuration, double toSourceIn,
                                              double toDuration, double edgeEpsilon);

}  // namespace vantrel
