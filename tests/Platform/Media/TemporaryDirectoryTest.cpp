/*
 * Checks the private temporary folder and the leases that protect files from removal.
 * temporaryDirectory() makes or tightens the user's folder and throws if something else is at its
 * path. A TemporaryFileLease holds a file for as long as the object lives, and removeIfUnheld()
 * deletes a file just when no lease holds it, returning whether it did.
 */
#include "Platform/Media/TemporaryDirectory.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "Platform/Media/MediaError.hpp"
#include "Platform/Media/TemporaryFileLease.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

using testing::ScopedEnvironment;
using testing::TemporaryFolder;

TEST(TemporaryDirectory, IsAPrivateFolderOfTheUser) {
    TemporaryFolder shared;
    ScopedEnvironment tmp("TMPDIR", shared.path().string());
    const auto folder = temporaryDirectory();
    EXPECT_EQ(folder, shared / ("vantrel-" + std::to_string(getuid())));
    struct stat info {};
    // Uses lstat so that a link to a folder would not pass as a folder.
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Loosened by someone: tightened again on the next use.
    chmod(folder.c_str(), 0755);
    // Called for its side effect alone: it resets the mode of a folder that is already there.
    temporaryDirectory();
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(TemporaryDirectory, RefusesWhatSomeoneElsePlantedAtItsPath) {
    TemporaryFolder shared;
    TemporaryFolder elsewhere;
    ScopedEnvironment tmp("TMPDIR", shared.path().string());
    const auto expected = shared / ("vantrel-" + std::to_string(getuid()));

    // The target is a usable folder, so what must be refused is the link as such.
    std::filesystem::create_directory_symlink(elsewhere.path(), expected);
    EXPECT_THROW(temporaryDirectory(), MediaError);
    std::filesystem::remove(expected);

    std::ofstream(expected) << "a file";
    EXPECT_THROW(temporaryDirectory(), MediaError);
}

TEST(TemporaryFileLease, AHeldFileIsNeverRemoved) {
    TemporaryFolder folder;
    const auto path = folder / "qv_processed_held.wav";
    {
        // The file does not exist yet; taking the lease creates it.
        TemporaryFileLease lease(path);
        EXPECT_TRUE(std::filesystem::exists(path));
        // A second open file of this process counts as another holder too.
        EXPECT_FALSE(TemporaryFileLease::removeIfUnheld(path));
        EXPECT_TRUE(std::filesystem::exists(path));
        // The hold passes to the new object with no gap, so the removal attempted next must still
        // fail.
        TemporaryFileLease moved = std::move(lease);
        EXPECT_FALSE(TemporaryFileLease::removeIfUnheld(path));
    }
    // Ending a lease gives up the hold but leaves the file, so there is still something to remove
    // here. A second call finds nothing and returns false without throwing.
    EXPECT_TRUE(TemporaryFileLease::removeIfUnheld(path));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(TemporaryFileLease::removeIfUnheld(path));
}

TEST(TemporaryFileLease, KeepsWhatIsThereAndRefusesLinks) {
    TemporaryFolder folder;
    const auto path = folder / "written.wav";
    std::ofstream(path) << "audio";
    { TemporaryFileLease lease(path); }
    // All five bytes of "audio" remain, so a lease opens an existing file without truncating it.
    EXPECT_EQ(std::filesystem::file_size(path), 5u);

    const auto link = folder / "link.wav";
    std::filesystem::create_symlink(path, link);
    // The braces matter: with parentheses the statement would declare a variable named link
    // instead of constructing a lease from the path.
    EXPECT_THROW(TemporaryFileLease{link}, MediaError);
    // The link's target is held by nobody, so the refusal comes from the path being a link.
    EXPECT_FALSE(TemporaryFileLease::removeIfUnheld(link));
    std::filesystem::create_directory(folder / "sub");
    EXPECT_FALSE(TemporaryFileLease::removeIfUnheld(folder / "sub"));
}

}  // namespace
}  // namespace vantrel
