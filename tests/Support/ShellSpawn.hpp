#pragma once

#include <spawn.h>
#include <sys/types.h>

namespace vantrel::testing {

// Starts a program as a user's shell would start it: SIGINT, SIGTERM and SIGPIPE at their default
// actions and no signal blocked, whatever the test process has (a test run in the background may
// have the terminal's signals ignored). Returns posix_spawn's result.
int spawnAsFromAShell(pid_t& process, const char* path, const posix_spawn_file_actions_t& actions, char* const argv[],
                      char* const envp[]);

}  // namespace vantrel::testing
