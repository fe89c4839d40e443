#include "tests/Support/LocalHttpServer.hpp"

#include <stdexcept>

namespace vantrel::testing {

LocalHttpServer::~LocalHttpServer() { stop(); }

void LocalHttpServer::start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("test HTTP server could not bind");
    }
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() only reaches a server whose loop has begun; the loop begins at once.
    while (!server_.is_running()) {
        std::this_thread::yield();
    }
}

void LocalHttpServer::stop() {
    if (thread_.joinable()) {
        server_.stop();
        thread_.join();
    }
}

std::string LocalHttpServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace vantrel::testing
