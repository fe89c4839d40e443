/*
 * Serves a local stream socket on which a client sends a ping and gets a pong once the handler
 * calls its reply. The listening socket is either taken over from the service manager through the
 * LISTEN_ variables or bound here, and that choice decides who removes the socket file. One thread
 * polls the listener, the waiting clients and a stop pipe, and runs the handler itself, so a slow
 * handler delays the other clients. Destroying the listener writes to the pipe and joins the
 * thread before any descriptor it polls is closed.
 */
#include "Platform/XPC/XPCWakeListener.hpp"

#include "Platform/Foundation/Logger.hpp"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vantrel {

namespace {

constexpr std::size_t kMaxSocketPathBytes = 103;
// systemd hands its sockets over starting at this descriptor.
constexpr int kFirstActivatedFD = 3;
// A client that connects and then says nothing is dropped after this long, so it cannot hold a
// slot forever; real clients write their ping at once.
constexpr auto kSilentClientLimit = std::chrono::seconds(5);

const Logger& log() {
    static const Logger logger("com.vantrel", "xpc");
    return logger;
}

// Refuses paths over 103 bytes rather than cutting them. The memset leaves a zero after the copied
// bytes, which ends the path.
bool fillAddress(const std::string& path, sockaddr_un& address) {
    if (path.size() > kMaxSocketPathBytes) {
        return false;
    }
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// Tells a served socket from a leftover file by connecting. The connection is closed without a
// ping, which a listener of this kind reads as end of stream and drops.
bool connectsTo(const std::string& path) {
    sockaddr_un address;
    if (!fillAddress(path, address)) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

// lstat does not follow links, so a symbolic link to a socket does not count and bindListener
// leaves it in place.
bool isSocketFile(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// A listening socket bound to the path by this process, replacing a dead socket file; nothing when
// someone serves the path or the path holds another kind of file.
std::optional<int> bindListener(const std::string& path) {
    sockaddr_un address;
    if (!fillAddress(path, address)) {
        return std::nullopt;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    auto bindOnce = [&] { return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0; };
    bool bound = bindOnce();
    // errno is tested first because the later calls may overwrite it. The file is unlinked only
    // when nobody accepts a connection and it is a socket, so neither a running service nor an
    // ordinary file is displaced.
    if (!bound && errno == EADDRINUSE && !connectsTo(path) && isSocketFile(path)) {
        ::unlink(path.c_str());
        bound = bindOnce();
    }
    if (!bound || ::listen(fd, 16) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return fd;
}

// Accepts only a whole decimal number from 0 to 1048576: "3" gives 3, while "3x", "-1", an empty
// or an unset variable give nothing.
std::optional<int> environmentNumber(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 0 || value > 1 << 20) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// Matches an inherited descriptor by what it is bound to, not by its position. Descriptors that
// are not sockets, or do not listen, fail at getsockopt.
bool isListeningUnixSocketAt(int fd, const std::string& path) {
    int listening = 0;
    socklen_t size = sizeof(listening);
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening == 0) {
        return false;
    }
    sockaddr_un address;
    socklen_t length = sizeof(address);
    std::memset(&address, 0, sizeof(address));
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sun_family != AF_UNIX) {
        return false;
    }
    // The kernel reports the length of the whole address, so the family field is subtracted.
    // strnlen stays within the rest, which need not end in a zero.
    const std::size_t pathBytes = length > offsetof(sockaddr_un, sun_path) ? length - offsetof(sockaddr_un, sun_path) : 0;
    const std::string bound(address.sun_path, ::strnlen(address.sun_path, pathBytes));
    std::error_code ignored;
    // A different spelling of the same file also matches; if the comparison fails, the answer is
    // false.
    return bound == path || std::filesystem::equivalent(bound, path, ignored);
}

// One accepted client; the descriptor closes when the last holder (the poll loop or a pending
// reply) lets go.
struct Client {
    explicit Client(int fd) : fd(fd), since(std::chrono::steady_clock::now()) {}
    ~Client() { ::close(fd); }
    int fd;
    std::string received;
    std::chrono::steady_clock::time_point since;
};

}  // namespace

namespace XPCWake {

std::optional<std::string> socketPath(const std::filesystem::path& folder, std::string_view serviceName) {
    std::string path = (folder / std::string(serviceName)).string();
    if (path.size() > kMaxSocketPathBytes) {
        return std::nullopt;
    }
    return path;
}

}  // namespace XPCWake

std::optional<int> takeSocketActivatedListener(const std::string& socketPath) {
    // The variables can be inherited from a parent process, so they count only when LISTEN_PID
    // names this one.
    const auto pid = environmentNumber("LISTEN_PID");
    const auto count = environmentNumber("LISTEN_FDS");
    if (!pid || !count || *pid != ::getpid() || *count < 1) {
        return std::nullopt;
    }
    std::optional<int> found;
    // With a count of 2 this looks at descriptors 3 and 4 and takes the first match.
    for (int fd = kFirstActivatedFD; fd < kFirstActivatedFD + *count; ++fd) {
        if (isListeningUnixSocketAt(fd, socketPath)) {
            found = fd;
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            break;
        }
    }
    // Once claimed, the variables are removed so that neither a second call nor a child process
    // takes the descriptors again. Without a match they stay for a call with another path.
    if (found) {
        ::unsetenv("LISTEN_PID");
        ::unsetenv("LISTEN_FDS");
        ::unsetenv("LISTEN_FDNAMES");
    }
    return found;
}

struct XPCWakeListener::Impl {
    std::string path;
    int listenFD = -1;
    bool activated = false;
    int stopPipe[2] = {-1, -1};
    PingHandler handler;
    std::thread thread;

    // The thread uses the descriptors and the handler, so it is joined before they go. This must
    // not run on that thread, which cannot join itself. An activated socket's file is left in
    // place, since this process did not create it.
    ~Impl() {
        if (thread.joinable()) {
            const char byte = 0;
            [[maybe_unused]] auto ignored = ::write(stopPipe[1], &byte, 1);
            thread.join();
        }
        for (int fd : stopPipe) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        if (listenFD >= 0) {
            ::close(listenFD);
            if (!activated) {
                ::unlink(path.c_str());
            }
        }
    }

    void answer(const std::shared_ptr<Client>& client) {
        // Copies of the reply share this flag, so only the first call sends, from whichever
        // thread. Each copy also holds the client, keeping its descriptor open until the last one
        // is gone.
        auto replied = std::make_shared<std::atomic<bool>>(false);
        auto reply = [client, replied] {
            if (replied->exchange(true)) {
                return;
            }
            // A client that gave up waiting is no error of ours.
            [[maybe_unused]] auto sent =
                ::send(client->fd, XPCWake::kPong.data(), XPCWake::kPong.size(), MSG_NOSIGNAL);
        };
        try {
            handler(reply);
        } catch (const std::exception& e) {
            log().error(std::string("wake: ping handler failed: ") + e.what());
        }
    }

    void serve() {
        std::map<int, std::shared_ptr<Client>> clients;
        for (;;) {
            std::vector<pollfd> watched;
            watched.push_back({stopPipe[0], POLLIN, 0});
            watched.push_back({listenFD, POLLIN, 0});
            for (const auto& [fd, client] : clients) {
                watched.push_back({fd, POLLIN, 0});
            }
            // The one second limit lets the sweep below run without traffic, so a silent client
            // goes soon after its five seconds.
            const int ready = ::poll(watched.data(), watched.size(), 1000);
            if (ready < 0 && errno != EINTR) {
                log().error(std::string("wake: poll failed: ") + std::strerror(errno));
                return;
            }
            if (watched[0].revents != 0) {
                return;
            }
            if ((watched[1].revents & POLLIN) != 0) {
                const int fd = ::accept4(listenFD, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd >= 0) {
                    clients.emplace(fd, std::make_shared<Client>(fd));
                }
            }
            // Covers only clients polled this round; one accepted just above waits for the next.
            for (std::size_t i = 2; i < watched.size(); ++i) {
                if (watched[i].revents == 0) {
                    continue;
                }
                auto found = clients.find(watched[i].fd);
                auto client = found->second;
                char buffer[16];
                const ssize_t n = ::recv(client->fd, buffer, sizeof(buffer), 0);
                if (n <= 0) {
                    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                        continue;
                    }
                    clients.erase(found);
                    continue;
                }
                client->received.append(buffer, static_cast<std::size_t>(n));
                // A ping may arrive in pieces, so bytes collect until there are enough. The client
                // leaves the map before the handler runs, so the silence limit no longer applies
                // to a pending reply.
                if (client->received.size() >= XPCWake::kPing.size()) {
                    clients.erase(found);
                    if (client->received.compare(0, XPCWake::kPing.size(), XPCWake::kPing) == 0) {
                        answer(client);
                    }
                }
            }
            const auto now = std::chrono::steady_clock::now();
            std::erase_if(clients, [now](const auto& entry) { return now - entry.second->since > kSilentClientLimit; });
        }
    }
};

std::unique_ptr<XPCWakeListener> XPCWakeListener::start(const std::string& socketPath, PingHandler handler) {
    auto impl = std::make_unique<Impl>();
    impl->path = socketPath;
    impl->handler = std::move(handler);
    if (auto inherited = takeSocketActivatedListener(socketPath)) {
        impl->listenFD = *inherited;
        impl->activated = true;
    } else if (auto bound = bindListener(socketPath)) {
        impl->listenFD = *bound;
    } else {
        return nullptr;
    }
    // On failure the destructor of Impl closes the listener and removes a file bound here.
    if (::pipe2(impl->stopPipe, O_CLOEXEC) != 0) {
        return nullptr;
    }
    // Moving the unique_ptr does not move the Impl, so this pointer holds until the destructor has
    // joined the thread.
    Impl* raw = impl.get();
    impl->thread = std::thread([raw] { raw->serve(); });
    return std::unique_ptr<XPCWakeListener>(new XPCWakeListener(std::move(impl)));
}

XPCWakeListener::XPCWakeListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

XPCWakeListener::~XPCWakeListener() = default;

const std::string& XPCWakeListener::socketPath() const { return impl_->path; }

bool XPCWakeListener::isSocketActivated() const { return impl_->activated; }

}  // namespace vantrel
