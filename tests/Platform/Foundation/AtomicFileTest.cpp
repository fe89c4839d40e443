/*
 * Tests writing a file so that readers find either the old contents or the new, and the helpers
 * around it. The program replaces fsync with a recording version, which lets a test check what was
 * flushed and in which order. Other tests plant or provoke leftover temporary files and check that
 * the next write clears them. The rest cover damaged files, file modes and reading a bounded
 * prefix.
 */
#include "Platform/Foundation/AtomicFile.hpp"

#include "tests/Support/TemporaryFolder.hpp"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace vantrel;
using vantrel::testing::TemporaryFolder;

namespace {

// Every descriptor this process flushes, as (device, inode), in order: the only way to see that a
// folder was synced.
std::mutex syncedLock;
std::vector<std::pair<dev_t, ino_t>> synced;

// Device and inode stay the same when a file is renamed within its file system, so a flush
// recorded under the temporary name still matches the final path.
std::pair<dev_t, ino_t> identityOf(const std::filesystem::path& path) {
    struct stat info{};
    ::stat(path.c_str(), &info);
    return {info.st_dev, info.st_ino};
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A process id that no process has: a child that has ended and been reaped.
pid_t deadProcessID() {
    // The child leaves through _exit so that it runs none of the test program's exit handlers.
    // Until waitpid reaps it, the ended child would still hold its process id.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

}  // namespace

// Stands in for the C library's fsync in this test program: records the descriptor's file, then
// flushes it for real.
extern "C" int fsync(int fd) {
    struct stat info{};
    if (::fstat(fd, &info) == 0) {
        std::lock_guard lock(syncedLock);
        synced.emplace_back(info.st_dev, info.st_ino);
    }
    // Goes straight to the kernel, since calling fsync here would call this function again.
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

TEST(AtomicFile, SyncsTheFileAndThenItsFolder) {
    TemporaryFolder folder;
    const auto path = folder / "settings.json";
    {
        // The inner block releases the lock before the write. The fsync above takes the same
        // mutex, so holding it any longer would block the write for good.
        std::lock_guard lock(syncedLock);
        synced.clear();
    }
    writeFileAtomically(path, "{}");
    EXPECT_EQ(readFile(path), "{}");
    std::lock_guard lock(syncedLock);
    // Both searches give the first match in one vector, so comparing the two iterators compares
    // the order of the flushes.
    const auto file = std::find(synced.begin(), synced.end(), identityOf(path));
    const auto parent = std::find(synced.begin(), synced.end(), identityOf(folder.path()));
    ASSERT_NE(file, synced.end()) << "the new contents are flushed";
    ASSERT_NE(parent, synced.end()) << "the rename is flushed with its folder";
    EXPECT_LT(file, parent) << "the folder is flushed after the file it now names";
}

TEST(AtomicFile, RemovesTemporaryFilesThatDeadWritersLeftBehind) {
    TemporaryFolder folder;
    const auto path = folder / "store.json";
    const std::string dead = std::to_string(deadProcessID());
    // The parent process is still running and is not this one, so it stands for another live
    // writer.
    const std::string alive = std::to_string(::getppid());
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {".store.json." + dead + ".0.tmp", true},
        {".store.json." + dead + ".17.tmp", true},
        {".store.json." + alive + ".0.tmp", false},           // its writer may still rename it
        {".store.json." + std::to_string(::getpid()) + ".99.tmp", false},
        {".other.json." + dead + ".0.tmp", false},            // another file's business
        {".store.json.x" + dead + ".0.tmp", false},           // not a name this writer makes
        {".store.json." + dead + ".tmp", false},
        {"store.json." + dead + ".0.tmp", false},
    };
    for (const auto& c : cases) {
        std::ofstream(folder / c.name) << "partial";
    }
    // One write to store.json does the cleaning. It goes by the exact name, the target's name
    // between a leading dot and a process id, a number and .tmp, and by whether that process still
    // exists.
    writeFileAtomically(path, "whole");
    EXPECT_EQ(readFile(path), "whole");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!std::filesystem::exists(folder / c.name), c.removed);
    }
}

TEST(AtomicFile, WriterKilledMidWriteLeavesNothingAfterTheNextWrite) {
    TemporaryFolder folder;
    const auto path = folder / "big.json";
    // 32 MiB makes a write long enough that a kill after 50 ms is likely to land in the middle of
    // one.
    const std::string big(32 * 1024 * 1024, 'x');
    // Killed repeatedly while writing, the writers leave temporary files behind.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The child writes in a loop until SIGKILL ends it. That signal cannot be caught, so the
        // child gets no chance to remove its temporary file.
        const pid_t child = ::fork();
        if (child == 0) {
            for (;;) {
                writeFileAtomically(path, big);
            }
        }
        ::usleep(50000);
        ::kill(child, SIGKILL);
        // Reaping the child frees its process id, so that the next writer can see that it is dead.
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    writeFileAtomically(path, "small");
    EXPECT_EQ(readFile(path), "small");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        left.push_back(entry.path().filename().string());
    }
    // The target must be the sole file left, whichever attempt was cut short.
    EXPECT_EQ(left, std::vector<std::string>{"big.json"});
}

