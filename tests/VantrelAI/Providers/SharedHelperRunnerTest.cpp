#include "VantrelAI/Providers/SharedHelperRunner.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "VantrelAI/Providers/LocalAIHelperSocket.hpp"
#include "VantrelAI/Providers/QVAIEngine.hpp"
#include "VantrelAI/State/AIDraftState.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/VantrelAI/Providers/FakeHelperServer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <atomic>
#include <mutex>
#include <thread>

namespace vantrel {
namespace {

using testing::FakeHelperServer;
using Then = FakeHelperServer::Then;
using Kind = SharedHelperRunner::HelperError::Kind;

HelperResponse statusFrame(std::string text) {
    HelperResponse frame;
    frame.status = std::move(text);
    return frame;
}

HelperResponse resultFrame(std::string text) {
    HelperResponse frame;
    frame.result = std::move(text);
    return frame;
}

HelperResponse errorFrame(std::string text) {
    HelperResponse frame;
    frame.error = std::move(text);
    return frame;
}

HelperResponse chunkFrame(std::string text) {
    HelperResponse frame;
    frame.chunk = std::move(text);
    return frame;
}

HelperResponse doneFrame() {
    HelperResponse frame;
    frame.done = true;
    return frame;
}

// Runs `body` and returns the kind of HelperError it threw; fails the test for anything else.
template <typename Body>
std::optional<Kind> helperErrorOf(Body body, std::string* message = nullptr) {
    try {
        body();
    } catch (const SharedHelperRunner::HelperError& error) {
        if (message != nullptr) {
            *message = error.what();
        }
        return error.kind();
    }
    return std::nullopt;
}

std::vector<std::string> drain(TextChunkStream& stream) {
    std::vector<std::string> chunks;
    while (auto chunk = stream.next()) {
        chunks.push_back(*chunk);
    }
    return chunks;
}

// Long enough for a stand-in helper that answers at once to do so on a busy machine, short enough
// for tests that wait it out.
constexpr std::chrono::milliseconds kShortPoll{1000};

class SharedHelperRunnerTest : public ::testing::Test {
protected:
    // Status lines an earlier test left on the main queue must not reach this test's observers.
    void SetUp() override { drainMainQueue(); }

    SharedHelperRunner::Options options(std::chrono::milliseconds pollTimeout = std::chrono::seconds(20)) const {
        SharedHelperRunner::Options made;
        made.socketPath = socketPath;
        made.pollTimeout = pollTimeout;
        made.connectAttempts = 5;
        made.attemptInterval = std::chrono::milliseconds(10);
        made.wakeTimeout = std::chrono::milliseconds(200);
        return made;
    }

    std::unique_ptr<FakeHelperServer> serve(FakeHelperServer::Script script) {
        return std::make_unique<FakeHelperServer>(socketPath, std::move(script));
    }

    testing::TemporaryFolder folder;
    std::string socketPath = (folder / "qvai.sock").string();
};

TEST_F(SharedHelperRunnerTest, SendsPlainRequestsOnOneConnectionAndPassesStatusLinesOn) {
    auto helper = serve([](const FakeHelperServer::Received& received, int fd) {
        FakeHelperServer::send(fd, statusFrame("Loading model"));
        HelperResponse both = statusFrame("Generating");
        both.result = "not yet";  // a status frame never ends the exchange, even with a result
        FakeHelperServer::send(fd, both);
        FakeHelperServer::send(fd, resultFrame("answer to " + received.request.user));
        return Then::keepOpen;
    });
    SharedHelperRunner runner(options());
    std::vector<std::string> statuses;
    auto subscription = AIDraftState::shared().routingStatus.subscribe(
        [&](const std::optional<std::string>& status) { statuses.push_back(status.value_or("-")); });

    EXPECT_EQ(runner.complete("qwen3-14b", "sys", "one", std::string(R"({"type":"object"})"), true), "answer to one");
    EXPECT_EQ(runner.complete("qwen3-14b", "sys", "two", std::nullopt, false), "answer to two");
    drainMainQueue();

    EXPECT_THAT(statuses, ::testing::ElementsAre("Loading model", "Generating", "Loading model", "Generating"));
    EXPECT_EQ(helper->connectionCount(), 1) << "generation requests share the persistent connection";
    const auto requests = helper->generations();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].request, (HelperRequest{"qwen3-14b", "sys", "one", std::string(R"({"type":"object"})"),
                                                  true, std::nullopt, std::nullopt}));
    EXPECT_EQ(requests[1].request.jsonSchemaJSON, std::nullopt);
    EXPECT_FALSE(requests[1].request.enableThinking);
}

