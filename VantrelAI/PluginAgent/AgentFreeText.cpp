/*
 * Asks the local runner for free text: processFreeText gathers the runner and model id, and
 * completeFreeText uses them.
 */
#include "VantrelAI/PluginAgent/AgentFreeText.hpp"

#include "VantrelAI/Providers/LocalLLM.hpp"
#include "VantrelAI/Requests/AITransformError.hpp"

namespace vantrel::AIPluginAgent {

AgentFreeText processFreeText(const AIRequestContext& context) {
    return AgentFreeText{LocalLLM::runner(), context.selectedModelID.value_or("")};
}

std::string completeFreeText(const AgentFreeText& road, const std::string& system, const std::string& user) {
    // Tested before the runner is dereferenced below. Only the runner is checked; an empty model
    // id is passed on as it is.
    if (!road.runner) throw AITransformError::localUnavailable();
    return LocalLLM::stripThink(road.runner->complete(road.modelID, system, user, std::nullopt, /*enableThinking=*/true));
}

}  // namespace vantrel::AIPluginAgent
