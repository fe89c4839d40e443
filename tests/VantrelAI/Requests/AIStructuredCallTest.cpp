#include "VantrelAI/Requests/AIStructuredCall.hpp"

#include "Platform/Net/NetError.hpp"
#include "tests/VantrelAI/Requests/FakeProviders.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "VantrelAI/Keychain/AIKeyState.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantrel {
namespace {

using nlohmann::json;
using testing::FakeProviderServer;
using testing::ScopedLocalRunner;
using testing::ScopedProviderKeys;

using testing::kAnthropic;
using testing::kOpenAI;
using testing::messageOf;

const json kSchema = {{"type", "object"},
                      {"properties", {{"intent", {{"type", "string"}}}}},
                      {"required", json::array({"intent"})},
                      {"additionalProperties", false}};

json toolUseReply(const json& input) {
    return {{"id", "msg_1"},
            {"type", "message"},
            {"role", "assistant"},
            {"content", json::array({{{"type", "text"}, {"text", "Classifying."}},
                                     {{"type", "tool_use"}, {"id", "toolu_1"}, {"name", "classify_intent"},
                                      {"input", input}}})},
            {"stop_reason", "tool_use"}};
}

json chatReply(const json& content) {
    return {{"id", "chatcmpl-1"},
            {"object", "chat.completion"},
            {"choices", json::array({{{"index", 0},
                                      {"message", {{"role", "assistant"}, {"content", content}}},
                                      {"finish_reason", "stop"}}})}};
}

std::string callWith(const AIRequestContext& context, const std::string& system = "Classify.",
                     const std::optional<std::string>& prefix = std::nullopt,
                     const std::optional<std::string>& modelOverride = std::nullopt, bool thinking = false) {
    return AIStructuredCall::call(system, prefix, "make it blue", "classify_intent", "Classify the request.", kSchema,
                                  modelOverride, thinking, context);
}

TEST(JSONValueTest, DecodesEveryCaseInOrderAndWritesWholeNumbersAsIntegers) {
    const JSONValue mixed = JSONValue::decode(std::string_view(R"([1, "a", true, null, false, 2.5, {"k": []}])"));
    ASSERT_TRUE(std::holds_alternative<JSONValue::Array>(mixed.storage()));
    const auto& items = std::get<JSONValue::Array>(mixed.storage());
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[0], JSONValue(1.0));
    EXPECT_EQ(items[1], JSONValue(std::string("a")));
    EXPECT_EQ(items[2], JSONValue(true)) << "true never decodes as a number";
    EXPECT_EQ(items[3], JSONValue(JSONValue::Null{}));
    EXPECT_EQ(items[4], JSONValue(false));
    EXPECT_TRUE(std::holds_alternative<JSONValue::Object>(items[6].storage()));

    const json plain = JSONValue::decode(std::string_view(R"({"a": 3.0, "b": 2.5, "c": 1e15, "d": -0.0, "e": -7})"))
                           .toAny();
    EXPECT_TRUE(plain["a"].is_number_integer());
    EXPECT_EQ(plain["a"].get<std::int64_t>(), 3);
    EXPECT_TRUE(plain["b"].is_number_float());
    EXPECT_TRUE(plain["c"].is_number_float()) << "1e15 is not below the bound";
    EXPECT_TRUE(plain["d"].is_number_integer());
    EXPECT_EQ(plain["d"].dump(), "0");
    EXPECT_EQ(plain["e"].get<std::int64_t>(), -7);

    EXPECT_THROW(JSONValue::decode(std::string_view("{\"a\": ")), JSONDecodingError);
    EXPECT_THROW(JSONValue::decode(std::string_view("{\"a\": 1e400}")), JSONDecodingError);  // no double holds it
    EXPECT_THROW(JSONValue::decode(json::binary({1, 2})), JSONDecodingError);
}

class AIStructuredCallTest : public ::testing::Test {
protected:
    FakeProviderServer server;
    ScopedProviderKeys keys;
};

