#pragma once

#include "VantrelAI/Providers/LocalLLMRunner.hpp"
#include "VantrelAI/Requests/AIRequestContext.hpp"

#include <memory>
#include <string>

// The plain local road of the passes that want free text (the SVG and GLSL authors): the local
// runner asked without a schema. Like AgentModelCall, a request takes it once so that tests can
// answer with a scripted runner.
namespace vantrel::AIPluginAgent {

struct AgentFreeText {
    // Nothing when the local model service can't be used in this process.
    std::shared_ptr<LocalLLMRunner> runner;
    std::string modelID;  // the selected local model, "" when none is selected
};

// The process's runner (LocalLLM::runner) and the context's selected model.
AgentFreeText processFreeText(const AIRequestContext& context);

// One free-text completion with thinking on, its reasoning block removed and the rest trimmed.
// Throws AITransformError::localUnavailable when there is no runner, and the runner's errors.
std::string completeFreeText(const AgentFreeText& road, const std::string& system, const std::string& user);

}  // namespace vantrel::AIPluginAgent
