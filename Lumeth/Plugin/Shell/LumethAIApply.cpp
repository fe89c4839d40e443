/*
 * Turns an AI agent's answer into changes to the stored timeline, with one entry point for shader
 * text, one for keyframe operations and one for expressions. Each reads the timeline as it is now,
 * compares the lanes concerned with the copy kept in the request state, and refuses or skips what
 * was changed in between. The edited timeline is then serialized and written back as one undoable
 * action. Lanes are compared through their JSON text or, for expressions, through the expression
 * alone. Outcomes are reported through the AIDraftState passed in.
 */
#include "Lumeth/Plugin/Shell/LumethAIApply.hpp"

#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLaneSchema.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "Platform/FxPlug/FxHostAPI.hpp"
#include "VantrelAI/State/AIDraftBridge.hpp"
#include "VantrelAI/State/AIDraftState.hpp"
#include "VantrelKit/QVCodeSplitTabbedText.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVLinkSources.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVPlugin.hpp"
#include "VantrelKit/QVProcessState.hpp"
#include "VantrelKit/QVTimelineAIMerge.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace vantrel {

namespace {

// The timeline parameter as it is now.
std::string storedTimelineNow(QVPlugin& plugin) {
    // Without a host API or its retrieval interface the result is an empty string, which
    // timelineOf turns into an empty timeline.
    FxAPIManager* api = plugin.apiManager();
    FxParameterRetrievalAPI* retrieval = api != nullptr ? api->parameterRetrievalAPI() : nullptr;
    return retrieval != nullptr ? QVReadCustomParamString(retrieval, kQVTimelineParameterID) : std::string();
}

// The timeline a stored text holds, or a new empty one.
QVTimeline timelineOf(std::string_view json) {
    // Text that fails to parse is treated like no text.
    std::optional<QVTimeline> timeline = json.empty() ? std::nullopt : QVTimeline::timelineFromJSON(json);
    return timeline ? std::move(*timeline) : QVTimeline{};
}

// Matches the key alone, unlike laneNamed, which falls back to the label: the shader's conflict
// check must not compare another lane that merely carries the key as its label.
const QVLane* laneWithKey(const QVTimeline& timeline, std::string_view key) {
    for (const QVLane& lane : timeline.lanes) {
        if (lane.key == key) {
            return &lane;
        }
    }
    return nullptr;
}

// The lane an edit names: the first with that key, else the first with that label.
QVLane* laneNamed(QVTimeline& timeline, std::string_view name) {
    for (QVLane& lane : timeline.lanes) {
        if (lane.key == name) {
            return &lane;
        }
    }
    for (QVLane& lane : timeline.lanes) {
        if (lane.label == name) {
            return &lane;
        }
    }
    return nullptr;
}

// A lane's whole stored form, to tell whether it changed.
std::string laneText(const QVLane* lane) {
    // A missing lane gives an empty text, so two missing lanes compare equal, while a lane added
    // or removed in between counts as a change.
    if (lane == nullptr) {
        return {};
    }
    // Wrapped in a timeline of its own because the serializer used here takes a whole timeline.
    QVTimeline single;
    single.lanes.push_back(*lane);
    return QVTimeline::jsonFromTimeline(single);
}

// Clears the earlier answer, so a note meant to stay visible has to be set after this call.
void succeed(AIDraftState& draft) {
    QVAIDraft::setAnswer(draft, std::nullopt);
    QVAIDraft::setCompleted(draft, true);
    QVAIDraft::clearPrompt(draft);
}

const std::string kEditedMeanwhile =
    "The shader was changed while Vesk was working, so this answer was not applied. Run the prompt again.";

}  // namespace

std::vector<std::string> LumethShaderSectionNames() {
    // The order of this list is also the tab order, since LumethMergeShaderText ranks tabs by
    // their place in it. Image is put first by hand, and the find below keeps a catalogue that
    // names it too from adding it twice.
    std::vector<std::string> names = {"Image"};
    for (const QVLane& lane : LumethLaneSchemaForSource(LumethCustomDefaultShaderSource(), nullptr, nullptr, "0")) {
        if (lane.key != kLumethCodeLaneKey) {
            continue;
        }
        for (const std::string& name : lane.codeTabCatalog) {
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                names.push_back(name);
            }
        }
        // The first code lane supplies the catalogue; later lanes with the same key are not read.
        break;
    }
    return names;
}

