#include "VantrelAI/Providers/AIProviderEndpoints.hpp"

namespace vantrel::AIProviderEndpoints {

std::optional<std::string> defaultBaseURL(AIProvider provider) {
    switch (provider) {
    case AIProvider::local:
        return std::nullopt;
    case AIProvider::anthropic:
        return "https://api.anthropic.com";
    case AIProvider::openai:
        return "https://api.openai.com";
    }
    return std::nullopt;
}

std::optional<std::string> baseURL(AIProvider provider, const UserDefaults& settings) {
    auto fallback = defaultBaseURL(provider);
    if (!fallback) {
        return std::nullopt;
    }
    const auto key = provider == AIProvider::anthropic ? kAnthropicBaseURLKey : kOpenAIBaseURLKey;
    if (auto configured = settings.string(std::string(key)); configured && !configured->empty()) {
        return configured;
    }
    return fallback;
}

std::optional<std::string> url(AIProvider provider, std::string_view path, const UserDefaults& settings) {
    auto base = baseURL(provider, settings);
    if (!base) {
        return std::nullopt;
    }
    while (!base->empty() && base->back() == '/') {
        base->pop_back();
    }
    return *base + std::string(path);
}

}  // namespace vantrel::AIProviderEndpoints
