/*
 * Tests where the helper's socket and model cache live, and how a server and its clients meet at
 * that socket. The path tests steer the lookup through environment variables scoped to each test.
 * The socket tests bind, connect and accept in a single process, relying on the listener's queue
 * to hold a connection until it is accepted. Between them they pin down when a bind may take over
 * an existing path and when it must give up.
 */
#include "VantrelAI/Providers/LocalAIHelperSocket.hpp"

#include "VantrelAI/Providers/LocalAIHelperIPC.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantrel;
using vantrel::testing::ScopedEnvironment;
using vantrel::testing::TemporaryFolder;

namespace {

// A path inside the folder whose UTF-8 form is exactly `bytes` long.
std::string pathOfLength(const TemporaryFolder& folder, std::size_t bytes) {
    // The folder's path plus the slash must not be longer than `bytes`, because the subtraction
    // below is unsigned. With a 30-byte start and a request for 103, 73 letters are added.
    std::string path = folder.path().string() + "/";
    path += std::string(bytes - path.size(), 's');
    return path;
}

bool isSocket(const std::string& path) {
    // lstat does not follow links, so a symbolic link to a socket gives false, as does a missing
    // path.
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

TEST(LocalAIHelperSocket, NamesRepositoryFolders) {
    EXPECT_EQ(LocalAIHelperSocket::repoFolderName("ORG/NAME"), "models--ORG--NAME");
    EXPECT_EQ(LocalAIHelperSocket::repoFolderName("a/b/c"), "models--a--b--c");
}

TEST(LocalAIHelperSocket, PlacesEverythingInTheContainer) {
    TemporaryFolder container;
    ScopedEnvironment group("VANTREL_GROUP_CONTAINER", container.path().string());
    EXPECT_EQ(LocalAIHelperSocket::sharedSocketPath(), (container / "qvai.sock").string());
    EXPECT_EQ(LocalAIHelperSocket::sharedModelCacheDir(), container / "huggingface" / "hub");
    EXPECT_TRUE(std::filesystem::is_directory(container / "huggingface" / "hub"));
    EXPECT_EQ(LocalAIHelperSocket::repoCompleteMarker("mlx-community/Qwen3-14B-4bit"),
              container / "huggingface" / "hub" / "models--mlx-community--Qwen3-14B-4bit" / ".qvcomplete");
}

TEST(LocalAIHelperSocket, FallsBackToCacheVariableOnlyWithoutContainer) {
    TemporaryFolder scratch;
    // With a regular file as its parent, the container folder named below cannot be created.
    std::ofstream(scratch / "file") << "x";
    // A container path that cannot be a folder makes the container unavailable.
    ScopedEnvironment group("VANTREL_GROUP_CONTAINER", (scratch / "file" / "nested").string());
    {
        ScopedEnvironment cache("HF_HUB_CACHE", (scratch / "hub").string());
        EXPECT_EQ(LocalAIHelperSocket::sharedSocketPath(), std::nullopt);
        EXPECT_EQ(LocalAIHelperSocket::modelCacheBase(), scratch / "hub");
        EXPECT_EQ(LocalAIHelperSocket::repoCacheDir("o/n"), scratch / "hub" / "models--o--n");
    }
    {
        // With no container and an empty cache variable there is no base folder left, so the
        // marker path built below it is absent too.
        ScopedEnvironment cache("HF_HUB_CACHE", std::string());
        EXPECT_EQ(LocalAIHelperSocket::modelCacheBase(), std::nullopt);
        EXPECT_EQ(LocalAIHelperSocket::repoCompleteMarker("o/n"), std::nullopt);
    }
}

TEST(LocalAIHelperSocket, SocketPathOfMoreThan103BytesIsNeverUsed) {
    TemporaryFolder folder;
    const std::string longest = pathOfLength(folder, 103);
    // Linux has room for 108 bytes in a socket address, so the kernel itself would take 104. The
    // refusal therefore has to come from LocalAIHelperSocket, and both serverBind and
    // clientConnect must apply the same limit.
    const std::string tooLong = pathOfLength(folder, 104);

    auto server = LocalAIHelperSocket::serverBind(longest);
    ASSERT_TRUE(server);
    auto client = LocalAIHelperSocket::clientConnect(longest);
    ASSERT_TRUE(client);
    ::close(*client);
    ::close(*server);

    EXPECT_EQ(LocalAIHelperSocket::serverBind(tooLong), std::nullopt);
    EXPECT_EQ(LocalAIHelperSocket::clientConnect(tooLong), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(tooLong));

    TemporaryFolder container;
    // The folder name of 100 bytes and "/qvai.sock" with 10 already make 110, so the limit is
    // passed wherever the temporary folder lies.
    ScopedEnvironment group("VANTREL_GROUP_CONTAINER", (container / std::string(100, 'c')).string());
    EXPECT_EQ(LocalAIHelperSocket::sharedSocketPath(), std::nullopt);
}

TEST(LocalAIHelperSocket, BindLeavesALiveHelperAlone) {
    TemporaryFolder folder;
    const std::string path = (folder / "qvai.sock").string();
    auto first = LocalAIHelperSocket::serverBind(path);
    ASSERT_TRUE(first);
    // The second bind finds out that the path is in use by connecting to it, which leaves a
    // connection waiting in the first server's queue. It has to be accepted before the real
    // client's turn comes.
    EXPECT_EQ(LocalAIHelperSocket::serverBind(path), std::nullopt);
    // The first helper still serves. It sees the second one's probe as a connection that closes
    // at once, then the real client.
    auto client = LocalAIHelperSocket::clientConnect(path);
    ASSERT_TRUE(client);
    auto probe = LocalAIHelperSocket::acceptConn(*first);
    ASSERT_TRUE(probe);
    // A connection that closes before sending a single prefix byte reads as a normal end, not as a
    // truncated frame.
    EXPECT_EQ(HelperFraming::read(*probe), std::nullopt);
    ::close(*probe);
    auto accepted = LocalAIHelperSocket::acceptConn(*first);
    ASSERT_TRUE(accepted);
    HelperFraming::write("{}", *client);
    EXPECT_EQ(HelperFraming::read(*accepted), "{}");
    for (int fd : {*client, *accepted, *first}) {
        ::close(fd);
    }
}

TEST(LocalAIHelperSocket, BindReplacesOnlyAStaleSocketFile) {
    TemporaryFolder folder;
    const std::string path = (folder / "qvai.sock").string();
    {
        auto crashed = LocalAIHelperSocket::serverBind(path);
        ASSERT_TRUE(crashed);
        ::close(*crashed);  // the file stays behind, nobody listens
    }
    // Makes sure there really is a leftover socket file; without one the next bind would succeed
    // without replacing anything.
    ASSERT_TRUE(isSocket(path));
    auto replacement = LocalAIHelperSocket::serverBind(path);
    ASSERT_TRUE(replacement);
    auto client = LocalAIHelperSocket::clientConnect(path);
    EXPECT_TRUE(client);
    ::close(*client);
    ::close(*replacement);

    // A regular file at the socket path is somebody's data, not a leftover socket.
    const std::string notASocket = (folder / "notes.txt").string();
    std::ofstream(notASocket) << "keep me";
    EXPECT_EQ(LocalAIHelperSocket::serverBind(notASocket), std::nullopt);
    std::ifstream kept(notASocket);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep me");
}

TEST(LocalAIHelperSocket, WritesToAGonePeerFailInsteadOfSignalling) {
    TemporaryFolder folder;
    const std::string path = (folder / "qvai.sock").string();
    auto server = LocalAIHelperSocket::serverBind(path);
    ASSERT_TRUE(server);
    auto client = LocalAIHelperSocket::clientConnect(path);
    ASSERT_TRUE(client);
    auto accepted = LocalAIHelperSocket::acceptConn(*server);
    ASSERT_TRUE(accepted);
    ::close(*accepted);
    // Up to 64 frames of 64 KiB, 4 MiB in all, are written, so the test does not depend on the
    // very first write failing. Each frame is far below the size limit, which leaves the socket as
    // the source of the error.
    EXPECT_THROW(
        {
            for (int i = 0; i < 64; ++i) {
                HelperFraming::write(std::string(64 * 1024, 'x'), *client);
            }
        },
        std::system_error);
    ::close(*client);
    ::close(*server);
}

TEST(LocalAIHelperSocket, BindSaysWhyItGaveNothing) {
    TemporaryFolder folder;
    const std::string live = (folder / "live.sock").string();
    // This descriptor stays open until the loop is done. Closed earlier, it would leave a stale
    // socket file, which a bind replaces instead of reporting alreadyServed.
    auto serving = LocalAIHelperSocket::serverBind(live);
    ASSERT_TRUE(serving);
    const std::string regular = (folder / "notes.txt").string();
    std::ofstream(regular) << "keep me";
    using Reason = LocalAIHelperSocket::BindFailure::Reason;
    struct Case {
        const char* name;
        std::string path;
        Reason reason;
        std::string described;
    };
    const Case cases[] = {
        {"a live helper", live, Reason::alreadyServed, "another process already serves it"},
        {"a regular file", regular, Reason::notASocket, "the path is not a socket"},
        {"a path too long", pathOfLength(folder, 104), Reason::pathTooLong, "the path is longer than 103 bytes"},
        {"a missing folder", (folder / "missing" / "h.sock").string(), Reason::systemError,
         "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so a reason left by the previous bind cannot satisfy the
        // checks.
        LocalAIHelperSocket::BindFailure failure;
        EXPECT_EQ(LocalAIHelperSocket::serverBind(c.path, &failure), std::nullopt);
        EXPECT_EQ(failure.reason, c.reason);
        EXPECT_EQ(failure.describe(), c.described);
    }
    ::close(*serving);
}

TEST(LocalAIHelperSocket, SocketFileIsTheOwnersAloneAndPeersAreKnown) {
    TemporaryFolder folder;
    const std::string path = (folder / "qvai.sock").string();
    // Under umask 022 a newly bound socket file would normally get mode 0755, so the 0600 expected
    // below has to come from serverBind. The mask belongs to the whole process and is restored
    // before an assertion can leave the test.
    const mode_t previous = ::umask(022);
    auto server = LocalAIHelperSocket::serverBind(path);
    ::umask(previous);
    ASSERT_TRUE(server);
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto client = LocalAIHelperSocket::clientConnect(path);
    ASSERT_TRUE(client);
    auto accepted = LocalAIHelperSocket::acceptConn(*server);
    ASSERT_TRUE(accepted);
    // Client and server are both this process, so the peer's user and process ids must equal our
    // own.
    const auto peer = LocalAIHelperSocket::peerCredentials(*accepted);
    ASSERT_TRUE(peer.has_value());
    EXPECT_EQ(peer->uid, ::geteuid());
    EXPECT_EQ(peer->pid, ::getpid());
    for (int fd : {*client, *accepted, *server}) {
        ::close(fd);
    }
}