TEST_F(SharedHelperRunnerTest, ReportsHelperErrorsUnchangedAndKeepsTheConnection) {
    auto helper = serve([](const FakeHelperServer::Received& received, int fd) {
        if (received.request.user == "bad") {
            FakeHelperServer::send(fd, errorFrame("helper: unknown model nope"));
        } else {
            FakeHelperServer::send(fd, resultFrame("fine"));
        }
        return Then::keepOpen;
    });
    SharedHelperRunner runner(options());

    std::string message;
    EXPECT_EQ(helperErrorOf([&] { runner.complete("nope", "", "bad", std::nullopt, false); }, &message),
              Kind::helperError);
    EXPECT_EQ(message, "helper: unknown model nope");
    EXPECT_EQ(runner.complete("qwen3-14b", "", "good", std::nullopt, false), "fine");
    EXPECT_EQ(helper->connectionCount(), 1);
}

TEST_F(SharedHelperRunnerTest, ResendsAPlainRequestOnceAfterALostConnection) {
    std::atomic<int> lossesLeft{1};
    auto helper = serve([&](const FakeHelperServer::Received&, int fd) {
        if (lossesLeft-- > 0) {
            return Then::close;  // the helper went away before answering
        }
        FakeHelperServer::send(fd, resultFrame("second time lucky"));
        return Then::keepOpen;
    });
    SharedHelperRunner runner(options());
    LogCapture logs;

    EXPECT_EQ(runner.complete("qwen3-14b", "s", "u", std::nullopt, false), "second time lucky");
    EXPECT_EQ(helper->generations().size(), 2u) << "the request is sent again whole";
    EXPECT_EQ(helper->connectionCount(), 2);
    EXPECT_THAT(logs.lines(), ::testing::Contains("com.vantrel:ai.helper default client: transport lost (Local AI "
                                                  "helper exited unexpectedly.); reconnecting"));

    lossesLeft = 2;
    std::string message;
    EXPECT_EQ(helperErrorOf([&] { runner.complete("qwen3-14b", "s", "u", std::nullopt, false); }, &message),
              Kind::helperExited);
    EXPECT_EQ(message, "Local AI helper exited unexpectedly.");
    EXPECT_EQ(helper->generations().size(), 4u) << "exactly one resend";
}

TEST_F(SharedHelperRunnerTest, TimedOutRequestCancelsTheHelpersJobsAndDropsItsConnection) {
    std::atomic<bool> silent{true};
    auto helper = serve([&](const FakeHelperServer::Received& received, int fd) {
        if (received.request.control) {
            HelperResponse answer;
            answer.activeJobs = 0;
            FakeHelperServer::send(fd, answer);
        } else if (!silent) {
            FakeHelperServer::send(fd, resultFrame("late but fine"));
        }
        return Then::keepOpen;
    });
    SharedHelperRunner runner(options(kShortPoll));
    LogCapture logs;

    std::string message;
    EXPECT_EQ(helperErrorOf([&] { runner.complete("qwen3-14b", "s", "u", std::nullopt, false); }, &message),
              Kind::timedOut);
    EXPECT_EQ(message, "The local AI didn't respond in time and was stopped. Try again.");
    EXPECT_THAT(helper->controls(), ::testing::ElementsAre("cancel"));
    EXPECT_THAT(logs.lines(),
                ::testing::Contains("com.vantrel:ai.helper default client: helper timed out; cancelled jobs and dropped "
                                    "connection"));

    silent = false;
    EXPECT_EQ(runner.complete("qwen3-14b", "s", "again", std::nullopt, false), "late but fine");
    const auto requests = helper->generations();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].connection, requests[1].connection) << "the timed-out connection was dropped";
}

