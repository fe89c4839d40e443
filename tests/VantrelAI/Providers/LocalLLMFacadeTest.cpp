/*
 * Tests LocalLLM's static calls on top of the one runner a process holds. The first test checks
 * the runner a process picks for itself, and the fixture's tests install their own through
 * setRunner. Job counts come back through a callback on the main queue, so those tests have to run
 * that queue before they can look at the result.
 */
#include "VantrelAI/Providers/LocalLLM.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "VantrelAI/Providers/SharedHelperRunner.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/VantrelAI/Providers/FakeHelperServer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace vantrel {
namespace {

using testing::FakeHelperServer;
using namespace std::chrono_literals;

TEST(LocalLLMFacade, ProcessWithoutAppGroupSocketHasNoLocalRunner) {
    // The runner is chosen once per process, so the first choice is made in a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only if both runner() calls give null, the error is logged once for
    // the two of them, and the count is 0. Nothing runs the main queue here, so without a runner
    // the callback must be called before activeJobCount returns.
    EXPECT_EXIT(
        {
            testing::TemporaryFolder folder;
            ::setenv("VANTREL_GROUP_CONTAINER", (folder / std::string(120, 'x')).c_str(), 1);
            LogCapture logs;
            const bool noRunner = LocalLLM::runner() == nullptr && LocalLLM::runner() == nullptr;
            const auto lines = logs.lines();
            const auto errors = std::count(lines.begin(), lines.end(),
                                           "com.vantrel:ai.helper error LocalLLM: no app-group socket; local disabled "
                                           "(install Vesk)");
            std::optional<std::int64_t> count;
            LocalLLM::activeJobCount([&](std::int64_t jobs) { count = jobs; });
            LocalLLM::cancelActiveJobs();
            ::_exit(noRunner && errors == 1 && count == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

class LocalLLMFacadeTest : public ::testing::Test {
protected:
    void SetUp() override {
        SharedHelperRunner::Options options;
        options.socketPath = socketPath;
        LocalLLM::setRunner(std::make_shared<SharedHelperRunner>(options));
    }
    void TearDown() override { LocalLLM::setRunner(nullptr); }

    // Declared before socketPath, whose initial value is built from it.
    testing::TemporaryFolder folder;
    std::string socketPath = (folder / "qvai.sock").string();
};

TEST_F(LocalLLMFacadeTest, JobCountOfAnAbsentHelperIsZeroAndWakesNothing) {
    // Listens beside the socket path while no helper serves it, so an attempt to wake one would be
    // counted.
    testing::FakeWakeService wake(socketPath);
    std::optional<std::int64_t> count;
    LocalLLM::activeJobCount([&](std::int64_t jobs) {
        EXPECT_TRUE(isMainThread());
        count = jobs;
    });
    LocalLLM::cancelActiveJobs();
    ASSERT_TRUE(runMainQueueUntil([&] { return count.has_value(); }, 20s));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(wake.pings(), 0);
}

TEST_F(LocalLLMFacadeTest, AsksTheHelperForItsJobsAndCancelsThem) {
    FakeHelperServer helper(socketPath, [](const FakeHelperServer::Received& received, int fd) {
        HelperResponse answer;
        // Only a status request is answered with 2, so a count of 2 shows which control word was
        // sent.
        answer.activeJobs = received.request.control == "status" ? 2 : 0;
        FakeHelperServer::send(fd, answer);
        return FakeHelperServer::Then::keepOpen;
    });

    std::optional<std::int64_t> count;
    LocalLLM::activeJobCount([&](std::int64_t jobs) { count = jobs; });
    EXPECT_FALSE(count.has_value()) << "the count arrives later, on the main queue";
    ASSERT_TRUE(runMainQueueUntil([&] { return count.has_value(); }, 20s));
    EXPECT_EQ(count, 2);

    LocalLLM::cancelActiveJobs();
    // cancelActiveJobs returns no result, so the test waits for the status and cancel requests to
    // reach the helper before it reads the last control word.
    ASSERT_TRUE(helper.waitForRequests(2));
    EXPECT_EQ(helper.controls().back(), "cancel");
}

}  // namespace
}  // namespace vantrel
