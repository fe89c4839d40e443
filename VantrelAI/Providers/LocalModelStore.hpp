#pragma once

#include "Platform/Foundation/Observable.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "VantrelAI/Providers/LocalLLMRunner.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vantrel {

// This process's view of the local models of the catalogue: which are complete in the shared
// cache, which one is being downloaded (by this process or, adopted, by another) and how far, the
// last download error, and the user's selection, which is kept in the user default
// "com.vantrel.ai.local.selectedModel".
//
// Downloads, their cancel and the helper's current download go through the helper client of
// LocalLLM::runner(). Main thread only: blocking helper requests run on background queues and
// their results come back as main-queue items. The observable fields are written by the store
// alone, except selectedModelID, which anyone may assign (unchecked); every assignment of it is
// persisted.
class LocalModelStore : public std::enable_shared_from_this<LocalModelStore> {
public:
    static constexpr std::string_view kSelectedModelKey = "com.vantrel.ai.local.selectedModel";
    static constexpr std::string_view kEngineUnavailableMessage = "Local AI engine unavailable - install Vesk.";

    // Hands out the process's local runner each time the store needs it.
    using RunnerSource = std::function<std::shared_ptr<LocalLLMRunner>()>;

    struct Options {
        RunnerSource runner;  // LocalLLM::runner when empty
        std::chrono::milliseconds syncInterval{1000};
    };

    // The process's store over the standard user defaults, created on first use.
    static LocalModelStore& shared();
    // A store that loads its selection from `settings` and rescans the cache at once.
    static std::shared_ptr<LocalModelStore> create(UserDefaults& settings, Options options);
    static std::shared_ptr<LocalModelStore> create(UserDefaults& settings);

    ~LocalModelStore();

    Observable<std::set<std::string>> downloadedModels;
    Observable<std::optional<std::string>> downloadingModel;
    Observable<double> downloadProgress{0.0};
    Observable<std::optional<std::string>> lastError;
    Observable<std::optional<std::string>> selectedModelID;

    // The selection is downloaded.
    bool hasReadyModel() const;
    // This process itself runs the current download.
    bool ownsActiveDownload() const { return ownsActiveDownload_; }

    // Lists the catalogue models whose completion marker exists, and replaces a selection that is
    // absent or not downloaded by a downloaded model (or none).
    void refreshDownloaded();
    // Starts downloading a catalogue model through the helper and returns; does nothing while a
    // download is shown or for an unknown id. `finished` (optional) runs on the main thread once
    // the store has taken in the outcome. Failures land in lastError, never in an exception.
    void download(const std::string& modelID, std::function<void()> finished = {});
    // Clears the shown download at once and asks the helper to stop it.
    void cancelDownload();
    // Forgets the model and deletes its repository folder from the cache.
    void uninstall(const std::string& modelID);
    // Selects the model when it is downloaded; otherwise nothing happens.
    void select(const std::string& modelID);

    // Mirrors the helper's current download once per sync interval until stopped, so a download
    // another process started shows up here. At most one loop runs.
    void startHelperSync();
    void stopHelperSync();

private:
    struct SyncLoop;

    LocalModelStore(UserDefaults& settings, Options options);
    std::shared_ptr<LocalLLMRunner> currentRunner() const;
    void persistSelection(const std::optional<std::string>& selection);
    void replaceSelectionIfGone();
    void finishDownload(const std::string& modelID, const std::optional<std::string>& failure, bool cancelled);
    void runSyncStep(const std::shared_ptr<SyncLoop>& loop);

    UserDefaults& settings_;
    Options options_;
    bool ownsActiveDownload_ = false;
    std::shared_ptr<SyncLoop> helperSync_;
    Observable<std::optional<std::string>>::Subscription persistence_;
};

}  // namespace vantrel
