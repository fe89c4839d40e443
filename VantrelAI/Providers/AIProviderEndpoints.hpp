#pragma once

#include "Platform/Foundation/UserDefaults.hpp"
#include "VantrelAI/Providers/AIProvider.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// Where the cloud providers' APIs are reached: the real hosts, unless the user defaults
// "com.vantrel.ai.anthropic.baseURL" or "com.vantrel.ai.openai.baseURL" name another base URL (a
// proxy, or a local server in tests). Read afresh on each call; any thread.
namespace AIProviderEndpoints {

inline constexpr std::string_view kAnthropicBaseURLKey = "com.vantrel.ai.anthropic.baseURL";
inline constexpr std::string_view kOpenAIBaseURLKey = "com.vantrel.ai.openai.baseURL";

// The largest answer body read from a provider. The agent's answers are a few KB and a model
// listing some tens of KB; an answer near this comes from a broken or hostile endpoint, and reading
// on would only cost memory. Requests to a provider are also never redirected: its key travels in
// their headers, and another host's answer must not pass for the provider's.
inline constexpr std::size_t kMaxAnswerBytes = 4 * 1024 * 1024;

// "https://api.anthropic.com" and "https://api.openai.com"; nothing for local.
std::optional<std::string> defaultBaseURL(AIProvider provider);
// The setting when it holds a non-empty text, else the default; nothing for local.
std::optional<std::string> baseURL(AIProvider provider, const UserDefaults& settings = UserDefaults::standard());
// The base URL joined with a path that starts with "/" (a trailing "/" of the base is dropped);
// nothing for local.
std::optional<std::string> url(AIProvider provider, std::string_view path,
                               const UserDefaults& settings = UserDefaults::standard());

}  // namespace AIProviderEndpoints

}  // namespace vantrel
