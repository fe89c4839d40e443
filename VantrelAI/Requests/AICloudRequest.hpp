#pragma once

#include "Platform/Net/HttpClient.hpp"
#include "VantrelAI/Providers/AIProvider.hpp"

#include <chrono>
#include <cstddef>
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
// Bearer" for OpenAI), and only to that address: a redirect is the answer, not followed. The answer
// is read up to AIProviderEndpoints::kMaxAnswerBytes. Writes the body as compact JSON; a writer
// failure (text that is not UTF-8) throws nlohmann::json::type_error and nothing is sent.
HttpRequest post(AIProvider provider, std::string_view path, const std::string& key, const nlohmann::json& body,
                 std::chrono::milliseconds timeout);

// Sends the request with the process's client and returns the whole response, any status. A
// transport failure, time-out or cancellation throws NetError unchanged.
HttpResponse send(const HttpRequest& request);

// The most of an error body that an error message quotes: a gateway's error page runs to tens of
// KB, and nothing past its start helps the user.
inline constexpr std::size_t kErrorExcerptBytes = 2048;

// The body of an error answer as text for its message: "<binary>" when it is not valid UTF-8, else
// the body, or its first kErrorExcerptBytes bytes (cut between characters) followed by "…" when it
// is longer or was cut at the answer bound.
std::string bodyText(const HttpResponse& response);

// Shortens every request's time-out to at most `limit` (nothing: the requests' own time-outs), so
// that tests of a provider that never answers end quickly. Any thread.
void setTimeoutLimitForTesting(std::optional<std::chrono::milliseconds> limit);

}  // namespace AICloudRequest

}  // namespace vantrel
