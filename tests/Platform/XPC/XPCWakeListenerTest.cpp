/*
 * Runs the wake listener against the real client over Unix sockets in temporary folders. A test
 * derives the socket path, starts a listener with a handler that counts pings, and compares the
 * client's answer with the count. Raw socket helpers play the other parts: a client that says
 * nothing, a dead socket file, and sockets handed over in the manner of systemd.
 */
#include "Platform/XPC/XPCWakeListener.hpp"

#include "Platform/XPC/XPCWakeClient.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <atomic>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kService = "group.com.vantrel.aihelper";

// The path must be shorter than sun_path; the zeroed address then supplies its terminator. The
// caller closes the descriptor.
int connectedSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    return fd;
}

// Closing the returned descriptor leaves the socket file on disk, since only unlinking removes it.
// The stale-socket case below relies on this.
int listeningSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(fd, 4), 0);
    return fd;
}

// The count goes up before the reply, so once a ping has returned true its count is already
// visible. The counter is held by reference and must outlive the listener.
XPCWakeListener::PingHandler answeringHandler(std::atomic<int>& pings) {
    return [&pings](const std::function<void()>& reply) {
        ++pings;
        reply();
    };
}

}  // namespace

TEST(XPCWake, SocketPathSitsInTheFolderAndFitsAnAddress) {
    EXPECT_EQ(XPCWake::socketPath("/run/user/1/vantrel", kService), "/run/user/1/vantrel/group.com.vantrel.aihelper");
    // The full path is a slash, the f's, another slash and the service name. With the 26 bytes of
    // kService that leaves 75 f's: 1 + 75 + 1 + 26 = 103.
    const std::string folder = "/" + std::string(103 - 1 - kService.size() - 1, 'f');
    EXPECT_TRUE(XPCWake::socketPath(folder, kService).has_value()) << "exactly 103 bytes fit";
    EXPECT_FALSE(XPCWake::socketPath(folder + "f", kService).has_value()) << "104 bytes do not";
}

