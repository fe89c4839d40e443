/*
 * Tests the helper's protocol from the client's side, with real frames over a socket pair and a
 * runner whose answers are scripted. A test sends a request, reads frames until the exchange ends,
 * and compares them whole, so an extra or missing frame fails. Jobs, downloads, cache clears and
 * the exit status are then read from the HelperTestContext that the serving threads share. Tests
 * of cancelling and leaving hold a job inside the runner until its gate opens or a stop is
 * requested.
 */
#include "VantrelAILocal/LocalAIHelperServer.hpp"

#include "Platform/Foundation/DispatchSemaphore.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "VantrelAI/Providers/LocalRunnerStatus.hpp"
#include "VantrelAILocal/HelperTask.hpp"
#include "tests/Support/Gate.hpp"
#include "tests/VantrelAILocal/HelperTestConnection.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

// Frames are written with designated initializers naming only the fields a frame carries; the
// others are meant to stay empty.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace vantrel;
using vantrel::testing::control;
using vantrel::testing::Gate;
using vantrel::testing::generation;
using vantrel::testing::HelperTestConnection;
using vantrel::testing::HelperTestContext;

namespace {

// A runner whose behaviour the user text picks, so the helper's exchanges can be driven exactly.
class ScriptedRunner : public LocalLLMRunner {
public:
    // The user text picks the script: "status" reports twice before answering, "fail" throws,
    // "wait" holds the job, and other text is echoed, as JSON when a schema is given.
    std::string complete(const std::string&, const std::string&, const std::string& user,
                         const std::optional<std::string>& schema, bool) override {
        if (user == "status") {
            LocalRunnerStatus::report("Loading model");
            LocalRunnerStatus::report("Still loading");
            return "answer";
        }
        if (user == "fail") {
            throw std::runtime_error("Local model broke.");
        }
        if (user == "wait") {
            started.signal();
            // Returns when the gate opens or when the job is stopped; the token then tells which,
            // so "partial" means cancelled and "whole" means released.
            gate.wait(HelperTask::currentStopToken());
            return HelperTask::currentStopToken().stop_requested() ? "partial" : "whole";
        }
        return schema ? "{\"echo\":\"" + user + "\"}" : "echo " + user;
    }

    std::shared_ptr<TextChunkStream> completeStreaming(const std::string&, const std::string&,
                                                       const std::string& user) override {
        auto stream = std::make_shared<TextChunkStream>();
        auto sink = LocalRunnerStatus::currentSink();
        if (user == "chunks") {
            LocalRunnerStatus::report("Loading model");
            // The empty piece in the middle must not reach the client: the expected frames are
            // "Hel" and "lo" only.
            for (const char* piece : {"Hel", "", "lo"}) {
                stream->yield(piece);
            }
            stream->finish();
        } else if (user == "empty") {
            stream->yield("");
            stream->yield("");
            stream->finish();
        } else if (user == "throw") {
            stream->yield("a");
            // The error comes after a chunk was already yielded, so the client has to see both, in
            // that order.
            stream->finish(std::make_exception_ptr(std::runtime_error("Stream broke.")));
        } else if (user == "until-cancel") {
            // The stream is returned while this thread still feeds it. Assigning to a std::thread
            // that is still joinable ends the program, so a runner takes one "until-cancel"
            // request at a time.
            producer = std::thread([this, stream] {
                stream->yield("first");
                started.signal();
                gate.wait(stream->stopToken());
                producerSawCancel = stream->isCancelled();
                stream->finish();
            });
        }
        return stream;
    }

    ~ScriptedRunner() override {
        // The gate opens before the join, since a producer still waiting at it would never end.
        // The joinable() check covers the scripts that start no thread and the test that joins the
        // producer itself.
        gate.open();
        if (producer.joinable()) {
            producer.join();
        }
    }

