#include "Platform/Foundation/FileLock.hpp"

#include <cerrno>
#include <chrono>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vantrel {

namespace {

// A folder is locked itself; anything else is a lock file, made when missing.
int openLockTarget(const std::filesystem::path& target) {
    std::error_code ignored;
    if (std::filesystem::is_directory(target, ignored)) {
        return ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    return ::open(target.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& lockFile) {
    fd_ = openLockTarget(lockFile);
    if (fd_ < 0) {
        return;
    }
    int result = 0;
    while ((result = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    locked_ = result == 0;
}

FileLock::FileLock(const std::filesystem::path& lockFile, std::stop_token stop) {
    fd_ = openLockTarget(lockFile);
    if (fd_ < 0) {
        return;
    }
    // flock cannot be interrupted by a stop request, so the waiting side asks again every 50 ms.
    while (!stop.stop_requested()) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            locked_ = true;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace vantrel
