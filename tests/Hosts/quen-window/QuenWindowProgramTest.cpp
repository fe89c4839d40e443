// quen-window as a user runs it, as a process of its own on the offscreen platform: what it prints
// while it draws, projects of odd lengths, and stopping it from outside.
#include "tests/Support/ShellSpawn.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <algorithm>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using testing::TemporaryFolder;

std::string programPath() {
    if (const char* path = std::getenv("VANTREL_QUEN_WINDOW"); path != nullptr && *path != '\0') {
        return path;
    }
    // Run by hand, the tests find the program the build put beside them.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "quen-window").string();
}

// Where the program is started: on the offscreen platform, or with no display at all (no platform
// chosen, no X11 or Wayland display), as on a server or over ssh.
enum class Display { offscreen, none };

// The program started with these arguments, without a runtime folder set (as under a plain login
// shell), its standard error read into `errors` and its standard output written to `output` when
// one is given.
class WindowProcess {
public:
    explicit WindowProcess(std::vector<std::string> arguments, Display display = Display::offscreen,
                           const std::optional<std::filesystem::path>& output = std::nullopt) {
        std::vector<std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (!text.starts_with("QT_QPA_PLATFORM=") && !text.starts_with("XDG_RUNTIME_DIR=") &&
                (display == Display::offscreen ||
                 (!text.starts_with("DISPLAY=") && !text.starts_with("WAYLAND_DISPLAY=")))) {
                variables.push_back(text);
            }
        }
        if (display == Display::offscreen) {
            variables.push_back("QT_QPA_PLATFORM=offscreen");
        }
        std::vector<char*> envp;
        for (auto& text : variables) {
            envp.push_back(text.data());
        }
        envp.push_back(nullptr);
        arguments.insert(arguments.begin(), programPath());
        std::vector<char*> argv;
        for (auto& word : arguments) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);

        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output ? output->c_str() : "/dev/null",
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
        const int failed = testing::spawnAsFromAShell(pid_, argv[0], actions, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        if (failed != 0) {
            ::close(ends[0]);
            throw std::runtime_error("cannot start " + programPath());
        }
        errorsFD_ = ends[0];
    }
    ~WindowProcess() {
        if (!status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(errorsFD_);
    }

    void signal(int number) const { ::kill(pid_, number); }

    // The exit status once the program has ended, reading what it prints meanwhile; nothing when it
    // has not ended within the limit.
    std::optional<int> wait(std::chrono::seconds limit) {
        return waitUntil([] { return false; }, limit);
    }
    // Reads what the program prints until it ends or the condition holds, within the limit; the
    // exit status when it has ended.
    std::optional<int> waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!status_ && !condition() && std::chrono::steady_clock::now() < deadline) {
            readErrors(100);
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
            }
        }
        readErrors(0);
        return status_;
    }

    std::string errors;

private:
    void readErrors(int timeoutMs) {
        pollfd entry{errorsFD_, POLLIN, 0};
        while (::poll(&entry, 1, timeoutMs) > 0) {
            char buffer[4096];
            const auto count = ::read(errorsFD_, buffer, sizeof buffer);
            if (count <= 0) {
                break;
            }
            errors.append(buffer, static_cast<std::size_t>(count));
            timeoutMs = 0;
        }
    }

    pid_t pid_ = -1;
    int errorsFD_ = -1;
    std::optional<int> status_;
};

std::string project(const std::string& duration, const std::string& secondOffset) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<fcpxml version="1.11"><resources>
  <format id="r1" frameDuration="100/2500s" width="1920" height="1080"/>
  <asset id="a1" name="Talk" start="0s" duration="6s" hasAudio="1"><media-rep kind="original-media" src="file:///nowhere/talk.wav"/></asset>
</resources><project name="Interview"><sequence format="r1" duration=")" +
           duration + R"("><spine>
  <asset-clip ref="a1" name="One" offset="0s" start="0s" duration="2s" audioRole="dialogue"/>
  <asset-clip ref="a1" name="Two" offset=")" +
           secondOffset + R"(" start="2s" duration="2s" audioRole="dialogue"/>
</spine></sequence></project></fcpxml>)";
}

