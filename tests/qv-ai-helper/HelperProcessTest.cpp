#include "tests/qv-ai-helper/HelperProcess.hpp"

#include "Platform/XPC/XPCWakeClient.hpp"
#include "VantrelAI/Providers/LocalAIHelperIPC.hpp"
#include "VantrelAI/Providers/LocalAIHelperSocket.hpp"
#include "VantrelAI/Providers/LocalModelCatalog.hpp"
#include "VantrelAILocal/LocalAIHelperServer.hpp"
#include "tests/Support/FakeModelHub.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Support/TinyGGUFModel.hpp"

#include <algorithm>
#include <cstring>
#include <grp.h>
#include <iterator>
#include <set>
#include <sys/resource.h>
#include <sys/wait.h>
#include <memory>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vantrel;
using namespace std::chrono_literals;
using vantrel::testing::HelperProcess;

namespace {

// A client connection to a helper process.
class Client {
public:
    explicit Client(const std::string& path) : fd_(LocalAIHelperSocket::clientConnect(path).value_or(-1)) {}
    ~Client() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void send(const HelperRequest& request) { HelperFraming::write(request.encode(), fd_); }
    void sendBody(const std::string& body) { HelperFraming::write(body, fd_); }
    std::optional<std::string> readBody() {
        pollfd watched{fd_, POLLIN, 0};
        if (::poll(&watched, 1, 30000) != 1) {
            ADD_FAILURE() << "the helper sent nothing within 30 s";
            return std::nullopt;
        }
        return HelperFraming::read(fd_);
    }
    HelperResponse read() { return HelperResponse::decode(readBody().value_or("{}")); }

private:
    int fd_;
};

HelperRequest control(const std::string& word) {
    HelperRequest request{"", "", "", std::nullopt, false, std::nullopt, std::nullopt};
    request.control = word;
    return request;
}

// Whether the helper answers a "status" request on the connection as an idle helper does.
bool answersStatus(Client& client) {
    client.send(control("status"));
    return client.read().activeJobs == 0;
}

// A temporary world for one helper: its own container, settings and socket folder.
class HelperProcessTest : public ::testing::Test {
protected:
    vantrel::testing::TemporaryFolder folder;
    std::string socketPath = (folder / "h.sock").string();
    std::string container = (folder / "c").string();

    std::map<std::string, std::string> environment() const {
        return {{"VANTREL_GROUP_CONTAINER", container}, {"XDG_CONFIG_HOME", (folder / "config").string()}};
    }

    void setIdleSeconds(int seconds) { setIdleSeconds(std::to_string(seconds)); }
    // The number as the settings file spells it.
    void setIdleSeconds(const std::string& number) {
        std::filesystem::create_directories(folder / "config" / "vantrel");
        std::ofstream(folder / "config" / "vantrel" / "com.vantrel.json")
            << "{\"com.vantrel.ai.helper.idleSeconds\": " << number << "}";
    }

    static void expectListening(HelperProcess& helper, const std::string& path) {
        const auto line = helper.waitForLine("helper: listening at ");
        ASSERT_TRUE(line.has_value()) << "the helper never listened";
        EXPECT_NE(line->find("helper: listening at " + path + " (pid " + std::to_string(helper.pid()) + ")"),
                  std::string::npos)
            << *line;
    }

    static void shutDown(HelperProcess& helper, const std::string& path) {
        Client client(path);
        ASSERT_TRUE(client.connected());
        client.send(control("shutdown"));
        EXPECT_EQ(client.read().done, true);
        EXPECT_EQ(helper.waitForExit(), 0);
    }
};

}  // namespace

