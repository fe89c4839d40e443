#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vantrel {

// The places the helper and its clients share, and the unix-socket primitives of both sides.
//
// Everything lives in the app-group container "group.com.vantrel": the socket "qvai.sock", and the
// model cache "huggingface/hub" with one "models--ORG--NAME" folder per repository, marked complete
// by a ".qvcomplete" file. Stateless; every function may be called from any thread. Socket
// functions report failure as nothing and never throw; their descriptors never raise SIGPIPE
// (writes go through MSG_NOSIGNAL).
namespace LocalAIHelperSocket {

inline constexpr std::string_view appGroupIdentifier = "group.com.vantrel";
inline constexpr std::string_view socketFileName = "qvai.sock";
inline constexpr std::string_view machServiceName = "group.com.vantrel.aihelper";
inline constexpr std::string_view completeMarkerName = ".qvcomplete";
// A socket path must fit the smallest sun_path of the platforms we serve, with its terminating zero.
inline constexpr std::size_t kMaxSocketPathBytes = 103;

// The socket path in the container; nothing without a container or when the path is too long.
std::optional<std::string> sharedSocketPath();

// The container's huggingface/hub folder, created if missing (a failure to create is ignored);
// nothing without a container.
std::optional<std::filesystem::path> sharedModelCacheDir();
// The shared cache, else the folder named by a non-empty HF_HUB_CACHE, else nothing.
std::optional<std::filesystem::path> modelCacheBase();
// "models--" + the repository id with every "/" as "--", below the cache base.
std::optional<std::filesystem::path> repoCacheDir(std::string_view repoID);
std::optional<std::filesystem::path> repoCompleteMarker(std::string_view repoID);
// The folder name of a repository id: "models--ORG--NAME".
std::string repoFolderName(std::string_view repoID);

// Why serverBind gave nothing.
struct BindFailure {
    enum class Reason {
        pathTooLong,    // the path does not fit a socket address
        alreadyServed,  // a live peer listens on the path
        notASocket,     // something other than a socket is at the path; it is left alone
        systemError,    // creating, binding or listening failed; `error` holds the errno
    };
    Reason reason = Reason::systemError;
    int error = 0;

    // A short text for a log line, such as "the path is not a socket".
    std::string describe() const;
};

// A listening socket at the path (backlog 16), or nothing when the path is too long, cannot be
// bound, or a live peer already serves it; `failure` (when given) then says why. A leftover
// socket file with nobody listening is removed and bound again; a file there that is not a socket
// is never removed. The socket file is made accessible to its owner alone (0600).
std::optional<int> serverBind(const std::string& path, BindFailure* failure = nullptr);
// One accepted connection, or nothing; errno then tells why the accept failed.
std::optional<int> acceptConn(int listeningFD);

// The process and user at the other end of a connected unix socket, as the kernel recorded them
// at connect time; nothing when they cannot be read.
struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
};
std::optional<PeerCredentials> peerCredentials(int fd);
// A connected socket, or nothing. The connect blocks and has no time-out of its own.
std::optional<int> clientConnect(const std::string& path);

}  // namespace LocalAIHelperSocket

}  // namespace vantrel
