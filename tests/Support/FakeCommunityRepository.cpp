/*
 * Answers raw-file and REST requests from a small in-memory git model. Blobs, trees and commits
 * are kept under generated ids, a branch is a name pointing at a commit, and a write adds new
 * objects before a branch is moved to them. A client therefore has to work in order: blobs, a tree
 * on a known base, a commit on a known tree, then a ref on a known commit. Each handler first
 * records the request and lets a scripted answer take over, and writes check the token next. Tests
 * and server threads share the state under one mutex, which the private helpers expect to be held
 * already.
 */
#include "tests/Support/FakeCommunityRepository.hpp"

#include <nlohmann/json.hpp>

#include "Platform/Foundation/Base64.hpp"

namespace vantrel::testing {

namespace {

// Returns nothing, which lets a handler answer and leave in one statement with `return
// answerJSON(...)`.
void answerJSON(httplib::Response& response, int status, const nlohmann::json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

}  // namespace

FakeCommunityRepository::FakeCommunityRepository(std::string owner, std::string repo)
    : owner_(std::move(owner)), repo_(std::move(repo)) {
    // The first commit must exist before the server starts, because "main" is the fallback for new
    // branches and nothing is locked here. The ids come out as "tree1" and "commit2".
    const std::string tree = newSHA("tree");
    trees_[tree] = {};
    const std::string root = newSHA("commit");
    // The empty parent marks the root and ends the walk in descendsFrom.
    commits_[root] = {tree, "", "root"};
    branches_["main"] = root;
    install();
    server_.start();
}

// One counter serves all kinds, so ids never repeat. They are not content hashes: storing the same
// bytes twice gives two different ids. Takes no lock, since callers already hold the mutex and it
// is not recursive.
std::string FakeCommunityRepository::newSHA(const std::string& kind) { return kind + std::to_string(++counter_); }

void FakeCommunityRepository::putFile(const std::string& branch, const std::string& path, const std::string& bytes) {
    std::lock_guard lock(mutex_);
    // An unknown branch starts at the current head of "main", which becomes the parent of its
    // first commit.
    const std::string head = branches_.count(branch) ? branches_[branch] : branches_["main"];
    // A copy, so the parent commit's tree keeps its old contents. On a fresh repository the first
    // call creates "blob3", "tree4" and "commit5", whose parent is "commit2".
    auto files = trees_[commits_[head].tree];
    const std::string blob = newSHA("blob");
    blobs_[blob] = bytes;
    files[path] = blob;
    const std::string tree = newSHA("tree");
    trees_[tree] = files;
    const std::string commit = newSHA("commit");
    commits_[commit] = {tree, head, "put " + path};
    branches_[branch] = commit;
}

void FakeCommunityRepository::script(const std::string& method, const std::string& path, int status, std::string body,
                                     int times) {
    std::lock_guard lock(mutex_);
    // Entries are tried in the order they were added. The path is compared without the query, and
    // a `times` of zero or less never matches.
    scripted_.push_back({method, path, std::move(body), status, times});
}

std::vector<FakeCommunityRepository::Request> FakeCommunityRepository::requests() const {
    std::lock_guard lock(mutex_);
    // Hands out a copy made under the lock, so a test can go through it while server threads add
    // more requests.
    return requests_;
}

void FakeCommunityRepository::clearRequests() {
    std::lock_guard lock(mutex_);
    // Scripted answers and their remaining counts are left alone.
    requests_.clear();
}

std::optional<std::string> FakeCommunityRepository::branchHead(const std::string& branch) const {
    std::lock_guard lock(mutex_);
    const auto found = branches_.find(branch);
    return found == branches_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

std::map<std::string, std::string> FakeCommunityRepository::filesOf(const std::string& branch) const {
    std::lock_guard lock(mutex_);
    std::map<std::string, std::string> files;
    const auto head = branches_.find(branch);
    if (head == branches_.end()) return files;
    // Resolves path to blob id to bytes, so the result holds contents rather than ids. An unknown
    // branch gives an empty map, the same as a branch without files.
    for (const auto& [path, blob] : trees_.at(commits_.at(head->second).tree)) files[path] = blobs_.at(blob);
    return files;
}

std::optional<std::string> FakeCommunityRepository::parentOf(const std::string& commit) const {
    std::lock_guard lock(mutex_);
    const auto found = commits_.find(commit);
    // An unknown commit gives nullopt, while the root commit gives an empty string.
    return found == commits_.end() ? std::nullopt : std::optional<std::string>(found->second.parent);
}

std::vector<FakeCommunityRepository::PullRequest> FakeCommunityRepository::pullRequests() const {
    std::lock_guard lock(mutex_);
    return pulls_;
}

void FakeCommunityRepository::closePullRequest(int number) {
    std::lock_guard lock(mutex_);
    for (auto& pull : pulls_) {
        // The entry stays in the list, which keeps later numbers unique and lets "closed" listings
        // show it. Once closed, it no longer blocks a new request with the same head and base. An
        // unknown number changes nothing.
        if (pull.number == number) pull.open = false;
    }
}

std::string FakeCommunityRepository::treeOfCommitOrTree(const std::string& sha) const {
    // Accepts either kind of id: a tree id is returned as it is, a commit id gives that commit's
    // tree, and anything else gives an empty string.
    if (trees_.count(sha)) return sha;
    const auto commit = commits_.find(sha);
    return commit == commits_.end() ? "" : commit->second.tree;
}

bool FakeCommunityRepository::descendsFrom(std::string commit, const std::string& ancestor) const {
    while (!commit.empty()) {
        // A commit counts as its own descendant, so moving a branch to its present head passes.
        // With "commit5" on top of "commit2", asking whether 5 descends from 2 succeeds after one
        // step; the reverse reaches the root's empty parent and fails.
        if (commit == ancestor) return true;
        const auto found = commits_.find(commit);
        commit = found == commits_.end() ? "" : found->second.parent;
    }
    return false;
}

// The handlers capture `this` and run on behalf of the server. Because `server_` is declared last,
// it is destroyed before the maps and the mutex that they use.
void FakeCommunityRepository::install() {
    auto& server = server_.server();
    // Records the request and answers it from the script when one matches; false when it did.
    auto record = [this](const httplib::Request& request, httplib::Response& response) {
        // This lock ends when the lambda returns. Handlers take the mutex again afterwards, which
        // would deadlock if it were still held here.
        std::lock_guard lock(mutex_);
        requests_.push_back({request.method, request.target, request.path, request.body,
                             request.get_header_value("Authorization")});
        for (auto& entry : scripted_) {
            // The first entry with uses left wins, and used-up entries stay but are skipped. With
            // a 500 scripted twice and then a 403 once for the same path, requests get 500, 500,
            // 403 and then the real handler.
            if (entry.times > 0 && entry.method == request.method && entry.path == request.path) {
                --entry.times;
                response.status = entry.status;
                response.set_content(entry.body, "application/json");
                return false;
            }
        }
        return true;
    };
    const std::string api = "/api/repos/" + owner_ + "/" + repo_;
    // Sends the 401 itself, so a caller only has to return when this gives false. Handlers call it
    // after record(), which means refused writes are recorded too and a scripted answer needs no
    // token.
    auto authorised = [this](const httplib::Request& request, httplib::Response& response) {
        if (request.get_header_value("Authorization") == "Bearer " + token_) return true;
        answerJSON(response, 401, {{"message", "Bad credentials"}});
        return false;
    };

    server.Get(R"(/raw/([^/]+)/([^/]+)/([^/]+)/(.+))", [this, record](const httplib::Request& request, httplib::Response& response) {
        if (!record(request, response)) return;
        std::lock_guard lock(mutex_);
        // The groups are owner, repo, branch and file path. The branch group stops at the next
        // slash, so only branch names without a slash can be found this way; the file path may
        // contain slashes.
        const auto branch = branches_.find(request.matches[3]);
        if (request.matches[1] == owner_ && request.matches[2] == repo_ && branch != branches_.end()) {
            const auto& files = trees_[commits_[branch->second].tree];
            if (const auto file = files.find(request.matches[4]); file != files.end()) {
                response.set_content(blobs_[file->second], "application/octet-stream");
                return;
            }
        }
        // Reached for a wrong owner or repo, an unknown branch and a missing file alike. The body
        // is plain text here, not JSON as in the API answers.
        response.status = 404;
        response.set_content("404: Not Found", "text/plain");
    });
    server.Get(api + R"(/git/trees/(.+))", [this, record](const httplib::Request& request, httplib::Response& response) {
        if (!record(request, response)) return;
        std::lock_guard lock(mutex_);
        // Looks the name up among branches only, so a tree or commit id gets a 404.
        const auto branch = branches_.find(request.matches[1]);
        if (branch == branches_.end()) return answerJSON(response, 404, {{"message", "Not Found"}});
        nlohmann::json tree = nlohmann::json::array();
        // Trees are stored flat with full paths, so the list is already recursive: it has a blob
        // entry per file and none for folders.
        for (const auto& [path, blob] : trees_[commits_[branch->second].tree]) {
            tree.push_back({{"path", path}, {"type", "blob"}, {"sha", blob}, {"mode", "100644"}});
        }
        answerJSON(response, 200, {{"sha", commits_[branch->second].tree}, {"tree", tree}, {"truncated", false}});
    });
    server.Get(api + R"(/git/ref/heads/(.+))", [this, record](const httplib::Request& request, httplib::Response& response) {
        if (!record(request, response)) return;
        std::lock_guard lock(mutex_);
        const auto branch = branches_.find(request.matches[1]);
        if (branch == branches_.end()) return answerJSON(response, 404, {{"message", "Not Found"}});
        answerJSON(response, 200, {{"ref", "refs/heads/" + branch->first}, {"object", {{"sha", branch->second}, {"type", "commit"}}}});
    });
    server.Get(api + R"(/git/commits/(.+))", [this, record](const httplib::Request& request, httplib::Response& response) {
        if (!record(request, response)) return;
        std::lock_guard lock(mutex_);
        const auto commit = commits_.find(request.matches[1]);
        if (commit == commits_.end()) return answerJSON(response, 404, {{"message", "Not Found"}});
        nlohmann::json parents = nlohmann::json::array();
        // The root commit is answered with an empty parents array, other commits with one entry.
        if (!commit->second.parent.empty()) parents.push_back({{"sha", commit->second.parent}});
        answerJSON(response, 200, {{"sha", commit->first}, {"tree", {{"sha", commit->second.tree}}},
                                   {"message", commit->second.message}, {"parents", parents}});
    });
    server.Patch(api + R"(/git/refs/heads/(.+))", [this, record, authorised](const httplib::Request& request,
                                                                          httplib::Response& response) {
        if (!record(request, response) || !authorised(request, response)) return;
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        std::lock_guard lock(mutex_);
        const auto branch = branches_.find(request.matches[1]);
        if (branch == branches_.end()) return answerJSON(response, 422, {{"message", "Reference does not exist"}});
        const std::string sha = body.value("sha", "");
        if (!commits_.count(sha)) return answerJSON(response, 422, {{"message", "Object does not exist"}});
        // Without force the new commit must have the current head among its ancestors. If a branch
        // has moved from "commit2" to "commit5", a commit built on "commit2" is refused, which is
        // how a client learns that someone else got there first.
        if (!body.value("force", false) && !descendsFrom(sha, branch->second)) {
            return answerJSON(response, 422, {{"message", "Update is not a fast forward"}});
        }
        branch->second = sha;
        answerJSON(response, 200, {{"ref", "refs/heads/" + branch->first}, {"object", {{"sha", sha}}}});
    });
    server.Post(api + "/git/refs", [this, record, authorised](const httplib::Request& request, httplib::Response& response) {
        if (!record(request, response) || !authorised(request, response)) return;
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        std::lock_guard lock(mutex_);
        const std::string ref = body.value("ref", ""), sha = body.value("sha", "");
        // rfind with position 0 can match only at the start, so this is a prefix test.
        if (ref.rfind("refs/heads/", 0) != 0 || !commits_.count(sha)) {
            return answerJSON(response, 422, {{"message", "Invalid request"}});
        }
        // 11 is the length of "refs/heads/": "refs/heads/feature" becomes "feature".
        const std::string name = ref.substr(11);
        // Creating never moves an existing branch; that goes through the PATCH handler and its
        // fast-forward check.
        if (branches_.count(name)) return answerJSON(response, 422, {{"message", "Reference already exists"}});
        branches_[name] = sha;
        answerJSON(response, 201, {{"ref", ref}, {"object", {{"sha", sha}}}});
    });
    server.Post(api + "/git/blobs", [this, record, authorised](const httplib::Request& request, httplib::Response& response) {
        if (!record(request, response) || !authorised(request, response)) return;
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        const auto bytes = Base64::decode(body.value("content", ""));
        // Base64 is the only encoding accepted. Decoding happens before the lock is taken, since
        // it needs no shared state.
        if (!bytes || body.value("encoding", "") != "base64") return answerJSON(response, 422, {{"message", "Bad blob"}});
        std::lock_guard lock(mutex_);
        const std::string sha = newSHA("blob");
        blobs_[sha] = std::string(bytes->begin(), bytes->end());
        answerJSON(response, 201, {{"sha", sha}});
    });
    server.Post(api + "/git/trees", [this, record, authorised](const httplib::Request& request, httplib::Response& response) {
        if (!record(request, response) || !authorised(request, response)) return;
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        std::lock_guard lock(mutex_);
        // The base may be named by tree or commit id. An unknown or absent one gives an empty
        // string and is refused below, so a tree cannot be started from nothing.
        const std::string base = treeOfCommitOrTree(body.value("base_tree", ""));
        if (base.empty() || !body.contains("tree") || !body["tree"].is_array()) {
            return answerJSON(response, 422, {{"message", "Invalid tree info"}});
        }
        // Starts from a copy of the base, so files the request does not mention are kept. A base
        // with a.txt plus an entry for b.txt gives both; an entry for a.txt replaces its blob id.
        auto files = trees_[base];
        for (const auto& entry : body["tree"]) files[entry.value("path", "")] = entry.value("sha", "");
        const std::string sha = newSHA("tree");
        trees_[sha] = files;
        answerJSON(response, 201, {{"sha", sha}});
    });
    server.Post(api + "/git/commits", [this, record, authorised](const httplib::Request& request, httplib::Response& response) {
        if (!record(request, response) || !authorised(request, response)) return;
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        std::lock_guard lock(mutex_);
        const std::string tree = body.value("tree", "");
        // Exactly one parent is required, so neither a root nor a merge commit can be created
        // here.
        if (!trees_.count(tree) || !body.contains("parents") || body["parents"].size() != 1) {
            return answerJSON(response, 422, {{"message", "Invalid commit"}});
        }
        const std::string sha = newSHA("commit");
        // Only stores the commit. No branch shows it until a ref is created or moved.
        commits_[sha] = {tree, body["parents"][0].get<std::string>(), body.value("message", "")};
        answerJSON(response, 201, {{"sha", sha}});
    });
    // Takes no lock and reads only the request passed in plus the owner and repo names, so
    // handlers can call it while holding the mutex.
    auto pullJSON = [this](const PullRequest& pull) {
        return nlohmann::json{{"number", pull.number},
                              {"state", pull.open ? "open" : "closed"},
                              {"html_url", "https://example.invalid/" + owner_ + "/" + repo_ + "/pull/" + std::to_string(pull.number)},
                              {"title", pull.title},
                              {"head", {{"ref", pull.head}, {"label", owner_ + ":" + pull.head}}},
                              {"base", {{"ref", pull.base}}}};
    };
    server.Post(api + "/pulls", [this, record, authorised, pullJSON](const httplib::Request& request, httplib::Response& response) {
        if (!record(request, response) || !authorised(request, response)) return;
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        std::lock_guard lock(mutex_);
        // Entries are never removed from the list, so size plus one gives unique numbers starting
        // at 1. `open` is not listed and keeps its default of true.
        PullRequest pull{body.value("title", ""), body.value("body", ""), body.value("head", ""), body.value("base", ""),
                         int(pulls_.size()) + 1};
        for (const auto& other : pulls_) {
            // All three conditions must hold: the same head may be offered to another base, or
            // again once the earlier request is closed.
            if (other.open && other.head == pull.head && other.base == pull.base) {
                return answerJSON(response, 422,
                                  {{"message", "Validation Failed"},
                                   {"errors", {{{"resource", "PullRequest"},
                                                {"code", "custom"},
                                                {"message", "A pull request already exists for " + owner_ + ":" + pull.head + "."}}}},
                                   {"documentation_url", "https://docs.github.com/rest/pulls/pulls#create-a-pull-request"},
                                   {"status", "422"}});
            }
        }
        pulls_.push_back(pull);
        answerJSON(response, 201, pullJSON(pull));
    });
    // The open (or closed, or all) requests, narrowed to "owner:branch" heads and a base branch.
    server.Get(api + "/pulls", [this, record, pullJSON](const httplib::Request& request, httplib::Response& response) {
        if (!record(request, response)) return;
        std::lock_guard lock(mutex_);
        // Without the parameter only open requests are listed. A value other than "open" or
        // "closed", such as "all", filters nothing out.
        const std::string state = request.has_param("state") ? request.get_param_value("state") : "open";
        nlohmann::json listed = nlohmann::json::array();
        for (const auto& pull : pulls_) {
            if ((state == "open" && !pull.open) || (state == "closed" && pull.open)) continue;
            // The filter needs the owner prefix: "maker:feature" matches head "feature" for owner
            // "maker", while a bare "feature" matches nothing.
            if (request.has_param("head") && request.get_param_value("head") != owner_ + ":" + pull.head) continue;
            if (request.has_param("base") && request.get_param_value("base") != pull.base) continue;
            listed.push_back(pullJSON(pull));
        }
        // No match is still a 200, with an empty array.
        answerJSON(response, 200, listed);
    });
}

}  // namespace vantrel::testing
