/*
 * Starts a real program to check that it is detached, then checks the results when there is
 * nothing to start.
 */
#include "Platform/XPC/XPCWakeClient.hpp"

#include "tests/Support/TemporaryFolder.hpp"

#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vantrel;
using namespace std::chrono_literals;

TEST(XPCWakeClient, LaunchesProgramInSessionOfItsOwn) {
    const auto pid = XPCWakeClient::launchDetached("/bin/sleep", {"30"});
    ASSERT_TRUE(pid.has_value());
    // A session's id is the process id of its leader, so equality shows that the child leads a
    // session itself.
    EXPECT_EQ(::getsid(*pid), *pid);
    EXPECT_NE(::getsid(*pid), ::getsid(0));
    ::kill(*pid, SIGTERM);
}

TEST(XPCWakeClient, ReportsWhatCannotBeStarted) {
    EXPECT_EQ(XPCWakeClient::launchDetached("/nonexistent/qv-ai-helper"), std::nullopt);
    vantrel::testing::TemporaryFolder folder;
    EXPECT_FALSE(XPCWakeClient::ping((folder / "wake").string(), 2s, folder / "missing"));
}
