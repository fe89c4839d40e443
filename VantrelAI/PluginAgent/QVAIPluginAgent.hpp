#pragma once

#include "VantrelAI/PluginAgent/AIPluginResult.hpp"
#include "VantrelAI/PluginAgent/AgentModelCall.hpp"
#include "VantrelAI/PluginAgent/AgentOrchestration.hpp"
#include "VantrelAI/Requests/AIRequestContext.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// The error a plug-in's completion receives: where it came from, its code there and the message
// to show.
struct AIPluginAgentError {
    std::string domain;
    std::int64_t code = 0;
    std::string message;
};

// The error value for a thrown error (the exception must be set).
AIPluginAgentError pluginAgentError(std::exception_ptr error);

using AIPluginCompletion =
    std::function<void(std::optional<AIPluginResult> result, std::optional<AIPluginAgentError> error)>;

// The agent as plug-ins call it. Every entry point returns at once, from any thread; the run
// happens off the main thread and the completion is called exactly once, later, on the main queue:
// with a result, or with the error that ended the run. Status texts go to
// AIDraftState::shared().routingStatus on the main queue; when runs overlap, only the newest run
// started writes the state, so a stopped run that finishes late never overwrites a newer one.
class AIPluginAgentEntry {
public:
    static void run(std::string prompt, std::string productContext, std::string laneSchemaText,
                    std::string currentTimelineJSON, double clipDurationSeconds, std::string currentInspectorMode,
                    bool supportsLayerCreation, AIPluginCompletion completion);

    static void runGenerator(std::string prompt, std::string productContext, std::string laneSchemaText,
                             std::string currentTimelineJSON, double clipDurationSeconds,
                             std::string currentInspectorMode, std::string typeCatalog, std::int64_t maxColors,
                             AIPluginCompletion completion);

    static void runCodeAuthoring(std::string prompt, std::string productContext, std::string laneSchemaText,
                                 std::string currentTimelineJSON, double clipDurationSeconds,
                                 std::string currentInspectorMode, std::string currentShaderSource,
                                 std::string availableSources, AIPluginCompletion completion);

    static void runSkorraTargeted(std::string prompt, std::string productContext, std::vector<std::string> laneLabels,
                                  std::string propertyCatalog, std::string layerCatalog, double clipDurationSeconds,
                                  bool supportsLayerCreation, AIPluginCompletion completion);

    // Replaces the process's passes (processPasses) for the runs started after it; an empty factory
    // restores them. For hosts and tests that bring their own. Main thread.
    using PassFactory = std::function<AIPluginAgent::AgentPasses(const AIPluginAgent::AgentModelCall& model,
                                                                 const AIRequestContext& context)>;
    static void setPassFactory(PassFactory factory);
};

// The name plug-ins know the class by.
using QVAIPluginAgent = AIPluginAgentEntry;

namespace AIPluginAgent {

// The drawing plug-in's flow after "Reading prompt": classify, then answer, draw, clarify or make
// the targeted edit. Blocking, like runAsync.
struct SkorraTargetedRequest {
    std::string prompt;
    std::string productContext;
    std::vector<std::string> laneLabels;
    std::string propertyCatalog;
    std::string layerCatalog;
    double clipDurationSeconds = 0;
    bool supportsLayerCreation = false;
};
AIPluginResult runSkorraTargetedFlow(const AgentRunServices& services, const SkorraTargetedRequest& request);

}  // namespace AIPluginAgent

}  // namespace vantrel