    // Signalled once for each held request, so a test waits once per request to know that it is
    // inside the runner.
    DispatchSemaphore started;
    Gate gate;
    std::thread producer;
    std::atomic<bool> producerSawCancel = false;
};

// Keeps only the helper's own category, so lines logged elsewhere do not disturb the counts.
std::vector<std::string> helperLines(const LogCapture& capture) {
    std::vector<std::string> lines;
    for (const auto& record : capture.records()) {
        if (record.category == "ai.helper") {
            lines.push_back(record.message);
        }
    }
    return lines;
}

long countOf(const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
}

class LocalAIHelperServerTest : public ::testing::Test {
protected:
    // The runner comes before the helper context, which is built on it. Connections are locals of
    // a test body, so their threads are joined before either goes away.
    ScriptedRunner runner;
    HelperTestContext helper{runner};
};

}  // namespace

TEST_F(LocalAIHelperServerTest, OneConnectionCarriesExchangesInTurn) {
    HelperTestConnection connection(helper.context);

    SCOPED_TRACE("status lines come before the one result");
    connection.send(generation("status"));
    auto frames = connection.readExchange();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], HelperResponse{.status = "Loading model"});
    EXPECT_EQ(frames[1], HelperResponse{.status = "Still loading"});
    EXPECT_EQ(frames[2], HelperResponse{.result = "answer"});

    SCOPED_TRACE("a runner failure is its text, and the connection goes on");
    connection.send(generation("fail"));
    EXPECT_EQ(connection.readExchange(), std::vector<HelperResponse>{HelperResponse{.error = "Local model broke."}});

    SCOPED_TRACE("undecodable bodies get one error frame each");
    // An object the decoder rejects, an empty body and an array. Each is framed correctly, so the
    // helper still knows where the next message starts and can go on after its error frame.
    for (const std::string& body : {std::string(R"({"modelID":"m","system":"","user":""})"), std::string(),
                                   std::string("[1]")}) {
        connection.sendRaw(HelperFraming::frame(body));
        const auto bad = connection.read();
        ASSERT_TRUE(bad.error.has_value());
        EXPECT_TRUE(bad.error->starts_with("helper: bad request: ")) << *bad.error;
    }

    SCOPED_TRACE("stream false is a plain request, and a stream follows on the same connection");
    connection.send(generation("hi", false));
    EXPECT_EQ(connection.readExchange().back(), HelperResponse{.result = "echo hi"});
    connection.send(generation("chunks", true));
    EXPECT_EQ(connection.readExchange().back().done, true);
    connection.send(generation("again"));
    EXPECT_EQ(connection.readExchange().back(), HelperResponse{.result = "echo again"});
    EXPECT_EQ(helper.jobs.count(), 0);
}

TEST_F(LocalAIHelperServerTest, StreamsChunksThenDoneOrError) {
    struct Case {
        const char* user;
        std::vector<HelperResponse> frames;
    };
    // Each case lists the full exchange. Empty chunks produce no frame, so two of them leave only
    // the done frame, and a failing stream ends with its error and no done after it.
    const Case cases[] = {
        {"chunks",
         {{.status = "Loading model"}, {.chunk = "Hel"}, {.chunk = "lo"}, {.done = true}}},
        {"empty", {{.done = true}}},
        {"throw", {{.chunk = "a"}, {.error = "Stream broke."}}},
    };
    HelperTestConnection connection(helper.context);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        connection.send(generation(c.user, true));
        EXPECT_EQ(connection.readExchange(), c.frames);
    }
}

