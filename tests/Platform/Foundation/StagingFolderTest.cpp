/*
 * Makes staging folders whose names carry the id of the process that writes them, and clears those
 * whose writer is gone. The cleanup has the name, the age and the kind of entry to go by, so the
 * table varies these one at a time and then compares what is left on disk.
 */
#include "Platform/Foundation/StagingFolder.hpp"

#include "tests/Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantrel;
using vantrel::testing::TemporaryFolder;

namespace {

// The id of a process that has ended.
pid_t endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    // Already waited for, so the id no longer belongs to a running process.
    return child;
}

}  // namespace

TEST(StagingFolder, MakesFoldersOfTheirOwn) {
    TemporaryFolder folder;
    const auto first = makeStagingFolder(folder.path(), ".stage-");
    const auto second = makeStagingFolder(folder.path(), ".stage-");
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), folder.path());
    // The prefix, the process id and a dash come first; the rest of the name tells folders of one
    // process apart.
    EXPECT_TRUE(first.filename().string().starts_with(".stage-" + std::to_string(::getpid()) + "-"));
    EXPECT_TRUE(std::filesystem::is_directory(first));
    EXPECT_TRUE(std::filesystem::is_empty(first));
    EXPECT_THROW(makeStagingFolder(folder / "missing", ".stage-"), std::filesystem::filesystem_error);
}

// Only what a dead writer left goes: a live writer's folder in this or another program stays.
TEST(StagingFolder, RemovesOnlyWhatEndedWritersLeft) {
    TemporaryFolder folder;
    const std::string live = std::to_string(::getpid());
    const std::string parent = std::to_string(::getppid());
    const std::string dead = std::to_string(endedProcess());
    struct Case {
        const char* name;
        std::string folderName;
        bool removed;
        bool stale = false;  // last changed two days ago
    };
    // Without a dash after the number, the name does not count as carrying a process id, so that
    // folder goes although the process lives. A live id does not protect a folder unchanged for
    // two days either.
    const Case cases[] = {
        {"this process", ".stage-" + live + "-a", false},
        {"another live process", ".stage-" + parent + "-b", false},
        {"an ended process", ".stage-" + dead + "-c", true},
        {"no process id", ".stage-3F2504E0-4F89", true},
        {"no dash", ".stage-" + live, true},
        {"live but stale", ".stage-" + live + "-d", true, true},
        {"another prefix", ".other-" + dead + "-e", false},
    };
    for (const auto& c : cases) {
        std::filesystem::create_directories(folder / c.folderName / "inside");
        std::ofstream(folder / c.folderName / "inside" / "file") << "x";
        if (c.stale) {
            // Set after the contents are made, as creating an entry in the folder would renew its
            // time.
            std::filesystem::last_write_time(folder / c.folderName,
                                             std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
        }
    }
    // Files and links with the prefix are nobody's staging folder.
    std::ofstream(folder / (".stage-" + dead + "-file")) << "kept";
    // The target is never created, so the link dangles.
    std::filesystem::create_directory_symlink(folder / ("dead-target"), folder / (".stage-" + dead + "-link"));

    removeAbandonedStagingFolders(folder.path(), ".stage-");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!std::filesystem::exists(folder / c.folderName), c.removed);
    }
    EXPECT_TRUE(std::filesystem::exists(folder / (".stage-" + dead + "-file")));
    // Asks about the link itself, since exists() would follow it to the absent target and say no.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / (".stage-" + dead + "-link")));
    removeAbandonedStagingFolders(folder / "missing", ".stage-");  // no folder: nothing happens
}
