/*
 * Runs an HTTP or HTTPS server on the loopback address in a thread of its own, between start() and
 * stop(); the destructor stops it too.
 */
#include "tests/Support/LocalHttpServer.hpp"

#include <stdexcept>

namespace vantrel::testing {

LocalHttpServer::LocalHttpServer() : server_(std::make_unique<httplib::Server>()) {}

LocalHttpServer::LocalHttpServer(const SelfSignedCertificate& certificate)
    : server_(std::make_unique<httplib::SSLServer>(certificate.certificateFile.c_str(),
                                                   certificate.privateKeyFile.c_str())),
      secure_(true) {
    if (!server_->is_valid()) {
        throw std::runtime_error("test HTTPS server could not load its certificate");
    }
}

LocalHttpServer::~LocalHttpServer() { stop(); }

void LocalHttpServer::start() {
    // Binding happens on the caller's thread, so a failure is thrown to the caller and the port is
    // known before start() returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("test HTTP server could not bind");
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only reaches a server whose loop has begun; the loop begins at once.
    while (!server_->is_running()) {
        std::this_thread::yield();
    }
}

void LocalHttpServer::stop() {
    // Makes a second stop(), or one without start(), do nothing.
    if (thread_.joinable()) {
        server_->stop();
        // The thread uses server_, so it must end before the members are destroyed.
        thread_.join();
    }
}

std::string LocalHttpServer::baseURL() const {
    return (secure_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

}  // namespace vantrel::testing
