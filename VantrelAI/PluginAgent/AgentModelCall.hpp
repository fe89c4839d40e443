#pragma once

#include "VantrelAI/Providers/AIProvider.hpp"
#include "VantrelAI/Requests/AIRequestContext.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

// The one door through which the agent's passes reach a model: the arguments of one
// JSON-schema-constrained call and the function that makes it. Passes receive an AgentModelCall
// from their caller instead of looking up the process's provider themselves, so a request reads
// the active provider once and tests can answer with recorded replies.
namespace vantrel::AIPluginAgent {

struct AgentCallArguments {
    std::string system;              // the per-request context
    std::string cachedSystemPrefix;  // the pass's fixed instructions; empty when it has none
    std::string userMessage;         // the user's prompt, unchanged
    std::string schemaName;
    std::string schemaDescription;
    nlohmann::json jsonSchema;
    std::optional<std::string> modelOverride;
    bool enableThinking = false;
};

struct AgentModelCall {
    // The provider the request runs on, read once on the main thread when the request starts.
    AIProvider activeProvider = AIProvider::local;
    // Makes one call and returns the reply's JSON text, unparsed; throws the provider's errors.
    // May be called from several threads at once (a lane's curve and value passes run together).
    std::function<std::string(const AgentCallArguments&)> call;
};

// The process's structured call (AIStructuredCall) on the provider and local model of `context`.
// Take the context on the main thread (AIRequestContext::current()) before running passes on
// worker threads: the calls then never need the main thread.
AgentModelCall structuredModelCall(const AIRequestContext& context);

// The cloud model that the light passes name for themselves: "claude-haiku-4-5-20251001" with
// Anthropic, "gpt-4o-mini" otherwise (the local provider ignores it).
std::string lightPassModel(AIProvider activeProvider);

}  // namespace vantrel::AIPluginAgent
