/*
 * Creates a writer's working folders and clears out those left behind. The process id written into
 * a folder's name is read back by the sweep to tell whether such a process still runs. No state is
 * kept in memory: names and modification times on disk carry it all.
 */
#include "Platform/Foundation/StagingFolder.hpp"

#include "Platform/Foundation/UUID.hpp"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace vantrel {

namespace {

namespace fs = std::filesystem;

// Signal 0 delivers nothing and only tests the target; EPERM means the process exists but may not
// be signalled by this user.
bool processExists(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// The writer's process id in a staging folder's name ("<prefix><pid>-..."); nothing when the name
// carries none.
std::optional<pid_t> writerOf(std::string_view name, std::string_view prefix) {
    name.remove_prefix(prefix.size());
    const auto dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0) {
        return std::nullopt;
    }
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
    // "412-AB" gives 412; refused are "41x-AB", where parsing stops early, a number too large for
    // pid_t, and 0, which kill takes as the caller's own process group.
    if (error != std::errc() || end != name.data() + dash || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

bool isOlderThan(const fs::path& folder, std::chrono::seconds age) {
    std::error_code error;
    const auto changed = fs::last_write_time(folder, error);
    return !error && fs::file_time_type::clock::now() - changed > age;
}

}  // namespace

std::string stagingFolderName(std::string_view prefix) {
    return std::string(prefix) + std::to_string(::getpid()) + "-" + newUUIDString();
}

fs::path makeStagingFolder(const fs::path& parent, std::string_view prefix) {
    const fs::path folder = parent / stagingFolderName(prefix);
    // mkdir fails when the name exists, so a returned folder was made by this call.
    if (::mkdir(folder.c_str(), 0777) != 0) {
        throw fs::filesystem_error("cannot make a staging folder", folder, std::error_code(errno, std::generic_category()));
    }
    return folder;
}

void removeAbandonedStagingFolders(const fs::path& parent, std::string_view prefix, std::chrono::seconds maximumAge) {
    std::vector<fs::path> abandoned;
    std::error_code error;
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code statusError;
        // is_directory follows links, so links are ruled out first.
        if (!name.starts_with(prefix) || it->is_symlink(statusError) || !it->is_directory(statusError)) {
            continue;
        }
        const auto writer = writerOf(name, prefix);
        if (!writer || !processExists(*writer) || isOlderThan(it->path(), maximumAge)) {
            abandoned.push_back(it->path());
        }
    }
    // Removal waits for the scan to end, since deleting entries during it could change what the
    // iterator visits.
    for (const auto& folder : abandoned) {
        fs::remove_all(folder, error);
    }
}

}  // namespace vantrel
