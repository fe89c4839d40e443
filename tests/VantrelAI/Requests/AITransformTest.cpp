#include "VantrelAI/Requests/AITransform.hpp"

#include "Platform/Net/NetError.hpp"
#include "VantrelAI/Requests/JSONValue.hpp"
#include "tests/VantrelAI/Requests/FakeProviders.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using nlohmann::json;
using testing::FakeProviderServer;
using testing::ScopedLocalRunner;
using testing::ScopedProviderKeys;

using testing::kAnthropic;
using testing::kOpenAI;
using testing::messageOf;
const AIRequestContext kLocal{AIProvider::local, std::string("qwen3-4b")};

json textReply(const json& blocks) { return {{"id", "msg_1"}, {"type", "message"}, {"content", blocks}}; }
json shortChatReply(const json& content) {
    return {{"choices", json::array({{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}}})}};
}

class AITransformTest : public ::testing::Test {
protected:
    FakeProviderServer server;
    ScopedProviderKeys keys;
};

TEST_F(AITransformTest, DefaultPromptAndRequestsOfBothProviders) {
    EXPECT_EQ(AITransform::kDefaultSystemPrompt.size(), 755u);
    EXPECT_EQ(AITransform::userTurn("fix caps", "hello world"), "Instruction: fix caps\n\nText:\nhello world");

    server.reply(textReply(json::array({{{"type", "text"}, {"text", "\n Hallo Welt \n"}}})));
    EXPECT_EQ(AITransform::transform("translate to german", "hello world", std::nullopt, std::nullopt, kAnthropic),
              "Hallo Welt");
    auto request = server.last();
    EXPECT_EQ(request.path, "/v1/messages");
    EXPECT_EQ(request.apiKey, "sk-ant-test");
    EXPECT_EQ(request.version, "2023-06-01");
    EXPECT_EQ(request.contentType, "application/json");
    EXPECT_EQ(request.body, (json{{"model", "claude-haiku-4-5-20251001"},
                                  {"max_tokens", 4096},
                                  {"system", std::string(AITransform::kDefaultSystemPrompt)},
                                  {"messages", json::array({{{"role", "user"},
                                                             {"content", "Instruction: translate to german\n\n"
                                                                         "Text:\nhello world"}}})}}));

    server.reply(shortChatReply("Hallo Welt"));
    EXPECT_EQ(AITransform::transform("translate", "hi", std::string("Be brief."), std::nullopt, kOpenAI), "Hallo Welt");
    request = server.last();
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_EQ(request.authorization, "Bearer sk-openai-test");
    EXPECT_EQ(request.body, (json{{"model", "gpt-4o-mini"},
                                  {"messages", json::array({{{"role", "system"}, {"content", "Be brief."}},
                                                            {{"role", "user"},
                                                             {"content", "Instruction: translate\n\nText:\nhi"}}})}}));

    AITransform::transform("t", "x", std::string(), std::string("gpt-4.1"), kOpenAI);
    EXPECT_EQ(server.last().body["messages"][0]["content"], "") << "an empty override is sent as it is";
    EXPECT_EQ(server.last().body["model"], "gpt-4.1");
    EXPECT_EQ(AITransform::openAIRequest("k", "s", "i", "t", "m").timeout, std::chrono::seconds(60));
    EXPECT_EQ(AITransform::anthropicRequest("k", "s", false, "i", "t", "m").timeout, std::chrono::seconds(60));
}

TEST_F(AITransformTest, AnthropicCachesOnlySystemPromptsOf4000BytesOrMore) {
    server.reply(textReply(json::array({{{"type", "text"}, {"text", "ok"}}})));
    const std::string bytes3999(3999, 'p');
    AITransform::transform("i", "t", bytes3999, std::nullopt, kAnthropic);
    EXPECT_EQ(server.last().body["system"], bytes3999);
    const std::string bytes4000 = bytes3999 + "p";
    AITransform::transform("i", "t", bytes4000, std::nullopt, kAnthropic);
    EXPECT_EQ(server.last().body["system"],
              json::array({{{"type", "text"}, {"text", bytes4000}, {"cache_control", {{"type", "ephemeral"}}}}}));
}

TEST_F(AITransformTest, AnthropicTextBlocksAreJoinedAndOtherBlocksSkipped) {
    server.reply(textReply(json::array({{{"type", "text"}, {"text", "Hello "}},
                                        {{"type", "tool_use"}, {"id", "t"}, {"name", "x"}, {"input", json::object()}},
                                        {{"type", "text"}, {"text", "world"}}})));
    EXPECT_EQ(AITransform::transform("i", "t", std::nullopt, std::nullopt, kAnthropic), "Hello world");
}

