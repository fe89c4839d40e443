/*
 * Brings the files of one hub repository revision into a local cache and returns a folder of links
 * to them. The ids are checked first, then the listing supplies the commit and its files, and the
 * patterns narrow them down. Worker threads fetch the blobs that are missing or of the wrong size,
 * sharing an index counter, a progress tally and the first failure. Links are placed only after
 * all workers have been joined without a failure, so a failed call adds none. Local-only requests,
 * and listings that cannot connect or time out, are answered from the cache.
 */
#include "Platform/LM/ModelHubClient.hpp"

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "Platform/Foundation/URLEncoding.hpp"

#include <fnmatch.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

namespace vantrel {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDefaultBaseURL = "https://huggingface.co";
constexpr const char* kBaseURLDefaultsKey = "com.vantrel.ai.local.hubBaseURL";

// One file of the listing that the snapshot wants.
struct RepoFile {
    std::string path;  // inside the repository, '/'-separated
    // Names the blob file on disk, so snapshot accepts only hexadecimal text here.
    std::string etag;
    // In bytes; listing sets -1 when the hub gives no size, and snapshot rejects that only for
    // files it selects.
    std::int64_t sizeBytes = 0;
};

// The cast matters because std::isalnum is undefined for negative values, which a plain char can
// hold for non-ASCII bytes.
bool isNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
}

// Commit ids and etags pass through this before they become path components. Hexadecimal text
// holds no slash or dot, so it names exactly one entry; empty text is refused because it would
// name the parent folder itself.
bool isHex(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// A repository path from the hub becomes a path below our snapshot folder, so it must not be able
// to leave it: relative, no empty, "." or ".." components, no backslashes or NULs.
bool isSafeRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
        path.find('\0') != std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    // The bound is inclusive so that a trailing slash is caught: for "a/" the second round starts
    // at 2, equal to the size, and finds an empty component. "a/b" ends with start at 4, past its
    // size of 3.
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        const auto component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// A revision becomes a path below refs and may hold slashes, as a branch name can, so it follows
// the same rules as a file path.
bool isSafeRevision(std::string_view revision) { return isSafeRelativePath(revision); }

std::string trimmedBase(std::string base) {
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base;
}

// Also used when a finished transfer differs in length from the listing. The first text is for the
// user, while the detail says which repository or file was at fault.
LMError badListing(const std::string& detail) {
    return LMError(LMError::Kind::hubResponse, "The model hub sent an answer that cannot be used. Try again later.",
                   detail);
}

LMError cacheError(const std::string& detail) {
    return LMError(LMError::Kind::fileSystem,
                   "The model could not be stored. Check that the disk has free space and try again.", detail);
}

// A link that could not be put in place, with what kept it out in the user's words.
LMError linkFailure(const fs::path& link, const std::error_code& error) {
    const std::string detail = link.string() + ": " + error.message();
    // std::errc has no member for an exceeded disk quota, so EDQUOT is compared by its raw value
    // and reported like a full disk.
    if (error == std::errc::no_space_on_device || error.value() == EDQUOT) {
        return cacheError(detail);
    }
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
        error == std::errc::read_only_file_system) {
        return LMError(LMError::Kind::fileSystem,
                       "The model cache cannot be written. Check the permissions of its folder and try again.", detail);
    }
    return LMError(LMError::Kind::fileSystem,
                   "The model's files could not be put in place in the model cache (" + error.message() + ").", detail);
}

// Makes `link` a symbolic link to `target`. A link that already points there is left alone; any
// other is made under a name of its own and renamed over the place, so another snapshot of the
// same repository, or a load opening the file, never finds the link missing or half made.
void placeLink(const fs::path& link, const fs::path& target) {
    std::error_code error;
    // read_symlink fails when nothing is there or the entry is not a link; both cases fall through
    // to making a new link.
    if (const fs::path current = fs::read_symlink(link, error); !error && current == target) {
        return;
    }
    fs::create_directories(link.parent_path(), error);
    if (error) {
        throw linkFailure(link, error);
    }
    // The counter separates threads of this process and the process id separates processes, so two
    // callers placing the same link never share a temporary name. For config.json in process 4711
    // the first is ".config.json.4711.0.link".
    static std::atomic<std::uint64_t> made{0};
    const std::string name =
        "." + link.filename().string() + "." + std::to_string(::getpid()) + "." + std::to_string(made++) + ".link";
    // It lies in the same folder as the final link because rename cannot cross file systems.
    const fs::path temporary = link.parent_path() / name;
    fs::create_symlink(target, temporary, error);
    if (!error) {
        fs::rename(temporary, link, error);
    }
    if (error) {
        // A second error code keeps the clean-up from overwriting the cause that is about to be
        // thrown.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw linkFailure(link, error);
    }
}