TEST(AtomicFile, DamagedFilesAreMovedAsideUnderNamesOfTheirOwn) {
    TemporaryFolder folder;
    const auto path = folder / "settings.json";
    std::vector<std::filesystem::path> asides;
    // The second damaged file appears at the same path right after the first was moved, so a name
    // that did not change between the calls would overwrite the first.
    for (const char* damaged : {"{ first", "{ second"}) {
        std::ofstream(path) << damaged;
        asides.push_back(moveDamagedFileAside(path));
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(readFile(asides.back()), damaged);
        EXPECT_TRUE(asides.back().filename().string().starts_with("settings.json.corrupt-"));
    }
    EXPECT_NE(asides[0], asides[1]);
    EXPECT_THROW(moveDamagedFileAside(path), std::filesystem::filesystem_error) << "nothing left to move";
}

// Settings and keys stay the user's own; documents the user keeps are as readable as any new file,
// and a replaced document keeps the mode the user gave it.
TEST(AtomicFile, ModesFollowWhatTheFileIs) {
    struct Case {
        const char* name;
        FileAccess access;
        mode_t umask;
        std::optional<mode_t> before;  // the file's mode before the write; nothing: no file
        mode_t after;
    };
    const Case cases[] = {
        {"new private file", FileAccess::privateToUser, 022, std::nullopt, 0600},
        {"private file over a readable one", FileAccess::privateToUser, 022, 0644, 0600},
        {"new document", FileAccess::document, 022, std::nullopt, 0644},
        {"new document, stricter umask", FileAccess::document, 027, std::nullopt, 0640},
        {"document over a group-readable one", FileAccess::document, 022, 0640, 0640},
        {"document over a private one", FileAccess::document, 022, 0600, 0600},
        {"document over a shared one, strict umask", FileAccess::document, 077, 0664, 0664},
    };
    TemporaryFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder / "subtitles.srt";
        // Each case reuses the name, and a leftover file would pass its mode on to the next
        // document.
        std::filesystem::remove(file);
        // The chmod sets the exact mode, since the umask in force would trim what the stream
        // creates.
        if (c.before) {
            std::ofstream(file) << "old";
            ::chmod(file.c_str(), *c.before);
        }
        // The umask belongs to the whole process, so it is put back right after the write. New
        // documents start from 0666: with 027 that leaves 0640.
        const mode_t previous = ::umask(c.umask);
        writeFileAtomically(file, "new", c.access);
        ::umask(previous);
        struct stat info{};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        // The mask drops the file type bits that st_mode also holds.
        EXPECT_EQ(info.st_mode & 0777, c.after);
        EXPECT_EQ(readFile(file), "new");
    }
}

TEST(AtomicFile, PrefixesOfRegularFilesOnlyAndBounded) {
    TemporaryFolder folder;
    std::ofstream(folder / "ten.txt") << "0123456789";
    std::ofstream(folder / "empty.txt");
    // No one writes to this pipe, so an ordinary open for reading would wait forever and hang the
    // test.
    ASSERT_EQ(::mkfifo((folder / "pipe.json").c_str(), 0600), 0);
    std::filesystem::create_directory(folder / "folder");
    struct Case {
        const char* name;
        std::string file;
        std::size_t limit;
        std::optional<std::string> bytes;
        bool truncated;
    };
    const Case cases[] = {
        {"shorter than the limit", "ten.txt", 64, "0123456789", false},
        {"exactly the limit", "ten.txt", 10, "0123456789", false},
        {"longer than the limit", "ten.txt", 4, "0123", true},
        {"a limit of nothing", "ten.txt", 0, "", true},
        {"empty", "empty.txt", 4, "", false},
        {"missing", "none.txt", 4, std::nullopt, false},
        {"a pipe, never waited on", "pipe.json", 4, std::nullopt, false},
        {"a folder", "folder", 4, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Truncated means that bytes were left unread: a limit of 10 on ten bytes does not set it,
        // while a limit of 0 gives an empty prefix that does.
        const std::optional<FilePrefix> prefix = readRegularFilePrefix(folder / c.file, c.limit);
        ASSERT_EQ(prefix.has_value(), c.bytes.has_value());
        // Cases that expect nothing end here, before the prefix is dereferenced.
        if (!prefix) continue;
        EXPECT_EQ(prefix->bytes, *c.bytes);
        EXPECT_EQ(prefix->truncated, c.truncated);
    }
}
