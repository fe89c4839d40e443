/*
 * Derives the socket path and the model cache folders from the app-group container, and opens both
 * ends of a unix stream socket. The path functions build on one another: repoCompleteMarker
 * extends repoCacheDir, which joins modelCacheBase with repoFolderName. On the server side
 * serverBind gives the listening descriptor, acceptConn takes connections from it and
 * peerCredentials tells who connected. clientConnect is the client side, and serverBind also uses
 * it to probe a path that is taken. The caller owns each descriptor handed out and has to close
 * it.
 */
#include "VantrelAI/Providers/LocalAIHelperSocket.hpp"

#include "Platform/Foundation/FileLocations.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vantrel::LocalAIHelperSocket {

namespace {

// Builds the address for a path and lends it to the body; false when the path does not fit.
template <typename Body>
bool withSockaddrUn(const std::string& path, Body body) {
    if (path.size() > kMaxSocketPathBytes) {
        return false;
    }
    sockaddr_un address;
    // The zero fill also ends the path: memcpy below copies no terminator, so after a 103-byte
    // path it is sun_path[103] that is already zero.
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    return body(reinterpret_cast<const sockaddr*>(&address), static_cast<socklen_t>(sizeof(address)));
}

bool bindPath(int fd, const std::string& path) {
    return withSockaddrUn(path, [fd](const sockaddr* address, socklen_t length) {
        return ::bind(fd, address, length) == 0;
    });
}

bool connectPath(int fd, const std::string& path) {
    return withSockaddrUn(path, [fd](const sockaddr* address, socklen_t length) {
        int result;
        // Only an interrupted connect is tried again; a refusal or a missing file ends the loop at
        // once.
        do {
            result = ::connect(fd, address, length);
        } while (result != 0 && errno == EINTR);
        return result == 0;
    });
}

// Close-on-exec is set in the same call that creates the descriptor, so a program started from
// another thread can't inherit it. On failure errno is left for serverBind to report.
std::optional<int> newSocket() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    return fd;
}

// Uses lstat, so a symbolic link counts as a link and not as the socket it may point to;
// serverBind then leaves it in place.
bool isSocketFile(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

std::optional<std::string> sharedSocketPath() {
    auto container = appGroupContainer(appGroupIdentifier);
    if (!container) {
        return std::nullopt;
    }
    std::string path = (*container / std::string(socketFileName)).string();
    // The separator and "qvai.sock" take 10 bytes, so a container path of up to 93 bytes still
    // fits the limit of 103.
    if (path.size() > kMaxSocketPathBytes) {
        return std::nullopt;
    }
    return path;
}

std::optional<std::filesystem::path> sharedModelCacheDir() {
    auto container = appGroupContainer(appGroupIdentifier);
    if (!container) {
        return std::nullopt;
    }
    auto folder = *container / "huggingface" / "hub";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

std::optional<std::filesystem::path> modelCacheBase() {
    // The shared folder is returned even when it could not be created, so HF_HUB_CACHE is looked
    // at only when there is no container.
    if (auto shared = sharedModelCacheDir()) {
        return shared;
    }
    const char* overridden = std::getenv("HF_HUB_CACHE");
    if (overridden != nullptr && *overridden != '\0') {
        return std::filesystem::path(overridden);
    }
    return std::nullopt;
}

// For example, "mlx-community/Qwen3-14B-4bit" becomes "models--mlx-community--Qwen3-14B-4bit".
std::string repoFolderName(std::string_view repoID) {
    std::string name = "models--";
    for (char c : repoID) {
        if (c == '/') {
            name += "--";
        } else {
            name += c;
        }
    }
    return name;
}

// Asking may create the shared hub folder through modelCacheBase, but the repository's own folder
// is not created here.
std::optional<std::filesystem::path> repoCacheDir(std::string_view repoID) {
    auto base = modelCacheBase();
    if (!base) {
        return std::nullopt;
    }
    return *base / repoFolderName(repoID);
}

std::optional<std::filesystem::path> repoCompleteMarker(std::string_view repoID) {
    auto folder = repoCacheDir(repoID);
    if (!folder) {
        return std::nullopt;
    }
    return *folder / std::string(completeMarkerName);
}

std::string BindFailure::describe() const {
    switch (reason) {
    case Reason::pathTooLong:
        return "the path is longer than " + std::to_string(kMaxSocketPathBytes) + " bytes";
    case Reason::alreadyServed:
        return "another process already serves it";
    case Reason::notASocket:
        return "the path is not a socket";
    case Reason::systemError:
        return std::strerror(error);
    }
    return "unknown failure";
}

std::optional<int> serverBind(const std::string& path, BindFailure* failure) {
    // Every failing exit returns through this, so the reason is filled in whenever the caller
    // passed a place for it.
    const auto fail = [&](BindFailure::Reason reason, int error = 0) -> std::optional<int> {
        if (failure != nullptr) {
            *failure = BindFailure{reason, error};
        }
        return std::nullopt;
    };
    // Has to come before bindPath, which also gives false for a long path but without setting
    // errno, and the code below decides by errno.
    if (path.size() > kMaxSocketPathBytes) {
        return fail(BindFailure::Reason::pathTooLong);
    }
    auto fd = newSocket();
    if (!fd) {
        return fail(BindFailure::Reason::systemError, errno);
    }
    if (!bindPath(*fd, path)) {
        // Saved at once, because the close and connect calls that follow may overwrite errno.
        const int error = errno;
        if (error != EADDRINUSE) {
            ::close(*fd);
            return fail(BindFailure::Reason::systemError, error);
        }
        if (auto probe = clientConnect(path)) {
            // A live helper serves the path; leave it alone.
            ::close(*probe);
            ::close(*fd);
            return fail(BindFailure::Reason::alreadyServed);
        }
        // Only a socket file is stale; removing a regular file someone put there would lose data.
        if (!isSocketFile(path)) {
            ::close(*fd);
            return fail(BindFailure::Reason::notASocket);
        }
        ::unlink(path.c_str());
        // A failed bind leaves the socket unbound, so the same descriptor can be used again. If
        // another process takes the path in between, this second failure is reported as a system
        // error and not probed again.
        if (!bindPath(*fd, path)) {
            const int again = errno;
            ::close(*fd);
            return fail(BindFailure::Reason::systemError, again);
        }
    }
    // Nobody can connect before listen(), so the file is private before anyone reaches it.
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(*fd, 16) != 0) {
        const int error = errno;
        ::close(*fd);
        ::unlink(path.c_str());
        return fail(BindFailure::Reason::systemError, error);
    }
    return fd;
}

std::optional<int> acceptConn(int listeningFD) {
    int fd;
    do {
        fd = ::accept4(listeningFD, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return std::nullopt;
    }
    return fd;
}

std::optional<PeerCredentials> peerCredentials(int fd) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    // The kernel writes back the size it filled in; any other size would mean the structure is not
    // fully set.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof(credentials)) {
        return std::nullopt;
    }
    return PeerCredentials{credentials.pid, credentials.uid};
}

std::optional<int> clientConnect(const std::string& path) {
    if (path.size() > kMaxSocketPathBytes) {
        return std::nullopt;
    }
    auto fd = newSocket();
    if (!fd) {
        return std::nullopt;
    }
    if (!connectPath(*fd, path)) {
        ::close(*fd);
        return std::nullopt;
    }
    return fd;
}

}  // namespace vantrel::LocalAIHelperSocket
