/*
 * Drives the model store through its whole life: scanning the disk, selecting, uninstalling,
 * downloading, cancelling and following a download started elsewhere. The fixture gives each test
 * a temporary container and settings, and where a helper is needed, a fake server whose script
 * answers on a Unix socket. Requests go from the store through the runner to that script, and
 * results come back to the store while the test pumps the main queue. Scripts run on connection
 * threads, so what they share with a test is guarded by scriptMutex. Assertions placed before a
 * pump check what the store does synchronously.
 */
#include "VantrelAI/Providers/LocalModelStore.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "VantrelAI/Providers/LocalAIHelperSocket.hpp"
#include "VantrelAI/Providers/LocalModelCatalog.hpp"
#include "VantrelAI/Providers/SharedHelperRunner.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/VantrelAI/Providers/FakeHelperServer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

namespace vantrel {
namespace {

using testing::FakeHelperServer;
using Then = FakeHelperServer::Then;
using namespace std::chrono_literals;

const std::string kSmall = "qwen3-14b";
const std::string kGemma = "gemma-4-26b-a4b";
const std::string kLarge = "qwen3-30b-a3b";

// Works only for catalogue ids, since the lookup result is dereferenced unchecked; value() throws
// if no cache folder can be determined.
std::filesystem::path repoFolder(const std::string& modelID) {
    return LocalAIHelperSocket::repoCacheDir(LocalModelCatalog::model(modelID)->repoID).value();
}

// What the helper leaves behind for a finished repository: some weights and the marker.
void installOnDisk(const std::string& modelID, bool withWeights = true) {
    const auto folder = repoFolder(modelID);
    std::filesystem::create_directories(folder / "blobs");
    if (withWeights) {
        std::ofstream(folder / "blobs" / "weights") << "weights";
    }
    std::ofstream(folder / ".qvcomplete");  // empty: only its existence counts
}

// Leaves every other field at its default, so the frame does not end a download unless the caller
// also sets done.
HelperResponse progressFrame(double fraction) {
    HelperResponse frame;
    frame.downloadProgress = fraction;
    return frame;
}

class LocalModelStoreTest : public ::testing::Test {
protected:
    // Runs whatever an earlier test left on the main queue, so that it cannot fire in the middle
    // of this one.
    void SetUp() override { drainMainQueue(); }

    std::shared_ptr<LocalModelStore> makeStore() {
        LocalModelStore::Options options;
        // The lambda reads the fixture's runner each time it is called, not once at creation. A
        // test can therefore swap the runner, or set it to null, under a store that already
        // exists.
        options.runner = [this] { return runner; };
        // Short enough that the sync loop polls many times within a test.
        options.syncInterval = 20ms;
        return LocalModelStore::create(settings, options);
    }

    void useHelper(FakeHelperServer::Script script) {
        // The socket's parent folder has to exist before the server is created on that path.
        std::filesystem::create_directories(folder / "group");
        helper = std::make_unique<FakeHelperServer>(socketPath, std::move(script));
        SharedHelperRunner::Options options;
        options.socketPath = socketPath;
        // The fake server is already up, so few and quick connection attempts are enough.
        options.connectAttempts = 2;
        options.attemptInterval = 10ms;
        options.pollTimeout = 20s;
        runner = std::make_shared<SharedHelperRunner>(options);
    }

    // Reads the persisted value directly, so a test can tell what was saved from what the store
    // merely holds in memory.
    std::optional<std::string> storedSelection() const {
        return settings.string(std::string(LocalModelStore::kSelectedModelKey));
    }

    static bool pumpUntil(const std::function<bool()>& condition) { return runMainQueueUntil(condition, 20s); }

