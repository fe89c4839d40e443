#include "Platform/Media/TemporaryFileLease.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "Platform/Media/MediaError.hpp"

namespace vantrel {

namespace {
bool sameFile(int descriptor, const std::filesystem::path& path) {
    struct stat held {};
    struct stat current {};
    return ::fstat(descriptor, &held) == 0 && ::lstat(path.c_str(), &current) == 0 && held.st_ino == current.st_ino &&
           held.st_dev == current.st_dev;
}
}  // namespace

TemporaryFileLease::TemporaryFileLease(const std::filesystem::path& path) : path_(path) {
    // A sweep that removed the file between our open and our lock leaves us holding a file that is
    // no longer at the path; open again then, so the lease always covers what the path names.
    for (int attempt = 0; attempt < 8; ++attempt) {
        descriptor_ = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor_ < 0) {
            break;
        }
        // A blocking shared lock: it waits only while a sweep holds the file to remove it.
        while (::flock(descriptor_, LOCK_SH) != 0 && errno == EINTR) {
        }
        if (sameFile(descriptor_, path)) {
            return;
        }
        ::close(descriptor_);
        descriptor_ = -1;
    }
    throw MediaError(MediaError::Kind::writeFailed, "A temporary file could not be created.",
                     path.string() + ": " + std::strerror(errno));
}

TemporaryFileLease::~TemporaryFileLease() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

TemporaryFileLease::TemporaryFileLease(TemporaryFileLease&& other) noexcept
    : path_(std::move(other.path_)), descriptor_(std::exchange(other.descriptor_, -1)) {}

TemporaryFileLease& TemporaryFileLease::operator=(TemporaryFileLease&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        path_ = std::move(other.path_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

bool TemporaryFileLease::removeIfUnheld(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        return false;
    }
    bool removed = false;
    struct stat info {};
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
        // Still the same file at the path? Another process may have replaced it meanwhile.
        if (sameFile(descriptor, path)) {
            removed = ::unlink(path.c_str()) == 0;
        }
    }
    ::close(descriptor);
    return removed;
}

}  // namespace vantrel