// Reads the first line without its newline. A file that cannot be opened gives nullopt, while an
// empty one gives an empty string, which isHex later refuses.
std::optional<std::string> readSmallFile(const fs::path& path) {
    std::ifstream in(path);
    if (!in) {
        return std::nullopt;
    }
    std::string text;
    std::getline(in, text);
    return text;
}

bool hasFiles(const fs::path& folder) {
    std::error_code error;
    return fs::is_directory(folder, error) && !fs::is_empty(folder, error);
}

}  // namespace

struct ModelHubClient::Impl {
    Options options;
    HttpClient http;

    // Worked out at each call, so without a base URL in the options a changed environment variable
    // or user default applies to a client that already exists.
    std::string baseURL() const {
        return trimmedBase(options.baseURL.empty() ? ModelHubClient::configuredBaseURL() : options.baseURL);
    }

    // The snapshot folder that the cache holds for a revision, if any.
    std::optional<fs::path> cachedSnapshot(const fs::path& repoFolder, const std::string& revision) const {
        // Without a ref file the revision itself is tried as a commit id. "main" then fails the
        // isHex test and counts as not cached, while a full commit id leads straight to its
        // snapshot folder.
        std::string commit = revision;
        if (auto ref = readSmallFile(repoFolder / "refs" / revision)) {
            commit = *ref;
        }
        if (!isHex(commit)) {
            return std::nullopt;
        }
        const fs::path folder = repoFolder / "snapshots" / commit;
        if (!hasFiles(folder)) {
            return std::nullopt;
        }
        return folder;
    }

    // Returns the commit that the revision stands for and every file in it. Patterns are not
    // applied here, so an entry without a size or id is passed on and refused only if snapshot
    // wants it; an unsafe path fails the whole listing.
    std::pair<std::string, std::vector<RepoFile>> listing(const std::string& repoID, const std::string& revision,
                                                          const std::stop_token& stop) const {
        HttpRequest request;
        request.url = baseURL() + "/api/models/" + percentEncode(repoID, "/") + "/revision/" +
                      percentEncode(revision, "") + "?blobs=true";
        request.headers = {{"Accept", "application/json"}};
        request.timeout = std::chrono::milliseconds(60000);
        const HttpResponse response = http.send(request, stop);
        if (!response.isSuccess()) {
            // A 401 is worded like a 404, but the error carries the real status code, so callers
            // can still tell them apart.
            const std::string message = response.statusCode == 404 || response.statusCode == 401
                                            ? "The model was not found on the model hub."
                                            : "The model hub answered with an error (HTTP " +
                                                  std::to_string(response.statusCode) + "). Try again later.";
            throw NetError(NetError::Kind::httpStatus, message,
                           "listing " + repoID + "@" + revision + ": HTTP " + std::to_string(response.statusCode),
                           response.statusCode);
        }
        // With exceptions turned off, unreadable text yields a discarded value, which is not an
        // object and so ends in badListing below.
        const auto json = nlohmann::json::parse(response.body, nullptr, false);
        // The const operator[] of the JSON library requires the key to exist, so each contains
        // test has to come before its lookup.
        if (!json.is_object() || !json.contains("sha") || !json["sha"].is_string() || !json.contains("siblings") ||
            !json["siblings"].is_array()) {
            throw badListing("listing of " + repoID + " lacks sha or siblings");
        }
        const std::string commit = json["sha"].get<std::string>();
        if (!isHex(commit)) {
            throw badListing("listing of " + repoID + " has an unusable commit id");
        }
        std::vector<RepoFile> files;
        for (const auto& sibling : json["siblings"]) {
            if (!sibling.is_object() || !sibling.contains("rfilename") || !sibling["rfilename"].is_string()) {
                throw badListing("listing of " + repoID + " has an entry without a file name");
            }
            RepoFile file;
            file.path = sibling["rfilename"].get<std::string>();
            if (!isSafeRelativePath(file.path)) {
                throw badListing("listing of " + repoID + " names an unsafe path");
            }
            // For files in large file storage the SHA-256 and size of this object are used. The
            // size beside it is not a fallback: an lfs object without a size gives -1.
            const auto lfs = sibling.find("lfs");
            if (lfs != sibling.end() && lfs->is_object()) {
                if (lfs->contains("sha256") && (*lfs)["sha256"].is_string()) {
                    file.etag = (*lfs)["sha256"].get<std::string>();
                }
                if (lfs->contains("size") && (*lfs)["size"].is_number_integer()) {
                    file.sizeBytes = (*lfs)["size"].get<std::int64_t>();
                } else {
                    file.sizeBytes = -1;
                }
            } else {
                file.sizeBytes = sibling.contains("size") && sibling["size"].is_number_integer()
                                     ? sibling["size"].get<std::int64_t>()
                                     : -1;
            }
            // Files without a SHA-256 are named by their git blob id. If that is missing too, the
            // etag stays empty and snapshot refuses the file when it is selected.
            if (file.etag.empty() && sibling.contains("blobId") && sibling["blobId"].is_string()) {
                file.etag = sibling["blobId"].get<std::string>();
            }
            files.push_back(std::move(file));
        }
        return {commit, std::move(files)};
    }
};