TEST_F(HelperProcessTest, ServesControlRequestsAndShutsDownWithStatusZero) {
    HelperProcess helper({"--socket", socketPath}, environment());
    expectListening(helper, socketPath);

    Client client(socketPath);
    ASSERT_TRUE(client.connected());
    client.send(control("status"));
    EXPECT_EQ(client.readBody(), R"({"activeJobs":0})");
    client.send(control("reboot"));
    EXPECT_EQ(client.read().error, "helper: unknown control reboot");

    SCOPED_TRACE("a bad request, then a good one on the same connection");
    client.sendBody(R"({"modelID":"qwen3-14b","system":"s","user":"u"})");
    const auto bad = client.read();
    ASSERT_TRUE(bad.error.has_value());
    EXPECT_TRUE(bad.error->starts_with("helper: bad request: ")) << *bad.error;
    EXPECT_TRUE(answersStatus(client));

    shutDown(helper, socketPath);
    EXPECT_TRUE(std::filesystem::exists(socketPath)) << "the socket file stays for the next helper to replace";
    const auto lines = helper.lines();
    auto has = [&](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const auto& line) { return line.ends_with(text); });
    };
    EXPECT_TRUE(has("helper: began latency-critical activity (anti-throttle)"));
    EXPECT_TRUE(has("helper: client connected (1 active)"));
    EXPECT_TRUE(has("helper: shutdown requested; exiting"));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("com.vantrel:ai.local default GPU cacheLimit ") &&
               line.ends_with(" -> 512MB (bound footprint, avoid swap)");
    }));
    EXPECT_FALSE(has("helper: wake listener up on group.com.vantrel.aihelper")) << "--socket turns the wake off";
}

TEST_F(HelperProcessTest, SecondHelperOnTheSameSocketLeavesTheFirstServing) {
    HelperProcess first({"--socket", socketPath}, environment());
    expectListening(first, socketPath);

    HelperProcess second({"--socket", socketPath}, environment());
    EXPECT_EQ(second.waitForExit(), 0);
    EXPECT_TRUE(second.waitForLine("helper: socket already served; exiting (pid " + std::to_string(second.pid()) + ")")
                    .has_value());

    Client client(socketPath);
    ASSERT_TRUE(client.connected());
    EXPECT_TRUE(answersStatus(client));
    shutDown(first, socketPath);
}

