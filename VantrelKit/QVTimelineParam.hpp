#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Platform/FxPlug/FxHostAPI.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

// The timeline parameter's change handling that every plug-in shares.

// A copy of the timeline in which every lane that does not know its clip duration yet records
// `clipDurationSeconds`; lanes that know one keep it, because retiming needs the duration their
// keyposes were laid out for. Nothing when the duration is not above 0. Pure; any thread.
std::optional<QVTimeline> QVTimelineStampedWithClipDuration(const QVTimeline& timeline, double clipDurationSeconds);

// Reads the timeline parameter, parses it, passes it through `stamp` (when given; a stamp that
// gives nothing keeps the parsed timeline) and publishes the result as the process timeline
// snapshot (QVSetProcessTimelineSnapshot), which the on-screen controls and the inspector read.
// An empty or unreadable parameter leaves the snapshot as it was. Returns the published timeline,
// or null. Any thread the host reports parameter changes on.
using QVTimelineStamp = std::function<std::optional<QVTimeline>(const QVTimeline&)>;
std::shared_ptr<const QVTimeline> QVHandleTimelineParamChanged(FxAPIManager* apiManager, FxParameterID timelineParamID,
                                                               const QVTimelineStamp& stamp);

}  // namespace vantrel