TEST_F(SharedHelperRunnerTest, TimedOutResendIsCancelledToo) {
    // The first connection is lost; the resend then meets a silent helper. Its connection must not
    // be reused, or the next request would read this request's late answer.
    std::atomic<int> requestNumber{0};
    auto helper = serve([&](const FakeHelperServer::Received& received, int fd) {
        if (received.request.control) {
            FakeHelperServer::send(fd, HelperResponse{});
            return Then::keepOpen;
        }
        const int number = ++requestNumber;
        if (number == 1) {
            return Then::close;
        }
        if (number == 3) {
            FakeHelperServer::send(fd, resultFrame("fresh answer"));
        }
        return Then::keepOpen;
    });
    SharedHelperRunner runner(options(kShortPoll));

    EXPECT_EQ(helperErrorOf([&] { runner.complete("qwen3-14b", "s", "u", std::nullopt, false); }), Kind::timedOut);
    EXPECT_THAT(helper->controls(), ::testing::ElementsAre("cancel"));
    EXPECT_EQ(runner.complete("qwen3-14b", "s", "next", std::nullopt, false), "fresh answer");
    EXPECT_EQ(helper->connectionCount(), 4) << "lost, resent, cancel, fresh";
}

TEST_F(SharedHelperRunnerTest, StatusFramesKeepASlowReplyAlive) {
    auto helper = serve([](const FakeHelperServer::Received&, int fd) {
        // Each gap stays below the client's limit while the whole answer takes well beyond it.
        for (int step = 0; step < 15; ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            FakeHelperServer::send(fd, statusFrame("working"));
        }
        FakeHelperServer::send(fd, resultFrame("slow answer"));
        return Then::keepOpen;
    });
    SharedHelperRunner runner(options(kShortPoll));

    EXPECT_EQ(runner.complete("qwen3-14b", "s", "u", std::nullopt, false), "slow answer");
    EXPECT_TRUE(helper->controls().empty());
}

TEST_F(SharedHelperRunnerTest, UndecodableReplyIsReportedWithoutResendAndDropsTheConnection) {
    // Each broken reply is followed by a frame that the next request must never take for its answer.
    const std::map<std::string, std::string> brokenReplies = {
        {"zero length", std::string("\0\0\0\0", 4)},
        {"number no double holds", HelperFraming::frame(R"({"result":"x","extra":1e400})")},
        {"job count beyond 64 bits", HelperFraming::frame(R"({"activeJobs":18446744073709551615})")},
        {"not UTF-8", HelperFraming::frame("{\"result\":\"\xff\"}")},
    };
    auto helper = serve([&](const FakeHelperServer::Received& received, int fd) {
        if (auto broken = brokenReplies.find(received.request.user); broken != brokenReplies.end()) {
            FakeHelperServer::sendRaw(fd, broken->second);
            FakeHelperServer::send(fd, resultFrame("stale"));
        } else {
            FakeHelperServer::send(fd, resultFrame("fresh"));
        }
        return Then::keepOpen;
    });
    SharedHelperRunner runner(options());

    std::size_t sent = 0;
    for (const auto& [name, bytes] : brokenReplies) {
        SCOPED_TRACE(name);
        EXPECT_THROW(runner.complete("qwen3-14b", "s", name, std::nullopt, false), HelperDecodeError);
        EXPECT_EQ(helper->generations().size(), ++sent) << "a decoding error is not resent";
        EXPECT_EQ(runner.complete("qwen3-14b", "s", "next", std::nullopt, false), "fresh");
        ++sent;
    }
    EXPECT_EQ(helper->connectionCount(), static_cast<int>(brokenReplies.size()) + 1);
}