TEST_F(AIStructuredCallTest, AnthropicForcesTheToolAndReturnsItsInputAsJSON) {
    server.reply(toolUseReply({{"intent", "edit"}, {"weight", 3.0}, {"ratio", 0.5}}));
    const std::string result = callWith(kAnthropic);

    EXPECT_EQ(json::parse(result), json::parse(R"({"intent":"edit","weight":3,"ratio":0.5})"));
    EXPECT_NE(result.find("\"weight\":3"), std::string::npos) << result;
    EXPECT_EQ(result.find("\"weight\":3."), std::string::npos) << "3.0 is written as the integer 3: " << result;
    EXPECT_EQ(result.find(' '), std::string::npos) << "compact JSON";

    const auto request = server.last();
    EXPECT_EQ(request.path, "/v1/messages");
    EXPECT_EQ(request.apiKey, "sk-ant-test");
    EXPECT_EQ(request.version, "2023-06-01");
    EXPECT_EQ(request.contentType, "application/json");
    EXPECT_EQ(request.authorization, "");
    EXPECT_EQ(request.body, json::parse(R"({
        "model": "claude-sonnet-4-6",
        "max_tokens": 4096,
        "system": "Classify.",
        "tools": [{"name": "classify_intent", "description": "Classify the request.", "input_schema": {
            "type": "object", "properties": {"intent": {"type": "string"}}, "required": ["intent"],
            "additionalProperties": false}}],
        "tool_choice": {"type": "tool", "name": "classify_intent"},
        "messages": [{"role": "user", "content": "make it blue"}]
    })"));
}

TEST_F(AIStructuredCallTest, AnthropicMarksLongSystemPromptsAndPrefixesForTheCache) {
    server.reply(toolUseReply({{"intent", "edit"}}));
    const json ephemeral = {{"type", "ephemeral"}};
    // "é" is two bytes in UTF-8: the threshold counts bytes, not characters.
    const std::string bytes3999 = std::string(1999, 'x') + std::string(1000, 'x') + std::string(500, 'x') +
                                  [] { std::string s; for (int i = 0; i < 250; ++i) s += "é"; return s; }();
    ASSERT_EQ(bytes3999.size(), 3999u);
    const std::string bytes4000 = bytes3999 + "x";

    struct Case {
        std::string system;
        std::optional<std::string> prefix;
        json expected;
    };
    const std::vector<Case> cases = {
        {bytes3999, std::nullopt, bytes3999},
        {bytes4000, std::nullopt, json::array({{{"type", "text"}, {"text", bytes4000}, {"cache_control", ephemeral}}})},
        {bytes4000, std::string(), json::array({{{"type", "text"}, {"text", bytes4000}, {"cache_control", ephemeral}}})},
        {"short", std::string(), "short"},
        {"tail", std::string("stable head"),
         json::array({{{"type", "text"}, {"text", "stable head"}, {"cache_control", ephemeral}},
                      {{"type", "text"}, {"text", "tail"}}})},
        {bytes4000, std::string("p"),
         json::array({{{"type", "text"}, {"text", "p"}, {"cache_control", ephemeral}},
                      {{"type", "text"}, {"text", bytes4000}}})},
    };
    for (const Case& c : cases) {
        callWith(kAnthropic, c.system, c.prefix);
        EXPECT_EQ(server.last().body["system"], c.expected) << c.system.size() << " bytes, prefix " << c.prefix.has_value();
    }
}

TEST_F(AIStructuredCallTest, AnthropicThinkingLetsTheModelChooseAndThenMayFindNoTool) {
    server.reply(json{{"content", json::array({{{"type", "thinking"}, {"thinking", "hm"}},
                                                {{"type", "text"}, {"text", "No tool."}}})}});
    EXPECT_EQ(messageOf<AIStructuredCall::Error>([] { callWith(kAnthropic, "S", std::nullopt, "claude-opus", true); }),
              "Anthropic response had no tool_use block");
    const json body = server.last().body;
    EXPECT_EQ(body["model"], "claude-opus");
    EXPECT_EQ(body["max_tokens"], 16000);
    EXPECT_EQ(body["thinking"], json::parse(R"({"type":"enabled","budget_tokens":4000})"));
    EXPECT_EQ(body["tool_choice"], json::parse(R"({"type":"auto"})"));
    EXPECT_EQ(AIStructuredCall::anthropicRequest("k", "s", std::nullopt, "u", "n", "d", kSchema, "m", true).timeout,
              std::chrono::seconds(90));
}

