/*
 * Runs a program as a child process and collects what it writes to standard error, line by line.
 * The constructor builds the child's environment and arguments, spawns it with a pipe as its
 * standard error, and starts a reader thread. That thread appends to the shared line list under
 * the mutex and signals the condition variable, on which the waiting methods sleep. The end of the
 * stream also wakes them, so a dead child does not cost the full timeout.
 */
#include "tests/qv-ai-helper/HelperProcess.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vantrel::testing {

std::string HelperProcess::programPath() {
    if (const char* path = std::getenv("VANTREL_HELPER_PROGRAM"); path != nullptr && *path != '\0') {
        return path;
    }
    // Run by hand, the tests find the program the build put beside them.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "qv-ai-helper").string();
}

HelperProcess::HelperProcess(const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& environment) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // Only the first '=' separates: "A=b=c" gives the name A and the value "b=c".
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [name, value] : environment) {
        if (value.empty()) {
            variables.erase(name);
        } else {
            variables[name] = value;
        }
    }
    std::vector<std::string> envText;
    for (const auto& [name, value] : variables) {
        envText.push_back(name + "=" + value);
    }
    // These pointers lead into the strings of envText, so that vector must be complete before and
    // unchanged until the spawn.
    std::vector<char*> envp;
    for (auto& text : envText) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);

    std::vector<std::string> words = arguments;
    words.insert(words.begin(), programPath());
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    int pipeFDs[2];
    // Close-on-exec keeps both pipe ends out of the child, except for the copy made as descriptor
    // 2. A stray write end would keep the reader from seeing the end of the stream.
    if (::pipe2(pipeFDs, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFDs[1], 2);
    const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFDs[1]);
    if (failed != 0) {
        ::close(pipeFDs[0]);
        throw std::runtime_error("cannot start the helper program");
    }
    // A pidfd turns readable when the process ends, which lets waitForExit poll with a timeout.
    pidFD_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    reader_ = std::thread([this, fd = pipeFDs[0]] { readLines(fd); });
}

HelperProcess::~HelperProcess() {
    // Once reaped, the pid may belong to another process, so it must not be signalled.
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        int status;
        ::waitpid(pid_, &status, 0);
    }
    if (pidFD_ >= 0) {
        ::close(pidFD_);
    }
    // The join comes after the kill, because the reader returns only when the pipe's last write
    // end is closed.
    reader_.join();
}

void HelperProcess::readLines(int fd) {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        // A read can end in mid-line: "one\ntw" yields the line "one" and keeps "tw" for the next
        // read.
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t newline;
        while ((newline = pending.find('\n')) != std::string::npos) {
            {
                std::lock_guard lock(mutex_);
                lines_.push_back(pending.substr(0, newline));
            }
            changed_.notify_all();
            pending.erase(0, newline + 1);
        }
    }
    ::close(fd);
    {
        std::lock_guard lock(mutex_);
        // A last line without a newline still counts.
        if (!pending.empty()) {
            lines_.push_back(pending);
        }
        streamEnded_ = true;
    }
    changed_.notify_all();
}

std::optional<std::string> HelperProcess::waitForLine(const std::string& text, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    std::optional<std::string> found;
    changed_.wait_for(lock, timeout, [&] {
        // The search starts at the oldest line, so text logged before the call is found at once,
        // and repeated calls return the same line.
        for (const auto& line : lines_) {
            if (line.find(text) != std::string::npos) {
                found = line;
                return true;
            }
        }
        return streamEnded_;
    });
    return found;
}

std::optional<int> HelperProcess::waitForExit(std::chrono::milliseconds timeout) {
    if (!reaped_) {
        pollfd watched{pidFD_, POLLIN, 0};
        // After a timeout nothing is reaped, so the call can be repeated.
        if (::poll(&watched, 1, static_cast<int>(timeout.count())) != 1) {
            return std::nullopt;
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        // Death by a signal leaves exitStatus_ empty, and later calls return that same result.
        if (WIFEXITED(status)) {
            exitStatus_ = WEXITSTATUS(status);
        }
    }
    // The reader may not have taken in the last lines yet; they end with the process (the helper
    // starts no processes of its own that could hold its standard error open).
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return streamEnded_; });
    return exitStatus_;
}

std::vector<std::string> HelperProcess::lines() {
    std::lock_guard lock(mutex_);
    return lines_;
}

}  // namespace vantrel::testing