TEST_F(SharedHelperRunnerTest, StreamsChunksAndKeepsTheConnection) {
    auto helper = serve([](const FakeHelperServer::Received& received, int fd) {
        if (received.request.user == "plain") {
            FakeHelperServer::send(fd, resultFrame(""));
            return Then::keepOpen;
        }
        FakeHelperServer::send(fd, chunkFrame("a"));
        FakeHelperServer::send(fd, statusFrame("still going"));
        FakeHelperServer::send(fd, chunkFrame(""));
        FakeHelperServer::send(fd, chunkFrame("b"));
        FakeHelperServer::send(fd, doneFrame());
        return Then::keepOpen;
    });
    SharedHelperRunner runner(options());

    EXPECT_THAT(drain(*runner.completeStreaming("qwen3-14b", "s", "chunks")), ::testing::ElementsAre("a", "b"));
    EXPECT_THAT(drain(*runner.completeStreaming("qwen3-14b", "s", "plain")), ::testing::ElementsAre(""))
        << "a plain result is yielded once, even when empty";
    EXPECT_EQ(helper->connectionCount(), 1);
    const auto request = helper->generations().front().request;
    EXPECT_EQ(request, (HelperRequest{"qwen3-14b", "s", "chunks", std::nullopt, false, true, std::nullopt}));
}

TEST_F(SharedHelperRunnerTest, StreamFailuresEndTheStreamAndDropTheConnection) {
    std::atomic<bool> silent{false};
    auto helper = serve([&](const FakeHelperServer::Received& received, int fd) {
        if (received.request.control) {
            FakeHelperServer::send(fd, HelperResponse{});
        } else if (received.request.user == "fails") {
            FakeHelperServer::send(fd, chunkFrame("partial"));
            FakeHelperServer::send(fd, errorFrame("model crashed"));
        } else if (!silent) {
            FakeHelperServer::send(fd, doneFrame());
        }
        return Then::keepOpen;
    });
    SharedHelperRunner runner(options(kShortPoll));
    LogCapture logs;

    auto failing = runner.completeStreaming("qwen3-14b", "s", "fails");
    EXPECT_EQ(failing->next(), "partial");
    EXPECT_EQ(helperErrorOf([&] { failing->next(); }), Kind::helperError);

    silent = true;
    auto silentStream = runner.completeStreaming("qwen3-14b", "s", "silent");
    EXPECT_EQ(helperErrorOf([&] { drain(*silentStream); }), Kind::timedOut);
    EXPECT_THAT(helper->controls(), ::testing::ElementsAre("cancel"));
    EXPECT_THAT(logs.lines(), ::testing::Contains("com.vantrel:ai.helper default client: streaming helper timed out; "
                                                  "cancelled active jobs"));

    const auto requests = helper->generations();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].connection, requests[1].connection) << "every stream error drops the connection";
}

TEST_F(SharedHelperRunnerTest, DownloadsWithProgressAndTellsCancelFromFailure) {
    auto helper = serve([](const FakeHelperServer::Received& received, int fd) {
        if (received.request.modelID == "qwen3-14b") {
            for (double fraction : {0.1, 0.5}) {
                HelperResponse progress;
                progress.downloadProgress = fraction;
                FakeHelperServer::send(fd, progress);
            }
            HelperResponse done = doneFrame();
            done.downloadProgress = 1.0;
            FakeHelperServer::send(fd, done);
        } else if (received.request.modelID == "qwen3-30b-a3b") {
            HelperResponse cancelled;
            cancelled.cancelled = true;
            FakeHelperServer::send(fd, cancelled);
        } else {
            FakeHelperServer::send(fd, errorFrame("helper: unknown model"));
        }
        return Then::keepOpen;
    });
    SharedHelperRunner runner(options());

    std::vector<double> seen;
    runner.downloadModel("qwen3-14b", [&](double fraction) { seen.push_back(fraction); });
    EXPECT_THAT(seen, ::testing::ElementsAre(0.1, 0.5, 1.0));
    EXPECT_EQ(helper->received().front().request,
              (HelperRequest{"qwen3-14b", "", "", std::nullopt, false, std::nullopt, std::string("download")}));

    std::string message;
    EXPECT_EQ(helperErrorOf([&] { runner.downloadModel("qwen3-30b-a3b", {}); }, &message), Kind::downloadCancelled);
    EXPECT_EQ(message, "Download cancelled.");
    EXPECT_EQ(helperErrorOf([&] { runner.downloadModel("other", {}); }, &message), Kind::helperError);
    EXPECT_EQ(message, "helper: unknown model");
    EXPECT_EQ(helper->connectionCount(), 3) << "each download has a connection of its own";
}