TEST_F(AIStructuredCallTest, AnthropicAnswersThatCannotBeUsed) {
    struct Case {
        int status;
        std::string body;
        std::string message;
    };
    const std::string overloaded = R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})";
    const std::vector<Case> cases = {
        {529, overloaded, "HTTP 529: " + overloaded},
        {500, std::string("\xff\xfe", 2), "HTTP 500: <binary>"},
        // Only the first tool_use block counts, even when a later one has the input.
        {200, R"({"content":[{"type":"tool_use","name":"t"},{"type":"tool_use","name":"t","input":{"a":1}}]})",
         "Anthropic response had no tool_use block"},
        {200, R"({"content":[{"type":"tool_use","name":"t","input":null}]})", "Anthropic response had no tool_use block"},
        {200, R"({"content":[]})", "Anthropic response had no tool_use block"},
    };
    for (const Case& c : cases) {
        server.reply(c.status, c.body);
        EXPECT_EQ(messageOf<AIStructuredCall::Error>([] { callWith(kAnthropic); }), c.message) << c.body;
    }

    server.reply(200, "<html>Bad gateway</html>");
    EXPECT_THROW(callWith(kAnthropic), JSONDecodingError);
    server.reply(200, R"({"content":[],"usage":{"input_tokens":1e400}})");
    EXPECT_THROW(callWith(kAnthropic), JSONDecodingError);
    server.reply(200, R"({"id":"msg_1"})");
    try {
        callWith(kAnthropic);
        FAIL() << "a reply without content decoded";
    } catch (const JSONDecodingError& error) {
        EXPECT_EQ(error.kind(), JSONDecodingError::Kind::keyNotFound);
    }
}

// A tool input {"a": [[...]]} with `arrays` arrays, inside the answer's object, content list and
// block: the body nests arrays + 4 levels deep.
std::string nestedToolUseAnswer(std::size_t arrays) {
    return R"({"content":[{"type":"tool_use","input":{"a":)" + std::string(arrays, '[') + std::string(arrays, ']') +
           "}}]}";
}

TEST_F(AIStructuredCallTest, AnswersNestedDeeperThanTheBoundFailToDecodeInsteadOfOverflowingTheStack) {
    const std::size_t deepest = kMaxJSONNestingDepth - 4;
    server.reply(200, nestedToolUseAnswer(deepest));
    const json input = json::parse(callWith(kAnthropic));
    const json* inner = &input["a"];
    std::size_t depth = 0;
    while (inner->is_array() && !inner->empty()) {
        inner = &inner->front();
        ++depth;
    }
    EXPECT_EQ(depth + 1, deepest) << "an answer at the bound comes back whole";

    for (const std::size_t arrays : {deepest + 1, std::size_t{20000}}) {
        SCOPED_TRACE(arrays);
        server.reply(200, nestedToolUseAnswer(arrays));
        try {
            callWith(kAnthropic);
            ADD_FAILURE() << "a too deep answer decoded";
        } catch (const JSONDecodingError& error) {
            EXPECT_EQ(error.kind(), JSONDecodingError::Kind::dataCorrupted);
            EXPECT_NE(std::string(error.what()).find("nest deeper than 256"), std::string::npos) << error.what();
        }
        // The same depth in a chat answer: its object and arrays + 3 arrays.
        const std::string deepChoice = R"({"choices":[{"message":{"content":"{}"}}],"x":)" +
                                       std::string(arrays + 3, '[') + std::string(arrays + 3, ']') + "}";
        server.reply(200, deepChoice);
        EXPECT_THROW(callWith(kOpenAI), JSONDecodingError);
    }

    // A tree built elsewhere is held to the same bound, and brackets inside strings do not count.
    json tree = json::array();
    for (std::size_t level = 0; level < kMaxJSONNestingDepth; ++level) {
        tree = json::array({std::move(tree)});
    }
    EXPECT_THROW(JSONValue::decode(tree), JSONDecodingError);
    EXPECT_FALSE(nestsDeeperThan("{\"a\": \"[[[[\\\"[[[[\"}", 1));
    EXPECT_TRUE(nestsDeeperThan("[[\"]]\"", 1));
}

