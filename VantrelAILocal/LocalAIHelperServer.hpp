#pragma once

#include "Platform/Foundation/UserDefaults.hpp"
#include "VantrelAI/Providers/LocalLLMRunner.hpp"
#include "VantrelAILocal/DownloadRegistry.hpp"
#include "VantrelAILocal/JobRegistry.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// The helper program qv-ai-helper: serves local model requests over the helper socket.
//
// run() is the program: it binds the socket (from --socket or the app-group container), starts
// the wake listener when the path came from the container, creates the one model runner, accepts
// connections on a thread of its own and serves each on a thread of its own, and ends the process
// once no client has been connected for the idle time. Frames and their exchanges are those of
// LocalAIHelperIPC.
namespace LocalAIHelperServer {

// How long a client may go silent in the middle of a frame before the helper drops it. A client
// writes each frame in one go, so a real pause there means a stalled or hostile peer.
inline constexpr std::chrono::milliseconds kFrameStallLimit{10000};

// The most connections served at once; a client beyond them gets one `error` frame and is closed.
// Each tool keeps one connection and opens short ones for control requests and downloads.
inline constexpr std::int64_t kMaxConnections = 32;

// The error text a client beyond kMaxConnections gets.
std::string tooManyClientsMessage();

// What a connection is served with. The program uses the shared registries and ends the process
// on "shutdown"; a host or a test may hand in its own.
struct HelperContext {
    LocalLLMRunner& runner;
    JobRegistry& jobs;
    DownloadRegistry& downloads;
    // Ends the process with a status; the program flushes its output and exits at once.
    std::function<void(int status)> exitProcess;
    // A client silent for this long inside a frame is dropped.
    std::chrono::milliseconds frameStallLimit = kFrameStallLimit;
};

// The user default that sets the idle time in seconds; absent, the helper waits 1800 s after its
// last client.
inline constexpr const char* kIdleSecondsKey = "com.vantrel.ai.helper.idleSeconds";
// The longest idle time the setting can ask for; a larger number ("practically never") means this.
inline constexpr std::chrono::seconds kMaxIdleGrace{30 * 24 * 60 * 60};

// The idle time the settings ask for: a number of at least 1 (whole seconds, a fraction dropped),
// at most kMaxIdleGrace; the default for anything else.
std::chrono::seconds idleGrace(const UserDefaults& settings);

// The program's entry; never returns. Exit status 1 without a socket path or when the path cannot
// be listened on (it is not a socket, its folder is missing...), 0 when another helper already
// serves the path, when idle, and after "shutdown". Only clients of the helper's own user are
// served.
[[noreturn]] void run(const std::vector<std::string>& arguments);

// Serves the app-group socket from background threads of the calling process, without process
// activity, wake listener or idle exit. Returns at once.
void startInBackground();

// The socket path chosen by the command line: the argument after the first "--socket" (the
// program's own name included in the scan), or nothing when there is none.
std::optional<std::string> socketArgument(const std::vector<std::string>& arguments);

// Serves one connection until the peer closes it, a read fails (a frame cut short, oversized or
// stalled for the context's limit; logged), a reply cannot be written or a stream is abandoned;
// then closes the descriptor. Blocks the calling thread for the whole time.
void serveConnection(int fd, const HelperContext& context);

}  // namespace LocalAIHelperServer

}  // namespace vantrel