    // Must stay the first member: the environment, the settings and the socket path below are all
    // built from it, in order of declaration, and are destroyed before it.
    testing::TemporaryFolder folder;
    testing::ScopedEnvironment container{"VANTREL_GROUP_CONTAINER", (folder / "group").string()};
    UserDefaults settings{"com.vantrel", folder / "config"};
    std::string socketPath = (folder / "group" / "qvai.sock").string();
    // What the helper's scripts share with a test. Declared before the helper, so no script still
    // running on a connection thread can outlive it.
    std::mutex scriptMutex;
    std::condition_variable scriptChanged;
    // The connection a download request came in on, or -1 while there is none. Guarded by
    // scriptMutex.
    int downloadFD = -1;
    // What the helper should report as its state; nullopt means that no download is running.
    // Guarded by scriptMutex.
    std::optional<HelperResponse> helperState;
    std::unique_ptr<FakeHelperServer> helper;
    std::shared_ptr<LocalLLMRunner> runner;
};

TEST_F(LocalModelStoreTest, FreshInstallHasNothingSelectedAndStoresNothing) {
    auto store = makeStore();
    EXPECT_TRUE(store->downloadedModels.get().empty());
    EXPECT_EQ(store->selectedModelID.get(), std::nullopt);
    EXPECT_FALSE(store->hasReadyModel());
    // Starting up without models must not write even an empty value under the key.
    EXPECT_EQ(settings.value(std::string(LocalModelStore::kSelectedModelKey)), std::nullopt);
}

TEST_F(LocalModelStoreTest, RescanFindsMarkersAndRepairsTheSelection) {
    installOnDisk(kSmall, /*withWeights=*/false);  // an empty marker without weights still counts
    installOnDisk(kLarge);
    std::filesystem::create_directories(repoFolder(kGemma) / "blobs");  // weights but no marker
    std::ofstream(repoFolder(kGemma) / "blobs" / "weights") << "weights";
    // Stored before the store exists, so the first scan has to accept it: kLarge has its marker
    // and is kept, although kSmall is downloaded too.
    settings.set(std::string(LocalModelStore::kSelectedModelKey), kLarge);

    auto store = makeStore();
    EXPECT_EQ(store->downloadedModels.get(), (std::set<std::string>{kSmall, kLarge}));
    EXPECT_EQ(store->selectedModelID.get(), kLarge);
    EXPECT_TRUE(store->hasReadyModel());

    // Only the marker goes and the weights stay, which is enough for the model to stop counting as
    // downloaded.
    std::filesystem::remove(repoFolder(kLarge) / ".qvcomplete");
    store->refreshDownloaded();
    EXPECT_EQ(store->selectedModelID.get(), kSmall) << "a selection whose marker went is replaced";
    EXPECT_EQ(storedSelection(), kSmall);

    std::filesystem::remove(repoFolder(kSmall) / ".qvcomplete");
    store->refreshDownloaded();
    EXPECT_TRUE(store->downloadedModels.get().empty());
    EXPECT_EQ(store->selectedModelID.get(), std::nullopt);
    EXPECT_EQ(settings.value(std::string(LocalModelStore::kSelectedModelKey)), std::nullopt) << "the key is removed";
}

TEST_F(LocalModelStoreTest, SelectsOnlyDownloadedModelsButTakesAnyAssignment) {
    installOnDisk(kSmall);
    installOnDisk(kGemma);
    auto store = makeStore();

    store->select(kGemma);
    EXPECT_EQ(store->selectedModelID.get(), kGemma);
    EXPECT_EQ(storedSelection(), kGemma);

    store->select(kLarge);
    EXPECT_EQ(store->selectedModelID.get(), kGemma) << "not downloaded: nothing changes";

    // Plain assignment skips the check that select() makes and is saved as it is. hasReadyModel()
    // then has to compare the selection with the downloaded set, and not just test that something
    // is selected.
    store->selectedModelID = std::string("anything");
    EXPECT_EQ(storedSelection(), "anything");
    EXPECT_FALSE(store->hasReadyModel());
}

TEST_F(LocalModelStoreTest, UninstallRemovesOnlyTheModelsRepositoryFolder) {
    installOnDisk(kSmall);
    installOnDisk(kGemma);
    // A sibling in the same cache that belongs to no catalogue model; it would disappear if
    // uninstalling cleared more than one repository folder.
    const auto unrelated = LocalAIHelperSocket::modelCacheBase().value() / "models--someone--else";
    std::filesystem::create_directories(unrelated);
    auto store = makeStore();
    store->select(kGemma);
    LogCapture logs;

    store->uninstall(kGemma);
    EXPECT_FALSE(std::filesystem::exists(repoFolder(kGemma)));
    EXPECT_TRUE(std::filesystem::exists(repoFolder(kSmall) / "blobs" / "weights"));
    EXPECT_TRUE(std::filesystem::exists(unrelated));
    EXPECT_EQ(store->downloadedModels.get(), std::set<std::string>{kSmall});
    EXPECT_EQ(store->selectedModelID.get(), kSmall) << "the selection moves to a model still downloaded";
    EXPECT_THAT(logs.lines(), ::testing::Contains("com.vantrel:ai.local default uninstalled " +
                                                  LocalModelCatalog::model(kGemma)->repoID + " (removed cache)"));

    // The unknown id is made the selection first, so that uninstall() is tried even with an id
    // that looks current. With no catalogue entry there is no folder to derive, and nothing on
    // disk or in the set may change.
    store->selectedModelID = std::string("not-in-catalogue");
    auto downloaded = store->downloadedModels.get();
    store->uninstall("not-in-catalogue");
    EXPECT_EQ(store->downloadedModels.get(), downloaded);
    EXPECT_TRUE(std::filesystem::exists(repoFolder(kSmall)));
}

TEST_F(LocalModelStoreTest, DownloadThroughTheHelperSelectsTheFinishedModel) {
    // One request is answered by several frames on the same connection, and the one with done set
    // ends it. The script writes nothing to disk, so the model counts as downloaded here on the
    // strength of the reply alone.
    useHelper([](const FakeHelperServer::Received&, int fd) {
        FakeHelperServer::send(fd, progressFrame(0.25));
        FakeHelperServer::send(fd, progressFrame(0.75));
        HelperResponse done = progressFrame(1.0);
        done.done = true;
        FakeHelperServer::send(fd, done);
        return Then::keepOpen;
    });
    auto store = makeStore();
    std::vector<double> progress;
    auto subscription = store->downloadProgress.subscribe([&](double value) { progress.push_back(value); });

    // A plain bool is enough only because the completion runs on the thread that pumps the main
    // queue.
    bool finished = false;
    store->download(kSmall, [&] { finished = true; });
    // Checked before any pumping: download() has to show the model and claim ownership before it
    // returns, as the guard against a second download depends on that.
    EXPECT_EQ(store->downloadingModel.get(), kSmall);
    EXPECT_TRUE(store->ownsActiveDownload());
    store->download(kGemma);  // ignored while a download is shown
    ASSERT_TRUE(pumpUntil([&] { return finished; }));

    // 0.0 comes before any frame, then the three frames give 0.25, 0.75 and 1.0. The second 1.0 is
    // the store's own on finishing, which it also sets when no frame reported it.
    EXPECT_THAT(progress, ::testing::ElementsAre(0.0, 0.25, 0.75, 1.0, 1.0));
    EXPECT_EQ(store->downloadProgress.get(), 1.0);
    EXPECT_EQ(store->downloadingModel.get(), std::nullopt);
    EXPECT_FALSE(store->ownsActiveDownload());
    EXPECT_EQ(store->downloadedModels.get(), std::set<std::string>{kSmall});
    EXPECT_EQ(store->selectedModelID.get(), kSmall);
    EXPECT_EQ(store->lastError.get(), std::nullopt);
    // A single request shows that the second download was turned away in the store and never
    // reached the helper.
    EXPECT_EQ(helper->received().size(), 1u);
}

TEST_F(LocalModelStoreTest, DownloadFailuresLandInLastErrorUnlessTheModelIsOnDisk) {
    useHelper([](const FakeHelperServer::Received& received, int fd) {
        if (received.request.modelID == kGemma) {
            // The marker has to be on disk before the connection closes, because the store looks
            // for it once the transport fails. Finding it turns the broken reply into a success.
            installOnDisk(kGemma);  // finished writing, then the reply broke off
            return Then::close;
        }
        HelperResponse failure;
        failure.error = "helper: download failed: disk full";
        FakeHelperServer::send(fd, failure);
        return Then::keepOpen;
    });
    auto store = makeStore();
    LogCapture logs;

    bool finished = false;
    store->download(kSmall, [&] { finished = true; });
    ASSERT_TRUE(pumpUntil([&] { return finished; }));
    EXPECT_EQ(store->lastError.get(), "helper: download failed: disk full");
    EXPECT_EQ(store->downloadingModel.get(), std::nullopt);
    EXPECT_THAT(logs.lines(), ::testing::Contains("com.vantrel:ai.local error download failed " + kSmall +
                                                  ": helper: download failed: disk full"));

    finished = false;
    store->download(kGemma, [&] { finished = true; });
    // No pumping has happened since the call, so the old error is cleared at the start and not by
    // the later success.
    EXPECT_EQ(store->lastError.get(), std::nullopt) << "a new download clears the last error";
    ASSERT_TRUE(pumpUntil([&] { return finished; }));
    EXPECT_EQ(store->lastError.get(), std::nullopt);
    EXPECT_EQ(store->downloadProgress.get(), 1.0);
    EXPECT_EQ(store->downloadedModels.get(), std::set<std::string>{kGemma});
    EXPECT_EQ(store->selectedModelID.get(), kGemma);

    // From here the runner option yields null. The error is set inside download() itself, so no
    // pump is needed before the checks.
    runner = nullptr;
    store->download(kSmall);
    EXPECT_EQ(store->lastError.get(), "Local AI engine unavailable - install Vesk.");
    EXPECT_EQ(store->downloadingModel.get(), std::nullopt);
}

TEST_F(LocalModelStoreTest, CancelClearsTheDownloadAtOnceAndLateProgressStaysDropped) {
    // The download and its cancel arrive on separate connections, so this script can run on two
    // threads at once. The cancel branch has to answer both: the download's connection with the
    // final frame and its own with an empty reply.
    useHelper([&](const FakeHelperServer::Received& received, int fd) {
        if (received.request.control == "download") {
            FakeHelperServer::send(fd, progressFrame(0.3));
            // The descriptor is published only after the 0.3 frame is sent, so the cancel branch
            // cannot get its 0.4 in first.
            std::lock_guard lock(scriptMutex);
            downloadFD = fd;
            scriptChanged.notify_all();
        } else if (received.request.control == "cancel-download") {
            std::unique_lock lock(scriptMutex);
            // The wait gives up the mutex, which lets the download branch store its descriptor.
            // The predicate covers a notification that came before the wait began.
            scriptChanged.wait(lock, [&] { return downloadFD >= 0; });
            FakeHelperServer::send(downloadFD, progressFrame(0.4));  // already on its way when the cancel came
            HelperResponse cancelled;
            cancelled.cancelled = true;
            FakeHelperServer::send(downloadFD, cancelled);
            FakeHelperServer::send(fd, HelperResponse{});
        }
        return Then::keepOpen;
    });
    auto store = makeStore();
    LogCapture logs;

    bool finished = false;
    store->download(kLarge, [&] { finished = true; });
    // Seeing 0.3 proves that the download is under way; cancelling earlier would not test progress
    // that arrives late.
    ASSERT_TRUE(pumpUntil([&] { return store->downloadProgress.get() == 0.3; }));

    store->cancelDownload();
    // Both values are reset before the helper has confirmed anything, so the user does not wait
    // for the reply.
    EXPECT_EQ(store->downloadingModel.get(), std::nullopt);
    EXPECT_EQ(store->downloadProgress.get(), 0.0);
    ASSERT_TRUE(pumpUntil([&] { return finished; }));

    // The 0.4 frame was sent ahead of the cancelled one on the same connection, so by the time the
    // download finishes it has had its chance to overwrite the 0.0.
    EXPECT_EQ(store->downloadProgress.get(), 0.0);
    EXPECT_EQ(store->downloadingModel.get(), std::nullopt);
    EXPECT_FALSE(store->ownsActiveDownload());
    EXPECT_EQ(store->lastError.get(), std::nullopt);
    EXPECT_THAT(logs.lines(), ::testing::Contains("com.vantrel:ai.local default download cancelled " + kLarge));
    EXPECT_THAT(helper->controls(), ::testing::ElementsAre("download", "cancel-download"));
}

TEST_F(LocalModelStoreTest, SyncLoopAdoptsAnotherProcesssDownloadAndPicksUpTheResult) {
    useHelper([&](const FakeHelperServer::Received&, int fd) {
        std::lock_guard lock(scriptMutex);
        // With no state set, the default response names no model, which the store reads as an idle
        // helper.
        HelperResponse status = helperState.value_or(HelperResponse{});
        status.activeJobs = 0;
        FakeHelperServer::send(fd, status);
        return Then::keepOpen;
    });
    auto store = makeStore();
    // The script reads the state on a connection thread while the loop polls, so each change takes
    // the same lock.
    const auto setHelperState = [&](std::optional<HelperResponse> state) {
        std::lock_guard lock(scriptMutex);
        helperState = std::move(state);
    };

    HelperResponse running;
    running.downloadingModelID = kGemma;
    running.downloadProgress = 0.4;
    setHelperState(running);
    store->startHelperSync();
    store->startHelperSync();  // a second start runs no second loop
    ASSERT_TRUE(pumpUntil([&] { return store->downloadingModel.get() == kGemma; }));
    EXPECT_EQ(store->downloadProgress.get(), 0.4);
    // The download is displayed, but another process started it, so this store must not claim it.
    EXPECT_FALSE(store->ownsActiveDownload());

    store->download(kSmall);  // another download is shown: nothing starts
    EXPECT_EQ(store->downloadingModel.get(), kGemma);

    // The marker goes in before the helper turns idle. In the opposite order, a poll in between
    // could see the download end, rescan and find no model.
    installOnDisk(kGemma);
    setHelperState(std::nullopt);
    ASSERT_TRUE(pumpUntil([&] { return !store->downloadingModel.get(); }));
    EXPECT_EQ(store->downloadProgress.get(), 0.0);
    EXPECT_EQ(store->downloadedModels.get(), std::set<std::string>{kGemma});
    EXPECT_EQ(store->selectedModelID.get(), kGemma);

    store->stopHelperSync();
    drainMainQueue();
    // Counted after the stop. One request may already be under way at that moment, hence the
    // allowance of one more below.
    const auto asked = helper->received().size();
    HelperResponse later;
    later.downloadingModelID = kLarge;
    // A loop that was still running would adopt this download within the 200 ms, which is about
    // ten sync intervals.
    setHelperState(later);
    // A stopped loop asks nothing more: nothing is pending on the main queue to ask again.
    EXPECT_FALSE(runMainQueueUntil([&] { return store->downloadingModel.get().has_value(); }, 200ms));
    EXPECT_LE(helper->received().size(), asked + 1);
    EXPECT_EQ(helper->controls().front(), "status");
    // Following another process's download takes status requests only, and the refused download()
    // above sent nothing.
    EXPECT_THAT(helper->controls(), ::testing::Not(::testing::Contains("download")));
}

}  // namespace
}  // namespace vantrel
