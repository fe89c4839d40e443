#pragma once

// A web server on 127.0.0.1 for the fuzz targets of network readers: it answers the requests of one
// input in the order they come, each with the next part of the input. Parts are separated by a line
// "====" ("\n====\n"); a part starting with "!" is answered with status 500 and the rest as its
// body, every other part with 200; "{base}" in a part stands for the server's own address (its
// port differs from run to run). Requests beyond the last part get 404. One server per process,
// started at the first use.

#include <httplib.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vantrel::fuzz {

class AnswerServer {
public:
    static AnswerServer& shared() {
        static AnswerServer* server = new AnswerServer();  // serves until the process ends
        return *server;
    }

    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // The answers to the next requests, from the input.
    void answerWith(std::string_view input) {
        std::vector<std::string> parts;
        constexpr std::string_view separator = "\n====\n";
        for (std::size_t from = 0;;) {
            const std::size_t at = input.find(separator, from);
            parts.emplace_back(input.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
            if (at == std::string_view::npos) {
                break;
            }
            from = at + separator.size();
        }
        const std::lock_guard lock(mutex_);
        parts_ = std::move(parts);
        next_ = 0;
    }

private:
    AnswerServer() {
        server_.Get(".*", [this](const httplib::Request&, httplib::Response& response) {
            const std::lock_guard lock(mutex_);
            if (next_ >= parts_.size()) {
                response.status = 404;
                return;
            }
            std::string_view part = parts_[next_++];
            response.status = part.starts_with("!") ? 500 : 200;
            if (part.starts_with("!")) {
                part.remove_prefix(1);
            }
            std::string body(part);
            const std::string base = baseURL();
            for (std::size_t at = body.find("{base}"); at != std::string::npos; at = body.find("{base}", at + base.size())) {
                body.replace(at, 6, base);
            }
            response.set_content(body, "application/octet-stream");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::yield();
        }
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<std::string> parts_;
    std::size_t next_ = 0;
};

}  // namespace vantrel::fuzz
