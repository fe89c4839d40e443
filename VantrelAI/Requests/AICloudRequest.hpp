#pragma once

#include "Platform/Net/HttpClient.hpp"
#include "VantrelAI/Providers/AIProvider.hpp"

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The HTTP exchange that the structured calls and the text transform share: a JSON POST to a cloud
// provider's API (base URL from AIProviderEndpoints), sent once and read whole. Any thread.
namespace AICloudRequest {

// A POST of `body` to the provider's `path` with its authentication and JSON headers and the
// time-out given. The key goes only into the header ("x-api-key" for Anthropic, "Authorization:
// Bearer" for OpenAI). Writes the body as compact JSON; a writer failure (text that is not UTF-8)
// throws nlohmann::json::type_error and nothing is sent.
HttpRequest post(AIProvider provider, std::string_view path, const std::string& key, const nlohmann::json& body,
                 std::chrono::milliseconds timeout);

// Sends the request with the process's client and returns the whole response, any status. A
// transport failure, time-out or cancellation throws NetError unchanged.
HttpResponse send(const HttpRequest& request);

// The body as text for an error message: itself when it is valid UTF-8, else "<binary>".
std::string bodyText(const std::string& body);

// Shortens every request's time-out to at most `limit` (nothing: the requests' own time-outs), so
// that tests of a provider that never answers end quickly. Any thread.
void setTimeoutLimitForTesting(std::optional<std::chrono::milliseconds> limit);

}  // namespace AICloudRequest

}  // namespace vantrel
