#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/Support/LocalHttpServer.hpp"

namespace vantrel::testing {

// A community repository on 127.0.0.1, standing in for the hosting service's two endpoints: the
// raw-content service under rawBase() ("/<owner>/<repo>/<branch>/<path>") and the REST API under
// apiBase() (recursive git trees, refs, blobs, trees, commits and pull requests of one repository),
// over a small git model. Writes need "Authorization: Bearer <token()>". Like the service, it refuses
// a second pull request for a branch whose request is open (422 "Validation Failed") and lists open
// requests by head and base. Every request is recorded; answers can be scripted per method and
// path. Any thread.
class FakeCommunityRepository {
public:
    struct Request {
        std::string method;
        std::string target;  // path and query as sent, still percent-encoded
        std::string path;    // decoded path
        std::string body;
        std::string authorization;
    };
    struct PullRequest {
        std::string title, body, head, base;
        int number = 0;
        bool open = true;
    };

    explicit FakeCommunityRepository(std::string owner = "maker", std::string repo = "community");

    std::string apiBase() const { return server_.baseURL() + "/api"; }
    std::string rawBase() const { return server_.baseURL() + "/raw"; }
    const std::string& owner() const { return owner_; }
    const std::string& repo() const { return repo_; }
    const std::string& token() const { return token_; }

    // Commits a file onto a branch (creating the branch from "main" when new).
    void putFile(const std::string& branch, const std::string& path, const std::string& bytes);
    // The next requests whose method and decoded path match get this answer instead (once each).
    void script(const std::string& method, const std::string& path, int status, std::string body, int times = 1);

    std::vector<Request> requests() const;
    void clearRequests();
    std::optional<std::string> branchHead(const std::string& branch) const;
    // The files of a branch's head commit: path -> bytes.
    std::map<std::string, std::string> filesOf(const std::string& branch) const;
    std::optional<std::string> parentOf(const std::string& commit) const;
    std::vector<PullRequest> pullRequests() const;
    // The reviewers closed (or merged) the request.
    void closePullRequest(int number);

private:
    struct Commit {
        std::string tree;
        std::string parent;
        std::string message;
    };
    std::string newSHA(const std::string& kind);
    std::string treeOfCommitOrTree(const std::string& sha) const;
    bool descendsFrom(std::string commit, const std::string& ancestor) const;
    void install();

    std::string owner_, repo_, token_ = "test-token";
    mutable std::mutex mutex_;
    int counter_ = 0;
    std::map<std::string, std::string> blobs_;                          // sha -> bytes
    std::map<std::string, std::map<std::string, std::string>> trees_;  // sha -> path -> blob sha
    std::map<std::string, Commit> commits_;
    std::map<std::string, std::string> branches_;  // name -> commit
    std::vector<PullRequest> pulls_;
    std::vector<Request> requests_;
    struct Scripted {
        std::string method, path, body;
        int status, times;
    };
    std::vector<Scripted> scripted_;
    LocalHttpServer server_;
};

}  // namespace vantrel::testing
