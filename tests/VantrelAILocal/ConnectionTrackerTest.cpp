/*
 * Checks the default grace period, then counts clients in and out of a tracker with a 1 s grace
 * and an exit handler that only records its status.
 */
#include "VantrelAILocal/ConnectionTracker.hpp"

#include "Platform/Foundation/DispatchSemaphore.hpp"
#include "Platform/Foundation/Logger.hpp"

#include <gtest/gtest.h>

using namespace vantrel;
using namespace std::chrono_literals;
using LocalAIHelperServer::ConnectionTracker;

TEST(ConnectionTracker, WaitsHalfAnHourByDefault) { EXPECT_EQ(ConnectionTracker::kDefaultGrace, 1800s); }

TEST(ConnectionTracker, EndsTheProcessOnlyWhenNoClientIsConnected) {
    LogCapture capture;
    DispatchSemaphore exited;
    std::atomic<int> status = -1;
    ConnectionTracker tracker(1s, [&](int code) {
        status = code;
        exited.signal();
    });
    tracker.opened();
    tracker.opened();
    tracker.closed();
    // The 1.5 s wait outlasts the 1 s grace while one of the two clients is still open, so an exit
    // that ignored the count would show here.
    EXPECT_FALSE(exited.wait(1500ms)) << "the check armed at start finds a client and does nothing";
    // Reaching zero clients arms a new check, which ends the wait below after about 1 s.
    tracker.closed();
    ASSERT_TRUE(exited.wait(20s));
    EXPECT_EQ(status.load(), 0);

    std::vector<std::string> messages;
    for (const auto& record : capture.records()) {
        messages.push_back(record.message);
    }
    const std::vector<std::string> expected = {
        "helper: client connected (1 active)",    "helper: client connected (2 active)",
        "helper: client disconnected (1 active)", "helper: client disconnected (0 active)",
        "helper: idle 1s, exiting",
    };
    EXPECT_EQ(messages, expected);
}
