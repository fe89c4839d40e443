#pragma once

#include "Platform/Net/HttpClient.hpp"
#include "VantrelAI/Requests/AIRequestContext.hpp"
#include "VantrelAI/Requests/AITransformError.hpp"
#include "VantrelAI/Requests/JSONValue.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

namespace vantrel {

// The one JSON-schema request of the AI layer: asks the active provider for one JSON object that
// conforms to a schema and returns its JSON text, which the caller decodes itself (it is not checked
// against the schema). Anthropic is forced to use one tool whose input schema is the schema; OpenAI
// gets the strict JSON-schema response format; the local provider gets the schema text through
// LocalLLM::runner(). Nothing is cached between calls and nothing is retried.
//
// Blocking: a call holds the calling thread for the whole exchange (cloud time-outs: Anthropic
// 90 s; OpenAI 60 s, 120 s for a reasoning request). Any thread. Without a context the call takes
// AIRequestContext::current(), so a call off the main thread needs the main thread pumping; callers
// that run several calls on worker threads while the main thread waits for them take the context
// on the main thread first and pass it in.
//
// Failures (what() is the user-facing text):
// - local provider without a runner: AITransformError localUnavailable;
// - cloud provider without a stored key: AITransformError noKey, nothing is sent;
// - keychain read failure: AIKeychainError, unchanged;
// - transport failure, time-out, cancellation: NetError, unchanged;
// - HTTP status outside 2xx: AIStructuredCall::Error "HTTP <status>: <whole body or <binary>>";
// - answer body that is not the expected record: JSONDecodingError;
// - Anthropic answer without a usable first tool_use block: Error "Anthropic response had no
//   tool_use block"; tool input not writable: Error "Couldn't reserialize Anthropic tool_use input";
// - OpenAI answer without choices or with null/empty content: Error "Empty OpenAI response";
// - request body not writable as JSON (text that is not UTF-8): nlohmann::json::type_error;
// - local runner failure: the runner's error, unchanged.
namespace AIStructuredCall {

// A cloud answer that cannot be used. what() is the message itself.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

// `system` is the system prompt, or its variable part when `cachedSystemPrefix` is given; a
// non-empty prefix is marked for Anthropic's prompt cache and joined in front of `system` with a
// blank line for the other providers (an empty prefix counts as none). `schemaName` names the tool
// (Anthropic) or the schema (OpenAI); `schemaDescription` describes the tool (Anthropic only).
// `modelOverride` replaces the provider's default model ("claude-sonnet-4-6"; "gpt-4o-2024-08-06",
// or "o4-mini" as a reasoning request when thinking is on). Returns the answer object's JSON text:
// Anthropic's tool input written back as compact JSON, OpenAI's and the local runner's text as is.
std::string call(const std::string& system, const std::optional<std::string>& cachedSystemPrefix,
                 const std::string& userMessage, const std::string& schemaName, const std::string& schemaDescription,
                 const nlohmann::json& jsonSchema, const std::optional<std::string>& modelOverride,
                 bool enableThinking, const std::optional<AIRequestContext>& context = std::nullopt);

// The two cloud requests with the key and the resolved model, and the HTTP requests they send
// (exposed for their tests). callOpenAI takes the system text already joined with the prefix; a
// reasoning request uses the "developer" role, "reasoning_effort" "medium" and 120 s.
std::string callAnthropic(const std::string& key, const std::string& system,
                          const std::optional<std::string>& cachedPrefix, const std::string& userMessage,
                          const std::string& schemaName, const std::string& schemaDescription,
                          const nlohmann::json& jsonSchema, const std::string& model, bool enableThinking);
std::string callOpenAI(const std::string& key, const std::string& system, const std::string& userMessage,
                       const std::string& schemaName, const nlohmann::json& jsonSchema, const std::string& model,
                       bool isReasoningModel);
HttpRequest anthropicRequest(const std::string& key, const std::string& system,
                             const std::optional<std::string>& cachedPrefix, const std::string& userMessage,
                             const std::string& schemaName, const std::string& schemaDescription,
                             const nlohmann::json& jsonSchema, const std::string& model, bool enableThinking);
HttpRequest openAIRequest(const std::string& key, const std::string& system, const std::string& userMessage,
                          const std::string& schemaName, const nlohmann::json& jsonSchema, const std::string& model,
                          bool isReasoningModel);

}  // namespace AIStructuredCall

}  // namespace vantrel
