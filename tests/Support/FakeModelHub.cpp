/*
 * Answers a model hub's listing and download requests from memory, so a test can steer and count
 * what the client asks for. The constructor registers two httplib handlers that run on the
 * server's worker threads, while the test's thread fills and queries the same maps; mutex_ guards
 * them all. addFile derives etags and the commit by hashing, the listing hands them out, and a
 * download has to name the current commit or gets a 404.
 */
#include "tests/Support/FakeModelHub.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>

namespace vantrel::testing {

namespace {

// Not a real digest: the client only needs a stable hexadecimal id per content.
std::string fakeDigest(const std::string& content, std::size_t hexDigits) {
    // Each round adds 16 digits, so 40 digits take three rounds (48, cut to 40) and 64 take four.
    std::string hex;
    std::uint64_t state = 1469598103934665603ull;
    while (hex.size() < hexDigits) {
        for (unsigned char c : content) {
            state = (state ^ c) * 1099511628211ull;
        }
        state = (state ^ hex.size()) * 1099511628211ull;
        char part[17];
        std::snprintf(part, sizeof(part), "%016llx", static_cast<unsigned long long>(state));
        hex += part;
    }
    return hex.substr(0, hexDigits);
}

// An escape is decoded only when two characters follow the percent sign: "%2F" gives "/", while
// the tail of "a%2" is copied as it stands.
std::string decodePercent(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

FakeModelHub::FakeModelHub() {
    auto& server = server_.server();
    // More workers than the client may use at once, so the server never hides a client's excess.
    server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    server.Get(R"(/api/models/([^/]+/[^/]+)/revision/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        ++listings_;
        const auto repo = repos_.find(decodePercent(req.matches[1]));
        if (repo == repos_.end()) {
            res.status = 404;
            res.set_content(R"({"error":"Repository not found"})", "application/json");
            return;
        }
        nlohmann::json siblings = nlohmann::json::array();
        for (const auto& [path, file] : repo->second.files) {
            nlohmann::json entry = {{"rfilename", path}, {"size", file.content.size()}};
            if (file.large) {
                // For a large file the blob id is made from the path and is not the etag, which
                // stands under lfs.sha256 instead.
                entry["blobId"] = fakeDigest(path, 40);
                entry["lfs"] = {{"sha256", file.etag}, {"size", file.content.size()}, {"pointerSize", 134}};
            } else {
                entry["blobId"] = file.etag;
            }
            siblings.push_back(entry);
        }
        const nlohmann::json body = {{"id", req.matches[1]}, {"sha", repo->second.commit}, {"siblings", siblings}};
        res.set_content(body.dump(), "application/json");
    });
    server.Get(R"(/([^/]+/[^/]+)/resolve/([0-9a-f]+)/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
        std::unique_lock lock(mutex_);
        const std::string repoID = decodePercent(req.matches[1]);
        const std::string path = decodePercent(req.matches[3]);
        // Counted before the checks, so a 404 or a forced failure counts too; the decoded names
        // give the key downloadCount looks up.
        ++downloads_[repoID + "/" + path];
        const auto repo = repos_.find(repoID);
        if (repo == repos_.end() || repo->second.commit != req.matches[2].str() ||
            repo->second.files.count(path) == 0) {
            res.status = 404;
            res.set_content("<html><body>Entry not found</body></html>", "text/html");
            return;
        }
        const File& file = repo->second.files.at(path);
        if (file.failStatus != 0) {
            res.status = file.failStatus;
            res.set_content("<html><body>error page</body></html>", "text/html");
            return;
        }
        // The provider runs after this handler has returned and its lock is gone, so it works on a
        // copy, not on the map's entry.
        const std::string content = file.content;
        if (!file.held) {
            res.set_content(content, "application/octet-stream");
            return;
        }
        res.set_content_provider(content.size(), "application/octet-stream",
                                 [this, content](size_t offset, size_t, httplib::DataSink& sink) {
                                     // The full length is announced but half is sent: of 10 bytes,
                                     // 5 go out, and the next call comes with offset 5 and waits.
                                     if (offset == 0) {
                                         sink.write(content.data(), content.size() / 2);
                                         return true;
                                     }
                                     std::unique_lock held(mutex_);
                                     released_.wait(held, [this] { return heldReleased_; });
                                     return false;
                                 });
    });
}

FakeModelHub::~FakeModelHub() {
    // A worker still waiting for the release would keep the server from shutting down its thread
    // pool.
    releaseHeldFiles();
    server_.stop();
}

void FakeModelHub::addFile(const std::string& repoID, const std::string& path, const std::string& content, bool large) {
    std::lock_guard lock(mutex_);
    Repo& repo = repos_[repoID];
    // Replacing an entry also clears its failStatus and held, so failFile and holdFile have to
    // come after addFile.
    repo.files[path] = File{content, fakeDigest(content + path, large ? 64 : 40), large};
    std::string all;
    for (const auto& [name, file] : repo.files) {
        all += name + file.etag;
    }
    // The map is ordered by path, so the same files give the same commit in whatever order they
    // were added.
    repo.commit = fakeDigest(repoID + all, 40);
}

void FakeModelHub::failFile(const std::string& repoID, const std::string& path, int status) {
    std::lock_guard lock(mutex_);
    repos_.at(repoID).files.at(path).failStatus = status;
}

void FakeModelHub::holdFile(const std::string& repoID, const std::string& path) {
    std::lock_guard lock(mutex_);
    repos_.at(repoID).files.at(path).held = true;
}

void FakeModelHub::releaseHeldFiles() {
    std::lock_guard lock(mutex_);
    // The flag stays set: a held file requested later sends its half and is then dropped without a
    // wait.
    heldReleased_ = true;
    released_.notify_all();
}

void FakeModelHub::start() { server_.start(); }

std::string FakeModelHub::commit(const std::string& repoID) const {
    std::lock_guard lock(mutex_);
    return repos_.at(repoID).commit;
}

std::string FakeModelHub::etag(const std::string& repoID, const std::string& path) const {
    std::lock_guard lock(mutex_);
    return repos_.at(repoID).files.at(path).etag;
}

int FakeModelHub::downloadCount(const std::string& repoID, const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = downloads_.find(repoID + "/" + path);
    return found == downloads_.end() ? 0 : found->second;
}

int FakeModelHub::listingCount() const {
    std::lock_guard lock(mutex_);
    return listings_;
}

}  // namespace vantrel::testing