TEST_F(AITransformTest, UnusableAnswersAndErrors) {
    struct Case {
        AIRequestContext context;
        int status;
        std::string body;
        std::string message;
    };
    const std::string unauthorized = R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})";
    const std::vector<Case> cases = {
        {kAnthropic, 200, textReply(json::array({{{"type", "text"}, {"text", " \n\n "}}})).dump(),
         "Empty response from provider"},
        {kAnthropic, 200, textReply(json::array()).dump(), "Empty response from provider"},
        {kOpenAI, 200, R"({"choices":[]})", "Empty response from provider"},
        {kOpenAI, 200, shortChatReply(nullptr).dump(), "Empty response from provider"},
        {kAnthropic, 401, unauthorized, "HTTP 401: " + unauthorized},
        {kOpenAI, 503, std::string("\x80", 1), "HTTP 503: <binary>"},
    };
    for (const Case& c : cases) {
        server.reply(c.status, c.body);
        EXPECT_EQ(messageOf<AITransformError>(
                      [&] { AITransform::transform("i", "t", std::nullopt, std::nullopt, c.context); }),
                  c.message)
            << c.body;
    }
    server.reply(200, "not json");
    EXPECT_THROW(AITransform::transform("i", "t", std::nullopt, std::nullopt, kOpenAI), JSONDecodingError);

    AICloudRequest::setTimeoutLimitForTesting(std::chrono::milliseconds(300));
    server.stall();
    EXPECT_THROW(AITransform::transform("i", "t", std::nullopt, std::nullopt, kAnthropic), NetError);
}

TEST_F(AITransformTest, MissingKeySendsNothing) {
    AIKeychain::deleteKey(AIProvider::openai);
    int chunks = 0;
    EXPECT_EQ(messageOf<AITransformError>([&] {
                  AITransform::transformStreaming("i", "t", std::nullopt, [&](const std::string&) { ++chunks; },
                                                  kOpenAI);
              }),
              "Missing API key");
    EXPECT_EQ(chunks, 0);
    EXPECT_TRUE(server.received().empty());
}

TEST_F(AITransformTest, CloudStreamingHandsOnTheWholeAnswerOnce) {
    server.reply(shortChatReply("  Hallo  "));
    std::vector<std::string> chunks;
    EXPECT_EQ(AITransform::transformStreaming(
                  "i", "t", std::nullopt, [&](const std::string& text) { chunks.push_back(text); }, kOpenAI),
              "Hallo");
    EXPECT_EQ(chunks, std::vector<std::string>{"Hallo"});
}

TEST(AITransformLocalTest, LocalAnswersAreReturnedUntouched) {
    ScopedLocalRunner local;
    local.runner->answer = "  spaced out \n";
    EXPECT_EQ(AITransform::transform("fix caps", "abc", std::nullopt, std::string("ignored"), kLocal),
              "  spaced out \n");
    const auto& call = local.runner->calls.at(0);
    EXPECT_EQ(call.modelID, "qwen3-4b");
    EXPECT_EQ(call.system, std::string(AITransform::kDefaultSystemPrompt));
    EXPECT_EQ(call.user, "Instruction: fix caps\n\nText:\nabc");
    EXPECT_EQ(call.schema, std::nullopt);
    EXPECT_FALSE(call.enableThinking);

    local.runner->answer = "";
    EXPECT_EQ(AITransform::transform("i", "t", std::nullopt, std::nullopt, AIRequestContext{AIProvider::local, {}}),
              "");
    EXPECT_EQ(local.runner->calls.at(1).modelID, "");

    LocalLLM::setRunner(nullptr);
    EXPECT_EQ(messageOf<AITransformError>([] { AITransform::transform("i", "t", std::nullopt, std::nullopt, kLocal); }),
              "Couldn't reach the on-device model service.");
}

TEST(AITransformLocalTest, LocalStreamingHandsOnEverythingSoFar) {
    ScopedLocalRunner local;
    local.runner->pieces = {"Hal", "lo", " "};
    std::vector<std::string> chunks;
    const auto collect = [&](const std::string& text) { chunks.push_back(text); };
    EXPECT_EQ(AITransform::transformStreaming("i", "t", std::string("Sys"), collect, kLocal), "Hallo");
    EXPECT_EQ(chunks, (std::vector<std::string>{"Hal", "Hallo", "Hallo "}));
    EXPECT_EQ(local.runner->calls.at(0).system, "Sys");

    chunks.clear();
    local.runner->pieces = {};
    EXPECT_EQ(messageOf<AITransformError>([&] { AITransform::transformStreaming("i", "t", {}, collect, kLocal); }),
              "Empty response from provider");
    local.runner->pieces = {" ", "\n"};
    EXPECT_EQ(messageOf<AITransformError>([&] { AITransform::transformStreaming("i", "t", {}, collect, kLocal); }),
              "Empty response from provider");
    EXPECT_EQ(chunks, (std::vector<std::string>{" ", " \n"}));

    chunks.clear();
    local.runner->pieces = {"Half"};
    local.runner->streamError = std::make_exception_ptr(std::runtime_error("helper: connection lost"));
    EXPECT_EQ(messageOf<std::runtime_error>([&] { AITransform::transformStreaming("i", "t", {}, collect, kLocal); }),
              "helper: connection lost");
    EXPECT_EQ(chunks, std::vector<std::string>{"Half"}) << "texts handed on before the failure stand";
}

}  // namespace
}  // namespace vantrel
