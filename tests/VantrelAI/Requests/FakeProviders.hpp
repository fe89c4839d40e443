#pragma once

#include "Platform/Foundation/UserDefaults.hpp"
#include "VantrelAI/Keychain/AIKeychain.hpp"
#include "VantrelAI/Providers/AIProviderEndpoints.hpp"
#include "VantrelAI/Providers/LocalLLM.hpp"
#include "VantrelAI/Requests/AICloudRequest.hpp"
#include "VantrelAI/Requests/AIRequestContext.hpp"
#include "tests/Support/LocalHttpServer.hpp"

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {

// One request as the fake provider received it.
struct ReceivedRequest {
    std::string path;
    std::string apiKey;
    std::string version;
    std::string authorization;
    std::string contentType;
    nlohmann::json body;
};

// Both cloud APIs on one local server, which the user defaults point the AI layer at. Every answer
// is the status and body the test sets; a stalled server answers only when the test ends.
class FakeProviderServer {
public:
    FakeProviderServer() {
        const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            std::unique_lock lock(mutex_);
            received_.push_back({request.path, request.get_header_value("x-api-key"),
                                 request.get_header_value("anthropic-version"),
                                 request.get_header_value("Authorization"), request.get_header_value("Content-Type"),
                                 nlohmann::json::parse(request.body, nullptr, false)});
            released_.wait(lock, [this] { return !stall_; });
            response.status = status_;
            response.set_content(replyBody_, "application/json");
        };
        server_.server().Post("/v1/messages", handler);
        server_.server().Post("/v1/chat/completions", handler);
        server_.start();
        UserDefaults::standard().set(std::string(AIProviderEndpoints::kAnthropicBaseURLKey), server_.baseURL());
        UserDefaults::standard().set(std::string(AIProviderEndpoints::kOpenAIBaseURLKey), server_.baseURL() + "/");
    }

    ~FakeProviderServer() {
        {
            std::lock_guard lock(mutex_);
            stall_ = false;
        }
        released_.notify_all();
        server_.stop();
        AICloudRequest::setTimeoutLimitForTesting(std::nullopt);
    }

    void reply(int status, std::string body) {
        std::lock_guard lock(mutex_);
        status_ = status;
        replyBody_ = std::move(body);
    }
    void reply(const nlohmann::json& body) { reply(200, body.dump()); }
    void stall() {
        std::lock_guard lock(mutex_);
        stall_ = true;
    }
    // Lets stalled requests have the answer set now.
    void release() {
        {
            std::lock_guard lock(mutex_);
            stall_ = false;
        }
        released_.notify_all();
    }

    std::vector<ReceivedRequest> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    ReceivedRequest last() {
        std::lock_guard lock(mutex_);
        return received_.empty() ? ReceivedRequest{} : received_.back();
    }

private:
    LocalHttpServer server_;
    std::mutex mutex_;
    std::condition_variable released_;
    std::vector<ReceivedRequest> received_;
    int status_ = 200;
    std::string replyBody_ = "{}";
    bool stall_ = false;
};

// Stores test keys for both cloud providers and removes them again.
class ScopedProviderKeys {
public:
    ScopedProviderKeys() {
        AIKeychain::save("sk-ant-test", AIProvider::anthropic);
        AIKeychain::save("sk-openai-test", AIProvider::openai);
    }
    ~ScopedProviderKeys() {
        AIKeychain::deleteKey(AIProvider::anthropic);
        AIKeychain::deleteKey(AIProvider::openai);
    }
};

// A local runner that records its calls and answers from a script.
class FakeLocalRunner : public LocalLLMRunner {
public:
    struct Call {
        std::string modelID;
        std::string system;
        std::string user;
        std::optional<std::string> schema;
        bool enableThinking = false;
    };

    std::string answer;
    std::vector<std::string> pieces;          // what completeStreaming yields
    std::exception_ptr streamError;           // ends the stream after the pieces when set
    std::vector<Call> calls;

    std::string complete(const std::string& modelID, const std::string& system, const std::string& user,
                         const std::optional<std::string>& jsonSchemaJSON, bool enableThinking) override {
        calls.push_back({modelID, system, user, jsonSchemaJSON, enableThinking});
        return answer;
    }

    std::shared_ptr<TextChunkStream> completeStreaming(const std::string& modelID, const std::string& system,
                                                       const std::string& user) override {
        calls.push_back({modelID, system, user, std::nullopt, false});
        auto stream = std::make_shared<TextChunkStream>();
        for (const std::string& piece : pieces) {
            stream->yield(piece);
        }
        streamError ? stream->finish(streamError) : stream->finish();
        return stream;
    }
};

// Installs a fake runner as the process's local runner for the scope of a test.
class ScopedLocalRunner {
public:
    ScopedLocalRunner() : runner(std::make_shared<FakeLocalRunner>()) {
        previous_ = LocalLLM::runner();
        LocalLLM::setRunner(runner);
    }
    ~ScopedLocalRunner() { LocalLLM::setRunner(previous_); }
    std::shared_ptr<FakeLocalRunner> runner;

private:
    std::shared_ptr<LocalLLMRunner> previous_;
};

// Requests to each cloud provider with its default model.
inline const AIRequestContext kAnthropic{AIProvider::anthropic, std::nullopt};
inline const AIRequestContext kOpenAI{AIProvider::openai, std::nullopt};

// The message of the Error that `work` throws, or "(no failure)".
template <typename Error>
std::string messageOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const Error& error) {
        return error.what();
    }
    return "(no failure)";
}

}  // namespace vantrel::testing
