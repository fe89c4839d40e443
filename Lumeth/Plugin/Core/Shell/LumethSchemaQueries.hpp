#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

// Which lanes the current shader, or each shader of a rack, offers. The rack's lanes are scoped to
// their entry, each entry gets an "Enabled" toggle first, and all of them carry the entry's label.
// `overrideSource` replaces the code of entry `rackEntryID` ("0" when empty); an empty source or
// code falls back to the built-in default shader. Main thread: the schema may add missing slot
// instances to the timeline.
std::vector<QVLane> LumethAvailableLanes(std::string_view overrideSource, const nlohmann::json& audioTickets,
                                         QVTimeline* timeline, std::string_view rackEntryID = {});
// The lanes of the controls inside the "#slots" group `groupName` (the last group of that name),
// in schema order; empty for an unknown group or name.
std::vector<QVLane> LumethSlotPrototypeLanes(std::string_view source, std::string_view groupName);
// The code of a rack entry ("0" when empty), or the built-in default shader when it has none.
std::string LumethShaderSourceFromTimeline(const QVTimeline* timeline, std::string_view entryID = {});
// Labels with repeats numbered: A, B, A gives A, B, A 2.
std::vector<std::string> LumethNumberedLabels(const std::vector<std::string>& labels);
// The label of each rack entry: its saved code name, else the localised "Shader"; repeats numbered.
std::vector<std::string> LumethRackEntryLabels(const QVTimeline* timeline);

// The name under which other instances see this one's lanes: the saved code name of a single
// shader (else "Lumeth"), or the rack's entry labels joined with " > ".
std::string LumethLinkManifestDisplayName(const QVTimeline* timeline);
// What decides whether the link manifest is written again.
std::string LumethLinkManifestLanesSignature(std::string_view timelineJSON, const nlohmann::json& audioTickets);
std::string LumethLinkManifestPublishSignature(std::string_view timelineJSON, const nlohmann::json& audioTickets,
                                               double clipProjectStartSec, double effectDurSec);

}  // namespace vantrel
