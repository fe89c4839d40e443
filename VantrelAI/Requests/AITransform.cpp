/*
 * Sends one instruction and one text to the provider named in the request context and returns the
 * rewritten text. The blocking path picks the provider, fetches its key or the local runner,
 * builds the request, checks the HTTP status, decodes the body and rejects a blank cloud answer.
 * The streaming path hands cloud providers back to the blocking one and reads pieces itself only
 * from the local runner. Each failure leaves as an exception, so a returned cloud or streamed
 * answer is trimmed and has content.
 */
#include "VantrelAI/Requests/AITransform.hpp"

#include "Platform/Text/UnicodeText.hpp"
#include "VantrelAI/Keychain/AIKeychain.hpp"
#include "VantrelAI/Providers/LocalLLM.hpp"
#include "VantrelAI/Requests/AICloudRequest.hpp"
#include "VantrelAI/Requests/AIProviderResponses.hpp"

#include <nlohmann/json.hpp>

namespace vantrel::AITransform {

const std::string_view kDefaultSystemPrompt =
    "You are a text transformation function, not a conversational assistant.\n"
    "\n"
    "Apply the user's instruction to the input text and output the result. Output ONLY the transformed text. "
    "No preamble, no quotes around the output, no commentary, no explanation, no apology, no questions back.\n"
    "\n"
    "Rules:\n"
    "- If the instruction is already satisfied (e.g. asked to translate to a language the text is already in), "
    "output the input text verbatim.\n"
    "- If the instruction is unclear or impossible, output the input text verbatim. Do not explain.\n"
    "- Never write phrases like \"The text is already...\", \"Here is the...\", \"I cannot...\". These are "
    "forbidden.\n"
    "- Preserve word boundaries (spaces between words).\n"
    "- Do not add or remove sentences unless the instruction explicitly says to.";

namespace {

// Compared with the byte length of the system prompt, not its characters. The 755-byte default
// stays below it and goes out uncached; an override of exactly 4000 bytes is marked for caching,
// one of 3999 is not.
constexpr std::size_t kCacheThresholdBytes = 4000;

// Stops a failed status before any decoder sees the body, so an error page or error record is
// reported as such and not as an unreadable answer.
HttpResponse sendChecked(const HttpRequest& request) {
    HttpResponse response = AICloudRequest::send(request);
    if (!response.isSuccess()) {
        throw AITransformError::http(response.statusCode, AICloudRequest::bodyText(response));
    }
    return response;
}

// Trims first and tests afterwards, so " Hello\n" gives "Hello" while a lone "\n" counts as empty
// and throws.
std::string nonEmpty(std::string answer) {
    answer = trimWhitespaceAndNewlines(answer);
    if (answer.empty()) {
        throw AITransformError::empty();
    }
    return answer;
}

std::string systemPrompt(const std::optional<std::string>& overridePrompt) {
    return overridePrompt ? *overridePrompt : std::string(kDefaultSystemPrompt);
}

// Only a missing key becomes noKey; what the keychain itself throws passes through. Callers
// evaluate this as an argument of the provider call, which puts the failure ahead of building or
// sending the request.
std::string loadKey(AIProvider provider) {
    std::optional<std::string> key = AIKeychain::load(provider);
    if (!key) {
        throw AITransformError::noKey();
    }
    return std::move(*key);
}

// Turns a null runner into an error, so callers can dereference the result without checking it.
std::shared_ptr<LocalLLMRunner> localRunner() {
    std::shared_ptr<LocalLLMRunner> runner = LocalLLM::runner();
    if (!runner) {
        throw AITransformError::localUnavailable();
    }
    return runner;
}

}  // namespace

// All three providers share this layout. Both strings go in unescaped with the text last, so
// "Uppercase" and "abc" give "Instruction: Uppercase\n\nText:\nabc".
std::string userTurn(const std::string& instruction, const std::string& text) {
    return "Instruction: " + instruction + "\n\nText:\n" + text;
}

HttpRequest anthropicRequest(const std::string& key, const std::string& system, bool cache,
                             const std::string& instruction, const std::string& text, const std::string& model) {
    // The system field has two shapes: a list with one text block when caching, since
    // cache_control has to sit on a block, and a plain string otherwise. The explicit json(system)
    // gives both branches of the conditional one type. json::array pins the lists down, because
    // the library reads a bare brace list of pairs that start with a string as an object.
    const nlohmann::json body = {
        {"model", model},
        {"max_tokens", 4096},
        {"system", cache ? nlohmann::json::array({{{"type", "text"},
                                                   {"text", system},
                                                   {"cache_control", {{"type", "ephemeral"}}}}})
                         : nlohmann::json(system)},
        {"messages", nlohmann::json::array({{{"role", "user"}, {"content", userTurn(instruction, text)}}})},
    };
    return AICloudRequest::post(AIProvider::anthropic, "/v1/messages", key, body, std::chrono::seconds(60));
}

HttpRequest openAIRequest(const std::string& key, const std::string& system, const std::string& instruction,
                          const std::string& text, const std::string& model) {
    // Here the system prompt travels as the first message instead of a separate field, and no
    // token limit is set.
    const nlohmann::json body = {
        {"model", model},
        {"messages", nlohmann::json::array({{{"role", "system"}, {"content", system}},
                                            {{"role", "user"}, {"content", userTurn(instruction, text)}}})},
    };
    return AICloudRequest::post(AIProvider::openai, "/v1/chat/completions", key, body, std::chrono::seconds(60));
}

std::string callAnthropic(const std::string& key, const std::string& system, bool cache,
                          const std::string& instruction, const std::string& text, const std::string& model) {
    const HttpResponse response = sendChecked(anthropicRequest(key, system, cache, instruction, text, model));
    // An answer may arrive as several content blocks. Text blocks are joined in order with nothing
    // between them, so "Hel" and "lo" give "Hello"; other types are skipped, and an answer without
    // any text ends in the empty error.
    std::string answer;
    for (const auto& block :
         AIProviderResponses::decodeAnthropic(response.body, AIProviderResponses::AnthropicField::text)) {
        if (block.type == "text" && block.text) {
            answer += *block.text;
        }
    }
    return nonEmpty(std::move(answer));
}

std::string callOpenAI(const std::string& key, const std::string& system, const std::string& instruction,
                       const std::string& text, const std::string& model) {
    const HttpResponse response = sendChecked(openAIRequest(key, system, instruction, text, model));
    const auto contents = AIProviderResponses::decodeOpenAI(response.body);
    // Only the first choice counts. No choices, a first choice with null content and blank content
    // all reach nonEmpty as blank text and throw the same error.
    return nonEmpty(contents.empty() ? std::string() : contents.front().value_or(""));
}

std::string transform(const std::string& instruction, const std::string& text,
                      const std::optional<std::string>& overrideSystemPrompt,
                      const std::optional<std::string>& modelOverride, const std::optional<AIRequestContext>& context) {
    // A copy taken once, so the provider and the selected local model used below belong to the
    // same context.
    const AIRequestContext state = context ? *context : AIRequestContext::current();
    const std::string system = systemPrompt(overrideSystemPrompt);
    switch (state.provider) {
        case AIProvider::anthropic:
            return callAnthropic(loadKey(AIProvider::anthropic), system, system.size() >= kCacheThresholdBytes,
                                 instruction, text, modelOverride.value_or(std::string(kDefaultAnthropicModel)));
        case AIProvider::openai:
            return callOpenAI(loadKey(AIProvider::openai), system, instruction, text,
                              modelOverride.value_or(std::string(kDefaultOpenAIModel)));
        case AIProvider::local:
            // The runner's answer exactly: not trimmed, and an empty one is an answer too.
            return localRunner()->complete(state.selectedModelID.value_or(""), system, userTurn(instruction, text),
                                           std::nullopt, false);
    }
    // Reached only when the provider holds a value outside the cases above. Leaving out a default
    // label lets the compiler warn when a new provider is not handled.
    throw AITransformError::noActiveProvider();
}

std::string transformStreaming(const std::string& instruction, const std::string& text,
                               const std::optional<std::string>& overrideSystemPrompt, const ChunkHandler& onChunk,
                               const std::optional<AIRequestContext>& context) {
    const AIRequestContext state = context ? *context : AIRequestContext::current();
    if (state.provider != AIProvider::local) {
        // Passes the resolved state, not the caller's optional context. With no context given, a
        // second lookup of the current one could find another provider than the one just tested.
        std::string answer = AITransform::transform(instruction, text, overrideSystemPrompt, std::nullopt, state);
        onChunk(answer);
        return answer;
    }
    const std::string system = systemPrompt(overrideSystemPrompt);
    const std::shared_ptr<TextChunkStream> stream =
        localRunner()->completeStreaming(state.selectedModelID.value_or(""), system, userTurn(instruction, text));
    // Grows by each piece and is passed on whole: pieces "Hel" and "lo" make the handler see
    // "Hel", then "Hello".
    std::string accumulated;
    try {
        // Only an absent piece ends the loop. An empty one is still a piece and calls the handler
        // again with unchanged text.
        while (std::optional<std::string> piece = stream->next()) {
            accumulated += *piece;
            onChunk(accumulated);
        }
    } catch (...) {
        // Whoever gives up (the handler or the stream) also stops the runner's work.
        stream->cancel();
        throw;
    }
    // Stands outside the try block because the stream has already ended here; a blank result
    // throws without cancelling anything.
    return nonEmpty(std::move(accumulated));
}

}  // namespace vantrel::AITransform
