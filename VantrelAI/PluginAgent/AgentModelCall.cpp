/*
 * Binds a request context to the structured call, so that passes supply only their own arguments,
 * and names the model for light passes.
 */
#include "VantrelAI/PluginAgent/AgentModelCall.hpp"

#include "VantrelAI/Requests/AIStructuredCall.hpp"

namespace vantrel::AIPluginAgent {

AgentModelCall structuredModelCall(const AIRequestContext& context) {
    // The context is captured by value, so the function stays usable after the caller's context is
    // gone.
    return AgentModelCall{context.provider, [context](const AgentCallArguments& arguments) {
                              std::optional<std::string> prefix;
                              // An empty prefix is passed on as absent rather than as an empty
                              // string.
                              if (!arguments.cachedSystemPrefix.empty()) prefix = arguments.cachedSystemPrefix;
                              return AIStructuredCall::call(arguments.system, prefix, arguments.userMessage,
                                                            arguments.schemaName, arguments.schemaDescription,
                                                            arguments.jsonSchema, arguments.modelOverride,
                                                            arguments.enableThinking, context);
                          }};
}

std::string lightPassModel(AIProvider activeProvider) {
    return activeProvider == AIProvider::anthropic ? "claude-haiku-4-5-20251001" : "gpt-4o-mini";
}

}  // namespace vantrel::AIPluginAgent
