// The helper client and the local model store against the real helper program, which downloads a
// tiny model from a model hub on 127.0.0.1 into a temporary shared container and runs it.
#include "VantrelAI/Providers/SharedHelperRunner.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "VantrelAI/Providers/LocalAIHelperSocket.hpp"
#include "VantrelAI/Providers/LocalModelCatalog.hpp"
#include "VantrelAI/Providers/LocalModelStore.hpp"
#include "VantrelAI/Providers/QVAIEngine.hpp"
#include "VantrelAI/State/AIDraftState.hpp"
#include "tests/VantrelAI/Providers/HelperProcessFixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using Kind = SharedHelperRunner::HelperError::Kind;

const std::string kModel = "qwen3-14b";
const std::string kAnswer = "{\"a\": 1}";

using testing::servingHelper;
using testing::waitForExit;

// The kind of HelperError that `call` throws; nothing when it throws none.
std::optional<Kind> helperErrorKind(const std::function<void()>& call) {
    try {
        call();
    } catch (const SharedHelperRunner::HelperError& error) {
        return error.kind();
    }
    return std::nullopt;
}

class SharedHelperRunnerWithHelperProcess : public testing::HelperProcessTest {
protected:
    void SetUp() override { setUpHelper(kModel, kAnswer); }
    void TearDown() override { stopHelpers(); }

