#pragma once

#include "Platform/Foundation/DispatchSemaphore.hpp"
#include "VantrelAI/Providers/LocalAIHelperIPC.hpp"
#include "VantrelAI/Providers/LocalLLMRunner.hpp"
#include "VantrelAILocal/LocalAIHelperServer.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::testing {

// The helper's collaborators for in-process tests: private registries, a cache-clear counter and
// an exit that only records its status.
struct HelperTestContext {
    explicit HelperTestContext(LocalLLMRunner& runner);

    std::atomic<int> cacheClears = 0;
    std::atomic<int> exitStatus = -1;
    LocalAIHelperServer::JobRegistry jobs;
    LocalAIHelperServer::DownloadRegistry downloads;
    LocalAIHelperServer::HelperContext context;
};

// One client connection to serveConnection() running on a thread of its own, over a socket pair.
class HelperTestConnection {
public:
    explicit HelperTestConnection(const LocalAIHelperServer::HelperContext& context);
    ~HelperTestConnection();

    void send(const HelperRequest& request);
    void sendRaw(const std::string& bytes);
    // The next frame's body, or nothing once the helper closed (or reset) the connection; fails the test when
    // nothing comes within 20 s.
    std::optional<std::string> readBody();
    HelperResponse read();
    // Frames up to and including the first that ends an exchange (result, error, done, cancelled).
    std::vector<HelperResponse> readExchange();
    // Closes the client side; the helper's loop then ends.
    void closeClient();
    // Waits until serveConnection() has returned.
    bool waitUntilServed();

private:
    int client_ = -1;
    std::shared_ptr<DispatchSemaphore> served_ = std::make_shared<DispatchSemaphore>();
    bool servedSeen_ = false;
    std::thread thread_;
};

HelperRequest generation(const std::string& user, std::optional<bool> stream = std::nullopt);
HelperRequest control(const std::string& word, const std::string& modelID = "");

}  // namespace vantrel::testing
