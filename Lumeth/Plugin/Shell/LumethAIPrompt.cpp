/*
 * Takes a user's prompt to the AI agent and brings the answer back to the plug-in. run reads a
 * snapshot of the host's parameters inside an action scope, packs it with the prompt into an
 * AgentRequest and starts the agent. The completion moves to the main queue, checks that the
 * effect still exists and passes the outcome to handleResult, which shows it as text or hands it
 * to the matching apply function. The snapshot travels along, so the apply functions can tell what
 * changed since the prompt began. Small functions beside these supply the panel's texts and the
 * parts of the snapshot.
 */
#include "Lumeth/Plugin/Shell/LumethAIPrompt.hpp"

#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLaneSchema.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLocalization.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "Lumeth/Plugin/Shell/LumethAIApply.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/FxPlug/FxHostAPI.hpp"
#include "VantrelAI/State/AIDraftBridge.hpp"
#include "VantrelAI/State/AIDraftState.hpp"
#include "VantrelKit/QVCodeSplitTabbedText.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVLinkSources.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVPlugin.hpp"
#include "VantrelKit/QVTimelineAIMerge.hpp"
#include "VantrelKit/QVUIStateValues.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

namespace vantrel::LumethAIPrompt {

// Sent with each request. Edits come back naming lanes, and laneNamed looks for that name among
// keys, then labels, so the quoted names here have to match the lanes they describe.
const std::string_view kLaneSchemaText =
    "Lane labels and value spaces. This is a Shadertoy-style GLSL generator: the visuals are driven by the user's "
    "shader source (the \"Lumeth\" code lane), and a few shared lanes control timing and grain.\n"
    "\n"
    "- \"Speed\": single value, 0..3 multiplier of the animation rate (1 = normal, 0 = frozen, 2 = twice as fast). "
    "Animatable. Default 1.\n"
    "- \"Seed\": integer, the animation start-frame / offset (any value). NOT animatable. Default 0.\n"
    "- \"Grain\": percent 0..100. Core film-grain overlay (subtle default also removes 8-bit banding; higher = "
    "stylistic grain). Default 6.\n"
    "- \"Grain Size\": grain cell size in whole pixels (higher = coarser). Default 2.\n"
    "- \"Lumeth\": the GLSL (Shadertoy-style) source that draws the effect. NOT animatable; the text lives in the "
    "lane's code, not a keypose.\n";

// run has a parameter of the same name, which hides this function there, so the text has to come
// in from the caller.
std::string productContext() {
    return LumethLocalized(
        "Lumeth, a Final Cut Pro effect that runs a Shadertoy-style GLSL shader live on a clip. The look is defined by "
        "the shader source (the \"Lumeth\" code lane), which you can write or edit for the user; the clip is available "
        "to the shader as iChannel0. Uniforms annotated with // # directives become inspector + on-screen controls, "
        "and every control animates on the shared Vantrel timeline (Basic and Advanced timing, easing). Always refer "
        "to yourself as Lumeth. Detailed feature information is in the reference docs below.");
}

std::string placeholder() { return LumethLocalized("Ask Vesk a question or describe a shader\u2026"); }

std::vector<std::vector<std::string>> examplePairs() {
    const std::pair<const char*, const char*> english[] = {
        {"Plasma background", "Write a shader for a colourful flowing plasma background."},
        {"Wavy distortion", "Write a shader that distorts the clip with a wavy ripple."},
        {"Add a control", "Add a slider to control the amount."},
        {"How do controls work?", "How do I turn a uniform into an on-screen control?"},
    };
    // Built at each call, so the strings are localized anew each time. A pair holds the label
    // first and the prompt second.
    std::vector<std::vector<std::string>> pairs;
    for (const auto& [label, prompt] : english) {
        pairs.push_back({LumethLocalized(label), LumethLocalized(prompt)});
    }
    return pairs;
}

// Writes the Image code first, then the named tabs in their stored order, each under a `// #tab`
// header with the name's slug. LumethMergeShaderText takes answers in sectioned form too, so the
// headers written here have to stay in step with what the splitter reads.
std::string tabbedShaderText(const QVLane& codeLane) {
    std::string text = "// #tab " + QVCodeTabSlug("Image") + "\n" + codeLane.codeString + "\n";
    for (const QVCodeTab& tab : codeLane.codeTabs.value_or(std::vector<QVCodeTab>{})) {
        // A tab without a name has no header to stand under and is left out; the merge in turn
        // leaves such tabs in place.
        if (!tab.name.empty()) {
            text += "// #tab " + QVCodeTabSlug(tab.name) + "\n" + tab.code + "\n";
        }
    }
    return text;
}

std::string shaderSourceForAgent(const QVTimeline* timeline, std::string_view codeLaneKey) {
    if (timeline == nullptr) {
        return {};
    }
    for (const QVLane& lane : timeline->lanes) {
        if (lane.key != codeLaneKey) {
            continue;
        }
        if (!lane.codeTabs) {
            // Without tabs, the untouched default shader is reported as empty, just like a missing
            // lane. A lane with tabs is sent in full even when its Image code is the default.
            return lane.codeString == LumethCustomDefaultShaderSource() ? std::string() : lane.codeString;
        }
        return tabbedShaderText(lane);
    }
    return {};
}

std::string inspectorMode(std::string_view uiStateJSON) {
    if (uiStateJSON.empty()) {
        return "Basic";
    }
    // Parsed without exceptions, so a damaged state text does not throw here; a tab other than the
    // advanced one counts as Basic.
    const nlohmann::json state = nlohmann::json::parse(uiStateJSON, nullptr, false);
    return QVUIStateActiveTab(state) == kQVUIStateAdvancedTab ? "Advanced" : "Basic";
}

double clipDurationSeconds(FxAPIManager* apiManager) {
    FxTimingAPI* timing = apiManager != nullptr ? apiManager->timingAPI() : nullptr;
    // A missing timing API gives 0, which takes the 5-second fallback below together with
    // negative, infinite and NaN durations, so the agent and the merge get a positive, finite
    // length.
    const double seconds = timing != nullptr ? timing->durationTimeForEffect().seconds() : 0.0;
    return std::isfinite(seconds) && seconds > 0 ? seconds : 5.0;
}

std::string codeLaneKey(FxAPIManager* apiManager) {
    const auto state = QVInstanceStateForAPI(apiManager);
    std::string entry = state ? state->selectedRackEntryID() : std::string();
    // Covers both a missing instance state and an empty selection, with the same id that
    // defaultSchemaLanes passes.
    if (entry.empty()) {
        entry = "0";
    }
    return LumethRackLaneKey(entry, kLumethCodeLaneKey);
}

RequestState readRequestState(FxAPIManager* apiManager, const FxParameterRetrievalAPI* retrieval,
                              const std::vector<QVLane>& schemaLanes) {
    RequestState state;
    // Two forms of the timeline are kept: this agent's view, which LumethAIApplyMutation compares,
    // and the stored text, which the shader and expression functions compare. Dropping either
    // would upset a conflict check.
    state.currentTimelineJSON = QVTimelineAICurrentJSON(retrieval, schemaLanes);
    state.availableSources = QVLinkAvailableSourcesJSON(QVInstanceUUIDForAPI(apiManager));
    state.storedTimelineJSON = QVReadCustomParamString(retrieval, kQVTimelineParameterID);
    const std::optional<QVTimeline> timeline =
        state.storedTimelineJSON->empty() ? std::nullopt : QVTimeline::timelineFromJSON(*state.storedTimelineJSON);
    state.currentShaderSource = shaderSourceForAgent(timeline ? &*timeline : nullptr, codeLaneKey(apiManager));
    state.inspectorMode = inspectorMode(QVReadCustomParamString(retrieval, kLumethUIStateParameterID));
    state.clipDurationSeconds = clipDurationSeconds(apiManager);
    // Kept so that LumethAIApplyMutation can rebuild the agent's view from the same lanes.
    state.schemaLanes = schemaLanes;
    return state;
}

std::vector<QVLane> defaultSchemaLanes() {
    return LumethLaneSchemaForSource(LumethCustomDefaultShaderSource(), nullptr, nullptr, "0");
}

void run(QVPlugin& plugin, std::weak_ptr<void> alive, const std::string& prompt, const std::string& productContext,
         Services services) {
    // Without a draft from the services, the shared panel state is used. The completion keeps a
    // plain pointer to it, so a supplied draft has to live until the answer has been handled.
    AIDraftState& draft = services.draft != nullptr ? *services.draft : AIDraftState::shared();
    QVAIDraft::setRouting(draft, true);
    // The last run's error is cleared before any step that can fail, so an error set further down
    // is not wiped.
    QVAIDraft::setError(draft, std::nullopt);

    if (services.schemaLanes.empty()) {
        services.schemaLanes = defaultSchemaLanes();
    }
    // Shared ownership, because the agent's completion uses the snapshot after run has returned.
    auto state = std::make_shared<RequestState>();
    // The step captures locals by reference, and run reads the state straight afterwards, so it
    // has to finish inside this call.
    const bool read = QVPerformUndoable(plugin.apiManager(), &plugin, std::nullopt,
                                        [&](FxParameterRetrievalAPI* retrieval, FxParameterSettingAPI*) {
                                            *state = readRequestState(plugin.apiManager(), retrieval,
                                                                      services.schemaLanes);
                                        });
    if (!read) {
        QVAIDraft::setRouting(draft, false);
        QVAIDraft::setError(draft, std::string("Couldn't open the FCP action scope."));
        return;
    }
    // The default agent hands the request's fields to runCodeAuthoring one by one; supportsCode
    // and supportsExpressions are not among them and reach a supplied agent alone.
    Agent agent = services.agent;
    if (!agent) {
        agent = [](AgentRequest request, AIPluginCompletion completion) {
            QVAIPluginAgent::runCodeAuthoring(std::move(request.prompt), std::move(request.productContext),
                                              std::move(request.laneSchemaText),
                                              std::move(request.currentTimelineJSON), request.clipDurationSeconds,
                                              std::move(request.currentInspectorMode),
                                              std::move(request.currentShaderSource),
                                              std::move(request.availableSources), std::move(completion));
        };
    }
    AgentRequest request;
    request.prompt = prompt;
    request.productContext = productContext;
    request.laneSchemaText = std::string(kLaneSchemaText);
    request.currentTimelineJSON = state->currentTimelineJSON.value_or("");
    request.clipDurationSeconds = state->clipDurationSeconds;
    request.currentInspectorMode = state->inspectorMode;
    request.supportsCode = true;
    request.currentShaderSource = state->currentShaderSource;
    request.supportsExpressions = true;
    request.availableSources = state->availableSources.value_or("");
    QVPlugin* target = &plugin;
    agent(std::move(request), [target, alive, state, draftState = &draft](std::optional<AIPluginResult> result,
                                                                            std::optional<AIPluginAgentError> error) {
        // The timeline and the panel are updated on the main queue, whatever thread the agent
        // answers on.
        DispatchQueue::main().async([target, alive, state, draftState, result = std::move(result),
                                     error = std::move(error)] {
            // Checked here, right before target is used, and not before the hop: the effect can go
            // away while the block waits in the queue, and target is a plain pointer that does not
            // keep it alive.
            if (alive.expired()) {
                return;  // the effect was removed while the agent worked
            }
            handleResult(*target, *state, result, error, *draftState);
        });
    });
}

void handleResult(QVPlugin& plugin, const RequestState& state, const std::optional<AIPluginResult>& result,
                  const std::optional<AIPluginAgentError>& error, AIDraftState& draft) {
    // Cleared first, so that each way out below leaves the panel no longer waiting.
    QVAIDraft::setRouting(draft, false);
    // An error wins over a result that came with it.
    if (error) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "AI[err] %s", error->message.c_str());
        QVAIDraft::setError(draft, error->message);
        return;
    }
    if (!result) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "AI[err] empty result");
        QVAIDraft::setError(draft, std::string("Empty AI response."));
        return;
    }
    switch (result->kind()) {
    case AIPluginResultKind::answer:
        QVAIDraft::setAnswer(draft, result->answerText().value_or(""));
        return;
    case AIPluginResultKind::shader:
        // An absent text is passed on as empty; the shader and expression functions report that as
        // an error and leave the timeline alone.
        LumethAIApplyShaderSource(plugin, state, result->shaderSource().value_or(""), draft);
        return;
    case AIPluginResultKind::expression:
        LumethAIApplyExpressionOps(plugin, state, result->expressionOps().value_or(""), draft);
        return;
    // Any other kind is taken as keyframe operations, so a new kind of result needs its own case
    // above.
    default:
        LumethAIApplyMutation(plugin, state, result->mutationJSON().value_or(""), draft);
        return;
    }
}

}  // namespace vantrel::LumethAIPrompt
