#include "Platform/Foundation/AtomicFile.hpp"

#include "Platform/Foundation/UUID.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <system_error>
#include <unistd.h>

namespace vantrel {

namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

bool processExists(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// The writer's process id in a temporary file name of this target (".<name>.<pid>.<n>.tmp"), or
// nothing for any other name.
std::optional<pid_t> writerOfTemporary(std::string_view candidate, std::string_view prefix) {
    if (!candidate.starts_with(prefix) || !candidate.ends_with(".tmp")) {
        return std::nullopt;
    }
    candidate.remove_prefix(prefix.size());
    candidate.remove_suffix(4);
    const auto dot = candidate.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == candidate.size()) {
        return std::nullopt;
    }
    const auto allDigits = [](std::string_view text) {
        return text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!allDigits(candidate.substr(dot + 1))) {
        return std::nullopt;
    }
    pid_t pid = 0;
    const auto digits = candidate.substr(0, dot);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

// A writer killed between creating its temporary file and renaming it leaves the file behind;
// nobody else would ever remove it.
void removeTemporariesOfDeadWriters(const std::filesystem::path& path) {
    const std::string prefix = "." + path.filename().string() + ".";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), error)) {
        const auto pid = writerOfTemporary(entry.path().filename().string(), prefix);
        if (pid && !processExists(*pid)) {
            std::filesystem::remove(entry.path(), error);
        }
    }
}

// Makes a rename in the folder durable: without it a power cut can bring back the old entry. A
// folder that cannot be opened for reading, or a file system that cannot sync folders, leaves the
// new file as durable as that file system makes it; a failing sync is an error.
void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0 && error != EINVAL) {
        fail("cannot sync folder", folder, error);
    }
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, FileAccess access) {
    removeTemporariesOfDeadWriters(path);
    // Unique per process and call, so two writers never share a temporary file.
    static std::atomic<unsigned> counter = 0;
    const auto temporary = path.parent_path() / ("." + path.filename().string() + "." + std::to_string(::getpid()) +
                                                 "." + std::to_string(counter++) + ".tmp");
    // A document takes the mode of the file it replaces; a new one 0666 less the umask, which
    // open() applies.
    std::optional<mode_t> keptMode;
    struct stat existing {};
    if (access == FileAccess::document && ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        keptMode = existing.st_mode & 0777;
    }
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, access == FileAccess::document ? 0666 : 0600);
    if (fd < 0) {
        fail("cannot write file", temporary, errno);
    }
    if (keptMode && ::fchmod(fd, *keptMode) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        fail("cannot write file", temporary, error);
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(temporary.c_str());
            fail("cannot write file", temporary, error);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail("cannot write file", temporary, error);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail("cannot replace file", path, error);
    }
    syncFolder(path.parent_path());
}

std::optional<FilePrefix> readRegularFilePrefix(const std::filesystem::path& path, std::size_t maxSizeBytes) {
    // Opened without blocking, so a pipe put where a file is expected cannot hold the reader.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        return std::nullopt;
    }
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    FilePrefix prefix;
    // Read into a string of the file's size, then on in pieces for a file that grew meanwhile,
    // until the end or one byte past the limit.
    const auto readSome = [&](char* into, std::size_t room) -> std::optional<std::size_t> {
        while (true) {
            const ssize_t count = ::read(descriptor, into, room);
            if (count >= 0) {
                return static_cast<std::size_t>(count);
            }
            if (errno != EINTR) {
                return std::nullopt;
            }
        }
    };
    prefix.bytes.resize(std::min(static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)), maxSizeBytes));
    std::size_t filled = 0;
    while (filled < prefix.bytes.size()) {
        const auto count = readSome(prefix.bytes.data() + filled, prefix.bytes.size() - filled);
        if (!count) {
            return std::nullopt;
        }
        if (*count == 0) {
            break;
        }
        filled += *count;
    }
    prefix.bytes.resize(filled);
    char piece[4096];
    while (true) {
        const auto count = readSome(piece, sizeof piece);
        if (!count) {
            return std::nullopt;
        }
        if (*count == 0) {
            break;
        }
        const std::size_t taken = std::min(*count, maxSizeBytes - prefix.bytes.size());
        prefix.bytes.append(piece, taken);
        if (taken < *count) {
            prefix.truncated = true;
            break;
        }
    }
    return prefix;
}

std::filesystem::path moveDamagedFileAside(const std::filesystem::path& path) {
    auto aside = path;
    aside += ".corrupt-" + newUUIDString();
    std::filesystem::rename(path, aside);
    return aside;
}

void exchangePaths(const std::filesystem::path& first, const std::filesystem::path& second) {
    if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) != 0) {
        throw std::filesystem::filesystem_error("cannot exchange paths", first, second,
                                                std::error_code(errno, std::generic_category()));
    }
}

std::optional<std::string> readFileContents(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    // Read straight into a string of the file's size: a growing stream and its final copy would
    // touch the bytes three times over. A file whose size says nothing (a directory, a pipe) or that
    // grew meanwhile is read on through a stream, as before.
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(path, sizeError);
    std::string bytes;
    if (!sizeError && size < bytes.max_size()) {
        bytes.resize(std::size_t(size));
        file.read(bytes.data(), std::streamsize(size));
        bytes.resize(std::size_t(file.gcount()));
        if (file.bad()) {
            return std::nullopt;
        }
        if (file.eof() || file.peek() == std::ifstream::traits_type::eof()) {
            return bytes;
        }
    }
    std::ostringstream rest;
    rest << file.rdbuf();
    if (file.bad()) {
        return std::nullopt;
    }
    return bytes + rest.str();
}

}  // namespace vantrel
