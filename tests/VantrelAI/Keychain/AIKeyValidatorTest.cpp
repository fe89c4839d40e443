#include "VantrelAI/Keychain/AIKeyValidator.hpp"

#include "VantrelAI/Providers/AIProviderEndpoints.hpp"
#include "tests/Support/LocalHttpServer.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace vantrel {
namespace {

using Kind = AIKeyValidationError::Kind;

struct SeenRequest {
    std::string method;
    std::string path;
    std::string apiKey;
    std::string version;
    std::string authorization;
};

class AIKeyValidatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.server().Get("/v1/models", [this](const httplib::Request& request, httplib::Response& response) {
            std::unique_lock lock(mutex);
            seen.push_back({request.method, request.path, request.get_header_value("x-api-key"),
                            request.get_header_value("anthropic-version"), request.get_header_value("Authorization")});
            // A stalled provider answers only once the test is over.
            released.wait(lock, [this] { return !stall; });
            response.status = status;
            response.set_content(R"({"data":[]})", "application/json");
        });
        server.start();
        settings.set(std::string(AIProviderEndpoints::kAnthropicBaseURLKey), server.baseURL() + "/");
        settings.set(std::string(AIProviderEndpoints::kOpenAIBaseURLKey), server.baseURL());
        options.settings = &settings;
    }

    void TearDown() override {
        {
            std::lock_guard lock(mutex);
            stall = false;
        }
        released.notify_all();
        server.stop();
    }

    std::optional<Kind> failureOf(const std::string& key, AIProvider provider, std::string* message = nullptr,
                                  int* httpStatus = nullptr) {
        try {
            AIKeyValidator::validate(key, provider, options);
        } catch (const AIKeyValidationError& error) {
            if (message != nullptr) {
                *message = error.what();
            }
            if (httpStatus != nullptr) {
                *httpStatus = error.httpStatus();
            }
            return error.kind();
        }
        return std::nullopt;
    }

    std::vector<SeenRequest> requests() {
        std::lock_guard lock(mutex);
        return seen;
    }

    testing::TemporaryFolder folder;
    UserDefaults settings{"com.vantrel", folder / "config"};
    AIKeyValidator::Options options;
    std::mutex mutex;
    std::condition_variable released;
    bool stall = false;
    std::atomic<int> status{200};
    std::vector<SeenRequest> seen;
    testing::LocalHttpServer server;
};

TEST_F(AIKeyValidatorTest, SendsEachProvidersKeyCheck) {
    EXPECT_EQ(failureOf("sk-ant-key", AIProvider::anthropic), std::nullopt);
    EXPECT_EQ(failureOf("sk-key", AIProvider::openai), std::nullopt);

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].path, "/v1/models");
    EXPECT_EQ(sent[0].apiKey, "sk-ant-key");
    EXPECT_EQ(sent[0].version, "2023-06-01");
    EXPECT_EQ(sent[0].authorization, "");
    EXPECT_EQ(sent[1].method, "GET");
    EXPECT_EQ(sent[1].path, "/v1/models");
    EXPECT_EQ(sent[1].authorization, "Bearer sk-key");
    EXPECT_EQ(sent[1].apiKey, "");
}

TEST_F(AIKeyValidatorTest, MapsTheAnswerStatus) {
    struct Case {
        int status;
        std::optional<Kind> expected;
        const char* message;
    };
    const Case cases[] = {
        {200, std::nullopt, ""},
        {204, std::nullopt, ""},
        {401, Kind::unauthorized, "Key rejected by provider"},
        {403, Kind::unauthorized, "Key rejected by provider"},
        {404, Kind::unexpected, "Unexpected response (HTTP 404)"},
        {500, Kind::unexpected, "Unexpected response (HTTP 500)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        status = c.status;
        for (AIProvider provider : {AIProvider::anthropic, AIProvider::openai}) {
            std::string message;
            int httpStatus = 0;
            EXPECT_EQ(failureOf("sk-key", provider, &message, &httpStatus), c.expected);
            if (c.expected) {
                EXPECT_EQ(message, c.message);
                EXPECT_EQ(httpStatus, c.status);
            }
        }
    }
}

TEST_F(AIKeyValidatorTest, StalledAnswerEndsAsNetworkError) {
    stall = true;
    options.timeout = std::chrono::milliseconds(300);
    std::string message;
    EXPECT_EQ(failureOf("sk-key", AIProvider::openai, &message), Kind::network);
    EXPECT_EQ(message.rfind("Network error: ", 0), 0u) << message;
    EXPECT_GT(message.size(), std::string("Network error: ").size());
}

TEST_F(AIKeyValidatorTest, UnreachableProviderIsANetworkError) {
    server.stop();
    std::string message;
    EXPECT_EQ(failureOf("sk-key", AIProvider::anthropic, &message), Kind::network);
    EXPECT_EQ(message.rfind("Network error: ", 0), 0u) << message;
}

TEST_F(AIKeyValidatorTest, SendsNothingForLocalOrForAKeyWithControlCharacters) {
    EXPECT_EQ(failureOf("", AIProvider::local), std::nullopt);
    std::string message;
    EXPECT_EQ(failureOf("sk-key\r\nX-Injected: yes", AIProvider::openai, &message), Kind::invalidKey);
    EXPECT_NE(message.find("line break"), std::string::npos);
    EXPECT_EQ(failureOf("sk-ant-key\n", AIProvider::anthropic), Kind::invalidKey);
    EXPECT_TRUE(requests().empty());
}

}  // namespace
}  // namespace vantrel
