#pragma once

// Other programs' work on every processor this process may use, while one lives: one busy shell
// loop per processor, each a process of its own (as other programs are), ended after `limit` even
// if this process dies first.

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace vantrel::testing {

class BusyProcessors {
public:
    explicit BusyProcessors(std::chrono::seconds limit) {
        cpu_set_t set;
        const int count = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
        const std::string seconds = std::to_string(limit.count());
        const char* argv[] = {"timeout", "-s", "KILL", seconds.c_str(), "sh", "-c", "while :; do :; done", nullptr};
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // A group of its own, so that the loop ends with the timeout that runs it.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        for (int i = 0; i < count; ++i) {
            pid_t pid = 0;
            if (posix_spawnp(&pid, argv[0], nullptr, &attributes, const_cast<char**>(argv), environ) == 0) {
                groups_.push_back(pid);
            }
        }
        posix_spawnattr_destroy(&attributes);
    }
    ~BusyProcessors() {
        for (const pid_t group : groups_) {
            kill(-group, SIGKILL);  // SIGTERM may be ignored in a run started in the background
        }
        for (const pid_t group : groups_) {
            int status = 0;
            while (waitpid(group, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    BusyProcessors(const BusyProcessors&) = delete;
    BusyProcessors& operator=(const BusyProcessors&) = delete;

private:
    std::vector<pid_t> groups_;
};

}  // namespace vantrel::testing
