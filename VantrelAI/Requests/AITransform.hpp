#pragma once

#include "Platform/Net/HttpClient.hpp"
#include "VantrelAI/Requests/AIRequestContext.hpp"
#include "VantrelAI/Requests/AITransformError.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// Rewrites a text by a short instruction (translate it, fix its capitalisation...) through the
// active provider and returns the plain rewritten text: no schema, no structure. The user turn is
// "Instruction: <instruction>\n\nText:\n<text>".
//
// Blocking, any thread; the provider and the selected local model come from the context, else
// from AIRequestContext::current() (see AIStructuredCall). Cloud requests time out after 60 s and
// are never retried. Failures: AITransformError (noKey before anything is sent, localUnavailable,
// http "HTTP <status>: <body>", decoding "Couldn't read response: ...", empty "Empty response from
// provider"), AIKeychainError, NetError, JSONDecodingError, and the local runner's errors, unchanged.
namespace AITransform {

// 755 bytes; used whenever the caller gives no system prompt (an empty override is used as is).
extern const std::string_view kDefaultSystemPrompt;
inline constexpr std::string_view kDefaultAnthropicModel = "claude-haiku-4-5-20251001";
inline constexpr std::string_view kDefaultOpenAIModel = "gpt-4o-mini";

// Called with the whole text received so far; the transform waits for it before reading on.
using ChunkHandler = std::function<void(const std::string& textSoFar)>;

// The whole answer. Cloud answers are trimmed and must not be empty; a local answer is returned
// exactly as the runner gave it, empty included. `modelOverride` applies to the cloud providers.
std::string transform(const std::string& instruction, const std::string& text,
                      const std::optional<std::string>& overrideSystemPrompt = std::nullopt,
                      const std::optional<std::string>& modelOverride = std::nullopt,
                      const std::optional<AIRequestContext>& context = std::nullopt);

// The answer as it grows. Cloud providers answer in one piece: onChunk runs once with the final
// answer. The local runner streams: onChunk runs after every piece with everything so far
// (untrimmed), and the result is the whole answer trimmed, which must not be empty. A failure of
// the stream passes through; the texts already handed on stand.
std::string transformStreaming(const std::string& instruction, const std::string& text,
                               const std::optional<std::string>& overrideSystemPrompt, const ChunkHandler& onChunk,
                               const std::optional<AIRequestContext>& context = std::nullopt);

// The user turn, and the two cloud requests with the key and the model (exposed for their tests).
std::string userTurn(const std::string& instruction, const std::string& text);
std::string callAnthropic(const std::string& key, const std::string& system, bool cache,
                          const std::string& instruction, const std::string& text, const std::string& model);
std::string callOpenAI(const std::string& key, const std::string& system, const std::string& instruction,
                       const std::string& text, const std::string& model);
HttpRequest anthropicRequest(const std::string& key, const std::string& system, bool cache,
                             const std::string& instruction, const std::string& text, const std::string& model);
HttpRequest openAIRequest(const std::string& key, const std::string& system, const std::string& instruction,
                          const std::string& text, const std::string& model);

}  // namespace AITransform

}  // namespace vantrel