// Drawn without a display, the window prints none of the platform's known lines, and projects of
// any length or with times that are not numbers open and draw.
TEST(QuenWindowProgram, DrawsAnyProjectWithoutDisplayAndPrintsNoPlatformNoise) {
    struct Case {
        const char* name;
        std::string duration;
        std::string secondOffset;
    };
    const Case cases[] = {
        {"a plain project", "4s", "2s"},
        {"a sequence of 1e14 seconds", "1e14s", "2s"},
        {"an endless sequence", "1/0s", "2s"},
        {"a clip at nans", "4s", "nans"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        std::ofstream(folder / "project.fcpxml") << project(c.duration, c.secondOffset);
        WindowProcess window({"--state", (folder / "state").string(), "--project", (folder / "project.fcpxml").string(),
                              "--screenshot", (folder / "window.png").string()});
        const auto status = window.wait(120s);
        ASSERT_TRUE(status) << "the window never finished drawing";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << window.errors;
        EXPECT_TRUE(std::filesystem::exists(folder / "window.png"));
        for (const char* noise : {"This plugin does not support", "XDG_RUNTIME_DIR"}) {
            EXPECT_EQ(window.errors.find(noise), std::string::npos) << window.errors;
        }
    }
}

// Its usage needs no display, a start that would show a window says in a line that it needs one,
// and a screenshot is drawn without one.
TEST(QuenWindowProgram, AnswersWithoutADisplay) {
    TemporaryFolder folder;
    std::ofstream(folder / "project.fcpxml") << project("4s", "2s");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        const char* printed;  // on standard output
        const char* error;    // on standard error
    };
    const Case cases[] = {
        {"--help", {"--help"}, 0, "usage: quen-window", nullptr},
        {"a window to show", {"--state", (folder / "state").string(), "--project", (folder / "project.fcpxml").string()},
         1, nullptr, "there is no display"},
        {"a screenshot", {"--state", (folder / "state").string(), "--project", (folder / "project.fcpxml").string(),
                          "--screenshot", (folder / "window.png").string()},
         0, "quen-window: screenshot", nullptr},
        {"the toolkit's own options left to it", {"-geometry", "+0+0", "-reverse", "--screenshot",
                                                   (folder / "window.png").string()},
         0, "quen-window: screenshot", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowProcess window(c.arguments, Display::none, folder / "out.txt");
        const auto status = window.wait(120s);
        ASSERT_TRUE(status) << "did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.status) << window.errors;
        std::ifstream written(folder / "out.txt");
        const std::string out{std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()};
        if (c.printed) {
            EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        }
        if (c.error) {
            EXPECT_NE(window.errors.find(c.error), std::string::npos) << window.errors;
            EXPECT_EQ(std::count(window.errors.begin(), window.errors.end(), '\n'), 1) << window.errors;
        } else {
            EXPECT_EQ(window.errors.find("could not connect to display"), std::string::npos) << window.errors;
        }
    }
}

// A project file whose name is not UTF-8 (a Latin-1 "é") opens as any other: names are the bytes
// the system gave.
TEST(QuenWindowProgram, OpensAProjectWhoseNameIsNotUTF8) {
    TemporaryFolder folder;
    const std::filesystem::path file = folder / std::string("pl\xe9in.fcpxml");
    std::ofstream(file) << project("4s", "2s");
    WindowProcess window({"--state", (folder / "state").string(), "--project", file.string(), "--screenshot",
                          (folder / "window.png").string()});
    const auto status = window.wait(120s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << window.errors;
    EXPECT_TRUE(std::filesystem::exists(folder / "window.png"));
    EXPECT_EQ(window.errors.find("cannot read the project"), std::string::npos) << window.errors;
}

// Asked to stop (SIGTERM, or Control-C in a terminal), the open window ends like a closed one.
TEST(QuenWindowProgram, EndsWhenAskedToStop) {
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number == SIGTERM ? "SIGTERM" : "SIGINT");
        TemporaryFolder folder;
        std::ofstream(folder / "project.fcpxml") << project("4s", "2s");
        WindowProcess window({"--state", (folder / "state").string(), "--project", (folder / "project.fcpxml").string()});
        // The tool model saves the dropped project from the running event loop: the window is up.
        const auto saved = folder / "state" / "data" / "Vantrel" / "audio_state.json";
        ASSERT_FALSE(window.waitUntil([&] { return std::filesystem::exists(saved); }, 120s)) << window.errors;
        ASSERT_TRUE(std::filesystem::exists(saved)) << window.errors;
        window.signal(number);
        const auto status = window.wait(60s);
        ASSERT_TRUE(status) << "the window did not end";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << window.errors;
    }
}

// A window whose main thread is held up (here reading a project from a pipe that sends nothing, as
// a hung network folder would) cannot take the request in its event loop; the signal still ends it.
TEST(QuenWindowProgram, EndsWhenAskedToStopWhileBusy) {
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number == SIGTERM ? "SIGTERM" : "SIGINT");
        TemporaryFolder folder;
        const auto pipe = folder / "project.fcpxml";
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        WindowProcess window({"--state", (folder / "state").string(), "--project", pipe.string()});
        // The pipe opens for writing once the window has opened it to read: from then on it waits.
        int writer = -1;
        ASSERT_FALSE(window.waitUntil(
            [&] {
                writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                return writer >= 0;
            },
            120s))
            << window.errors;
        ASSERT_GE(writer, 0) << window.errors;
        window.signal(number);
        const auto status = window.wait(60s);
        ::close(writer);
        ASSERT_TRUE(status) << "the busy window did not end";
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == number) << window.errors;
    }
}

}  // namespace
}  // namespace vantrel