TEST_F(SharedHelperRunnerTest, ControlRequestsReadTheHelpersAnswer) {
    auto helper = serve([](const FakeHelperServer::Received& received, int fd) {
        HelperResponse answer;
        if (received.request.control == "status") {
            answer.activeJobs = 3;
            answer.downloadingModelID = "gemma-4-26b-a4b";  // no progress reported yet
        } else if (received.request.control == "cancel") {
            answer.activeJobs = 0;
        }
        FakeHelperServer::send(fd, answer);
        return Then::keepOpen;
    });
    SharedHelperRunner runner(options());

    EXPECT_EQ(runner.activeJobCount(), 3);
    const auto download = runner.currentDownload();
    ASSERT_TRUE(download.has_value());
    EXPECT_EQ(download->id, "gemma-4-26b-a4b");
    EXPECT_EQ(download->progress, 0.0);
    runner.cancelActiveJobs();
    runner.cancelDownload();
    EXPECT_THAT(helper->controls(), ::testing::ElementsAre("status", "status", "cancel", "cancel-download"));
    for (const auto& entry : helper->received()) {
        EXPECT_EQ(entry.request.modelID, "");
        EXPECT_FALSE(entry.request.enableThinking);
    }
}

TEST_F(SharedHelperRunnerTest, ControlRequestsNeverWakeAnAbsentHelper) {
    testing::FakeWakeService wake(socketPath);
    SharedHelperRunner runner(options());

    EXPECT_EQ(runner.activeJobCount(), 0);
    EXPECT_EQ(runner.currentDownload(), std::nullopt);
    runner.cancelActiveJobs();
    runner.cancelDownload();
    EXPECT_EQ(wake.pings(), 0);
}

TEST_F(SharedHelperRunnerTest, WakesTheHelperWhenNobodyServesTheSocket) {
    std::unique_ptr<FakeHelperServer> helper;
    std::mutex startLock;
    testing::FakeWakeService wake(socketPath, [&] {
        std::lock_guard lock(startLock);
        helper = serve([](const FakeHelperServer::Received&, int fd) {
            FakeHelperServer::send(fd, resultFrame("woken"));
            return Then::keepOpen;
        });
    });
    SharedHelperRunner runner(options());

    EXPECT_EQ(runner.complete("qwen3-14b", "s", "u", std::nullopt, false), "woken");
    EXPECT_EQ(wake.pings(), 1);
    std::lock_guard lock(startLock);
    helper.reset();
}

TEST_F(SharedHelperRunnerTest, GivesUpWhenTheHelperNeverComesUp) {
    SharedHelperRunner runner(options());

    std::string message;
    EXPECT_EQ(helperErrorOf([&] { runner.complete("qwen3-14b", "s", "u", std::nullopt, false); }, &message),
              Kind::spawnFailed);
    EXPECT_EQ(message, "Couldn't start local AI helper: helper did not come up at " + socketPath);
    EXPECT_EQ(helperErrorOf([&] { runner.downloadModel("qwen3-14b", {}); }, &message), Kind::notConnected);
    EXPECT_EQ(message, "Not connected to the local AI helper.");
}

