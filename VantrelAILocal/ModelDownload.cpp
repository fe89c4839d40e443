/*
 * Takes one download request from its checks to its final frame. The fetch runs on the calling
 * thread while a poller thread measures the blobs folder and sends progress; the two share the
 * expected byte total, set by the hub's progress callback, and the PollerControl flag. The poller
 * is joined before the outcome is decided, so no progress frame can follow the final one. What the
 * repository held beforehand is recorded first, because a cancel has to tell old files from new
 * ones.
 */
#include "VantrelAILocal/ModelDownload.hpp"

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/LM/ModelHubClient.hpp"
#include "Platform/Net/NetError.hpp"
#include "VantrelAI/Providers/LocalAIHelperSocket.hpp"
#include "VantrelAI/Providers/LocalModelCatalog.hpp"
#include "VantrelAILocal/HelperLog.hpp"
#include "VantrelAILocal/HelperThread.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace vantrel::LocalAIHelperServer {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPollerStackBytes = 512 * 1024;
constexpr auto kPollInterval = std::chrono::milliseconds(750);
// Keeps 1.0 for the final frame, which is sent after the marker step. It also bounds the ratio
// when the folder holds more than the announced total: 1050 bytes against 1000 is sent as 0.99.
constexpr double kMaxInterimProgress = 0.99;


// What an installed repository held before a download began, so a cancel can put it back.
struct InstalledState {
    std::set<fs::path> entries;
    // Full contents by path, since a download can rewrite a ref in place, which a list of paths
    // would not show.
    std::map<fs::path, std::string> refs;
};

// Returns nothing when the marker is absent: whatever the folder holds then counts as an
// unfinished download, and a cancel removes all of it.
std::optional<InstalledState> recordInstalledState(const fs::path& repoFolder, const fs::path& marker) {
    std::error_code error;
    if (!fs::exists(marker, error)) {
        return std::nullopt;
    }
    InstalledState state;
    for (fs::recursive_directory_iterator it(repoFolder, error), end; !error && it != end; it.increment(error)) {
        state.entries.insert(it->path());
        // In the Hugging Face cache layout a file such as refs/main holds the commit that the
        // branch points to.
        if (it->is_regular_file(error) && it->path().parent_path().filename() == "refs") {
            state.refs[it->path()] = readFileContents(it->path()).value_or("");
        }
    }
    return state;
}

// Removes what a cancelled download left: everything when the model was not installed, else only
// the entries it added, and the refs it moved are moved back.
void removePartial(const fs::path& repoFolder, const std::optional<InstalledState>& installed) {
    std::error_code error;
    if (!installed) {
        fs::remove_all(repoFolder, error);
        return;
    }
    // Paths are collected first and deleted afterwards, because removing entries during a
    // directory walk leaves it unspecified what the iterator still reports.
    std::vector<fs::path> added;
    for (fs::recursive_directory_iterator it(repoFolder, error), end; !error && it != end; it.increment(error)) {
        if (!installed->entries.contains(it->path())) {
            added.push_back(it->path());
            // An added folder is removed whole, so its contents need not be listed. With blobs/a
            // recorded and blobs/b new, only blobs/b goes.
            it.disable_recursion_pending();
        }
    }
    for (const auto& path : added) {
        fs::remove_all(path, error);
    }
    for (const auto& [path, content] : installed->refs) {
        // A ref that can no longer be read compares unequal too and is written again. A failed
        // write is logged and the remaining refs are still tried.
        if (readFileContents(path) != content) {
            try {
                writeFileAtomically(path, content);
            } catch (const fs::filesystem_error& failure) {
                helperLog().error(std::string("helper: cannot restore ") + failure.what());
            }
        }
    }
}

// The poller's keep-running flag, with a wake-up so it ends as soon as the download has.
struct PollerControl {
    std::mutex mutex;
    std::condition_variable changed;
    bool keepPolling = true;

    // The flag changes under the mutex, so the change cannot fall between the waiter's check and
    // its sleep, where the notification would be lost.
    void stop() {
        {
            std::lock_guard lock(mutex);
            keepPolling = false;
        }
        changed.notify_all();
    }
    // Waits one interval; false once polling should end.
    bool waitInterval() {
        std::unique_lock lock(mutex);
        // The predicate ignores spurious wake-ups and ends the wait at once on stop, so joining
        // the poller does not cost a full interval.
        changed.wait_for(lock, kPollInterval, [this] { return !keepPolling; });
        return keepPolling;
    }
    bool running() {
        std::lock_guard lock(mutex);
        return keepPolling;
    }
};

// Rethrowing is how the type behind an exception_ptr is found. The pointer must not be null, which
// is why the caller tests failure first.
bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const NetError& e) {
        return e.kind() == NetError::Kind::cancelled;
    } catch (...) {
        return false;
    }
}

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "The model download failed.";
    }
}

}  // namespace

