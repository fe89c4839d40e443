#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// Who may read a file written atomically. Private files (settings, keys, state) are the user's
// alone, mode 0600 whatever they had before. Documents the user keeps (exported subtitles and
// projects) get the usual mode of new files (0666 less the umask), and a document that is
// replaced keeps the mode it had.
enum class FileAccess { privateToUser, document };

// Replaces the file's contents in one step: the bytes go to a temporary file beside it
// (".<name>.<pid>.<n>.tmp"), which is flushed and renamed over the file, and the folder is flushed
// after the rename, so readers, crashes and power cuts see the old or the new contents, never a
// mix or no file. Temporary files that writers of this file left behind when they died are
// removed first. The parent folder must exist. Throws std::filesystem::filesystem_error; the old
// file is then left as it was. Any thread; concurrent writers of one file need a lock of their own.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         FileAccess access = FileAccess::privateToUser);

// The whole file's bytes; nothing when it is missing or cannot be read. Any thread.
std::optional<std::string> readFileContents(const std::filesystem::path& path);

// At most the first `maxSizeBytes` bytes of a regular file, and whether it holds more. Nothing for
// a missing or unreadable path and for anything but a regular file, which is never waited on (a
// pipe named like a file, a device). For files other programs leave in shared folders. Any thread.
struct FilePrefix {
    std::string bytes;
    bool truncated = false;
};
std::optional<FilePrefix> readRegularFilePrefix(const std::filesystem::path& path, std::size_t maxSizeBytes);

// Moves a file that cannot be read out of the way, to "<name>.corrupt-<UUID>" beside it, so the
// next write cannot replace what it held and a later damaged copy never replaces an earlier one.
// Returns the new path; throws std::filesystem::filesystem_error when the file cannot be moved.
std::filesystem::path moveDamagedFileAside(const std::filesystem::path& path);

// Swaps two existing paths (files or folders) in one step, so a reader sees either the old or the
// new one under each name, never neither: how a folder is replaced by a freshly written copy. Both
// must be on one file system. Throws std::filesystem::filesystem_error; nothing moves then.
void exchangePaths(const std::filesystem::path& first, const std::filesystem::path& second);

}  // namespace vantrel
