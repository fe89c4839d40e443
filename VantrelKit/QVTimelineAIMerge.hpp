#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/FxPlug/FxHostAPI.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

// The timeline JSON the AI agent sees: the stored timeline (parameter 9931) with every lane of the
// schema `lanes` that it lacks appended (matched by key), so the agent can animate a control that
// has no keyposes yet. An unreadable or empty parameter gives the schema lanes alone.
std::string QVTimelineAICurrentJSON(const FxParameterRetrievalAPI* api, const std::vector<QVLane>& lanes);

// Merges the agent's operations JSON ({"operations": [{"lane", "keyposes", "hold_shape"}, ...]})
// into `currentJSON` and returns the merged timeline JSON. Each operation replaces the keyposes of
// the first lane whose label, else whose key, equals its "lane"; the lane becomes enabled. Keypose
// times are clamped to 0..1 and, when both durations are known and a frame is shorter than the
// clip, moved to the nearest frame; of keyposes on the same time the later wins. Values of the
// wrong length are completed from (or cut to) the lane's current values there; an empty value list
// takes the lane's current values. "outgoing" is read like the stored form; "hold_shape" is
// accepted and not needed. A lane that is not animatable keeps one keypose at 0 with the first
// operation keypose's values. Operations that name no lane, or carry no usable keypose, are
// skipped. Nothing when either text cannot be read, or when there were operations and none
// applied. Pure; any thread.
// Where the merge puts an operation keypose's time (a clip fraction): clamped to 0..1, then onto the
// nearest frame when both durations are known and the clip is longer than a frame.
double QVTimelineAIPlaceOnClip(double time, double clipDurationSeconds, double frameDurationSeconds);

std::optional<std::string> QVTimelineAIMergeMutationJSON(std::string_view currentJSON, std::string_view mutationJSON,
                                                         double clipDurationSeconds, double frameDurationSeconds);

}  // namespace vantrel