TEST_F(AIStructuredCallTest, OpenAIUsesTheStrictSchemaAndReturnsTheContentUnchanged) {
    server.reply(chatReply(" {\"intent\": \"edit\"} "));
    EXPECT_EQ(callWith(kOpenAI, "Rules.", std::string("Head")), " {\"intent\": \"edit\"} ");

    const auto request = server.last();
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_EQ(request.authorization, "Bearer sk-openai-test");
    EXPECT_EQ(request.contentType, "application/json");
    EXPECT_EQ(request.apiKey, "");
    EXPECT_EQ(request.body, json::parse(R"({
        "model": "gpt-4o-2024-08-06",
        "messages": [{"role": "system", "content": "Head\n\nRules."}, {"role": "user", "content": "make it blue"}],
        "response_format": {"type": "json_schema", "json_schema": {"name": "classify_intent", "strict": true,
            "schema": {"type": "object", "properties": {"intent": {"type": "string"}}, "required": ["intent"],
                       "additionalProperties": false}}}
    })"));

    callWith(kOpenAI, "Rules.", std::string());
    EXPECT_EQ(server.last().body["messages"][0]["content"], "Rules.") << "an empty prefix counts as none";
}

TEST_F(AIStructuredCallTest, OpenAIThinkingIsAReasoningRequestOnlyWithTheDefaultModel) {
    server.reply(chatReply("{}"));
    callWith(kOpenAI, "S", std::nullopt, std::nullopt, true);
    json body = server.last().body;
    EXPECT_EQ(body["model"], "o4-mini");
    EXPECT_EQ(body["messages"][0]["role"], "developer");
    EXPECT_EQ(body["reasoning_effort"], "medium");

    callWith(kOpenAI, "S", std::nullopt, std::string("gpt-4o-mini"), true);
    body = server.last().body;
    EXPECT_EQ(body["model"], "gpt-4o-mini");
    EXPECT_EQ(body["messages"][0]["role"], "system");
    EXPECT_FALSE(body.contains("reasoning_effort"));

    EXPECT_EQ(AIStructuredCall::openAIRequest("k", "s", "u", "n", kSchema, "o4-mini", true).timeout,
              std::chrono::seconds(120));
    EXPECT_EQ(AIStructuredCall::openAIRequest("k", "s", "u", "n", kSchema, "gpt-4o-mini", false).timeout,
              std::chrono::seconds(60));
}

TEST_F(AIStructuredCallTest, OpenAIEmptyAnswersAndErrors) {
    const std::vector<json> empty = {json{{"choices", json::array()}}, chatReply(nullptr), chatReply(""),
                                     json{{"choices", json::array({{{"message", {{"role", "assistant"}}}}})}}};
    for (const json& reply : empty) {
        server.reply(reply);
        EXPECT_EQ(messageOf<AIStructuredCall::Error>([] { callWith(kOpenAI); }), "Empty OpenAI response") << reply;
    }
    server.reply(chatReply("   "));
    EXPECT_EQ(callWith(kOpenAI), "   ");

    const std::string unauthorized = R"({"error":{"message":"Incorrect API key provided","type":"invalid_request_error"}})";
    server.reply(401, unauthorized);
    EXPECT_EQ(messageOf<AIStructuredCall::Error>([] { callWith(kOpenAI); }), "HTTP 401: " + unauthorized);
    server.reply(200, R"({"choices": "none"})");
    EXPECT_THROW(callWith(kOpenAI), JSONDecodingError);
}

