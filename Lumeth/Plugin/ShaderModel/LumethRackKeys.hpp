#pragma once

#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVTimeline.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class AIDraftState;
class QVPlugin;

// Rack keys and the AI timeline actions of the shader plug-in.
//
// A rack entry ID names one shader of the rack; "0" and the empty ID are the plug-in's single,
// unscoped entry, so a single-shader timeline keeps bare lane keys.

// The scope under which rack entries key their lanes.
inline constexpr std::string_view kLumethRackScope = "~Rack";
// The most shaders a rack holds. A timeline that lists more keeps the first ones (the kit reads no
// longer registry list), and the inspector adds none beyond.
inline constexpr std::size_t kLumethMaxRackEntries = kQVSlotRegistryMaxInstances;
// The key of the code lane, whose code string and tabs hold a shader's sections.
inline constexpr std::string_view kLumethCodeLaneKey = "Lumeth";
// The inspector's UI-state parameter.
inline constexpr FxParameterID kLumethUIStateParameterID = 201;

// The lane key of `key` inside the rack entry: the framework's scoped key for any entry but "0"
// and "", the key itself otherwise; an empty key stays empty. Pure; any thread.
std::string LumethRackLaneKey(std::string_view entryID, std::string_view key);

// The code lane of the rack entry, or null for a missing timeline or when no lane has its key.
const QVLane* LumethShaderLaneForEntry(const QVTimeline* timeline, std::string_view entryID);

// Writes an AI-produced timeline as one undoable host action. On success the AI panel's answer is
// cleared, the run marked completed and the prompt emptied; when the host refuses the action
// nothing is written and `failureMessage` becomes the panel's error. Main thread.
void LumethApplyAIUndoable(QVPlugin& plugin, std::string_view timelineJSON, const std::string& failureMessage,
                           AIDraftState& draftState);
void LumethApplyAIUndoable(QVPlugin& plugin, std::string_view timelineJSON, const std::string& failureMessage);

// The step that writes an AI result's timeline (even an empty text) into the timeline parameter and,
// when the timeline no longer fits the inspector's basic tab, switches the inspector to the
// timeline tab. `clipDurationSeconds` is what was passed to the agent. Run it with
// QVPerformUndoable; main thread.
QVUndoableStep LumethApplyTimelineJSONStep(std::string timelineJSON, QVPlugin& plugin, double clipDurationSeconds);

}  // namespace vantrel