TEST_F(LocalAIHelperServerTest, ControlRepliesAndTheirLogLines) {
    LogCapture capture;
    HelperTestConnection connection(helper.context);

    connection.send(control("status"));
    // Compared as raw text, so that absent fields must be left out of the JSON and not written as
    // null.
    EXPECT_EQ(connection.readBody(), R"({"activeJobs":0})");

    connection.send(control("cancel-download"));
    EXPECT_EQ(connection.readBody(), "{}") << "the reply frame is 00 00 00 02 7B 7D";

    connection.send(control("cancel"));
    EXPECT_EQ(connection.read(), HelperResponse{.activeJobs = 0});

    connection.send(control("reboot"));
    EXPECT_EQ(connection.read(), HelperResponse{.error = "helper: unknown control reboot"});

    SCOPED_TRACE("control wins over stream");
    auto status = control("status");
    // With both fields set, a single activeJobs frame comes back and no generation starts.
    status.stream = true;
    connection.send(status);
    EXPECT_EQ(connection.read(), HelperResponse{.activeJobs = 0});

    SCOPED_TRACE("status names a running download");
    const auto download = helper.downloads.begin("qwen3-14b");
    connection.send(control("status"));
    EXPECT_EQ(connection.read(),
              (HelperResponse{.activeJobs = 0, .downloadProgress = 0.0, .downloadingModelID = "qwen3-14b"}));
    helper.downloads.finish(download);

    connection.send(control("shutdown"));
    EXPECT_EQ(connection.read(), HelperResponse{.done = true});
    connection.closeClient();
    // The exit handler in these tests returns, so the loop goes on until the client closes. Once
    // it has ended, the status and the log lines are complete.
    ASSERT_TRUE(connection.waitUntilServed());
    EXPECT_EQ(helper.exitStatus.load(), 0) << "the process ends right after the reply";

    const auto lines = helperLines(capture);
    EXPECT_EQ(countOf(lines, "helper: cancel-download (none)"), 1);
    EXPECT_EQ(countOf(lines, "helper: cancel requested (0 job(s))"), 1);
    EXPECT_EQ(countOf(lines, "helper: shutdown requested; exiting"), 1);
    EXPECT_EQ(countOf(lines, "helper: cancelled jobs drained; clearing MLX cache"), 0);
    EXPECT_EQ(helper.cacheClears.load(), 0) << "a cancel without jobs never clears the cache";
}

