#pragma once

#include <filesystem>
#include <stop_token>

namespace vantrel {

// An advisory lock on a lock file, held for the object's life, so that processes (and threads)
// doing a read-modify-write of one shared file take turns. The lock file is created when missing
// and never removed; an existing folder is locked itself, leaving no file in it. When it cannot be opened the object holds no lock and the caller goes on
// unlocked: a lost lock must never block a save. Any thread; not copyable.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& lockFile);
    // Waits for the lock until it is taken or `stop` is requested; isLocked() says which. For locks
    // held as long as a download, where the waiting side must stay cancellable.
    FileLock(const std::filesystem::path& lockFile, std::stop_token stop);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool isLocked() const { return locked_; }

private:
    int fd_ = -1;
    bool locked_ = false;
};

}  // namespace vantrel
