/*
 * Maps rack entries to lane keys, finds an entry's code lane by that key, and puts AI-made
 * timelines into the timeline parameter. There are two ways to write: one performs the undoable
 * action itself and records the outcome in the draft state, the other returns a step for the
 * caller to run. They treat empty text differently, so they are not interchangeable.
 */
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"

#include "VantrelAI/State/AIDraftBridge.hpp"
#include "VantrelAI/State/AIDraftState.hpp"
#include "VantrelKit/QVPlugin.hpp"
#include "VantrelKit/QVProcessState.hpp"
#include "VantrelKit/QVSlots.hpp"

namespace vantrel {

std::string LumethRackLaneKey(std::string_view entryID, std::string_view key) {
    if (key.empty()) {
        return std::string(key);
    }
    if (!entryID.empty() && entryID != "0") {
        return QVSlotLaneKey(kLumethRackScope, entryID, key);
    }
    return std::string(key);
}

const QVLane* LumethShaderLaneForEntry(const QVTimeline* timeline, std::string_view entryID) {
    if (timeline == nullptr) {
        return nullptr;
    }
    const std::string key = LumethRackLaneKey(entryID, kLumethCodeLaneKey);
    // The first lane with the key wins. The returned pointer refers into the timeline's own lanes,
    // so it holds only while they are alive and unchanged.
    for (const QVLane& lane : timeline->lanes) {
        if (lane.key == key) {
            return &lane;
        }
    }
    return nullptr;
}

void LumethApplyAIUndoable(QVPlugin& plugin, std::string_view timelineJSON, const std::string& failureMessage,
                           AIDraftState& draftState) {
    const std::string json(timelineJSON);
    const bool applied = QVPerformUndoable(plugin.apiManager(), &plugin, std::nullopt,
                                           [&](FxParameterRetrievalAPI*, FxParameterSettingAPI* setting) {
                                               // Empty text skips the write, yet an accepted action
                                               // still counts as applied and completes the draft.
                                               if (!json.empty()) {
                                                   QVWriteCustomParamString(setting, json, kQVTimelineParameterID);
                                               }
                                           });
    if (applied) {
        QVAIDraft::setAnswer(draftState, std::nullopt);
        QVAIDraft::setCompleted(draftState, true);
        QVAIDraft::clearPrompt(draftState);
    } else {
        QVAIDraft::setError(draftState, failureMessage);
    }
}

void LumethApplyAIUndoable(QVPlugin& plugin, std::string_view timelineJSON, const std::string& failureMessage) {
    LumethApplyAIUndoable(plugin, timelineJSON, failureMessage, AIDraftState::shared());
}

QVUndoableStep LumethApplyTimelineJSONStep(std::string timelineJSON, QVPlugin& plugin, double clipDurationSeconds) {
    // The step owns its text but holds the plug-in by reference, so the plug-in must outlive it.
    return [json = std::move(timelineJSON), &plugin, clipDurationSeconds](FxParameterRetrievalAPI*,
                                                                          FxParameterSettingAPI* setting) {
        // The write comes before parsing, so text that does not parse is written too; it just
        // cannot switch the tab.
        QVWriteCustomParamString(setting, json, kQVTimelineParameterID);
        const std::optional<QVTimeline> timeline = QVTimeline::timelineFromJSON(json);
        const double frame = QVProcessFrameDurationSeconds(timeline ? &*timeline : nullptr);
        const double duration = clipDurationSeconds;
        // The start of the last frame as a fraction of the clip: 10 s with 0.04 s frames gives
        // 0.996. An unknown duration, or a frame as long as the clip, falls back to 1.0.
        const double endFraction =
            (duration > 0 && frame > 0 && frame < duration) ? (duration - frame) / duration : 1.0;
        if (timeline && !QVTimelineIsBasicCompatible(*timeline, endFraction)) {
            plugin.patchUIStateKey("activeTab", 1, kLumethUIStateParameterID);
        }
    };
}

}  // namespace vantrel
