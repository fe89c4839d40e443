/*
 * Tracks which catalogue models are on disk, which one is selected and which download is running,
 * and publishes this through observable fields. Disk markers are the source for the downloaded
 * set, and the selection is kept within that set and written to the settings. Blocking helper
 * calls run on background queues and hand their results to the main queue, where the fields are
 * changed. A download started here updates the fields itself, while the sync loop polls the helper
 * for downloads started elsewhere; ownsActiveDownload_ decides which of the two may write.
 */
#include "VantrelAI/Providers/LocalModelStore.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "VantrelAI/Providers/LocalAIHelperSocket.hpp"
#include "VantrelAI/Providers/LocalLLM.hpp"
#include "VantrelAI/Providers/LocalModelCatalog.hpp"
#include "VantrelAI/Providers/SharedHelperRunner.hpp"

#include <atomic>
#include <filesystem>

namespace vantrel {

namespace {

const Logger& log() {
    static const Logger logger("com.vantrel", "ai.local");
    return logger;
}

bool isCatalogueModel(const std::string& modelID) { return LocalModelCatalog::model(modelID).has_value(); }

}  // namespace

// One run of the sync loop. The queued steps share it, so they see the flag after a stop, and a
// later start makes a new object that can't bring the old steps back to life.
struct LocalModelStore::SyncLoop {
    std::atomic<bool> cancelled{false};
};

LocalModelStore& LocalModelStore::shared() {
    static const std::shared_ptr<LocalModelStore> store = create(UserDefaults::standard());
    return *store;
}

// The store has to be owned by a shared_ptr, because download and the sync loop reach it through
// weak_from_this.
std::shared_ptr<LocalModelStore> LocalModelStore::create(UserDefaults& settings, Options options) {
    std::shared_ptr<LocalModelStore> store(new LocalModelStore(settings, std::move(options)));
    // The stored selection is assigned once, so it is written back (or the key removed) and
    // everything that follows the selection hears of it.
    store->selectedModelID = store->settings_.string(std::string(kSelectedModelKey));
    // Comes after the stored selection is in place, so a selection whose marker is gone gets
    // replaced or cleared, and the settings follow.
    store->refreshDownloaded();
    return store;
}

std::shared_ptr<LocalModelStore> LocalModelStore::create(UserDefaults& settings) { return create(settings, Options{}); }

LocalModelStore::LocalModelStore(UserDefaults& settings, Options options)
    : settings_(settings), options_(std::move(options)) {
    if (!options_.runner) {
        // Looks the runner up at each use, so a later LocalLLM::setRunner takes effect on the next
        // call.
        options_.runner = [] { return LocalLLM::runner(); };
    }
    // Subscribed first, so the value is stored before any other observer of the selection runs.
    persistence_ = selectedModelID.subscribe([this](const std::optional<std::string>& selection) {
        persistSelection(selection);
    });
}

LocalModelStore::~LocalModelStore() { stopHelperSync(); }

bool LocalModelStore::hasReadyModel() const {
    const auto& selection = selectedModelID.get();
    return selection && downloadedModels.get().count(*selection) > 0;
}

std::shared_ptr<LocalLLMRunner> LocalModelStore::currentRunner() const { return options_.runner(); }

void LocalModelStore::persistSelection(const std::optional<std::string>& selection) {
    // A failed write is logged and goes no further; the selection still holds in memory for this
    // run.
    try {
        if (selection) {
            settings_.set(std::string(kSelectedModelKey), *selection);
        } else {
            settings_.remove(std::string(kSelectedModelKey));
        }
    } catch (const std::exception& e) {
        log().error(std::string("could not store the selected model: ") + e.what());
    }
}

// Judges by downloadedModels, so callers must update that set first. The replacement is the first
// id in set order, not catalogue order: with qwen3-14b and gemma-4-26b-a4b on disk it picks
// gemma-4-26b-a4b. An empty set clears the selection.
void LocalModelStore::replaceSelectionIfGone() {
    const auto& downloaded = downloadedModels.get();
    const auto& selection = selectedModelID.get();
    if (selection && downloaded.count(*selection) > 0) {
        return;
    }
    selectedModelID = downloaded.empty() ? std::nullopt : std::optional<std::string>(*downloaded.begin());
}

void LocalModelStore::refreshDownloaded() {
    std::set<std::string> found;
    for (const auto& model : LocalModelCatalog::models()) {
        const auto marker = LocalAIHelperSocket::repoCompleteMarker(model.repoID);
        std::error_code ignored;
        // Only the marker counts: not the weights, their size or the marker's content.
        if (marker && std::filesystem::exists(std::filesystem::symlink_status(*marker, ignored))) {
            found.insert(model.id);
        }
    }
    downloadedModels = std::move(found);
    replaceSelectionIfGone();
}

void LocalModelStore::download(const std::string& modelID, std::function<void()> finished) {
    // One download at a time, including one that the sync loop shows for another process. Like the
    // missing helper below, this return does not call `finished`.
    if (downloadingModel.get() || !isCatalogueModel(modelID)) {
        return;
    }
    auto helper = std::dynamic_pointer_cast<SharedHelperRunner>(currentRunner());
    if (!helper) {
        lastError = std::string(kEngineUnavailableMessage);
        return;
    }
    downloadingModel = modelID;
    downloadProgress = 0.0;
    lastError = std::nullopt;
    // From here until finishDownload the sync loop leaves the download fields alone.
    ownsActiveDownload_ = true;

    // The job holds the store weakly, so a long download does not keep it alive, but holds the
    // helper strongly for the length of the call.
    std::weak_ptr<LocalModelStore> weak = weak_from_this();
    DispatchQueue::global(DispatchQueue::QualityOfService::utility)
        .async([weak, helper, modelID, finished = std::move(finished)] {
            std::optional<std::string> failure;
            bool cancelled = false;
            try {
                helper->downloadModel(modelID, [weak, modelID](double progress) {
                    DispatchQueue::main().async([weak, modelID, progress] {
                        // Progress that arrives after a cancel or after the end is dropped.
                        if (auto store = weak.lock(); store && store->downloadingModel.get() == modelID) {
                            store->downloadProgress = progress;
                        }
                    });
                });
            } catch (const SharedHelperRunner::HelperError& error) {
                // The text is set for a cancel as well; the flag is what lets finishDownload log
                // it without showing an error.
                cancelled = error.kind() == SharedHelperRunner::HelperError::Kind::downloadCancelled;
                failure = error.what();
            } catch (const std::exception& error) {
                failure = error.what();
            }
            // Back to the main queue for the fields. `finished` runs after they are settled, and
            // also when the store is already gone.
            DispatchQueue::main().async([weak, modelID, failure, cancelled, finished] {
                if (auto store = weak.lock()) {
                    store->finishDownload(modelID, failure, cancelled);
                }
                if (finished) {
                    finished();
                }
            });
        });
}

// Settles the fields for the three outcomes: success, cancel and failure. A failure is checked
// against the disk before it is reported.
void LocalModelStore::finishDownload(const std::string& modelID, const std::optional<std::string>& failure,
                                     bool cancelled) {
    if (!failure) {
        downloadProgress = 1.0;
        auto downloaded = downloadedModels.get();
        downloaded.insert(modelID);
        downloadedModels = std::move(downloaded);
        // An existing selection is kept; only a user without one gets the new model selected.
        if (!selectedModelID.get()) {
            selectedModelID = modelID;
        }
    } else if (cancelled) {
        log().notice("download cancelled " + modelID);
    } else {
        refreshDownloaded();
        if (downloadedModels.get().count(modelID) > 0) {
            // The helper finished the repository and its marker although the reply broke off.
            downloadProgress = 1.0;
            log().notice("download stream ended early but " + modelID + " is complete on disk");
        } else {
            lastError = *failure;
            log().error("download failed " + modelID + ": " + *failure);
        }
    }
    ownsActiveDownload_ = false;
    downloadingModel = std::nullopt;
}

void LocalModelStore::cancelDownload() {
    // Clearing the field first makes progress still on its way fail the check in download.
    // ownsActiveDownload_ stays set until the pending downloadModel call returns, so the sync loop
    // doesn't show the cancelled download again meanwhile.
    downloadingModel = std::nullopt;
    downloadProgress = 0.0;
    if (auto helper = std::dynamic_pointer_cast<SharedHelperRunner>(currentRunner())) {
        DispatchQueue::global(DispatchQueue::QualityOfService::background).async([helper] { helper->cancelDownload(); });
    }
}

void LocalModelStore::uninstall(const std::string& modelID) {
    // The set is changed before the selection, so the replacement can't be the model being
    // removed, and both are changed before the files go.
    auto downloaded = downloadedModels.get();
    downloaded.erase(modelID);
    downloadedModels = std::move(downloaded);
    if (selectedModelID.get() == modelID) {
        replaceSelectionIfGone();
    }
    // An id outside the catalogue has no known folder, so nothing is deleted for it.
    const auto model = LocalModelCatalog::model(modelID);
    if (!model) {
        return;
    }
    const auto folder = LocalAIHelperSocket::repoCacheDir(model->repoID);
    if (!folder) {
        return;
    }
    std::error_code error;
    // Takes the marker along with the folder, so a later refresh no longer finds the model. A
    // folder that does not exist is not an error.
    std::filesystem::remove_all(*folder, error);
    if (error) {
        log().error("uninstall: failed to remove " + folder->string() + ": " + error.message());
    } else {
        log().notice("uninstalled " + model->repoID + " (removed cache)");
    }
}

void LocalModelStore::select(const std::string& modelID) {
    // An id that is not downloaded leaves the selection as it was.
    if (downloadedModels.get().count(modelID) > 0) {
        selectedModelID = modelID;
    }
}

void LocalModelStore::startHelperSync() {
    if (helperSync_) {
        return;
    }
    // Catches up with what other processes downloaded or removed before the first poll.
    refreshDownloaded();
    helperSync_ = std::make_shared<SyncLoop>();
    runSyncStep(helperSync_);
}

void LocalModelStore::stopHelperSync() {
    if (helperSync_) {
        helperSync_->cancelled = true;
        helperSync_.reset();
    }
}

// One poll of the helper. The next step is scheduled only after this one's answer has been
// handled, so polls of one loop don't overlap and the interval counts from the end of a poll.
void LocalModelStore::runSyncStep(const std::shared_ptr<SyncLoop>& loop) {
    std::weak_ptr<LocalModelStore> weak = weak_from_this();
    const auto interval = options_.syncInterval;
    // The store and the flag are checked when the timer fires, so a stop or a destroyed store
    // during the wait ends the loop.
    const auto scheduleNext = [weak, loop, interval] {
        DispatchQueue::main().after(interval, [weak, loop] {
            if (auto store = weak.lock(); store && !loop->cancelled) {
                store->runSyncStep(loop);
            }
        });
    };
    if (loop->cancelled) {
        return;
    }
    // This process's own download keeps the fields up to date by itself.
    if (ownsActiveDownload_) {
        scheduleNext();
        return;
    }
    // Fetched again for each poll, so a replaced runner is noticed. Without a helper the answer
    // stays empty and is handled like no download.
    auto helper = std::dynamic_pointer_cast<SharedHelperRunner>(currentRunner());
    DispatchQueue::global(DispatchQueue::QualityOfService::utility).async([weak, helper, loop, scheduleNext] {
        std::optional<SharedHelperRunner::DownloadState> current;
        if (helper) {
            current = helper->currentDownload();
        }
        DispatchQueue::main().async([weak, current, loop, scheduleNext] {
            auto store = weak.lock();
            if (!store) {
                return;
            }
            if (store->ownsActiveDownload_) {
                // A download of our own began while the helper was asked; its call keeps the fields.
            } else if (current && isCatalogueModel(current->id)) {
                store->downloadingModel = current->id;
                store->downloadProgress = current->progress;
            } else if (store->downloadingModel.get()) {
                // The download shown before has ended, or the helper now reports a model outside
                // the catalogue. The answer doesn't say whether it succeeded, so the markers on
                // disk are read to find out.
                store->downloadingModel = std::nullopt;
                store->downloadProgress = 0.0;
                store->refreshDownloaded();
            }
            if (!loop->cancelled) {
                scheduleNext();
            }
        });
    });
}

}  // namespace vantrel
