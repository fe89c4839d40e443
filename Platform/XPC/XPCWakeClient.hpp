#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vantrel {

// The client side of a wake service (see XPCWakeListener): wakes the program behind it.
// Stateless; any thread.
namespace XPCWakeClient {

// Pings the service at `wakeSocketPath` and waits up to `timeout` for the reply; true when it came.
// When nothing listens there and `program` names an executable file, starts that program detached
// (launchDetached, no arguments) and keeps trying to reach it until the time is up, so a program
// that serves the wake socket once it runs answers the same ping. Never throws.
bool ping(const std::string& wakeSocketPath, std::chrono::milliseconds timeout,
          const std::optional<std::filesystem::path>& program = std::nullopt);

// Starts `program` with `arguments` (argv[0] is the program path) in a session of its own, with the
// environment of this process and its standard streams on /dev/null: the program logs to the
// system log, and a client's own output is no place for it. No other descriptor of this process
// reaches it, whether or not it is marked close-on-exec. It is not waited for: a thread of this
// process reaps it when it ends, so no zombie is left. The process id, or nothing when it could not
// be started.
std::optional<pid_t> launchDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments = {});

}  // namespace XPCWakeClient

}  // namespace vantrel