void LumethMergeShaderText(QVLane& codeLane, std::string_view shaderText, const std::vector<std::string>& sections) {
    const auto split = QVCodeSplitTabbedText(shaderText, sections);
    if (!split) {
        codeLane.codeString = std::string(shaderText);
        return;
    }
    if (const auto image = split->find("Image"); image != split->end()) {
        codeLane.codeString = image->second;
    }
    // A name that is not in sections ranks as sections.size(), which the search below reads as
    // unknown.
    const auto rank = [&sections](const std::string& name) {
        return static_cast<std::size_t>(std::find(sections.begin(), sections.end(), name) - sections.begin());
    };
    std::vector<QVCodeTab> tabs = codeLane.codeTabs.value_or(std::vector<QVCodeTab>{});
    for (const std::string& name : sections) {
        const auto section = split->find(name);
        // A section the text does not hold is passed over and its tab keeps its code, so an answer
        // may carry just the sections that change.
        if (name == "Image" || section == split->end()) {
            continue;
        }
        QVCodeTab entry{name, section->second};
        auto same = std::find_if(tabs.begin(), tabs.end(), [&name](const QVCodeTab& tab) { return tab.name == name; });
        if (same != tabs.end()) {
            *same = entry;
            continue;
        }
        // Before the first known tab that comes later in the canonical order; unknown and unnamed
        // tabs are passed over.
        auto later = std::find_if(tabs.begin(), tabs.end(), [&](const QVCodeTab& tab) {
            return !tab.name.empty() && rank(tab.name) < sections.size() && rank(tab.name) > rank(name);
        });
        // With sections Image, A, B, C and tabs A, C, a new B (rank 2) goes before C (rank 3).
        // When no later tab exists, it goes to the end.
        tabs.insert(later, entry);
    }
    // Having no tabs is stored as an absent list, not an empty one, because shaderSourceForAgent
    // treats a present list as a tabbed shader.
    codeLane.codeTabs = tabs.empty() ? std::nullopt : std::optional<std::vector<QVCodeTab>>(std::move(tabs));
}

void LumethAIApplyShaderSource(QVPlugin& plugin, const LumethAIPrompt::RequestState& started,
                               std::string_view shaderText, AIDraftState& draft) {
    if (shaderText.empty()) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "AI[err] empty shader source");
        QVAIDraft::setError(draft, std::string("AI returned an empty shader."));
        return;
    }
    const std::string key = LumethAIPrompt::codeLaneKey(plugin.apiManager());
    QVTimeline timeline = timelineOf(storedTimelineNow(plugin));
    const QVTimeline before = timelineOf(started.storedTimelineJSON.value_or(""));
    // The code lane alone is compared, so edits to other lanes do not block the shader. A lane
    // missing from both timelines passes and is created below.
    if (laneText(laneWithKey(timeline, key)) != laneText(laneWithKey(before, key))) {
        QVAIDraft::setError(draft, kEditedMeanwhile);
        return;
    }
    QVLane* lane = laneNamed(timeline, key);
    // laneNamed may return a lane that shares just the label; the key check keeps the shader out
    // of it and makes a new lane instead.
    if (lane == nullptr || lane->key != key) {
        QVLane made = QVLane::laneWithKey(key, std::string(kLumethCodeLaneKey));
        made.valueType = kQVValueTypeCode;
        made.animatable = false;
        made.enabled = false;
        timeline.lanes.push_back(std::move(made));
        // Taken after push_back, which may move the lanes and would invalidate an earlier pointer.
        lane = &timeline.lanes.back();
    }
    LumethMergeShaderText(*lane, shaderText, LumethShaderSectionNames());
    LumethApplyAIUndoable(plugin, QVTimeline::jsonFromTimeline(timeline),
                          "Couldn't open the FCP action scope to apply the shader.", draft);
}

void LumethAIApplyMutation(QVPlugin& plugin, const LumethAIPrompt::RequestState& started,
                           std::string_view mutationJSON, AIDraftState& draft) {
    // The agent's view of the timeline as it is now, so edits made meanwhile stay.
    FxAPIManager* api = plugin.apiManager();
    FxParameterRetrievalAPI* retrieval = api != nullptr ? api->parameterRetrievalAPI() : nullptr;
    // Built with the request's own schema lanes, like the view it is compared with; a different
    // set could show up as false changes.
    const std::string now = QVTimelineAICurrentJSON(retrieval, started.schemaLanes);
    // Without an earlier view the current one stands in for it, and then no lane counts as
    // changed.
    const std::string then = started.currentTimelineJSON.value_or(now);
    // Parsed without exceptions: bad JSON gives a discarded value that fails is_object, so the
    // conflict check is skipped and the text goes to the merge as it is.
    const nlohmann::json operations = nlohmann::json::parse(mutationJSON, nullptr, false);
    if (operations.is_object() && operations.contains("operations") && operations["operations"].is_array()) {
        QVTimeline nowTimeline = timelineOf(now);
        QVTimeline thenTimeline = timelineOf(then);
        // The named lanes are checked before the merge, so one conflict refuses the whole answer
        // and nothing is half applied.
        for (const nlohmann::json& operation : operations["operations"]) {
            if (!operation.is_object() || !operation.contains("lane") || !operation["lane"].is_string()) {
                continue;
            }
            const std::string name = operation["lane"].get<std::string>();
            if (laneText(laneNamed(nowTimeline, name)) != laneText(laneNamed(thenTimeline, name))) {
                QVAIDraft::setError(draft, "\"" + name + "\" was changed while Vesk was working, so this answer was "
                                                         "not applied. Run the prompt again.");
                return;
            }
        }
    }
    // Parsed again just for the frame duration, which is asked for with a null timeline when the
    // text does not parse.
    const std::optional<QVTimeline> nowParsed = QVTimeline::timelineFromJSON(now);
    const std::optional<std::string> merged =
        QVTimelineAIMergeMutationJSON(now, mutationJSON, started.clipDurationSeconds,
                                      QVProcessFrameDurationSeconds(nowParsed ? &*nowParsed : nullptr));
    if (!merged) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "AI[err] merge returned nil");
        QVAIDraft::setError(draft, std::string("AI returned an invalid timeline mutation."));
        return;
    }
    if (QVPerformUndoable(api, &plugin, std::nullopt,
                          LumethApplyTimelineJSONStep(*merged, plugin, started.clipDurationSeconds))) {
        succeed(draft);
    } else {
        QVAIDraft::setError(draft, std::string("Couldn't open the FCP action scope to apply the mutation."));
    }
}

