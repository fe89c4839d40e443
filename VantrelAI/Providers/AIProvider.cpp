#include "VantrelAI/Providers/AIProvider.hpp"

#include "VantrelAI/Localization/AILoc.hpp"
#include "VantrelAI/Providers/AIPlatform.hpp"

#include <ostream>

namespace vantrel {

std::string_view rawValue(AIProvider provider) {
    switch (provider) {
    case AIProvider::local:
        return "local";
    case AIProvider::anthropic:
        return "anthropic";
    case AIProvider::openai:
        return "openai";
    }
    return "local";
}

std::string displayName(AIProvider provider) {
    switch (provider) {
    case AIProvider::local:
        return AILoc("Local");
    case AIProvider::anthropic:
        return "Claude";
    case AIProvider::openai:
        return "ChatGPT";
    }
    return {};
}

bool requiresAPIKey(AIProvider provider) { return provider != AIProvider::local; }

std::optional<std::string> keyConsoleURL(AIProvider provider) {
    switch (provider) {
    case AIProvider::local:
        return std::nullopt;
    case AIProvider::anthropic:
        return "https://console.anthropic.com/settings/keys";
    case AIProvider::openai:
        return "https://platform.openai.com/api-keys";
    }
    return std::nullopt;
}

std::optional<std::string> keyPrefixHint(AIProvider provider) {
    switch (provider) {
    case AIProvider::local:
        return std::nullopt;
    case AIProvider::anthropic:
        return "sk-ant-";
    case AIProvider::openai:
        return "sk-";
    }
    return std::nullopt;
}

std::ostream& operator<<(std::ostream& stream, AIProvider provider) { return stream << rawValue(provider); }

namespace AIProviders {

std::optional<AIProvider> fromRawValue(std::string_view raw) {
    for (AIProvider provider : allCases()) {
        if (rawValue(provider) == raw) {
            return provider;
        }
    }
    return std::nullopt;
}

const std::vector<AIProvider>& allCases() {
    static const std::vector<AIProvider> cases = {AIProvider::local, AIProvider::anthropic, AIProvider::openai};
    return cases;
}

std::vector<AIProvider> availableCases(bool supportsLocal) {
    if (supportsLocal) {
        return allCases();
    }
    return {AIProvider::anthropic, AIProvider::openai};
}

std::vector<AIProvider> availableCases() { return availableCases(AIPlatform::supportsLocal()); }

}  // namespace AIProviders

}  // namespace vantrel