TEST_F(LocalAIHelperServerTest, CancelEndsRunningJobsAndClearsTheCacheOnce) {
    LogCapture capture;
    HelperTestConnection streaming(helper.context);
    streaming.send(generation("until-cancel", true));
    EXPECT_EQ(streaming.read(), HelperResponse{.chunk = "first"});
    // The producer signals after its first chunk, so this uses up that signal and the next wait
    // can only be met by the "wait" request.
    ASSERT_TRUE(runner.started.wait(std::chrono::seconds(20)));

    HelperTestConnection plain(helper.context);
    plain.send(generation("wait"));
    ASSERT_TRUE(runner.started.wait(std::chrono::seconds(20)));
    // Both jobs are held inside the runner, so the count is exact here.
    EXPECT_EQ(helper.jobs.count(), 2);

    HelperTestConnection controller(helper.context);
    controller.send(control("cancel"));
    const auto reply = controller.read();
    ASSERT_TRUE(reply.activeJobs.has_value());
    // The jobs begin to end as soon as they are stopped, so the reply may already count fewer than
    // two. The log line checked below has the number that the cancel hit.
    EXPECT_LE(*reply.activeJobs, 2);

    SCOPED_TRACE("a cancelled stream ends with done, a cancelled answer is what was generated");
    EXPECT_EQ(streaming.readExchange(), std::vector<HelperResponse>{HelperResponse{.done = true}});
    // The stop reaches the runner through its token and the answer is still sent as a normal
    // result; the gate was never opened.
    EXPECT_EQ(plain.readExchange(), std::vector<HelperResponse>{HelperResponse{.result = "partial"}});
    // The producer sets its flag after waking, so it is joined before the flag is read. The
    // runner's destructor then finds nothing to join.
    runner.producer.join();
    EXPECT_TRUE(runner.producerSawCancel.load()) << "giving the stream up stops its producer";

    // A job leaves the registry just after writing its final frame, so a status asked at once may
    // still count it: ask again (bounded) until none is left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    HelperResponse status;
    do {
        controller.send(control("status"));
        status = controller.read();
    } while (status.activeJobs != 0 && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(status, HelperResponse{.activeJobs = 0});
    // The last job leaves the registry before the cache is cleared on its thread, so a status
    // reply can come first: wait (bounded) for the clear itself.
    while (helper.cacheClears.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(helper.cacheClears.load(), 1);
    const auto lines = helperLines(capture);
    EXPECT_EQ(countOf(lines, "helper: cancel requested (2 job(s))"), 1);
    EXPECT_EQ(countOf(lines, "helper: cancelled jobs drained; clearing MLX cache"), 1);
}

TEST_F(LocalAIHelperServerTest, ClientLeavingMidGenerationLetsTheJobFinish) {
    HelperTestConnection connection(helper.context);
    connection.send(generation("wait"));
    ASSERT_TRUE(runner.started.wait(std::chrono::seconds(20)));
    connection.closeClient();
    // The runner is still held at the gate, so a client that leaves neither cancels nor removes
    // the job.
    EXPECT_EQ(helper.jobs.count(), 1);
    runner.gate.open();
    ASSERT_TRUE(connection.waitUntilServed());
    // Exact without polling, because serveConnection() has returned by now.
    EXPECT_EQ(helper.jobs.count(), 0);
}

TEST_F(LocalAIHelperServerTest, OversizedOrStalledFramesDropTheClientWithALogLine) {
    // Changed before a connection exists, since the serving threads read this same context.
    helper.context.frameStallLimit = std::chrono::milliseconds(300);
    struct Case {
        const char* name;
        std::string bytes;  // sent, then the client waits without closing
        const char* logged;
    };
    // The lengths are given explicitly because the bytes contain zeros, at which a plain C string
    // would end. A frame starts with four length bytes, highest first: 00 00 00 10 announces 16
    // bytes, of which the last case sends four.
    const Case cases[] = {
        // A length of 4 GiB - 1: the helper must not try to hold such a body.
        {"oversized", std::string("\xFF\xFF\xFF\xFF", 4) + "{}",
         "helper: dropped a client: A message larger than 64 MiB arrived on the helper connection."},
        {"stalled inside the prefix", std::string("\x00\x00", 2),
         "helper: dropped a client: The other side of the helper connection stopped sending in the middle of a "
         "message."},
        {"stalled inside the body", std::string("\x00\x00\x00\x10{\"mo", 8),
         "helper: dropped a client: The other side of the helper connection stopped sending in the middle of a "
         "message."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case keeps the expected count at one, although two cases log
        // the same line.
        LogCapture capture;
        HelperTestConnection connection(helper.context);
        connection.sendRaw(c.bytes);
        // Closed and reset both read as nothing here; the oversized case can reset, because its
        // body is left unread.
        EXPECT_EQ(connection.readBody(), std::nullopt) << "the helper closes the connection by itself";
        EXPECT_TRUE(connection.waitUntilServed());
        EXPECT_EQ(countOf(helperLines(capture), c.logged), 1);
    }
}

TEST_F(LocalAIHelperServerTest, AClientSilentBetweenFramesIsKept) {
    helper.context.frameStallLimit = std::chrono::milliseconds(100);
    HelperTestConnection connection(helper.context);
    connection.send(control("status"));
    EXPECT_EQ(connection.read(), HelperResponse{.activeJobs = 0});
    // Four times the stall limit passes with no frame begun. The limit applies inside a message
    // only, so the second request is still answered.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    connection.send(control("status"));
    EXPECT_EQ(connection.read(), HelperResponse{.activeJobs = 0});
}

TEST_F(LocalAIHelperServerTest, CutOffFramesEndTheConnection) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"inside the prefix", std::string("\x00\x00", 2)},
        {"right after the prefix", std::string("\x00\x00\x00\x10", 4)},
        {"inside the body", std::string("\x00\x00\x00\x10{\"mo", 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HelperTestConnection connection(helper.context);
        connection.sendRaw(c.bytes);
        // Here the client closes in the middle of a frame instead of falling silent, and the
        // serving loop has to end on that too.
        connection.closeClient();
        EXPECT_TRUE(connection.waitUntilServed());
    }
}

TEST(LocalAIHelperServer, SocketArgumentIsTheValueAfterTheFirstFlag) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::optional<std::string> expected;
    };
    // The value is the argument right after the first flag. A flag in last place has none and
    // gives nothing, and the scan starts at index 0, so a flag in the program name's place counts.
    const Case cases[] = {
        {"none", {"qv-ai-helper"}, std::nullopt},
        {"a path", {"qv-ai-helper", "--socket", "/tmp/a.sock"}, "/tmp/a.sock"},
        {"flag last", {"qv-ai-helper", "--socket"}, std::nullopt},
        {"first flag wins", {"qv-ai-helper", "--socket", "/tmp/a", "--socket", "/tmp/b"}, "/tmp/a"},
        {"program name scanned too", {"--socket", "/tmp/c"}, "/tmp/c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocalAIHelperServer::socketArgument(c.arguments), c.expected);
    }
}
