#include "Platform/XPC/XPCWakeClient.hpp"

#include "Platform/XPC/XPCWakeListener.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vantrel::XPCWakeClient {

namespace {

using Clock = std::chrono::steady_clock;

// How often a freshly started program is looked for while it comes up.
constexpr auto kRetryInterval = std::chrono::milliseconds(20);

int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A socket connected to the path, or nothing when nobody listens there (yet).
std::optional<int> connectTo(const std::string& path) {
    if (path.size() > 103) {
        return std::nullopt;
    }
    sockaddr_un address;
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return fd;
}

// Writes the ping and waits for the reply until the deadline.
bool exchangePing(int fd, Clock::time_point deadline) {
    if (::send(fd, XPCWake::kPing.data(), XPCWake::kPing.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(XPCWake::kPing.size())) {
        return false;
    }
    std::string received;
    while (received.size() < XPCWake::kPong.size()) {
        pollfd watched{fd, POLLIN, 0};
        const int ready = ::poll(&watched, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        char buffer[8];
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return received.compare(0, XPCWake::kPong.size(), XPCWake::kPong) == 0;
}

bool isExecutableFile(const std::filesystem::path& program) {
    std::error_code error;
    return std::filesystem::is_regular_file(program, error) && ::access(program.c_str(), X_OK) == 0;
}

}  // namespace

bool ping(const std::string& wakeSocketPath, std::chrono::milliseconds timeout,
          const std::optional<std::filesystem::path>& program) {
    const auto deadline = Clock::now() + timeout;
    auto fd = connectTo(wakeSocketPath);
    if (!fd && program && isExecutableFile(*program) && launchDetached(*program)) {
        // The program needs a moment to bind its wake socket; nothing else tells us when it has.
        while (!fd && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::min<Clock::duration>(kRetryInterval, deadline - Clock::now()));
            fd = connectTo(wakeSocketPath);
        }
    }
    if (!fd) {
        return false;
    }
    const bool answered = exchangePing(*fd, deadline);
    ::close(*fd);
    return answered;
}

std::optional<pid_t> launchDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return std::nullopt;
    }
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return std::nullopt;
    }
    for (int stream = 0; stream <= 2; ++stream) {
        posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // Nothing else of this process goes along: the program outlives it, and a pipe end or file it
    // held would keep a reader from its end of file, or a volume from being unmounted, for as long.
    if (posix_spawn_file_actions_addclosefrom_np(&actions, 3) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        return std::nullopt;
    }
    // A session of its own: the program outlives the client and gets none of its terminal signals.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);

    std::vector<std::string> words;
    words.push_back(program.string());
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        return std::nullopt;
    }
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return pid;
}

}  // namespace vantrel::XPCWakeClient
