#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The wake service of a background program, in place of a Mach service that the system starts on
// demand.
//
// A service is a unix stream socket named after the service, in the folder of the program's own
// socket. A client connects, writes the four bytes "ping" and waits for "pong"; the listener hands
// each ping to its handler, which answers through the reply function it is given. When a systemd
// user socket unit owns the wake socket, the program is started by the first connection and the
// listener takes over the socket that systemd passes in (LISTEN_FDS), so a ping both starts the
// program and is answered by it.
namespace XPCWake {

inline constexpr std::string_view kPing = "ping";
inline constexpr std::string_view kPong = "pong";

// "<folder>/<serviceName>", or nothing when the path does not fit a unix socket address (at most
// 103 bytes, the limit the tools keep everywhere).
std::optional<std::string> socketPath(const std::filesystem::path& folder, std::string_view serviceName);

}  // namespace XPCWake

// Listens on one wake socket and answers pings from a thread of its own. Destroying it stops the
// thread, closes the socket and removes the socket file it bound (never a socket systemd passed in).
class XPCWakeListener {
public:
    // Called on the listener's thread for every ping; answering means calling `reply` (once).
    using PingHandler = std::function<void(const std::function<void()>& reply)>;

    // Listens on the socket that systemd passed to this process when it is bound to `socketPath`,
    // else binds `socketPath` itself, replacing a socket file that nobody listens on. Nothing when
    // another process already serves the path or the socket cannot be made.
    static std::unique_ptr<XPCWakeListener> start(const std::string& socketPath, PingHandler handler);

    ~XPCWakeListener();
    XPCWakeListener(const XPCWakeListener&) = delete;
    XPCWakeListener& operator=(const XPCWakeListener&) = delete;

    const std::string& socketPath() const;
    // True when the socket came from systemd's socket activation.
    bool isSocketActivated() const;

    struct Impl;

private:
    explicit XPCWakeListener(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The listening socket that systemd passed to this process for `socketPath`, or nothing. Reads
// LISTEN_PID and LISTEN_FDS; a descriptor handed over is taken only when it is a listening unix
// socket bound to that path. Taking one clears the variables, so children do not inherit them.
std::optional<int> takeSocketActivatedListener(const std::string& socketPath);

}  // namespace vantrel
