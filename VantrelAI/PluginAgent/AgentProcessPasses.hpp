#pragma once

#include "VantrelAI/PluginAgent/AgentOrchestration.hpp"
#include "VantrelAI/Requests/AIRequestContext.hpp"

// The process's shader, expression, layer, generator-style and reference-document passes behind
// the orchestration's seam, all on one request's model door and context.
namespace vantrel::AIPluginAgent {

// Take `context` on the main thread; the passes then run on the run's own thread. The reference
// documents are read on the main thread (the registry belongs to it), which must be pumping.
AgentPasses processPasses(const AgentModelCall& model, const AIRequestContext& context);

}  // namespace vantrel::AIPluginAgent