ModelHubClient::ModelHubClient(Options options) : impl_(std::make_unique<Impl>()) {
    HttpClient::Options httpOptions;
    // Copied before the options are moved into Impl two lines below; afterwards the source could
    // no longer be relied on.
    httpOptions.userAgent = options.userAgent;
    impl_->http = HttpClient(httpOptions);
    impl_->options = std::move(options);
}

// Defined here because the unique_ptr needs the complete Impl to destroy it, and the header only
// declares it.
ModelHubClient::~ModelHubClient() = default;

std::string ModelHubClient::configuredBaseURL() {
    if (const char* fromEnvironment = std::getenv("HF_ENDPOINT"); fromEnvironment != nullptr && *fromEnvironment != 0) {
        return fromEnvironment;
    }
    if (auto fromDefaults = UserDefaults::standard().string(kBaseURLDefaultsKey); fromDefaults && !fromDefaults->empty()) {
        return *fromDefaults;
    }
    return kDefaultBaseURL;
}

bool ModelHubClient::isValidRepositoryID(std::string_view repoID) {
    const auto slash = repoID.find('/');
    // Exactly one slash is allowed: "name" fails the first test and "a/b/c" the second.
    if (slash == std::string_view::npos || repoID.find('/', slash + 1) != std::string_view::npos) {
        return false;
    }
    for (const auto part : {repoID.substr(0, slash), repoID.substr(slash + 1)}) {
        if (part.empty() || part == "." || part == ".." || !std::all_of(part.begin(), part.end(), isNameCharacter)) {
            return false;
        }
    }
    return true;
}

const std::filesystem::path& ModelHubClient::cacheFolder() const { return impl_->options.cacheFolder; }

// Each slash becomes "--", so "org/name" gives the single folder "models--org--name". snapshot
// validates the id before it calls this.
std::filesystem::path ModelHubClient::repositoryFolder(std::string_view repoID) const {
    std::string name = "models--";
    for (char c : repoID) {
        if (c == '/') {
            name += "--";
        } else {
            name += c;
        }
    }
    return impl_->options.cacheFolder / name;
}