TEST_F(AIStructuredCallTest, ATransportTimeOutPassesThroughUnchanged) {
    AICloudRequest::setTimeoutLimitForTesting(std::chrono::milliseconds(300));
    server.stall();
    try {
        callWith(kOpenAI);
        FAIL() << "a stalled provider answered";
    } catch (const NetError& error) {
        EXPECT_EQ(error.kind(), NetError::Kind::timedOut);
    }
}

TEST_F(AIStructuredCallTest, NoStoredKeySendsNothing) {
    AIKeychain::deleteKey(AIProvider::anthropic);
    AIKeychain::deleteKey(AIProvider::openai);
    for (const AIRequestContext& context : {kAnthropic, kOpenAI}) {
        EXPECT_EQ(messageOf<AITransformError>([&] { callWith(context); }), "Missing API key");
    }
    EXPECT_TRUE(server.received().empty());
}

TEST(AIStructuredCallLocalTest, LocalRunnerGetsTheJoinedSystemAndTheSortedSchema) {
    ScopedLocalRunner local;
    local.runner->answer = "{\"intent\":\"question\"}";
    const json schema = json::parse(R"({"type":"object","required":["b","a"],"properties":{"b":{},"a":{}}})");

    const std::string result = AIStructuredCall::call("Rules.", std::string("Head"), "what is this?", "n", "d", schema,
                                                      std::string("ignored-model"), true,
                                                      AIRequestContext{AIProvider::local, std::string("qwen3-4b")});
    EXPECT_EQ(result, "{\"intent\":\"question\"}");
    ASSERT_EQ(local.runner->calls.size(), 1u);
    const auto& call = local.runner->calls[0];
    EXPECT_EQ(call.modelID, "qwen3-4b");
    EXPECT_EQ(call.system, "Head\n\nRules.");
    EXPECT_EQ(call.user, "what is this?");
    EXPECT_EQ(call.schema, R"({"properties":{"a":{},"b":{}},"required":["b","a"],"type":"object"})");
    EXPECT_TRUE(call.enableThinking);

    AIStructuredCall::call("Rules.", std::string(), "u", "n", "d", schema, std::nullopt, false,
                           AIRequestContext{AIProvider::local, std::nullopt});
    EXPECT_EQ(local.runner->calls[1].modelID, "") << "no selection gives the empty model id";
    EXPECT_EQ(local.runner->calls[1].system, "Rules.");

    LocalLLM::setRunner(nullptr);
    EXPECT_EQ(messageOf<AITransformError>([] { callWith(AIRequestContext{AIProvider::local, std::nullopt}); }),
              "Couldn't reach the on-device model service.");
}

TEST(AIStructuredCallLocalTest, ACallOffTheMainThreadReadsTheProcessStateOnTheMainThread) {
    ScopedLocalRunner local;
    local.runner->answer = "{}";
    AIKeyState::shared().activeProvider.set(AIProvider::local);
    const std::optional<std::string> previousSelection = LocalModelStore::shared().selectedModelID.get();
    LocalModelStore::shared().selectedModelID.set(std::string("qwen3-1.7b"));

    std::atomic<bool> done{false};
    std::string result;
    std::thread worker([&] {
        result = AIStructuredCall::call("s", std::nullopt, "u", "n", "d", kSchema, std::nullopt, false);
        done = true;
    });
    EXPECT_TRUE(runMainQueueUntil([&] { return done.load(); }, std::chrono::seconds(30)));
    worker.join();
    LocalModelStore::shared().selectedModelID.set(previousSelection);

    EXPECT_EQ(result, "{}");
    ASSERT_EQ(local.runner->calls.size(), 1u);
    EXPECT_EQ(local.runner->calls[0].modelID, "qwen3-1.7b");
}

}  // namespace
}  // namespace vantrel