TEST(XPCWakeListener, AnswersEveryPingAndRemovesItsSocketWhenStopped) {
    vantrel::testing::TemporaryFolder folder;
    const auto path = *XPCWake::socketPath(folder.path(), kService);
    std::atomic<int> pings = 0;
    {
        auto listener = XPCWakeListener::start(path, answeringHandler(pings));
        ASSERT_NE(listener, nullptr);
        EXPECT_FALSE(listener->isSocketActivated());
        EXPECT_TRUE(XPCWakeClient::ping(path, 5s));
        EXPECT_TRUE(XPCWakeClient::ping(path, 5s));
        EXPECT_EQ(pings.load(), 2);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(XPCWakeClient::ping(path, 5s)) << "nothing listens any more and there is no program to start";
}

TEST(XPCWakeListener, PingWithoutReplyTimesOut) {
    vantrel::testing::TemporaryFolder folder;
    const auto path = *XPCWake::socketPath(folder.path(), kService);
    std::atomic<int> pings = 0;
    // This handler counts the ping but never calls its reply. The count of 1 below shows that the
    // ping did arrive and that only the answer was missing.
    auto listener = XPCWakeListener::start(path, [&](const std::function<void()>&) { ++pings; });
    ASSERT_NE(listener, nullptr);
    EXPECT_FALSE(XPCWakeClient::ping(path, 200ms));
    EXPECT_EQ(pings.load(), 1);
}

TEST(XPCWakeListener, SilentClientDoesNotHoldUpOthers) {
    vantrel::testing::TemporaryFolder folder;
    const auto path = *XPCWake::socketPath(folder.path(), kService);
    std::atomic<int> pings = 0;
    auto listener = XPCWakeListener::start(path, answeringHandler(pings));
    ASSERT_NE(listener, nullptr);
    // This client connects and sends nothing. A listener that waited for its bytes before serving
    // the next client would let the ping below run out of time. The silent connection does not
    // count as a ping.
    const int silent = connectedSocket(path);
    EXPECT_TRUE(XPCWakeClient::ping(path, 5s));
    ::close(silent);
    EXPECT_EQ(pings.load(), 1);
}

TEST(XPCWakeListener, BindsOnlyWhereNobodyServes) {
    vantrel::testing::TemporaryFolder folder;
    std::atomic<int> pings = 0;

    SCOPED_TRACE("a live listener keeps its socket");
    const auto live = *XPCWake::socketPath(folder.path(), "live");
    auto first = XPCWakeListener::start(live, answeringHandler(pings));
    ASSERT_NE(first, nullptr);
    // The second start gets nothing and must also leave the first listener's socket file in place,
    // which the ping after it proves.
    EXPECT_EQ(XPCWakeListener::start(live, answeringHandler(pings)), nullptr);
    EXPECT_TRUE(XPCWakeClient::ping(live, 5s));

    // Earlier traces last until the test ends, so a failure from here on also prints the ones
    // above.
    SCOPED_TRACE("a dead socket file is replaced");
    const auto stale = *XPCWake::socketPath(folder.path(), "stale");
    ::close(listeningSocket(stale));
    ASSERT_TRUE(std::filesystem::exists(stale));
    auto replacing = XPCWakeListener::start(stale, answeringHandler(pings));
    ASSERT_NE(replacing, nullptr);
    EXPECT_TRUE(XPCWakeClient::ping(stale, 5s));

    SCOPED_TRACE("a regular file is never removed");
    const auto regular = *XPCWake::socketPath(folder.path(), "notes.txt");
    std::ofstream(regular) << "keep me";
    EXPECT_EQ(XPCWakeListener::start(regular, answeringHandler(pings)), nullptr);
    EXPECT_TRUE(std::filesystem::is_regular_file(regular));
}

TEST(XPCWakeListener, TakesOverTheSocketSystemdPassesIn) {
    vantrel::testing::TemporaryFolder folder;
    const auto path = *XPCWake::socketPath(folder.path(), kService);
    // Opened first, this socket normally gets the lower descriptor, so the wanted one is not the
    // first in the range and has to be picked out by its path.
    const int other = listeningSocket((folder / "other").string());
    const int passed = listeningSocket(path);
    ASSERT_GE(passed, 3);
    vantrel::testing::ScopedEnvironment pid("LISTEN_PID", std::to_string(::getpid()));
    // Under systemd's protocol the passed descriptors start at 3 and LISTEN_FDS is their number.
    // If passed is 7, the count is 5 and covers 3 to 7; the check above keeps it at 1 or more.
    vantrel::testing::ScopedEnvironment count("LISTEN_FDS", std::to_string(passed - 3 + 1));

    std::atomic<int> pings = 0;
    {
        auto listener = XPCWakeListener::start(path, answeringHandler(pings));
        ASSERT_NE(listener, nullptr);
        EXPECT_TRUE(listener->isSocketActivated());
        EXPECT_EQ(std::getenv("LISTEN_FDS"), nullptr) << "children must not inherit the hand-over";
        EXPECT_TRUE(XPCWakeClient::ping(path, 5s));
    }
    EXPECT_TRUE(std::filesystem::exists(path)) << "the socket belongs to systemd and stays";
    ::close(other);
}

TEST(XPCWakeListener, IgnoresHandOverMeantForAnotherProcess) {
    vantrel::testing::TemporaryFolder folder;
    const auto path = *XPCWake::socketPath(folder.path(), kService);
    const int passed = listeningSocket(path);
    // The count is valid and the socket fits the path, so the foreign process id is the only
    // reason to ignore the hand-over.
    vantrel::testing::ScopedEnvironment pid("LISTEN_PID", std::to_string(::getpid() + 1));
    vantrel::testing::ScopedEnvironment count("LISTEN_FDS", std::to_string(passed - 3 + 1));
    EXPECT_EQ(takeSocketActivatedListener(path), std::nullopt);
    ::close(passed);
}