TEST(SharedHelperRunnerCreation, ReadsTheReplyTimeOutFromTheSettings) {
    testing::TemporaryFolder folder;
    testing::ScopedEnvironment container("VANTREL_GROUP_CONTAINER", folder.path().string());
    UserDefaults settings("com.vantrel", folder / "config");
    settings.set(std::string(SharedHelperRunner::kPollTimeoutKey), 250);

    auto runner = SharedHelperRunner::create(settings);
    ASSERT_NE(runner, nullptr);
    EXPECT_EQ(runner->socketPath(), (folder / "qvai.sock").string());

    FakeHelperServer silent(runner->socketPath(), [](const FakeHelperServer::Received& received, int fd) {
        if (received.request.control) {
            FakeHelperServer::send(fd, HelperResponse{});
        }
        return Then::keepOpen;
    });
    EXPECT_EQ(helperErrorOf([&] { runner->complete("qwen3-14b", "s", "u", std::nullopt, false); }), Kind::timedOut);
}

TEST(SharedHelperRunnerCreation, AReplyTimeOutPastItsRangeMeansTheLongest) {
    testing::TemporaryFolder folder;
    UserDefaults settings("com.vantrel", folder / "config");
    struct Case {
        const char* name;
        nlohmann::json stored;
        std::chrono::milliseconds expected;
    };
    const Case cases[] = {
        {"absent", nullptr, SharedHelperRunner::kDefaultPollTimeout},
        {"within the range", 6000, std::chrono::milliseconds(6000)},
        {"not positive", 0, SharedHelperRunner::kDefaultPollTimeout},
        {"a 32-bit wrap to 1 ms", 4294967297ull, SharedHelperRunner::kMaxPollTimeout},
        {"a wrap to a negative, endless wait", 3000000000ull, SharedHelperRunner::kMaxPollTimeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.set(std::string(SharedHelperRunner::kPollTimeoutKey), c.stored);
        EXPECT_EQ(SharedHelperRunner::pollTimeout(settings), c.expected);
    }
}

// Without a helper program and without a wake service, nothing can ever answer: the client says so
// at once instead of waiting out its connection attempts.
TEST(SharedHelperRunnerCreation, AMissingHelperProgramIsReportedAtOnceWithWhereItWasLookedFor) {
    testing::TemporaryFolder folder;
    testing::ScopedEnvironment container("VANTREL_GROUP_CONTAINER", folder.path().string());
    UserDefaults settings("com.vantrel", folder / "config");
    const std::string missing = (folder / "libexec" / "qv-ai-helper").string();
    settings.set(std::string(QVAIEngine::kHelperPathKey), missing);
    auto runner = SharedHelperRunner::create(settings);
    ASSERT_NE(runner, nullptr);

    const std::string expected = "The local AI program isn't installed. It was looked for at " + missing + ".";
    std::string message;
    EXPECT_EQ(helperErrorOf([&] { runner->complete("qwen3-14b", "s", "u", std::nullopt, false); }, &message),
              Kind::notInstalled);
    EXPECT_EQ(message, expected);
    EXPECT_EQ(helperErrorOf([&] { runner->completeStreaming("qwen3-14b", "s", "u")->collect(); }), Kind::notInstalled);
    EXPECT_EQ(helperErrorOf([&] { runner->downloadModel("qwen3-14b", {}); }, &message), Kind::notInstalled);
    EXPECT_EQ(message, expected);
}

TEST(SharedHelperRunnerCreation, GivesNothingWithoutAnAppGroupSocketPath) {
    testing::TemporaryFolder folder;
    // A container path too long for a unix socket address leaves the process without a socket.
    const auto deep = folder / std::string(120, 'x');
    testing::ScopedEnvironment container("VANTREL_GROUP_CONTAINER", deep.string());
    EXPECT_EQ(SharedHelperRunner::create(UserDefaults("com.vantrel", folder / "config")), nullptr);
}

}  // namespace
}  // namespace vantrel
