#pragma once

#include "Platform/LM/LMError.hpp"
#include "Platform/Net/NetError.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct HubSnapshotProgress {
    // The byte count of every file of the snapshot, those already cached included; 0 until the
    // file listing has been read.
    std::int64_t totalBytes = 0;
    // Bytes already in place: cached files plus what the running transfers have received.
    std::int64_t completedBytes = 0;
};

// Client of the model hub: downloads a repository's files into the hub cache and finds them there.
//
// Cache layout below the cache folder, one folder per repository:
//   models--ORG--NAME/blobs/<etag>            file contents, named after the hub's etag (the
//                                             SHA-256 of large files, the git blob id of others)
//   models--ORG--NAME/blobs/<etag>.<UUID>.incomplete   a transfer in progress, one file per
//                                             transfer (counted by folder sizes)
//   models--ORG--NAME/snapshots/<commit>/<file path>   relative symbolic links to the blobs
//   models--ORG--NAME/refs/<revision>         the commit a revision name resolved to
//
// Hub HTTP API used (relative to the base URL):
//   GET /api/models/ORG/NAME/revision/<revision>   JSON {"sha": commit, "siblings": [{"rfilename":
//       path, "size": bytes, "blobId": git id, "lfs": {"sha256": hex, "size": bytes}}]}
//   GET /ORG/NAME/resolve/<commit>/<file path>     the file's bytes (redirects followed)
//
// A client holds only its settings; calls may run on any threads and in any processes at the same
// time. Two snapshots of the same repository at once may fetch the same file twice (the last rename
// wins), but never take each other's links away: a link is replaced only when it is missing or
// wrong, and then by a rename.
class ModelHubClient {
public:
    struct Options {
        std::filesystem::path cacheFolder{};  // the folder that holds the models--ORG--NAME folders
        std::string baseURL{};                // empty: configuredBaseURL()
        std::optional<std::string> userAgent{};
    };

    struct SnapshotRequest {
        std::string repoID;  // ORG/NAME
        std::string revision = "main";
        // Shell-style globs ("*.gguf", "config.json") matched against each file's path in the
        // repository; a file is taken when any pattern matches. Empty: every file.
        std::vector<std::string> filePatterns{};
        int maxConcurrentDownloads = 8;
        // Store the files under this repository id's folder instead of repoID's, so a model known
        // by one id can be fetched from a repository with another (its GGUF conversion).
        std::optional<std::string> cacheAsRepoID{};
        // Use only what the cache holds; never touch the network.
        bool localFilesOnly = false;
    };

    explicit ModelHubClient(Options options);
    ~ModelHubClient();

    // The hub's address: the environment variable HF_ENDPOINT when set and not empty, else the
    // user default "com.vantrel.ai.local.hubBaseURL" of the standard domain, else
    // "https://huggingface.co". Read at every call.
    static std::string configuredBaseURL();
    // Whether the text is a repository id of the form ORG/NAME (two non-empty parts of letters,
    // digits, '-', '_' and '.', neither "." nor "..").
    static bool isValidRepositoryID(std::string_view repoID);

    const std::filesystem::path& cacheFolder() const;
    // "<cacheFolder>/models--ORG--NAME"; the id is not checked.
    std::filesystem::path repositoryFolder(std::string_view repoID) const;

    // Makes every file of the repository's revision that the patterns select present in the
    // cache and returns the snapshot folder (snapshots/<commit>) that links to them. Files whose
    // blob is already cached with the listed size are not fetched again. At most
    // maxConcurrentDownloads transfers run at once, each writing its blob's ".incomplete" file.
    // `onProgress` is called from the transfer threads (one call at a time) with running totals.
    //
    // When the hub cannot be reached (NetError cannotConnect or timedOut on the listing) and the
    // cache already holds a complete snapshot of the revision, that snapshot is returned.
    //
    // Throws LMError invalidRepositoryID (before any network traffic), LMError hubResponse (a
    // listing that cannot be read, or a selected file without size), LMError fileSystem, NetError
    // (httpStatus 404 for an unknown repository or revision, cancelled, ...). On cancellation or
    // failure every ".incomplete" file of this call is removed; finished blobs stay.
    std::filesystem::path snapshot(const SnapshotRequest& request,
                                   const std::function<void(const HubSnapshotProgress&)>& onProgress = {},
                                   std::stop_token stop = {}) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel
