#pragma once

#include <optional>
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
// The key of a rack entry's "Enabled" toggle; entry "0" (or "") is scoped too.
std::string LumethRackEnabledLaneKey(std::string_view entryID);
// A rack entry's "Enabled" toggle lane holding `value` at time 0.
QVLane LumethRackNewEnabledLane(std::string_view entryID, double value);
// Labels with repeats numbered: A, B, A gives A, B, A 2.
std::vector<std::string> LumethNumberedLabels(const std::vector<std::string>& labels);
// The label of each rack entry: its saved code name, else the localised "Shader"; repeats numbered.
std::vector<std::string> LumethRackEntryLabels(const QVTimeline* timeline);
// The labels of the given entries, in their order.
std::vector<std::string> LumethRackEntryLabels(const QVTimeline* timeline, const std::vector<std::string>& entryIDs);

// What the OSC compounds read of one `@osc` block of a source: its primitive, its axes, and the
// keys of the lane it binds and of the block itself, scoped to the rack entry. Blocks without a
// name or a bound uniform, and primitives other than point, position, ring, box and rotate, give
// none. Any thread.
struct LumethOSCBlockRuntimeKeys {
    std::string primitive;
    std::string axes;
    std::string laneKey;
    std::string elementKey;
};
std::vector<LumethOSCBlockRuntimeKeys> LumethOSCBlockRuntimeKeysForSource(std::string_view source,
                                                                         std::string_view rackEntryID);

// Groups of on-screen-control element keys that the inspector's visibility rows switch together.
using LumethOSCCompounds = std::vector<std::vector<std::string>>;
// The compounds of one source's blocks: a position gives [lane] and [lane + " Path"], a rotate
// [lane, lane.X/.Y/.Z for each axis it names (".Z" when none)], anything else [element]. Empty for
// an empty source.
LumethOSCCompounds LumethOSCCompoundsForShaderSource(std::string_view source, std::string_view rackEntryID = {});
// The compounds of every rack entry in rack order; `overrideCode` stands in for the code of entry
// `overrideEntryID` ("0" when empty).
LumethOSCCompounds LumethOSCCompoundsForRackTimeline(const QVTimeline* timeline,
                                                     const std::optional<std::string>& overrideCode,
                                                     std::string_view overrideEntryID);
// The element keys of every rack entry's compounds.
std::vector<std::string> LumethOSCElementKeysForRackTimeline(const QVTimeline* timeline);

// The name under which other instances see this one's lanes: the saved code name of a single
// shader (else "Lumeth"), or the rack's entry labels joined with " > ".
std::string LumethLinkManifestDisplayName(const QVTimeline* timeline);
// What decides whether the link manifest is written again.
std::string LumethLinkManifestLanesSignature(std::string_view timelineJSON, const nlohmann::json& audioTickets);
std::string LumethLinkManifestPublishSignature(std::string_view timelineJSON, const nlohmann::json& audioTickets,
                                               double clipProjectStartSec, double effectDurSec);

}  // namespace vantrel
