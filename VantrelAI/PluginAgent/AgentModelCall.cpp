#include "VantrelAI/PluginAgent/AgentModelCall.hpp"

namespace vantrel::AIPluginAgent {

std::string lightPassModel(AIProvider activeProvider) {
    return activeProvider == AIProvider::anthropic ? "claude-haiku-4-5-20251001" : "gpt-4o-mini";
}

}  // namespace vantrel::AIPluginAgent
