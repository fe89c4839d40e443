#pragma once

#include <filesystem>

namespace vantrel {

// A hold on a temporary file that tells every process of ours that the file is in use, so that the
// start-up sweep of any instance leaves it alone. The hold is a shared advisory lock on the file
// (flock): it lasts while the lease lives and ends with the process, however the process ends, so a
// crashed instance leaves nothing held. Move-only; any thread.
class TemporaryFileLease {
public:
    // Creates the file when nothing exists at the path (empty, mode 0600) and holds it. Throws
    // MediaError writeFailed when the file cannot be opened or created, or when the path is a
    // symbolic link.
    explicit TemporaryFileLease(const std::filesystem::path& path);
    ~TemporaryFileLease();
    TemporaryFileLease(TemporaryFileLease&& other) noexcept;
    TemporaryFileLease& operator=(TemporaryFileLease&& other) noexcept;
    TemporaryFileLease(const TemporaryFileLease&) = delete;
    TemporaryFileLease& operator=(const TemporaryFileLease&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Removes the regular file at the path when no lease of any process holds it; the check and the
    // removal happen under an exclusive lock, so a lease cannot be taken in between. True when the
    // file was removed; false when it is held, missing, not a regular file, or cannot be removed.
    static bool removeIfUnheld(const std::filesystem::path& path);

private:
    std::filesystem::path path_;
    int descriptor_ = -1;
};

}  // namespace vantrel
