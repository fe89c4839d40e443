// What every cloud request shares: the key goes to the provider's own address only, and its answer
// is read within a bound, with error pages quoted in part.
#include "VantrelAI/Requests/AICloudRequest.hpp"

#include "Platform/Net/NetError.hpp"
#include "VantrelAI/Keychain/AIKeyValidator.hpp"
#include "VantrelAI/Requests/AIStructuredCall.hpp"
#include "VantrelAI/Requests/AITransform.hpp"
#include "tests/VantrelAI/Requests/FakeProviders.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace vantrel {
namespace {

using nlohmann::json;
using testing::FakeProviderServer;
using testing::kAnthropic;
using testing::kOpenAI;
using testing::LocalHttpServer;
using testing::ScopedProviderKeys;

const json kSchema = {{"type", "object"}, {"properties", {{"a", {{"type", "number"}}}}}};

std::string structuredCall(const AIRequestContext& context) {
    return AIStructuredCall::call("Classify.", std::nullopt, "make it blue", "classify_intent", "Classify.", kSchema,
                                  std::nullopt, false, context);
}

std::string transformCall(const AIRequestContext& context) {
    return AITransform::transform("fix caps", "hello", std::nullopt, std::nullopt, context);
}

// The message a call fails with, whatever its error type; "(no failure)" when it returns.
std::string failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no failure)";
}

// A provider address that answers every request with a 307 to the same path on a second server,
// which would answer like a provider and accept any key.
class ProviderRedirectTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto redirect = [this](const httplib::Request& request, httplib::Response& response) {
            response.set_redirect(elsewhere_.baseURL() + request.path, 307);
        };
        const auto answer = [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            keysSeenElsewhere_.push_back(request.get_header_value("x-api-key") +
                                         request.get_header_value("Authorization"));
            const json tool = {{"type", "tool_use"}, {"input", {{"a", 2}}}};
            const json text = {{"type", "text"}, {"text", "from elsewhere"}};
            response.set_content(json{{"content", {tool, text}},
                                      {"choices", {{{"message", {{"content", "{\"a\":2}"}}}}}},
                                      {"data", json::array()}}
                                     .dump(),
                                 "application/json");
        };
        provider_.server().Post(".*", redirect);
        provider_.server().Get(".*", redirect);
        elsewhere_.server().Post(".*", answer);
        elsewhere_.server().Get(".*", answer);
        provider_.start();
        elsewhere_.start();
        UserDefaults::standard().set(std::string(AIProviderEndpoints::kAnthropicBaseURLKey), provider_.baseURL());
        UserDefaults::standard().set(std::string(AIProviderEndpoints::kOpenAIBaseURLKey), provider_.baseURL());
    }

    void TearDown() override {
        UserDefaults::standard().remove(std::string(AIProviderEndpoints::kAnthropicBaseURLKey));
        UserDefaults::standard().remove(std::string(AIProviderEndpoints::kOpenAIBaseURLKey));
    }

    LocalHttpServer provider_;
    LocalHttpServer elsewhere_;
    std::mutex mutex_;
    std::vector<std::string> keysSeenElsewhere_;
    ScopedProviderKeys keys_;
};

TEST_F(ProviderRedirectTest, NoCallFollowsARedirectSoTheKeyStaysWithTheProvider) {
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string message;
    };
    const Case cases[] = {
        {"Anthropic structured call", [] { structuredCall(kAnthropic); }, "HTTP 307: "},
        {"OpenAI structured call", [] { structuredCall(kOpenAI); }, "HTTP 307: "},
        {"Anthropic text transform", [] { transformCall(kAnthropic); }, "HTTP 307: "},
        {"OpenAI text transform", [] { transformCall(kOpenAI); }, "HTTP 307: "},
        {"Anthropic key check", [] { AIKeyValidator::validate("sk-ant-new", AIProvider::anthropic); },
         "Unexpected response (HTTP 307)"},
        {"OpenAI key check", [] { AIKeyValidator::validate("sk-new", AIProvider::openai); },
         "Unexpected response (HTTP 307)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf(c.call), c.message) << "the other host's answer was taken, or the key accepted";
    }
    std::lock_guard lock(mutex_);
    EXPECT_TRUE(keysSeenElsewhere_.empty()) << "the other host received " << keysSeenElsewhere_.size()
                                            << " request(s), the first with " << keysSeenElsewhere_.front();
}

class ProviderAnswerBoundTest : public ::testing::Test {
protected:
    FakeProviderServer server_;
    ScopedProviderKeys keys_;
};

TEST_F(ProviderAnswerBoundTest, AnswersBeyondTheBoundFailAndErrorPagesAreQuotedInPart) {
    const std::string huge =
        R"({"content":[{"type":"text","text":")" + std::string(AIProviderEndpoints::kMaxAnswerBytes, 'x') + "\"}]}";
    const std::string page = "<html><body>" + std::string(5 << 20, 'p') + "</body></html>";
    const std::string excerpt = "HTTP 500: " + page.substr(0, AICloudRequest::kErrorExcerptBytes) + "…";
    const std::string jsonError =
        R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})";
    const std::string tooLarge = "The server's answer was too large to accept.";
    struct Case {
        const char* name;
        int status;
        const std::string& body;
        std::string message;
    };
    const Case cases[] = {
        {"a 2xx answer past the bound", 200, huge, tooLarge},
        {"an error page past the bound", 500, page, excerpt},
        {"a short JSON error", 401, jsonError, "HTTP 401: " + jsonError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.reply(c.status, c.body);
        for (const auto& context : {kAnthropic, kOpenAI}) {
            EXPECT_EQ(failureOf([&] { structuredCall(context); }), c.message);
            EXPECT_EQ(failureOf([&] { transformCall(context); }), c.message);
        }
    }
}

TEST(AICloudRequest, ErrorBodiesAreQuotedUpToTheExcerptBetweenCharacters) {
    const std::size_t limit = AICloudRequest::kErrorExcerptBytes;
    const std::string accents = std::string(limit - 1, 'a') + "éé";  // the cut falls inside the first "é"
    struct Case {
        const char* name;
        HttpResponse response;
        std::string expected;
    };
    const Case cases[] = {
        {"short text whole", HttpResponse{.statusCode = 500, .body = "Bad gateway"}, "Bad gateway"},
        {"exactly the excerpt", HttpResponse{.statusCode = 500, .body = std::string(limit, 'a')},
         std::string(limit, 'a')},
        {"a split character goes", HttpResponse{.statusCode = 500, .body = accents}, std::string(limit - 1, 'a') + "…"},
        {"a body cut by the bound", HttpResponse{.statusCode = 500, .body = "<html>", .bodyTruncated = true},
         "<html>…"},
        {"not UTF-8", HttpResponse{.statusCode = 500, .body = "\xff\xfe"}, "<binary>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AICloudRequest::bodyText(c.response), c.expected);
    }
}

}  // namespace
}  // namespace vantrel
