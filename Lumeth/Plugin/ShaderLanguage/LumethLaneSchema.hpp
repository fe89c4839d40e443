#pragma once

#include "Lumeth/Plugin/ShaderModel/LumethShaderRecords.hpp"
#include "VantrelKit/QVLane.hpp"
#include "VantrelKit/QVTimeline.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantrel {

// The lane schema: one shader source (its Image section) becomes the ordered list of inspector
// lanes the keyframe timeline and the inspector work with. Lanes come back with bare keys; the
// caller scopes them to its rack entry.

// One published audio analysis the extension has made available (name, project, source key).
struct LumethPublishedAudioSource {
    std::string name;
    std::string projectName;
    double sourceKey = 0;
};
// Where the schema reads the published analyses from; the plug-in installs the framework's
// reader at start-up. Without one the audio source lists offer only "None". Thread-safe.
using LumethPublishedAudioSourcesProvider = std::function<std::vector<LumethPublishedAudioSource>()>;
void LumethSetPublishedAudioSourcesProvider(LumethPublishedAudioSourcesProvider provider);

// Members of an audio-analysis ticket dictionary that the labels read.
inline constexpr const char* kLumethTicketSourceName = "sourceName";
inline constexpr const char* kLumethTicketProjectName = "projectName";
inline constexpr const char* kLumethTicketKey = "sourceKey";

// The lanes of `source` in display order. `audioTickets` (an object of ticket objects, or null)
// labels stored audio sources that are no longer published. With a timeline, slot groups are
// expanded into instance lanes and missing instances are created in that timeline; without one,
// a group's lanes come back unexpanded (its prototypes). `rackEntryID` ("" or "0": no rack) only
// enters the slot scopes. A new list on every call. Main thread (it may change the timeline).
std::vector<QVLane> LumethLaneSchemaForSource(std::string_view source, const nlohmann::json& audioTickets,
                                              QVTimeline* timeline, std::string_view rackEntryID);

// Sets a built-in lane's section from its record; returns the same lane.
QVLane& LumethApplyBuiltinCategory(QVLane& lane, const LumethBuiltinProp& builtin);

// The code lane ("Lumeth") with its editor hooks attached; each call makes fresh shared state
// for the composer and the validator.
QVLane LumethCodeLane();

}  // namespace vantrel
