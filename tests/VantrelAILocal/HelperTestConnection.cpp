/*
 * Lets a test play the client of serveConnection() inside its own process. Each connection is a
 * socket pair: the test keeps one end, and a thread serves the other until the client side closes.
 * Reads are bounded at 20 s, so a silent helper fails the test instead of hanging it.
 */
#include "tests/VantrelAILocal/HelperTestConnection.hpp"

#include <cerrno>
#include <gtest/gtest.h>
#include <system_error>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::testing {

HelperTestContext::HelperTestContext(LocalLLMRunner& runner)
    : jobs([this] { ++cacheClears; }),
      context{runner, jobs, downloads, [this](int status) { exitStatus = status; },
              LocalAIHelperServer::kFrameStallLimit} {}

HelperTestConnection::HelperTestConnection(const LocalAIHelperServer::HelperContext& context) {
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    client_ = pair[0];
    // The thread keeps a reference to the context, which must therefore outlive the connection.
    thread_ = std::thread([server = pair[1], &context, served = served_] {
        LocalAIHelperServer::serveConnection(server, context);
        served->signal();
    });
}

HelperTestConnection::~HelperTestConnection() {
    // Closing comes first because the serving loop ends when its client is gone; join() has no
    // time limit, so a runner still held by a test would block here.
    closeClient();
    thread_.join();
}

void HelperTestConnection::send(const HelperRequest& request) { HelperFraming::write(request.encode(), client_); }

void HelperTestConnection::sendRaw(const std::string& bytes) {
    // Without MSG_NOSIGNAL, writing after the helper has closed its end would raise SIGPIPE and
    // end the whole test program.
    ASSERT_EQ(::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

std::optional<std::string> HelperTestConnection::readBody() {
    pollfd watched{client_, POLLIN, 0};
    if (::poll(&watched, 1, 20000) != 1) {
        ADD_FAILURE() << "the helper sent nothing within 20 s";
        return std::nullopt;
    }
    try {
        return HelperFraming::read(client_);
    } catch (const std::system_error& e) {
        // The helper closing with our bytes unread resets the connection: closed all the same.
        if (e.code().value() == ECONNRESET) {
            return std::nullopt;
        }
        throw;
    }
}

HelperResponse HelperTestConnection::read() {
    auto body = readBody();
    if (!body) {
        ADD_FAILURE() << "the helper closed the connection";
        return {};
    }
    return HelperResponse::decode(*body);
}

std::vector<HelperResponse> HelperTestConnection::readExchange() {
    std::vector<HelperResponse> frames;
    for (;;) {
        auto body = readBody();
        if (!body) {
            ADD_FAILURE() << "the exchange ended without a final frame";
            return frames;
        }
        frames.push_back(HelperResponse::decode(*body));
        const auto& last = frames.back();
        // Status and chunk frames keep the loop going. A control reply with only activeJobs does
        // not end it either, so such replies are taken with read().
        if (last.result || last.error || last.done || last.cancelled) {
            return frames;
        }
    }
}

void HelperTestConnection::closeClient() {
    if (client_ >= 0) {
        ::close(client_);
        client_ = -1;
    }
}

bool HelperTestConnection::waitUntilServed() {
    // The semaphore is signalled once per connection; remembering that lets a second call return
    // at once instead of timing out.
    if (!servedSeen_) {
        servedSeen_ = served_->wait(std::chrono::seconds(20));
    }
    return servedSeen_;
}

HelperRequest generation(const std::string& user, std::optional<bool> stream) {
    HelperRequest request{"qwen3-14b", "You help.", user, std::nullopt, false, std::nullopt, std::nullopt};
    request.stream = stream;
    return request;
}

HelperRequest control(const std::string& word, const std::string& modelID) {
    HelperRequest request{modelID, "", "", std::nullopt, false, std::nullopt, std::nullopt};
    request.control = word;
    return request;
}

}  // namespace vantrel::testing