    // Waits until the started helper's log holds the text.
    bool helperLogged(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream log(folder / "helper.log");
            std::stringstream content;
            content << log.rdbuf();
            if (content.str().find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // The helper client as a tool process makes it, from the settings.
    std::shared_ptr<SharedHelperRunner> makeRunner() {
        auto runner = SharedHelperRunner::create(settings);
        EXPECT_NE(runner, nullptr);
        return runner;
    }

    std::shared_ptr<LocalModelStore> makeStore(std::shared_ptr<SharedHelperRunner> runner) {
        LocalModelStore::Options options;
        options.runner = [runner] { return runner; };
        return LocalModelStore::create(settings, options);
    }

    // Downloads the model through the store; true when it ended downloaded.
    bool download(LocalModelStore& store) {
        bool finished = false;
        store.download(kModel, [&] { finished = true; });
        return runMainQueueUntil([&] { return finished; }, 120s) && store.downloadedModels.get().count(kModel) > 0;
    }

};

TEST_F(SharedHelperRunnerWithHelperProcess, DownloadsIntoTheStoreThenAnswersPlainAndStreamedRequests) {
    startHelper();
    auto runner = makeRunner();
    auto store = makeStore(runner);
    std::vector<double> progress;
    auto watching = store->downloadProgress.subscribe([&](double value) { progress.push_back(value); });

    ASSERT_TRUE(download(*store)) << store->lastError.get().value_or("");
    EXPECT_TRUE(std::filesystem::exists(
        LocalAIHelperSocket::repoCompleteMarker(LocalModelCatalog::model(kModel)->repoID).value()));
    EXPECT_EQ(store->selectedModelID.get(), kModel);
    EXPECT_TRUE(store->hasReadyModel());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << "progress never goes back";

    std::vector<std::string> statuses;
    auto statusWatch = AIDraftState::shared().routingStatus.subscribe(
        [&](const std::optional<std::string>& status) { statuses.push_back(status.value_or("")); });
    EXPECT_EQ(runner->complete(kModel, "Answer with JSON.", "Hello", std::nullopt, false), kAnswer);
    drainMainQueue();
    EXPECT_THAT(statuses, ::testing::Contains("Loading model"));

    auto stream = runner->completeStreaming(kModel, "Answer.", "Hello again");
    EXPECT_EQ(stream->collect(), kAnswer);
    EXPECT_EQ(runner->complete(kModel, "Answer.", "Once more", std::nullopt, false), kAnswer)
        << "the connection stays usable after a stream";
    EXPECT_EQ(runner->activeJobCount(), 0);
}

TEST_F(SharedHelperRunnerWithHelperProcess, CancelledDownloadLeavesNothingBehind) {
    const auto model = LocalModelCatalog::model(kModel).value();
    hub.holdFile(model.ggufRepoID, model.ggufFileName);
    startHelper();
    auto runner = makeRunner();
    auto store = makeStore(runner);
    LogCapture logs;

    bool finished = false;
    store->download(kModel, [&] { finished = true; });
    // The helper reports the download once its transfer has begun.
    ASSERT_TRUE(runMainQueueUntil([&] { return runner->currentDownload().has_value(); }, 60s));
    store->cancelDownload();
    EXPECT_EQ(store->downloadingModel.get(), std::nullopt);
    EXPECT_EQ(store->downloadProgress.get(), 0.0);
    ASSERT_TRUE(runMainQueueUntil([&] { return finished; }, 60s));

    EXPECT_EQ(store->lastError.get(), std::nullopt);
    EXPECT_TRUE(store->downloadedModels.get().empty());
    EXPECT_FALSE(std::filesystem::exists(LocalAIHelperSocket::repoCompleteMarker(model.repoID).value()));
    EXPECT_THAT(logs.lines(), ::testing::Contains("com.vantrel:ai.local default download cancelled " + kModel));
    EXPECT_EQ(runner->currentDownload(), std::nullopt);
}

TEST_F(SharedHelperRunnerWithHelperProcess, ResendsOnceAfterTheHelperDiedAndWakesANewOne) {
    startHelper();
    auto runner = makeRunner();
    auto store = makeStore(runner);
    ASSERT_TRUE(download(*store));
    ASSERT_EQ(runner->complete(kModel, "s", "first", std::nullopt, false), kAnswer);

    // The helper goes away while the client holds its connection open.
    ::kill(startedHelper, SIGKILL);
    int status;
    ::waitpid(startedHelper, &status, 0);
    startedHelper = -1;
    LogCapture logs;

    EXPECT_EQ(runner->complete(kModel, "s", "second", std::nullopt, false), kAnswer);
    EXPECT_THAT(logs.lines(), ::testing::Contains("com.vantrel:ai.helper default client: transport lost (Local AI "
                                                  "helper exited unexpectedly.); reconnecting"));
    EXPECT_TRUE(servingHelper(socketPath).has_value()) << "the wake started the installed helper";
}

TEST_F(SharedHelperRunnerWithHelperProcess, SilentHelperTimesOutWithTheSettingsPollAndRecovers) {
    startHelper();
    {
        // The model is loaded with the usual patience, so only the silence below runs into the limit.
        auto patient = makeRunner();
        ASSERT_TRUE(download(*makeStore(patient)));
        ASSERT_EQ(patient->complete(kModel, "s", "warm up", std::nullopt, false), kAnswer);
    }
    // Long enough that the recovery below finishes in time on a loaded two-core machine.
    settings.set(std::string(SharedHelperRunner::kPollTimeoutKey), 6000);
    auto runner = makeRunner();

    // A stopped helper keeps its sockets open but says nothing.
    ::kill(startedHelper, SIGSTOP);
    LogCapture logs;
    std::string message;
    try {
        runner->complete(kModel, "s", "silence", std::nullopt, false);
        ADD_FAILURE() << "no time-out";
    } catch (const SharedHelperRunner::HelperError& error) {
        EXPECT_EQ(error.kind(), Kind::timedOut);
        message = error.what();
    }
    ::kill(startedHelper, SIGCONT);
    EXPECT_EQ(message, "The local AI didn't respond in time and was stopped. Try again.");
    EXPECT_THAT(logs.lines(), ::testing::Contains("com.vantrel:ai.helper default client: helper timed out; cancelled "
                                                  "jobs and dropped connection"));

    // The cancel reaches the helper once it runs again; a request that came before it would be
    // cancelled too.
    ASSERT_TRUE(helperLogged("helper: cancel requested"));
    EXPECT_EQ(runner->complete(kModel, "s", "after", std::nullopt, false), kAnswer)
        << "the next request connects afresh";
}

// The symbolic links of the model cache: the snapshots' links to their blobs.
std::vector<std::filesystem::path> cacheLinks(const std::filesystem::path& cache) {
    std::vector<std::filesystem::path> links;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(cache, error)) {
        if (entry.is_symlink(error)) {
            links.push_back(entry.path());
        }
    }
    return links;
}

timespec linkModified(const std::filesystem::path& link) {
    struct stat status {};
    ::lstat(link.c_str(), &status);
    return status.st_mtim;
}

// Tools that make their first request for one model at the same time (the extension and a plug-in,
// two plug-in instances) each load it, and every load runs the cache's snapshot. The loads all
// answer, and none of them takes away or remakes a link another load may be opening: the links of
// a model in place keep the time they were made.
TEST_F(SharedHelperRunnerWithHelperProcess, FirstRequestsForOneModelAtOnceAllAnswerAndLeaveItsLinksAlone) {
    startHelper();
    ASSERT_TRUE(download(*makeStore(makeRunner())));
    const auto links = cacheLinks(folder / "g" / "huggingface");
    ASSERT_FALSE(links.empty());
    const timespec made[2] = {{978307200, 0}, {978307200, 0}};  // 2001-01-01, long before this run
    for (const auto& link : links) {
        ASSERT_EQ(::utimensat(AT_FDCWD, link.c_str(), made, AT_SYMLINK_NOFOLLOW), 0) << link;
    }

    std::vector<std::future<std::string>> answers;
    for (int tool = 0; tool < 4; ++tool) {
        answers.push_back(std::async(std::launch::async, [runner = makeRunner(), tool] {
            try {
                return runner->complete(kModel, "s", "fresh " + std::to_string(tool), std::nullopt, false);
            } catch (const std::exception& error) {
                return std::string("failed: ") + error.what();
            }
        }));
    }
    for (auto& answer : answers) {
        EXPECT_EQ(answer.get(), kAnswer);
    }
    for (const auto& link : links) {
        EXPECT_EQ(linkModified(link).tv_sec, made[0].tv_sec) << link << " was made again";
    }
}

// The helper that a client starts outlives it, so it must hold none of the client's descriptors:
// a pipe end it held would keep the pipe's reader from its end of file for as long as it runs.
TEST_F(SharedHelperRunnerWithHelperProcess, AHelperTheClientStartsHoldsNoneOfItsDescriptors) {
    // Neither is close-on-exec, as descriptors of streams and of inherited pipes often are not.
    const std::filesystem::path heldFile = folder / "held.txt";
    const int held = ::open(heldFile.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    struct stat pipeStatus {};
    ASSERT_EQ(::fstat(pipeEnds[1], &pipeStatus), 0);
    const std::string pipeName = "pipe:[" + std::to_string(pipeStatus.st_ino) + "]";

    auto runner = makeRunner();
    EXPECT_EQ(helperErrorKind([&] { runner->complete("no-such-model", "s", "u", std::nullopt, false); }),
              Kind::helperError) << "the client started a helper, which answered";
    const auto helper = servingHelper(socketPath);
    ASSERT_TRUE(helper.has_value());
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(*helper) + "/fd", error)) {
        const auto target = std::filesystem::read_symlink(entry.path(), error).string();
        EXPECT_NE(target, heldFile.string());
        EXPECT_NE(target, pipeName);
    }

