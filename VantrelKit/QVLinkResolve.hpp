#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "VantrelKit/QVLane.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

// Lanes that follow another instance's lane. A lane's stored link expression names its source as
// "${UUID.laneKey}": the UUID of the instance that publishes the lane in its link manifest, a dot,
// and the lane's key there. Pure functions apart from manifest reads; any thread.

// The source names ("UUID.laneKey") an expression refers to, in text order without repeats.
std::vector<std::string> QVLinkExpressionSourceNames(std::string_view expression);

// Every source name the timeline's lanes refer to.
std::set<std::string> QVLinkTimelineSourceNames(const QVTimeline& timeline);

// The lane's values at a fraction of its own clip. A lane whose expression is exactly one source
// reference takes the source lane's value at the same moment of the project: the source's clip
// fraction is (timelineSeconds - source clip start) / source clip duration, clamped to 0..1 (the
// same fraction when the source's duration is unknown). Without an expression, or when the source
// is not published, lacks the lane or gives no value, the lane's own value
// (QVLaneDisplayValueAtFraction). `effectDuration` is the linking clip's duration in seconds.
std::vector<double> QVLinkResolvedLaneValue(const QVLane& lane, double fraction, double timelineSeconds,
                                            double effectDuration);

// Supplies a source lane's value in place of its published one, for an editor that shows changes
// not yet published: (source clip fraction, source instance UUID, source lane key) -> the values,
// or nothing to use the published lane.
using QVLinkOverrideProvider =
    std::function<std::optional<std::vector<double>>(double, const std::string&, const std::string&)>;

// As QVLinkResolvedLaneValue, asking `provider` (when given) first for the source's value.
std::vector<double> QVLinkResolvedLaneValueWithOverride(const QVLane& lane, const QVLinkOverrideProvider& provider,
                                                        double fraction, double timelineSeconds,
                                                        double effectDuration);

}  // namespace vantrel
