/*
 * Creates or reuses a per-user folder and returns its path only after checking what really stands
 * there. Each call repeats the checks, as nothing is cached.
 */
#include "Platform/Media/TemporaryDirectory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/Media/MediaError.hpp"

namespace vantrel {

namespace {
MediaError folderError(const std::filesystem::path& folder, const std::string& reason) {
    return MediaError(MediaError::Kind::writeFailed, "The temporary folder cannot be used.",
                      folder.string() + ": " + reason);
}
}  // namespace

std::filesystem::path temporaryDirectory() {
    std::filesystem::path base = "/tmp";
    // An unset, empty or relative TMPDIR falls back to /tmp, so the result never depends on the
    // working directory.
    if (const char* value = std::getenv("TMPDIR"); value && *value == '/') {
        base = value;
    }
    const uid_t uid = getuid();
    const std::filesystem::path folder = base / ("vantrel-" + std::to_string(uid));
    // EEXIST is no failure here: the checks below decide whether the existing entry will do. A
    // missing base folder does throw, since mkdir creates one level only.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw folderError(folder, std::strerror(errno));
    }
    // lstat, not stat: a symbolic link planted at the path must not redirect our files.
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) {
        throw folderError(folder, std::strerror(errno));
    }
    if (!S_ISDIR(info.st_mode)) {
        throw folderError(folder, "not a folder");
    }
    if (info.st_uid != uid) {
        throw folderError(folder, "owned by another user");
    }
    // Any group or other permission bit is stripped: 0755 & 077 leaves 055, so the mode is reset
    // to 0700.
    if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) {
        throw folderError(folder, std::strerror(errno));
    }
    return folder;
}

}  // namespace vantrel
