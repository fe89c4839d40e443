/*
 * Makes one structured request: picks the provider from a snapshot of the AI state, passes the
 * schema in the form that provider takes and returns the answer's JSON text. For a cloud provider,
 * call() loads the key and settles the model, then callAnthropic() or callOpenAI() builds the
 * request, sends it, checks the status and decodes the body. The status must come before decoding,
 * or a gateway's error page would surface as a JSON error and hide the HTTP code. No state is kept
 * between calls.
 */
#include "VantrelAI/Requests/AIStructuredCall.hpp"

#include "Platform/Text/UnicodeText.hpp"
#include "VantrelAI/Keychain/AIKeychain.hpp"
#include "VantrelAI/Providers/LocalLLM.hpp"
#include "VantrelAI/Requests/AICloudRequest.hpp"
#include "VantrelAI/Requests/AIProviderResponses.hpp"

#include <algorithm>

namespace vantrel::AIStructuredCall {

namespace {

// Compared with the length in bytes, not characters or tokens: a system text of 3999 bytes goes
// out as a plain string, one of 4000 as a block marked for the cache. It applies only without a
// prefix; a non-empty prefix is marked whatever its length.
constexpr std::size_t kCacheThresholdBytes = 4000;

std::string joinedSystem(const std::optional<std::string>& prefix, const std::string& system) {
    if (prefix && !prefix->empty()) {
        return *prefix + "\n\n" + system;
    }
    return system;
}

// A schema that can't be written becomes "{}" and the local call goes on. In the cloud requests
// the same failure leaves post() as an exception.
std::string localSchemaText(const nlohmann::json& schema) {
    try {
        // nlohmann's objects keep their keys sorted, so the text is stable from call to call.
        std::string text = schema.dump();
        return isValidUTF8(text) ? text : std::string("{}");
    } catch (const nlohmann::json::exception&) {
        return "{}";
    }
}

void checkStatus(const HttpResponse& response) {
    if (!response.isSuccess()) {
        throw Error("HTTP " + std::to_string(response.statusCode) + ": " + AICloudRequest::bodyText(response));
    }
}

}  // namespace

HttpRequest anthropicRequest(const std::string& key, const std::string& system,
                             const std::optional<std::string>& cachedPrefix, const std::string& userMessage,
                             const std::string& schemaName, const std::string& schemaDescription,
                             const nlohmann::json& jsonSchema, const std::string& model, bool enableThinking) {
    nlohmann::json systemValue;
    if (cachedPrefix && !cachedPrefix->empty()) {
        // The marked block comes first because the cache covers the prompt up to and including the
        // mark. The variable text follows unmarked, so changing it leaves the cached part usable.
        systemValue = nlohmann::json::array(
            {{{"type", "text"}, {"text", *cachedPrefix}, {"cache_control", {{"type", "ephemeral"}}}},
             {{"type", "text"}, {"text", system}}});
    } else if (system.size() < kCacheThresholdBytes) {
        systemValue = system;
    } else {
        // array() fixes the outer type; with bare braces nlohmann infers array or object from the
        // shape of the elements.
        systemValue = nlohmann::json::array(
            {{{"type", "text"}, {"text", system}, {"cache_control", {{"type", "ephemeral"}}}}});
    }
    nlohmann::json body = {
        {"model", model},
        {"max_tokens", enableThinking ? 16000 : 4096},
        {"system", systemValue},
        {"tools", nlohmann::json::array(
                      {{{"name", schemaName}, {"description", schemaDescription}, {"input_schema", jsonSchema}}})},
        // Thinking does not allow a forced tool, so the model may then answer without it.
        {"tool_choice", enableThinking ? nlohmann::json{{"type", "auto"}}
                                       : nlohmann::json{{"type", "tool"}, {"name", schemaName}}},
        {"messages", nlohmann::json::array({{{"role", "user"}, {"content", userMessage}}})},
    };
    if (enableThinking) {
        // The thinking budget counts towards max_tokens and must stay below it: 16000 less 4000
        // leaves at least 12000 tokens for the tool call.
        body["thinking"] = {{"type", "enabled"}, {"budget_tokens", 4000}};
    }
    return AICloudRequest::post(AIProvider::anthropic, "/v1/messages", key, body, std::chrono::seconds(90));
}

HttpRequest openAIRequest(const std::string& key, const std::string& system, const std::string& userMessage,
                          const std::string& schemaName, const nlohmann::json& jsonSchema, const std::string& model,
                          bool isReasoningModel) {
    // Strict mode accepts only part of JSON Schema: an object must list all its properties as
    // required and set additionalProperties to false. The schema is passed on as given, so meeting
    // this is up to the caller.
    nlohmann::json body = {
        {"model", model},
        {"messages", nlohmann::json::array({{{"role", isReasoningModel ? "developer" : "system"}, {"content", system}},
                                            {{"role", "user"}, {"content", userMessage}}})},
        {"response_format",
         {{"type", "json_schema"}, {"json_schema", {{"name", schemaName}, {"strict", true}, {"schema", jsonSchema}}}}},
    };
    // Added only for a reasoning request, since models without reasoning reject the parameter.
    if (isReasoningModel) {
        body["reasoning_effort"] = "medium";
    }
    return AICloudRequest::post(AIProvider::openai, "/v1/chat/completions", key, body,
                                std::chrono::seconds(isReasoningModel ? 120 : 60));
}

std::string callAnthropic(const std::string& key, const std::string& system,
                          const std::optional<std::string>& cachedPrefix, const std::string& userMessage,
                          const std::string& schemaName, const std::string& schemaDescription,
                          const nlohmann::json& jsonSchema, const std::string& model, bool enableThinking) {
    const HttpResponse response = AICloudRequest::send(anthropicRequest(
        key, system, cachedPrefix, userMessage, schemaName, schemaDescription, jsonSchema, model, enableThinking));
    checkStatus(response);
    // Text or thinking blocks can precede the tool call, so the list is searched instead of taking
    // its first entry. With thinking on, the model may also answer in text alone, which ends in
    // the error below.
    const auto blocks =
        AIProviderResponses::decodeAnthropic(response.body, AIProviderResponses::AnthropicField::input);
    // Only the first tool_use block counts, even when it lacks its input and a later one has it.
    const auto toolUse =
        std::find_if(blocks.begin(), blocks.end(), [](const auto& block) { return block.type == "tool_use"; });
    if (toolUse == blocks.end() || !toolUse->input) {
        throw Error("Anthropic response had no tool_use block");
    }
    std::string text;
    // dump() throws on strings that are not UTF-8. Translating that here gives the caller the same
    // Error type as for other unusable answers.
    try {
        text = toolUse->input->toAny().dump();
    } catch (const nlohmann::json::type_error&) {
        throw Error("Couldn't reserialize Anthropic tool_use input");
    }
    if (!isValidUTF8(text)) {
        throw Error("Couldn't reserialize Anthropic tool_use input");
    }
    return text;
}

std::string callOpenAI(const std::string& key, const std::string& system, const std::string& userMessage,
                       const std::string& schemaName, const nlohmann::json& jsonSchema, const std::string& model,
                       bool isReasoningModel) {
    const HttpResponse response = AICloudRequest::send(
        openAIRequest(key, system, userMessage, schemaName, jsonSchema, model, isReasoningModel));
    checkStatus(response);
    const auto contents = AIProviderResponses::decodeOpenAI(response.body);
    // The order of the tests matters: front() needs a non-empty vector, and the text can be looked
    // at only once the optional is known to hold one. Only the first choice counts, so a null
    // there fails even when a later choice has content.
    if (contents.empty() || !contents.front() || contents.front()->empty()) {
        throw Error("Empty OpenAI response");
    }
    return *contents.front();
}

std::string call(const std::string& system, const std::optional<std::string>& cachedSystemPrefix,
                 const std::string& userMessage, const std::string& schemaName, const std::string& schemaDescription,
                 const nlohmann::json& jsonSchema, const std::optional<std::string>& modelOverride,
                 bool enableThinking, const std::optional<AIRequestContext>& context) {
    // current() must run only when no context was passed, which value_or() would not ensure
    // because it evaluates its argument first. A worker would then wait for the main queue while
    // the main thread waits for the worker.
    const AIRequestContext state = context ? *context : AIRequestContext::current();
    switch (state.provider) {
        case AIProvider::local: {
            // The local shared_ptr keeps the runner alive until complete() returns, even if
            // another one is installed meanwhile.
            const std::shared_ptr<LocalLLMRunner> runner = LocalLLM::runner();
            if (!runner) {
                throw AITransformError::localUnavailable();
            }
            // The local path uses the selected model; modelOverride, schemaName and
            // schemaDescription have no effect here.
            return runner->complete(state.selectedModelID.value_or(""), joinedSystem(cachedSystemPrefix, system),
                                    userMessage, localSchemaText(jsonSchema), enableThinking);
        }
        case AIProvider::anthropic: {
            const std::optional<std::string> key = AIKeychain::load(AIProvider::anthropic);
            if (!key) {
                throw AITransformError::noKey();
            }
            return callAnthropic(*key, system, cachedSystemPrefix, userMessage, schemaName, schemaDescription,
                                 jsonSchema, modelOverride.value_or("claude-sonnet-4-6"), enableThinking);
        }
        case AIProvider::openai: {
            const std::optional<std::string> key = AIKeychain::load(AIProvider::openai);
            if (!key) {
                throw AITransformError::noKey();
            }
            // Only the default reasoning model is asked as one; an override never is.
            const bool reasoning = enableThinking && !modelOverride;
            // With thinking on and no override this gives "o4-mini", asked as a reasoning request
            // with 120 s. With thinking on and an override, the named model gets an ordinary
            // request with 60 s, so thinking has no effect. With thinking off and no override it
            // is "gpt-4o-2024-08-06".
            const std::string model = modelOverride.value_or(enableThinking ? "o4-mini" : "gpt-4o-2024-08-06");
            return callOpenAI(*key, joinedSystem(cachedSystemPrefix, system), userMessage, schemaName, jsonSchema,
                              model, reasoning);
        }
    }
    // Each case above returns or throws, so this is reached only when the provider matches none of
    // them. Leaving out a default label lets compilers warn when a new enumerator has no case.
    throw AITransformError::noActiveProvider();
}

}  // namespace vantrel::AIStructuredCall
