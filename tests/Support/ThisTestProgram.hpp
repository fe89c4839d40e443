#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace vantrel::testing {

// Starts one test of this test program (`test`, as --gtest_filter names it) in a process of its
// own, with this process's environment, less gtest's sharding, plus `variables`; its process id,
// or -1. A fresh program, not a fork: a fork of a process with other threads may inherit a lock
// one of them held, and wait on it for ever.
pid_t startThisTestProgram(const std::string& test, const std::vector<std::pair<std::string, std::string>>& variables);

// Whether the process ended by itself with status 0 (waits for it).
bool endedWell(pid_t process);

}  // namespace vantrel::testing
