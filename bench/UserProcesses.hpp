#pragma once

// Other programs as a user runs them, for the benchmarks that compare with them or compete with
// them: started in the environment a user's shell gives them, stopped when they overrun, and busy
// work that keeps every processor this process may use occupied.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace vantrel::bench {

// This process's environment without OpenMP's settings: the product makes its own choice of them
// as it starts, and a program it starts would inherit that choice.
inline std::vector<char*> userEnvironment() {
    std::vector<char*> variables;
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view text(*variable);
        if (!text.starts_with("OMP_") && !text.starts_with("GOMP_")) {
            variables.push_back(*variable);
        }
    }
    variables.push_back(nullptr);
    return variables;
}

enum class Finish { succeeded, failed, stopped };

// Runs `arguments` in the user's environment with its standard output and error in the two files,
// and stops it once it has run for `limit`.
inline Finish runBounded(const std::vector<std::string>& arguments, const std::filesystem::path& output,
                         const std::filesystem::path& errors, std::chrono::milliseconds limit) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> environment = userEnvironment();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return Finish::failed;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return Finish::stopped;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Finish::succeeded : Finish::failed;
}

// The processors this process may run on.
inline int ownProcessorCount() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    return std::max(1, int(std::thread::hardware_concurrency()));
}

// Busy work on every processor this process may use while it lives, for ten minutes at most: other
// programs of the user, as processes of their own.
class ProcessorLoad {
public:
    ProcessorLoad() {
        for (int i = 0; i < ownProcessorCount(); ++i) {
            // In the foreground, timeout stays in this process's group, which a stopped run's
            // group kill then reaches.
            const char* argv[] = {"timeout", "--foreground", "600", "sh", "-c", "while :; do :; done", nullptr};
            pid_t pid = 0;
            if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) == 0) {
                workers_.push_back(pid);
            }
        }
    }
    ~ProcessorLoad() {
        for (const pid_t pid : workers_) {
            kill(pid, SIGTERM);
        }
        for (const pid_t pid : workers_) {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    ProcessorLoad(const ProcessorLoad&) = delete;
    ProcessorLoad& operator=(const ProcessorLoad&) = delete;

    int processes() const { return int(workers_.size()); }

private:
    std::vector<pid_t> workers_;
};

}  // namespace vantrel::bench