TEST_F(HelperProcessTest, ReplacesAStaleSocketFile) {
    {
        // A socket file whose helper died: bound once, nobody listens any more.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    ASSERT_TRUE(std::filesystem::exists(socketPath));
    HelperProcess helper({"--socket", socketPath}, environment());
    expectListening(helper, socketPath);
    shutDown(helper, socketPath);
}

TEST_F(HelperProcessTest, ExitsWhenIdleForTheConfiguredTime) {
    setIdleSeconds(1);
    HelperProcess helper({"--socket", socketPath}, environment());
    expectListening(helper, socketPath);
    {
        Client client(socketPath);
        ASSERT_TRUE(client.connected());
        EXPECT_TRUE(answersStatus(client));
    }
    EXPECT_EQ(helper.waitForExit(), 0);
    EXPECT_TRUE(helper.waitForLine("helper: idle 1s, exiting").has_value());
}

// A user's "practically never" is the longest idle time there is, not a number whose conversion
// overflows into "at once".
TEST_F(HelperProcessTest, AnIdleTimeBeyondItsRangeKeepsTheHelperServing) {
    for (const std::string seconds : {"1e10", "1e300"}) {
        SCOPED_TRACE(seconds);
        setIdleSeconds(seconds);
        HelperProcess helper({"--socket", socketPath}, environment());
        expectListening(helper, socketPath);
        {
            Client first(socketPath);
            ASSERT_TRUE(first.connected());
            EXPECT_TRUE(answersStatus(first));
        }
        ASSERT_TRUE(helper.waitForLine("helper: client disconnected (0 active)").has_value());
        Client second(socketPath);
        ASSERT_TRUE(second.connected()) << "the helper ended when its first client left";
        EXPECT_TRUE(answersStatus(second));
        shutDown(helper, socketPath);
        for (const std::string& line : helper.lines()) {
            EXPECT_EQ(line.find("helper: idle"), std::string::npos) << line;
        }
    }
}

// The decoder's message quotes the bytes it could not read; the error frame carrying it must still
// be written, and the connection must still serve.
TEST_F(HelperProcessTest, ARequestThatIsNotUTF8GetsItsErrorFrameAndTheConnectionLivesOn) {
    HelperProcess helper({"--socket", socketPath}, environment());
    expectListening(helper, socketPath);
    Client client(socketPath);
    ASSERT_TRUE(client.connected());
    const std::string bodies[] = {
        "\xff\xfe not utf8",
        R"({"modelID":")" + std::string("\xff") + R"(","system":"","user":"","enableThinking":false})",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        client.sendBody(body);
        const auto reply = client.readBody();
        ASSERT_TRUE(reply.has_value()) << "no frame came back";
        // The decoder refuses text that is not UTF-8, so a frame it reads is valid UTF-8.
        const HelperResponse error = HelperResponse::decode(*reply);
        EXPECT_EQ(error.error.value_or("").rfind("helper: bad request: ", 0), 0u) << *reply;
        EXPECT_TRUE(answersStatus(client)) << "the connection stays usable";
    }
    shutDown(helper, socketPath);
}

TEST_F(HelperProcessTest, ExitsWithStatusOneWithoutASocketPath) {
    // A container so deep that its socket path cannot fit an address.
    const auto deep = folder / std::string(100, 'd');
    HelperProcess helper({"--socket"}, {{"VANTREL_GROUP_CONTAINER", deep.string()}});
    EXPECT_EQ(helper.waitForExit(), 1);
    EXPECT_TRUE(helper.waitForLine("error helper: no socket path (no --socket arg, no app-group); exiting").has_value());
}

TEST_F(HelperProcessTest, AppGroupHelperAnswersWakePings) {
    // "--socket" as the last argument counts as no argument: the app-group socket and the wake.
    HelperProcess helper({"--socket"}, environment());
    const std::string path = container + "/qvai.sock";
    expectListening(helper, path);
    ASSERT_TRUE(helper.waitForLine("helper: wake listener up on group.com.vantrel.aihelper").has_value());
    EXPECT_TRUE(XPCWakeClient::ping(container + "/group.com.vantrel.aihelper", 10s));
    shutDown(helper, path);
}

TEST_F(HelperProcessTest, PingStartsTheInstalledHelperWhenNoneRuns) {
    // The started helper is nobody's child here; should the test fail before its shutdown, it
    // still goes away by itself.
    setIdleSeconds(30);
    vantrel::testing::ScopedEnvironment groupContainer("VANTREL_GROUP_CONTAINER", container);
    vantrel::testing::ScopedEnvironment config("XDG_CONFIG_HOME", (folder / "config").string());
    const std::string wake = container + "/group.com.vantrel.aihelper";
    EXPECT_TRUE(XPCWakeClient::ping(wake, 30s, HelperProcess::programPath()));

    Client client(container + "/qvai.sock");
    ASSERT_TRUE(client.connected()) << "the started helper serves the app-group socket";
    client.send(control("shutdown"));
    EXPECT_EQ(client.read().done, true);
}

TEST_F(HelperProcessTest, GeneratesAndDownloadsWithModelsFromTheHub) {
    const auto model = *LocalModelCatalog::model("qwen3-14b");
    vantrel::testing::writeTinyGGUFModel(folder / "tiny.gguf");
    std::ifstream in(folder / "tiny.gguf", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    vantrel::testing::FakeModelHub hub;
    hub.addFile(model.ggufRepoID, model.ggufFileName, bytes.str());
    hub.start();
    auto variables = environment();
    variables["HF_ENDPOINT"] = hub.baseURL();
    HelperProcess helper({"--socket", socketPath}, variables);
    expectListening(helper, socketPath);

    Client client(socketPath);
    ASSERT_TRUE(client.connected());
    HelperRequest download = control("download");
    download.modelID = "qwen3-14b";
    client.send(download);
    HelperResponse reply;
    do {
        reply = client.read();
    } while (reply.downloadProgress && !reply.done);
    EXPECT_EQ(reply.done, true);
    EXPECT_EQ(reply.downloadProgress, 1.0);
    const auto marker = std::filesystem::path(container) / "huggingface" / "hub" /
                        LocalAIHelperSocket::repoFolderName(model.repoID) / ".qvcomplete";
    EXPECT_TRUE(std::filesystem::exists(marker));

    HelperRequest stream{"qwen3-14b", "You help.", "Tell me a story.", std::nullopt, false, true, std::nullopt};
    client.send(stream);
    int chunks = 0;
    for (;;) {
        reply = client.read();
        if (reply.chunk) {
            ++chunks;
        } else if (!reply.status) {
            break;
        }
    }
    EXPECT_EQ(reply.done, true);
    EXPECT_EQ(chunks, 256);
    EXPECT_EQ(hub.downloadCount(model.ggufRepoID, model.ggufFileName), 1) << "the downloaded model loads from the cache";
    shutDown(helper, socketPath);
}

namespace {

// The resident memory of a process, in bytes.
std::int64_t residentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) {
            return std::stoll(line.substr(6)) * 1024;
        }
    }
    ADD_FAILURE() << "no VmRSS for " << pid;
    return 0;
}

}  // namespace

