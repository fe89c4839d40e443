/*
 * Starts a program in a rebuilt environment, asks it questions over a Unix socket and collects its
 * exit status. The constructor settles the socket and log paths before the spawn, as the program
 * learns the socket from its environment. Widgets, state and echo all go through ask(), which
 * returns nothing when there is no full answer; the waits take that as "not yet" and ask again.
 * exitStatus() collects the ended child and keeps the result, so that checkAlive(), waitForExit()
 * and the destructor can call it repeatedly.
 */
#include "tests/Support/Journeys/ProgramApp.hpp"

#include "Platform/UI/UIProbe.hpp"
#include "tests/Support/ShellSpawn.hpp"

#include <QCoreApplication>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace vantrel::testing {

namespace {

// Variables the journey sets for the program itself; the test's own values would point the
// program at the test's folders, display or shard.
bool replacedByJourney(const std::string& entry) {
    // The '=' makes an entry match that one variable: "HOME=" leaves "HOMEPAGE=x" alone. "GTEST_"
    // has none, so it covers the whole family, GTEST_SHARD_INDEX among them.
    static const char* const kNames[] = {"DISPLAY=",
                                         "WAYLAND_DISPLAY=",
                                         "QT_QPA_PLATFORM=",
                                         "HOME=",
                                         "XDG_DATA_HOME=",
                                         "XDG_CONFIG_HOME=",
                                         "XDG_CACHE_HOME=",
                                         "XDG_RUNTIME_DIR=",
                                         "VANTREL_GROUP_CONTAINER=",
                                         "VANTREL_UI_PROBE=",
                                         "ASAN_OPTIONS=",
                                         "GTEST_"};
    for (const char* name : kNames) {
        if (entry.starts_with(name))
            return true;
    }
    return false;
}

std::filesystem::path programPath(const std::string& program) {
    // A name with a slash is used as given; a bare one is looked for beside the running test
    // executable, whatever the working directory or PATH.
    if (program.find('/') != std::string::npos)
        return program;
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / program;
}

// A program shown on an X display with a session bus now and then has the data of Qt's D-Bus
// thread (started by its accessibility bridge) reported as leaked at exit, which would fail a road
// that worked. Leaks of the windows' own code are checked by the tests that build them offscreen,
// where that report is much rarer.
std::string withoutLeakCheck(const char* given) {
    std::string options = given != nullptr ? given : "";
    if (!options.empty())
        options += ':';
    // Options are separated by colons and the later one wins, so "detect_leaks=1" becomes
    // "detect_leaks=1:detect_leaks=0".
    return options + "detect_leaks=0";
}

// Exit code 3 stays 3 and an end by SIGKILL becomes -9; exit codes are never negative, so the two
// cannot be confused.
int decodeStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

}  // namespace

UserFolders::UserFolders() {
    for (const auto& folder : {home(), data(), config(), cache(), runtime()}) {
        std::filesystem::create_directories(folder);
    }
    // The XDG rules want the runtime folder open to its owner alone (0700); "replace" drops the
    // group and other bits the umask left.
    std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
}

ProgramApp::ProgramApp(XTestInput& input, const UserFolders& folders, Launch launch) : DrivenApp(input) {
    // Shared by all ProgramApp objects, so that programs started in one UserFolders do not share a
    // socket or log: the second start of the process gets probe-2.sock. The count has no lock.
    static int launched = 0;
    ++launched;
    const std::filesystem::path path = programPath(launch.program);
    programName_ = path.filename().string();
    probeSocket_ = folders.root() / ("probe-" + std::to_string(launched) + ".sock");
    outputFile_ = folders.root() / (programName_ + "-" + std::to_string(launched) + ".log");

    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!replacedByJourney(*entry))
            variables.emplace_back(*entry);
    }
    const std::pair<std::string, std::string> ours[] = {
        {"DISPLAY", input.displayName()},
        {"QT_QPA_PLATFORM", "xcb"},
        {"HOME", folders.home().string()},
        {"XDG_DATA_HOME", folders.data().string()},
        {"XDG_CONFIG_HOME", folders.config().string()},
        {"XDG_CACHE_HOME", folders.cache().string()},
        {"XDG_RUNTIME_DIR", folders.runtime().string()},
        {UIProbe::kSocketVariable, probeSocket_.string()},
        {"ASAN_OPTIONS", withoutLeakCheck(std::getenv("ASAN_OPTIONS"))},
    };
    for (const auto& [name, value] : ours)
        variables.push_back(name + "=" + value);
    // The launch's own variables come last and may override even those set above. The old entry is
    // erased first because a lookup usually finds the first of two entries with one name, which
    // would be the old value.
    for (const auto& [name, value] : launch.environment) {
        std::erase_if(variables, [&](const std::string& entry) { return entry.starts_with(name + "="); });
        variables.push_back(name + "=" + value);
    }
    // envp and argv point into the strings of "variables" and "words", so both vectors must be
    // complete here and stay unchanged until the spawn: growing one could move its strings and
    // leave the pointers dangling.
    std::vector<char*> envp;
    for (auto& entry : variables)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> words{path.string()};
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these out in order. Output 1 must be open before 2 is made a copy of it;
    // sharing one open file, the two streams append after each other instead of overwriting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int failed = spawnAsFromAShell(process_, argv[0], actions, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // A throw from the constructor keeps ~ProgramApp from running. That matters because process_
    // starts at -1, and kill() with -1 signals every process the user may signal.
    if (failed != 0)
        throw JourneyError("cannot start " + path.string() + ": " + std::strerror(failed));
}

