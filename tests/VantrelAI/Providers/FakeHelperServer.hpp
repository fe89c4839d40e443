#pragma once

#include "Platform/XPC/XPCWakeListener.hpp"
#include "VantrelAI/Providers/LocalAIHelperIPC.hpp"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::testing {

// A stand-in helper on a real unix socket, speaking the real framing: every request frame that
// arrives is recorded and handed to the script, which answers on the connection as it likes.
// Each connection is served on a thread of its own. The destructor closes everything and joins.
class FakeHelperServer {
public:
    enum class Then { keepOpen, close };

    struct Received {
        HelperRequest request;
        int connection = 0;  // 1 for the first connection accepted, and so on
    };

    // The script: answers one request on `fd` (with send() or sendRaw()), then says whether the
    // connection stays open.
    using Script = std::function<Then(const Received& received, int fd)>;

    FakeHelperServer(std::string socketPath, Script script);
    ~FakeHelperServer();
    FakeHelperServer(const FakeHelperServer&) = delete;
    FakeHelperServer& operator=(const FakeHelperServer&) = delete;

    static void send(int fd, const HelperResponse& response);
    static void sendRaw(int fd, const std::string& bytes);

    std::vector<Received> received() const;
    // Requests other than control requests.
    std::vector<Received> generations() const;
    // The control words received, in order.
    std::vector<std::string> controls() const;
    int connectionCount() const { return connections_; }
    // Blocks until `count` requests have arrived (or a generous safety limit passed).
    bool waitForRequests(std::size_t count) const;

private:
    void acceptLoop();
    void serve(int fd, int connection);

    std::string path_;
    Script script_;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<Received> received_;
    std::vector<int> openDescriptors_;
    std::vector<std::thread> threads_;
    std::thread acceptThread_;
};

// The helper's wake service beside a socket path, counting the pings that reach it; `onPing`
// (optional) runs before each answer, on the service's thread.
class FakeWakeService {
public:
    explicit FakeWakeService(const std::string& socketPath, std::function<void()> onPing = {});
    int pings() const { return pings_; }

private:
    std::atomic<int> pings_{0};
    std::unique_ptr<XPCWakeListener> listener_;
};

}  // namespace vantrel::testing
