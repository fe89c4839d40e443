#pragma once

#include "VantrelAI/PluginAgent/QVAIPluginAgent.hpp"
#include "VantrelKit/QVTimeline.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class AIDraftState;
class FxAPIManager;
class FxParameterRetrievalAPI;
class QVPlugin;

// The shader plug-in's end of the AI assistant: the texts of its AI button, what one prompt
// reads of the plug-in (inside one host parameter action), the call of the agent in code-authoring
// mode, and the routing of the agent's result to the panel or to one of the apply operations
// (LumethAIApply). Main thread.
namespace LumethAIPrompt {

// The localised texts of the AI button.
std::string productContext();
std::string placeholder();
std::vector<std::vector<std::string>> examplePairs();
// The fixed description of the shared lanes the agent may animate.
extern const std::string_view kLaneSchemaText;

// What one prompt reads of the plug-in before the agent runs.
struct RequestState {
    std::optional<std::string> currentTimelineJSON;  // the agent's view of the timeline
    std::optional<std::string> availableSources;     // the link sources the agent may refer to
    std::optional<std::string> storedTimelineJSON;   // parameter 9931 as it was
    std::string currentShaderSource;                 // tabbed shader text of the selected entry
    std::string inspectorMode = "Basic";
    double clipDurationSeconds = 5.0;
    std::vector<QVLane> schemaLanes;  // what the agent's view added; the apply step adds them again
};

// A code lane's sections as one text: "// #tab <slug>" blocks, Image first, then the tabs in their
// order (tabs without a name are left out).
std::string tabbedShaderText(const QVLane& codeLane);
// What the agent gets of the entry's code lane: nothing for no lane, and nothing for the built-in
// default shader without tabs, so that the agent writes a new shader.
std::string shaderSourceForAgent(const QVTimeline* timeline, std::string_view codeLaneKey);
// "Advanced" when the UI state's "activeTab" is 1, otherwise (unreadable state included) "Basic".
std::string inspectorMode(std::string_view uiStateJSON);
// The effect's duration from the host, or 5 s when it reports none that is positive.
double clipDurationSeconds(FxAPIManager* apiManager);
// The code lane key of the instance's selected rack entry.
std::string codeLaneKey(FxAPIManager* apiManager);

// Reads the request state through the open action's retrieval API. `schemaLanes` are the shared
// lanes the lane schema text describes.
RequestState readRequestState(FxAPIManager* apiManager, const FxParameterRetrievalAPI* retrieval,
                              const std::vector<QVLane>& schemaLanes);

// The agent's code-authoring run, as the prompt calls it (the code and expression fields set).
using AgentRequest = AIPluginAgent::AgentRunRequest;
using Agent = std::function<void(AgentRequest request, AIPluginCompletion completion)>;

struct Services {
    Agent agent;                       // QVAIPluginAgent's code authoring when empty
    AIDraftState* draft = nullptr;     // the process's when null
    std::vector<QVLane> schemaLanes;   // defaultSchemaLanes() when empty
};

// The shared lanes the lane schema text describes: those of the built-in default shader, without
// audio tickets, timeline or rack entry.
std::vector<QVLane> defaultSchemaLanes();

// Runs one prompt. `alive` expires when the plug-in goes: a result that arrives after that is
// dropped without touching anything.
void run(QVPlugin& plugin, std::weak_ptr<void> alive, const std::string& prompt, const std::string& productContext,
         Services services);

// The result handler: the panel's answer or error, or one of the apply operations.
void handleResult(QVPlugin& plugin, const RequestState& state, const std::optional<AIPluginResult>& result,
                  const std::optional<AIPluginAgentError>& error, AIDraftState& draft);

}  // namespace LumethAIPrompt

}  // namespace vantrel
