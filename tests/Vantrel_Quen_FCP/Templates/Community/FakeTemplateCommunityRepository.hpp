#pragma once

#include "tests/Support/LocalHttpServer.hpp"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vantrel::testing {

// The community repository's API and raw-content host on 127.0.0.1: answers scripted per method and
// path (query included), records every request with its headers and body, and answers 404 with an
// HTML page for anything not scripted.
class FakeTemplateCommunityRepository {
public:
    // Holds back the answers that carry it until it is opened, as a slow network would; opened at
    // the latest when `openAfter` runs out, so a test that waits on it wrongly fails instead of
    // hanging. Any thread.
    class Gate {
    public:
        explicit Gate(std::chrono::seconds openAfter) : deadline_(std::chrono::steady_clock::now() + openAfter) {}
        void open() {
            {
                std::lock_guard lock(mutex_);
                open_ = true;
            }
            opened_.notify_all();
        }
        bool isOpen() const {
            std::lock_guard lock(mutex_);
            return open_;
        }
        void wait() {
            std::unique_lock lock(mutex_);
            if (!opened_.wait_until(lock, deadline_, [this] { return open_; })) {
                open_ = true;
            }
        }

    private:
        mutable std::mutex mutex_;
        std::condition_variable opened_;
        std::chrono::steady_clock::time_point deadline_;
        bool open_ = false;
    };

    struct Answer {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        std::vector<std::pair<std::string, std::string>> headers{};
        std::shared_ptr<Gate> gate{};  // the answer waits for it
    };
    struct Request {
        std::string method;
        std::string target;  // path with query
        std::map<std::string, std::string> headers;
        std::string body;
        bool hasHeader(const std::string& name) const { return headers.contains(name); }
        std::string header(const std::string& name) const {
            const auto found = headers.find(name);
            return found != headers.end() ? found->second : std::string();
        }
    };

    FakeTemplateCommunityRepository() {
        auto handle = [this](const httplib::Request& request, httplib::Response& response) {
            std::string target = request.path;
            if (!request.params.empty()) {
                std::string query;
                for (const auto& [key, value] : request.params) {
                    query += (query.empty() ? "?" : "&") + key + "=" + value;
                }
                target += query;
            }
            Answer answer{404, "<html><body>Not Found</body></html>", "text/html"};
            {
                std::lock_guard lock(mutex_);
                Request recorded{request.method, target, {}, request.body};
                for (const auto& [name, value] : request.headers) {
                    recorded.headers[name] = value;
                }
                requests_.push_back(std::move(recorded));
                if (const auto found = answers_.find(request.method + " " + target); found != answers_.end()) {
                    answer = found->second;
                }
            }
            if (answer.gate) {
                answer.gate->wait();
            }
            response.status = answer.status;
            for (const auto& [name, value] : answer.headers) {
                response.set_header(name, value);
            }
            response.set_content(answer.body, answer.contentType);
        };
        server_.server().Get(".*", handle);
        server_.server().Post(".*", handle);
        server_.server().Patch(".*", handle);
        server_.start();
    }

    void answer(const std::string& method, const std::string& target, Answer answer) {
        std::lock_guard lock(mutex_);
        answers_[method + " " + target] = std::move(answer);
    }
    void answerJSON(const std::string& method, const std::string& target, const nlohmann::json& body, int status = 200) {
        answer(method, target, Answer{status, body.dump()});
    }
    // The catalogue of the repository "own/repo" on "main" (raw files under "/raw"): its template
    // folders, each holding a subfolder "Sub" with the metadata and the files an install downloads.
    struct CatalogueTemplate {
        std::string id;
        nlohmann::json metadata;
        std::vector<std::pair<std::string, std::string>> files;  // name and bytes
    };
    void serveCatalogue(const std::vector<CatalogueTemplate>& templates) {
        const std::string api = "/repos/own/repo/contents/Captions";
        nlohmann::json folders = nlohmann::json::array();
        for (const CatalogueTemplate& t : templates) {
            folders.push_back({{"name", t.id}, {"type", "dir"}});
            answerJSON("GET", api + "/" + t.id + "?ref=main",
                       nlohmann::json::array({{{"name", "Sub"}, {"type", "dir"}}}));
            answerJSON("GET", "/raw/own/repo/main/Captions/" + t.id + "/Sub/metadata.json", t.metadata);
            nlohmann::json listing = nlohmann::json::array();
            for (const auto& [name, bytes] : t.files) {
                const std::string path = "/raw/own/repo/main/Captions/" + t.id + "/Sub/" + name;
                listing.push_back({{"name", name}, {"type", "file"}, {"download_url", baseURL() + path}});
                answer("GET", path, {200, bytes, "application/octet-stream"});
            }
            answerJSON("GET", api + "/" + t.id + "/Sub?ref=main", listing);
        }
        answerJSON("GET", api + "?ref=main", folders);
    }

    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // "METHOD target" of each request so far.
    std::vector<std::string> requestLines() const {
        std::vector<std::string> lines;
        for (const auto& request : requests()) {
            lines.push_back(request.method + " " + request.target);
        }
        return lines;
    }
    void clearRequests() {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }
    std::string baseURL() const { return server_.baseURL(); }

private:
    LocalHttpServer server_;
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<Request> requests_;
};

}  // namespace vantrel::testing