TEST_F(HelperProcessTest, AnnouncedLengthsCostNoMemoryUntilTheBytesArrive) {
    HelperProcess helper({"--socket", socketPath}, environment());
    expectListening(helper, socketPath);
    Client warmUp(socketPath);
    EXPECT_TRUE(answersStatus(warmUp));
    const auto before = residentBytes(helper.pid());

    // Four peers announce the largest frame, send one byte of it and stall.
    std::vector<std::unique_ptr<Client>> stalled;
    for (int i = 0; i < 4; ++i) {
        stalled.push_back(std::make_unique<Client>(socketPath));
        ASSERT_TRUE(stalled.back()->connected());
        const std::uint32_t length = HelperFraming::kMaxBodyBytes;
        const char bytes[] = {char(length >> 24), char((length >> 16) & 0xFF), char((length >> 8) & 0xFF),
                              char(length & 0xFF), '{'};
        ASSERT_EQ(::send(stalled.back()->fd(), bytes, sizeof(bytes), MSG_NOSIGNAL), 5);
    }
    // The helper has read every prefix once a later exchange of a fresh client is answered...
    Client probe(socketPath);
    EXPECT_TRUE(answersStatus(probe));
    // ...and a reader that reserved the announced size would have done so right after its prefix.
    std::this_thread::sleep_for(300ms);
    EXPECT_LT(residentBytes(helper.pid()) - before, 32ll * 1024 * 1024);
    shutDown(helper, socketPath);
}

TEST_F(HelperProcessTest, ServesAtMostTheConnectionLimitAtOnce) {
    HelperProcess helper({"--socket", socketPath}, environment());
    expectListening(helper, socketPath);
    std::vector<std::unique_ptr<Client>> clients;
    for (std::int64_t i = 0; i < LocalAIHelperServer::kMaxConnections; ++i) {
        clients.push_back(std::make_unique<Client>(socketPath));
        ASSERT_TRUE(answersStatus(*clients.back())) << "client " << i;
    }

    Client refused(socketPath);
    ASSERT_TRUE(refused.connected()) << "the connect itself succeeds; the helper answers and closes";
    EXPECT_EQ(refused.read().error, LocalAIHelperServer::tooManyClientsMessage());
    EXPECT_EQ(refused.readBody(), std::nullopt);
    EXPECT_TRUE(helper.waitForLine("helper: refused a client; " + std::to_string(LocalAIHelperServer::kMaxConnections) +
                                   " connections already served")
                    .has_value());

    clients.pop_back();
    ASSERT_TRUE(helper.waitForLine("helper: client disconnected").has_value());
    Client next(socketPath);
    EXPECT_TRUE(answersStatus(next)) << "a freed place is served again";
    clients.clear();
    shutDown(helper, socketPath);
}

TEST_F(HelperProcessTest, RefusesAClientOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a client of another user needs a test run as root";
    }
    HelperProcess helper({"--socket", socketPath}, environment());
    expectListening(helper, socketPath);
    // Permissions loosened by hand: another user can reach the socket; the helper still says no.
    ::chmod(folder.path().c_str(), 0755);
    ::chmod(socketPath.c_str(), 0666);

    const std::string request = HelperFraming::frame(control("status").encode());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls from here: the parent's other threads may hold locks we must not need.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(10);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            ::_exit(11);
        }
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char reply[64];
        const ssize_t n = ::read(fd, reply, sizeof(reply));
        ::_exit(n > 0 ? 12 : 0);  // 0: closed without an answer
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: could not switch user, 11: could not connect, 12: was answered";
    EXPECT_TRUE(helper.waitForLine("helper: refused a client of another user (uid 65534, pid ").has_value());

    Client own(socketPath);
    EXPECT_TRUE(answersStatus(own)) << "the user's own clients are still served";
    shutDown(helper, socketPath);
}

TEST_F(HelperProcessTest, SaysWhyItCannotListen) {
    std::ofstream(folder / "notes.txt") << "keep me";
    struct Case {
        const char* name;
        std::string path;
        std::string logged;
    };
    const Case cases[] = {
        {"a regular file", (folder / "notes.txt").string(), "the path is not a socket"},
        {"a missing folder", (folder / "missing" / "h.sock").string(), "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HelperProcess helper({"--socket", c.path}, environment());
        EXPECT_EQ(helper.waitForExit(), 1);
        EXPECT_TRUE(helper.waitForLine("error helper: cannot listen at " + c.path + " (" + c.logged + "); exiting")
                        .has_value());
        const auto lines = helper.lines();
        EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                                 [](const std::string& line) { return line.find("already served") != std::string::npos; }));
    }
    std::ifstream kept(folder / "notes.txt");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep me");
}

