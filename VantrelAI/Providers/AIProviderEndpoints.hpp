#pragma once

#include "Platform/Foundation/UserDefaults.hpp"
#include "VantrelAI/Providers/AIProvider.hpp"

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