void LumethAIApplyExpressionOps(QVPlugin& plugin, const LumethAIPrompt::RequestState& started,
                                std::string_view expressionOps, AIDraftState& draft) {
    const nlohmann::json decoded = nlohmann::json::parse(expressionOps, nullptr, false);
    const nlohmann::json operations =
        decoded.is_object() && decoded.contains("operations") ? decoded["operations"] : nlohmann::json();
    // Bad JSON, a missing list, a list of the wrong type and an empty list all end at this one
    // error.
    if (!operations.is_array() || operations.empty()) {
        QVAIDraft::setError(draft, std::string("AI returned no expression."));
        return;
    }
    QVTimeline timeline = timelineOf(storedTimelineNow(plugin));
    QVTimeline before = timelineOf(started.storedTimelineJSON.value_or(""));
    const auto manifests = QVLinkBus::allManifests();
    int wellFormed = 0;
    int applied = 0;
    std::vector<std::string> missing;
    std::vector<std::string> changed;
    for (const nlohmann::json& operation : operations) {
        // Malformed operations are dropped before wellFormed is counted, so the totals in the
        // final note leave them out. Each counted operation ends as applied, missing or changed.
        if (!operation.is_object() || !operation.contains("lane") || !operation["lane"].is_string() ||
            !operation.contains("expression") || !operation["expression"].is_string()) {
            continue;
        }
        const std::string name = operation["lane"].get<std::string>();
        const std::string expression = operation["expression"].get<std::string>();
        if (name.empty() || expression.empty()) {
            continue;
        }
        ++wellFormed;
        QVLane* lane = laneNamed(timeline, name);
        if (lane == nullptr) {
            QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__,
                                         "AI[expr] no lane named '%s' - skipping its expression", name.c_str());
            missing.push_back(name);
            continue;
        }
        // A lane whose expression the user changed meanwhile keeps the user's.
        const QVLane* earlier = laneNamed(before, name);
        // Compares the expression alone, so keyframes edited meanwhile do not hold it back. A lane
        // absent from the earlier copy has nothing to compare with and is accepted.
        if (earlier != nullptr && earlier->linkExpression != lane->linkExpression) {
            changed.push_back(name);
            continue;
        }
        // Stored as text; only the kit's sandboxed evaluator ever reads it.
        lane->linkExpression = QVLinkStoredExpressionFromDisplay(expression, manifests);
        ++applied;
    }
    // When no operation could be applied, the function stops before the write, so no undoable
    // action is opened for an unchanged timeline.
    if (applied == 0) {
        QVAIDraft::setError(draft, changed.empty() ? std::string("AI targeted a control that doesn't exist.")
                                                   : kEditedMeanwhile);
        return;
    }
    LumethApplyAIUndoable(plugin, QVTimeline::jsonFromTimeline(timeline),
                          "Couldn't open the FCP action scope to apply the expression.", draft);
    // The note follows the write because success clears the answer, and it is set only once the
    // run is marked completed. With three operations, one naming an unknown lane and one a changed
    // lane, it starts with "Applied 1 of 3 expressions."
    if (draft.didCompleteMutation.get() && applied < wellFormed) {
        std::string note = "Applied " + std::to_string(applied) + " of " + std::to_string(wellFormed) + " expressions.";
        for (const std::string& name : missing) {
            note += " No control named \"" + name + "\".";
        }
        for (const std::string& name : changed) {
            note += " \"" + name + "\" was changed meanwhile and kept.";
        }
        QVAIDraft::setAnswer(draft, note);
    }
}

}  // namespace vantrel