std::int64_t directorySize(const fs::path& folder) {
    std::int64_t total = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // A separate error code per entry: a file that vanishes between listing and sizing is
        // skipped without ending the walk.
        std::error_code sizeError;
        // The link test is needed because is_regular_file follows links and would count the
        // target's bytes.
        if (it->is_symlink(sizeError) || !it->is_regular_file(sizeError)) {
            continue;
        }
        const auto size = it->file_size(sizeError);
        if (!sizeError) {
            total += static_cast<std::int64_t>(size);
        }
    }
    return total;
}

void handleDownload(const HelperRequest& request, FrameSink& sink, const HelperContext& context) {
    const auto model = LocalModelCatalog::model(request.modelID);
    const auto base = LocalAIHelperSocket::modelCacheBase();
    std::optional<fs::path> repoFolder;
    // Both ids must be valid before either is used for a folder or a fetch. A refusal returns
    // before begin, so there is no registered download to finish.
    if (model && ModelHubClient::isValidRepositoryID(model->repoID) &&
        ModelHubClient::isValidRepositoryID(model->ggufRepoID) && base) {
        repoFolder = LocalAIHelperSocket::repoCacheDir(model->repoID);
    }
    if (!repoFolder) {
        HelperResponse reply;
        reply.error = "helper: cannot download " + request.modelID;
        sink.send(reply);
        return;
    }
    const std::string& repoID = model->repoID;
    helperLog().notice("helper: download " + repoID);

    const auto download = context.downloads.begin(request.modelID);
    const fs::path blobs = *repoFolder / "blobs";
    // Has to run before the fetch starts, or new files would be recorded as installed ones.
    const auto installed = recordInstalledState(*repoFolder, *repoFolder / std::string(LocalAIHelperSocket::completeMarkerName));

    // Zero means the total is not known yet; the poller sends nothing until it is, which also
    // avoids dividing by zero.
    std::atomic<std::int64_t> expectedBytes = 0;
    PollerControl poller;
    // The thread uses this function's locals by reference and must be joined before they go out of
    // scope.
    HelperThread pollerThread(kPollerStackBytes, [&] {
        while (poller.running()) {
            if (const auto expected = expectedBytes.load(); expected > 0) {
                const double fraction =
                    std::min(static_cast<double>(directorySize(blobs)) / static_cast<double>(expected), kMaxInterimProgress);
                context.downloads.update(download, fraction);
                HelperResponse progress;
                progress.downloadProgress = fraction;
                sink.send(progress);
            }
            if (!poller.waitInterval()) {
                break;
            }
        }
    });

    std::stop_source task;
    // Copies of a stop_source share one stop state, so a stop requested through the attached
    // source reaches the token passed to snapshot.
    context.downloads.attach(download, task);
    std::exception_ptr failure;
    try {
        ModelHubClient hub({*base, "", std::nullopt});
        ModelHubClient::SnapshotRequest snapshot;
        snapshot.repoID = model->ggufRepoID;
        snapshot.revision = "main";
        snapshot.filePatterns = {model->ggufFileName};
        snapshot.maxConcurrentDownloads = 8;
        snapshot.cacheAsRepoID = repoID;
        hub.snapshot(
            snapshot, [&](const HubSnapshotProgress& progress) { expectedBytes = progress.totalBytes; },
            task.get_token());
    } catch (...) {
        // Held back until the poller has been joined and the outcome handled.
        failure = std::current_exception();
    }

    // Stop, join, then finish: the poller passes the same download handle to update, so it must
    // have ended before the handle is finished.
    poller.stop();
    pollerThread.join();
    const bool cancelled = context.downloads.finish(download);

    HelperResponse reply;
    // A cancel reported by finish wins even when the fetch completed, and any failure after a stop
    // request counts as a cancel, whatever its type.
    if (cancelled || (failure && (isCancellation(failure) || task.stop_requested()))) {
        removePartial(*repoFolder, installed);
        helperLog().notice("helper: download cancelled " + repoID + "; partial removed");
        reply.cancelled = true;
    } else if (failure) {
        // Unlike a cancel, a failure leaves the fetched files in place.
        const std::string description = describe(failure);
        helperLog().error("helper: download failed " + repoID + ": " + description);
        reply.error = description;
    } else {
        // Without its marker the model does not count as installed, so a marker that cannot be
        // written fails the download rather than reporting it done.
        std::string markerError;
        if (const auto marker = LocalAIHelperSocket::repoCompleteMarker(repoID)) {
            try {
                writeFileAtomically(*marker, std::string_view("\x01", 1));
            } catch (const fs::filesystem_error& failure) {
                markerError = failure.what();
            }
        }
        if (markerError.empty()) {
            reply.done = true;
            reply.downloadProgress = 1.0;
        } else {
            helperLog().error("helper: download of " + repoID + " not recorded: " + markerError);
            reply.error = markerError;
        }
    }
    sink.send(reply);
}

}  // namespace vantrel::LocalAIHelperServer