namespace {

// The fields of a /proc stat file after the command name, which ends with the last ')': the
// state is the first, utime and stime the 12th and 13th. Nothing when the file cannot be read.
std::vector<std::string> statFields(const std::filesystem::path& statFile) {
    std::string text;
    std::getline(std::ifstream(statFile), text);
    const auto nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos) return {};
    std::istringstream fields(text.substr(nameEnd + 1));
    return {std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
}

// User plus system processor time a process has used, in clock ticks.
long processorTicks(pid_t pid) {
    const auto values = statFields("/proc/" + std::to_string(pid) + "/stat");
    return std::stol(values.at(11)) + std::stol(values.at(12));
}

// Whether every thread of the process sleeps and none ran between two looks 20 ms apart: then
// each thread it started has got past its start and waits for something from outside.
bool waitUntilQuiet(pid_t pid, std::chrono::milliseconds timeout) {
    const auto tasks = std::filesystem::path("/proc") / std::to_string(pid) / "task";
    // The times each thread was given the processor, summed; nothing while a thread is awake.
    const auto sleepingTurns = [&]() -> std::optional<unsigned long long> {
        unsigned long long turns = 0;
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            const auto fields = statFields(task.path() / "stat");
            if (fields.empty() || fields[0] != "S") return std::nullopt;
            unsigned long long ran = 0, waited = 0, slices = 0;
            std::ifstream(task.path() / "schedstat") >> ran >> waited >> slices;
            turns += slices;
        }
        if (error) return std::nullopt;
        return turns;
    };
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<unsigned long long> previous;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto turns = sleepingTurns();
        if (turns && previous == turns) return true;
        previous = turns;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

std::string loggedLines(HelperProcess& helper) {
    std::string text = "the helper logged:\n";
    for (const auto& line : helper.lines()) text += line + "\n";
    return text;
}

}  // namespace

TEST_F(HelperProcessTest, OutOfDescriptorsPausesTheAcceptLoop) {
    HelperProcess helper({"--socket", socketPath}, environment());
    expectListening(helper, socketPath);
    Client first(socketPath);
    ASSERT_TRUE(answersStatus(first));
    // A sanitizer build checks a thread's first steps through a pipe of its own, which a helper
    // without descriptors cannot open: every thread the helper has made must have started first.
    ASSERT_TRUE(waitUntilQuiet(helper.pid(), 10s)) << "the helper never settled";

    // Leave the helper no descriptor at all. An accept already waiting in the kernel holds the
    // number it will return, so it still takes one client: a sacrificial one, served or dropped
    // under the limit. Only the accept after it finds no descriptor, and the client after that
    // waits in the backlog.
    rlimit limit{};
    ASSERT_EQ(::prlimit(helper.pid(), RLIMIT_NOFILE, nullptr, &limit), 0);
    const rlim_t usual = limit.rlim_cur;
    limit.rlim_cur = 0;
    ASSERT_EQ(::prlimit(helper.pid(), RLIMIT_NOFILE, &limit, nullptr), 0);

    Client sacrificial(socketPath);
    ASSERT_TRUE(sacrificial.connected());
    ASSERT_TRUE(helper.waitForLine("error helper: cannot accept a client (Too many open files); pausing before each retry")
                    .has_value())
        << loggedLines(helper);
    Client waiting(socketPath);
    ASSERT_TRUE(waiting.connected()) << "the connection waits in the backlog";
    const long before = processorTicks(helper.pid());
    std::this_thread::sleep_for(2s);
    const long used = processorTicks(helper.pid()) - before;
    EXPECT_LT(used, ::sysconf(_SC_CLK_TCK) / 5) << "an accept loop that retries at once spins on the processor";

    limit.rlim_cur = usual;
    ASSERT_EQ(::prlimit(helper.pid(), RLIMIT_NOFILE, &limit, nullptr), 0);
    std::string refused;
    try {
        if (!answersStatus(waiting)) refused = "a wrong answer";
    } catch (const std::exception& e) {
        refused = e.what();
    }
    EXPECT_EQ(refused, "") << "the waiting client is served once descriptors are free\n" << loggedLines(helper);
    shutDown(helper, socketPath);
}
