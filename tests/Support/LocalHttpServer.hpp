#pragma once

#include "tests/Support/SelfSignedCertificate.hpp"

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace vantrel::testing {

// A real HTTP server on 127.0.0.1 with a free port, for tests that need a peer over TCP.
// Register handlers on server() first, then start(); the destructor stops it and joins its thread.
// A handler that blocks must be released before the server dies.
class LocalHttpServer {
public:
    LocalHttpServer();
    // Serves https with the certificate instead of plain http.
    explicit LocalHttpServer(const SelfSignedCertificate& certificate);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    httplib::Server& server() { return *server_; }
    // Binds and starts serving; connections made after this returns are queued until accepted.
    void start();
    void stop();
    int port() const { return port_; }
    // "http://127.0.0.1:<port>", or "https://..." for a server with a certificate.
    std::string baseURL() const;

private:
    std::unique_ptr<httplib::Server> server_;
    bool secure_ = false;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace vantrel::testing