    ::close(held);
    ::close(pipeEnds[1]);
    pollfd reader{pipeEnds[0], POLLIN, 0};
    if (::poll(&reader, 1, 20000) == 1) {
        char byte;
        EXPECT_EQ(::read(pipeEnds[0], &byte, 1), 0);
    } else {
        ADD_FAILURE() << "the pipe's reader never saw its end";
    }
    ::close(pipeEnds[0]);
}

// Two tools, each with a model of its own on the hub, whose downloads the hub holds half-sent so
// that both loads are in flight at once.
class SharedHelperRunnerTwoTools : public SharedHelperRunnerWithHelperProcess {
protected:
    static constexpr const char* kOtherModel = "qwen3-30b-a3b";

    void SetUp() override {
        const auto other = LocalModelCatalog::model(kOtherModel).value();
        testing::TinyGGUFModelOptions says;
        says.reply = testing::TinyGGUFModelOptions::Reply::says;
        says.spokenText = kAnswer;
        testing::writeTinyGGUFModel(folder / "other.gguf", says);
        std::ifstream file(folder / "other.gguf", std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        hub.addFile(other.ggufRepoID, other.ggufFileName, bytes.str());
        hub.holdFile(other.ggufRepoID, other.ggufFileName);
        const auto mine = LocalModelCatalog::model(kModel).value();
        SharedHelperRunnerWithHelperProcess::SetUp();
        hub.holdFile(mine.ggufRepoID, mine.ggufFileName);
    }

    // Waits until the helper reports that many jobs in flight.
    bool helperRuns(SharedHelperRunner& runner, std::int64_t jobs) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (runner.activeJobCount() != jobs) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
};

// The other tool, as a process of its own: one request on one connection, and the body of the frame
// that ends it handed back through a pipe. The child only makes system calls, as a child of a
// process with threads must.
pid_t startOtherTool(const std::string& socketPath, const std::string& frame, int outcome) {
    const pid_t child = ::fork();
    if (child != 0) {
        return child;
    }
    ::alarm(120);  // should the test fail before it is answered
    const auto fd = LocalAIHelperSocket::clientConnect(socketPath);
    if (!fd || ::send(*fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) {
        ::_exit(1);
    }
    static char body[1 << 16];
    for (;;) {
        unsigned char prefix[4];
        if (::recv(*fd, prefix, 4, MSG_WAITALL) != 4) {
            ::_exit(1);
        }
        const std::size_t length = std::size_t{prefix[0]} << 24 | prefix[1] << 16 | prefix[2] << 8 | prefix[3];
        if (length > sizeof(body) || ::recv(*fd, body, length, MSG_WAITALL) != static_cast<ssize_t>(length)) {
            ::_exit(1);
        }
        const std::string_view text(body, length);
        if (text.find("\"result\"") != std::string_view::npos || text.find("\"error\"") != std::string_view::npos) {
            ::write(outcome, body, length);
            ::_exit(0);
        }
    }
}

// Stop in one tool's AI panel ends that tool's local run. A run another tool is waiting for goes
// on; the helper tells the tools apart by the process their connections come from, since a tool
// sends its cancel on a connection of its own.
TEST_F(SharedHelperRunnerTwoTools, StopEndsOnlyTheRunsOfTheToolThatAsks) {
    startHelper();
    auto runner = makeRunner();
    int outcome[2];
    ASSERT_EQ(::pipe2(outcome, O_CLOEXEC), 0);
    const HelperRequest request{kOtherModel, "s", "the other tool", std::nullopt, false, std::nullopt, std::nullopt};
    const pid_t otherTool = startOtherTool(socketPath, HelperFraming::frame(request.encode()), outcome[1]);
    ASSERT_GT(otherTool, 0);
    ::close(outcome[1]);
    ASSERT_TRUE(helperRuns(*runner, 1)) << "the other tool's load never began";

    auto mine = std::async(std::launch::async, [runner] {
        try {
            runner->complete(kModel, "s", "mine", std::nullopt, false);
            return std::string("(answered)");
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
    });
    ASSERT_TRUE(helperRuns(*runner, 2)) << "this tool's load never began";
    runner->cancelActiveJobs();
    EXPECT_NE(mine.get().find("cancelled"), std::string::npos) << "this tool's run was not stopped";
    EXPECT_TRUE(helperLogged("helper: cancel requested (1 job(s))"));

    // The other run ends only when its download does, and not as a cancelled one.
    hub.releaseHeldFiles();
    pollfd reader{outcome[0], POLLIN, 0};
    ASSERT_EQ(::poll(&reader, 1, 60000), 1) << "the other tool got no answer";
    char body[4096];
    const ssize_t length = ::read(outcome[0], body, sizeof(body));
    ::close(outcome[0]);
    int status = 0;
    ::waitpid(otherTool, &status, 0);
    ASSERT_GT(length, 0);
    EXPECT_EQ(std::string_view(body, static_cast<std::size_t>(length)).find("cancelled"), std::string_view::npos)
        << std::string_view(body, static_cast<std::size_t>(length));
}

}  // namespace
}  // namespace vantrel