ProgramApp::~ProgramApp() {
    // Once its status has been collected, the process number may belong to another process, so an
    // ended program must not be signalled.
    if (exitStatus())
        return;
    ::kill(process_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kStepTimeout;
    // This wait sleeps without running this process's Qt events, unlike waitForExit().
    while (!exitStatus() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Asks once more, in case the program ended during the last sleep. After SIGKILL the blocking
    // waitpid collects the child, so no zombie is left.
    if (!exitStatus()) {
        ::kill(process_, SIGKILL);
        ::waitpid(process_, nullptr, 0);
    }
}

std::string ProgramApp::name() const {
    return programName_;
}

std::string ProgramApp::printed() const {
    // Read afresh on each call, so it gives what has been written so far; a file that cannot be
    // opened gives an empty text.
    std::ifstream file(outputFile_);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::optional<int> ProgramApp::exitStatus() {
    // waitpid hands out a child's status only once, so the first result is kept. With WNOHANG it
    // returns 0 while the program runs, which leaves the status empty.
    if (!exitStatus_) {
        int status = 0;
        if (::waitpid(process_, &status, WNOHANG) == process_)
            exitStatus_ = decodeStatus(status);
    }
    return exitStatus_;
}

void ProgramApp::checkAlive() {
    // Any end counts, status 0 included, since an ended program can no longer answer.
    if (const auto status = exitStatus()) {
        throw JourneyError(gaveUp("an answer", "it ended with status " + std::to_string(*status)));
    }
}

// Each question has a connection of its own: one line out, then everything the program sends until
// it closes its end. A socket not there yet, a short send, a timeout and a reply that is not JSON
// all give nothing.
std::optional<nlohmann::json> ProgramApp::ask(const std::string& question) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and its last byte is never written, so the path stays
    // zero-terminated.
    std::strncpy(address.sun_path, probeSocket_.c_str(), sizeof address.sun_path - 1);
    const int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection < 0)
        return std::nullopt;
    std::string reply;
    bool complete = false;
    if (::connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::string line = question + "\n";
        // MSG_NOSIGNAL turns a connection closed by the program into an error here; otherwise
        // SIGPIPE would end the test process.
        if (::send(connection, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
            // The program may be waiting on this process meanwhile (for the clipboard it owns, or a
            // drag it runs), so this process keeps handling its own events while the answer comes.
            // A program busy with a long frame answers late; the wait that asked simply asks again.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!complete && std::chrono::steady_clock::now() < deadline) {
                pollfd ready{connection, POLLIN, 0};
                // The 5 ms limit bounds how long this process's own events wait while no data
                // comes.
                if (::poll(&ready, 1, 5) > 0) {
                    char buffer[65536];
                    const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
                    if (count <= 0) {
                        // 0 means the program closed its end, which marks the reply as whole; a
                        // negative count is an error and leaves it incomplete.
                        complete = count == 0;
                        break;
                    }
                    reply.append(buffer, static_cast<std::size_t>(count));
                } else if (QCoreApplication::instance() != nullptr) {
                    QCoreApplication::processEvents();
                }
            }
        }
    }
    ::close(connection);
    if (!complete)
        return std::nullopt;
    // Parsing with exceptions off gives a discarded value for malformed text instead of throwing.
    auto parsed = nlohmann::json::parse(reply, nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

UiSnapshot ProgramApp::widgets() {
    const auto reply = ask("widgets");
    // No answer looks the same as a program without windows, so a wait for a window simply goes
    // on.
    return reply ? UiSnapshot::fromJSON(*reply) : UiSnapshot{};
}

nlohmann::json ProgramApp::state() {
    std::optional<nlohmann::json> reply;
    // The condition stores the reply that ends the wait, so the program is not asked again
    // afterwards.
    waitUntil("its state", [&] { return (reply = ask("state")).has_value(); }, {});
    return reply->value("state", nlohmann::json());
}

UiSnapshot ProgramApp::waitUntilShown(std::chrono::milliseconds timeout) {
    UiSnapshot shown;
    // The snapshot that met the condition is the one returned; a second question could find the
    // window gone.
    waitUntil(
        "a window", [&] { return !(shown = widgets()).windows.empty(); }, {}, timeout);
    return shown;
}

int ProgramApp::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The exit is checked before the deadline, so an ended program is accepted even with a timeout
    // of 0.
    while (!exitStatus()) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw JourneyError(gaveUp("it to end", ""));
        letRun(std::chrono::milliseconds(10));
    }
    return *exitStatus_;
}

void ProgramApp::letRun(std::chrono::milliseconds duration) {
    runOwnEventsFor(duration);
}

unsigned long ProgramApp::echoWindow() {
    // Asked until known and then kept. 0 stands for "not known", so a missing answer and a reply
    // without the id both keep the wait going.
    if (echoWindow_ == 0) {
        waitUntil("its echo window", [&] {
            const auto reply = ask("echo");
            echoWindow_ = reply ? reply->value("echoWindow", 0ul) : 0;
            return echoWindow_ != 0;
        });
    }
    return echoWindow_;
}

std::uint32_t ProgramApp::lastEcho() {
    // Asked anew on each call, unlike the window id; no answer reads as 0.
    const auto reply = ask("echo");
    return reply ? reply->value("echo", 0u) : 0;
}

}  // namespace vantrel::testing