std::filesystem::path ModelHubClient::snapshot(const SnapshotRequest& request,
                                               const std::function<void(const HubSnapshotProgress&)>& onProgress,
                                               std::stop_token stop) const {
    // repoID goes into the request URLs and cacheAsRepoID into the folder name, so both are
    // checked. An absent cacheAsRepoID is passed as a null pointer and skipped.
    for (const auto* id : {&request.repoID, request.cacheAsRepoID ? &*request.cacheAsRepoID : nullptr}) {
        if (id != nullptr && !isValidRepositoryID(*id)) {
            throw LMError(LMError::Kind::invalidRepositoryID, "The model's hub repository name is not valid.", *id);
        }
    }
    if (!isSafeRevision(request.revision)) {
        throw LMError(LMError::Kind::invalidRepositoryID, "The model's hub revision is not valid.", request.revision);
    }
    const fs::path repoFolder = repositoryFolder(request.cacheAsRepoID.value_or(request.repoID));

    if (request.localFilesOnly) {
        if (auto cached = impl_->cachedSnapshot(repoFolder, request.revision)) {
            return *cached;
        }
        throw LMError(LMError::Kind::modelNotFound, "The model is not downloaded yet.",
                      repoFolder.string() + "@" + request.revision);
    }

    std::string commit;
    std::vector<RepoFile> listed;
    try {
        std::tie(commit, listed) = impl_->listing(request.repoID, request.revision, stop);
    } catch (const NetError& error) {
        // Only these two kinds fall back to the cache. Any other NetError, such as a 404 or a
        // cancellation, reaches the caller even when a snapshot is cached.
        const bool unreachable = error.kind() == NetError::Kind::cannotConnect || error.kind() == NetError::Kind::timedOut;
        if (unreachable) {
            if (auto cached = impl_->cachedSnapshot(repoFolder, request.revision)) {
                return *cached;
            }
        }
        throw;
    }

    std::vector<RepoFile> files;
    for (auto& file : listed) {
        const bool wanted = request.filePatterns.empty() ||
                            std::any_of(request.filePatterns.begin(), request.filePatterns.end(), [&](const std::string& pattern) {
                                // With flags 0 a '*' also matches '/', so "*.gguf" selects
                                // "sub/model.gguf" as well as "model.gguf".
                                return ::fnmatch(pattern.c_str(), file.path.c_str(), 0) == 0;
                            });
        if (!wanted) {
            continue;
        }
        // The size decides whether a cached blob is reused and the etag becomes a file name, so a
        // selected file needs both.
        if (file.sizeBytes < 0 || !isHex(file.etag)) {
            throw badListing("listing of " + request.repoID + " gives no size or id for " + file.path);
        }
        files.push_back(std::move(file));
    }

    const fs::path blobs = repoFolder / "blobs";
    const fs::path snapshotFolder = repoFolder / "snapshots" / commit;
    std::error_code error;
    fs::create_directories(blobs, error);
    if (error) {
        throw cacheError(blobs.string() + ": " + error.message());
    }
    // A request made by commit id needs no ref, since cachedSnapshot finds that folder directly.
    if (request.revision != commit) {
        const fs::path ref = repoFolder / "refs" / request.revision;
        // A revision with a slash, such as "release/v1", needs the folder refs/release first.
        fs::create_directories(ref.parent_path(), error);
        // A reader never sees a half-written ref, which would name a snapshot that does not exist.
        try {
            writeFileAtomically(ref, commit);
        } catch (const fs::filesystem_error& failure) {
            throw cacheError(failure.what());
        }
    }

    // What is already cached counts as done; the rest is fetched.
    std::int64_t totalBytes = 0;
    std::int64_t cachedBytes = 0;
    // Points into files, which must therefore not grow or be reordered until the workers have
    // finished.
    std::vector<const RepoFile*> missing;
    for (const auto& file : files) {
        totalBytes += file.sizeBytes;
        const fs::path blob = blobs / file.etag;
        std::error_code sizeError;
        const auto size = fs::file_size(blob, sizeError);
        // The error is tested first because file_size returns the largest possible value when the
        // blob does not exist.
        if (!sizeError && static_cast<std::int64_t>(size) == file.sizeBytes) {
            cachedBytes += file.sizeBytes;
        } else {
            missing.push_back(&file);
        }
    }

    // Guards received and receivedTotal and is held during onProgress, which keeps the calls one
    // at a time and their totals in order. A callback that blocks also holds up the other
    // transfers' reports.
    std::mutex progressMutex;
    std::vector<std::int64_t> received(missing.size(), 0);
    std::int64_t receivedTotal = 0;
    auto report = [&](std::size_t index, std::int64_t bytes) {
        std::lock_guard lock(progressMutex);
        if (index < received.size()) {
            // bytes is the running count of one transfer, so only its change is added: reports of
            // 100 and then 250 add 100 and 150. A lower count after a restart would lower the
            // total.
            receivedTotal += bytes - received[index];
            received[index] = bytes;
        }
        if (onProgress) {
            onProgress(HubSnapshotProgress{totalBytes, cachedBytes + receivedTotal});
        }
    };
    // This index is past the end, so no count changes; the call only tells the caller the starting
    // totals, even when nothing has to be fetched.
    report(missing.size(), 0);

    // One failure or the caller's stop ends every transfer of this snapshot.
    std::stop_source abortAll;
    // Runs at once if the caller has already asked to stop. It is declared after abortAll, so it
    // is unregistered before the source it uses is destroyed.
    std::stop_callback forwardStop(stop, [&] { abortAll.request_stop(); });
    std::atomic<std::size_t> next{0};
    std::mutex failureMutex;
    std::exception_ptr failure;
    const std::string base = impl_->baseURL();
    auto worker = [&] {
        for (;;) {
            // Each index is handed out once. With 3 missing files and 2 workers, 0 to 2 are
            // fetched, and 3 and 4 send the workers home.
            const std::size_t index = next.fetch_add(1);
            if (index >= missing.size() || abortAll.stop_requested()) {
                return;
            }
            const RepoFile& file = *missing[index];
            try {
                HttpRequest get;
                // The address uses the commit, not the revision name, so a branch that moves
                // during the download cannot mix files of two commits.
                get.url = base + "/" + percentEncode(request.repoID, "/") + "/resolve/" + commit + "/" +
                          percentEncode(file.path, "/");
                get.idleTimeout = std::chrono::milliseconds(60000);
                const fs::path blob = blobs / file.etag;
                const auto size = impl_->http.download(
                    get, blob, [&](std::int64_t bytes, std::optional<std::int64_t>) { report(index, bytes); },
                    abortAll.get_token());
                // The blob is deleted before the error is raised, so that a file of the wrong
                // length does not stay under the etag's name.
                if (size != file.sizeBytes) {
                    std::error_code ignored;
                    fs::remove(blob, ignored);
                    throw badListing(file.path + ": received " + std::to_string(size) + " bytes, listed " +
                                     std::to_string(file.sizeBytes));
                }
            } catch (...) {
                // An exception leaving a thread function would end the process, so it is kept here
                // for the calling thread. Only the first is kept, because later ones may merely
                // result from the abort it triggers.
                std::lock_guard lock(failureMutex);
                if (!failure) {
                    failure = std::current_exception();
                }
                abortAll.request_stop();
                return;
            }
        }
    };
    // With 3 missing files and a limit of 8 this gives 3 threads; a limit of 0 or less counts as
    // 1, and with nothing missing no thread starts.
    const std::size_t workerCount =
        std::min<std::size_t>(missing.size(), static_cast<std::size_t>(std::max(request.maxConcurrentDownloads, 1)));
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < workerCount; ++i) {
        workers.emplace_back(worker);
    }
    // The workers use this function's locals by reference, so all must end before it returns.
    // After the joins failure can be read without its mutex.
    for (auto& thread : workers) {
        thread.join();
    }
    // Tested before failure so that a stop by the caller is reported as a cancellation and not as
    // whichever transfer error it caused.
    if (stop.stop_requested()) {
        throw NetError(NetError::Kind::cancelled, "The download was cancelled.", request.repoID);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }

    // Link every file of the snapshot to its blob, relative to the link's own folder.
    for (const auto& file : files) {
        // One ".." leaves the commit folder, one more is added per folder in the path, and the
        // last leaves snapshots. "config.json" links to "../../blobs/<etag>" and "a/b.json" to
        // "../../../blobs/<etag>".
        fs::path target = "..";
        for (auto depth = std::count(file.path.begin(), file.path.end(), '/'); depth > 0; --depth) {
            target /= "..";
        }
        placeLink(snapshotFolder / file.path, target / ".." / "blobs" / file.etag);
    }
    // Needed when no file matched the patterns: no link was placed then, so nothing has created
    // the folder yet.
    fs::create_directories(snapshotFolder, error);
    return snapshotFolder;
}

}  // namespace vantrel
