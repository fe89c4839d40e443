#pragma once

#include "tests/Support/LocalHttpServer.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace vantrel::testing {

// A model hub on 127.0.0.1 serving repositories held in memory, with the two requests the hub
// client makes: the revision listing ("/api/models/ORG/NAME/revision/REV", any revision name
// resolves to the repository's one commit) and the file download ("/ORG/NAME/resolve/COMMIT/PATH").
// Files can be made to fail with a status, or to hang half-sent until released, and every request
// is counted. Add repositories before start(); the other calls are thread-safe.
class FakeModelHub {
public:
    FakeModelHub();
    ~FakeModelHub();

    // Large files are listed the way the hub lists LFS files (with a SHA-256 etag), others by blob id.
    void addFile(const std::string& repoID, const std::string& path, const std::string& content, bool large = true);
    // Serves this status (with an HTML error page) for the file instead of its bytes.
    void failFile(const std::string& repoID, const std::string& path, int status);
    // Sends the first half of the file, then waits until releaseHeldFiles() and drops the connection.
    void holdFile(const std::string& repoID, const std::string& path);
    void releaseHeldFiles();

    void start();
    std::string baseURL() const { return server_.baseURL(); }

    // The repository's commit id and a file's etag, as the listing gives them.
    std::string commit(const std::string& repoID) const;
    std::string etag(const std::string& repoID, const std::string& path) const;
    int downloadCount(const std::string& repoID, const std::string& path) const;
    int listingCount() const;

private:
    struct File {
        std::string content;
        std::string etag;
        bool large = true;
        int failStatus = 0;
        bool held = false;
    };
    struct Repo {
        std::string commit;
        std::map<std::string, File> files;
    };

    LocalHttpServer server_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool heldReleased_ = false;
    std::map<std::string, Repo> repos_;
    std::map<std::string, int> downloads_;
    int listings_ = 0;
};

}  // namespace vantrel::testing
