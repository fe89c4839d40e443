/*
 * Starts a program with posix_spawn under reset signal settings. Ignored signals and the blocked
 * mask both survive exec, so the attributes reset them in the child without touching the calling
 * process.
 */
#include "tests/Support/ShellSpawn.hpp"

#include <csignal>
#include <initializer_list>

namespace vantrel::testing {

int spawnAsFromAShell(pid_t& process, const char* path, const posix_spawn_file_actions_t& actions, char* const argv[],
                      char* const envp[]) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGTERM, SIGPIPE})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // The two sets above take effect only with these flags.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int failed = posix_spawn(&process, path, &actions, &attributes, argv, envp);
    posix_spawnattr_destroy(&attributes);
    return failed;
}

}  // namespace vantrel::testing
