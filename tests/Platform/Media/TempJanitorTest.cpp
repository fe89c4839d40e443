/*
 * Checks the per-user temporary folder and the sweep that clears leftover audio files from it.
 * TMPDIR points at a folder of the test's own, and temporaryDirectory() creates or verifies the
 * private folder below it. TempJanitor::sweep() looks in that same folder, so the environment has
 * to be set before either is called.
 */
#include "Platform/Media/TempJanitor.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "Platform/Media/MediaError.hpp"
#include "Platform/Media/TemporaryDirectory.hpp"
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
    // lstat does not follow links, so S_ISDIR holds just for a real folder and not for a link to
    // one.
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask drops the file type bits, leaving the permissions to compare.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Loosened by someone: tightened again on the next use.
    chmod(folder.c_str(), 0755);
    temporaryDirectory();
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(TemporaryDirectory, RefusesWhatSomeoneElsePlantedAtItsPath) {
    TemporaryFolder shared;
    TemporaryFolder elsewhere;
    ScopedEnvironment tmp("TMPDIR", shared.path().string());
    const auto expected = shared / ("vantrel-" + std::to_string(getuid()));

    // The link leads to a real folder of the same user, so a check that followed links would
    // accept it.
    std::filesystem::create_directory_symlink(elsewhere.path(), expected);
    EXPECT_THROW(temporaryDirectory(), MediaError);
    // Removes the link itself and leaves its target, which frees the path for the second case.
    std::filesystem::remove(expected);

    std::ofstream(expected) << "a file";
    EXPECT_THROW(temporaryDirectory(), MediaError);
}

TEST(TempJanitor, RemovesOnlyLeftoverAudioFilesInThePrivateFolder) {
    TemporaryFolder shared;
    ScopedEnvironment tmp("TMPDIR", shared.path().string());
    const auto folder = temporaryDirectory();
    const char* doomed[] = {"qv_extracted_A.wav", "qv_segment_B.wav"};
    // These names probe the matching: one has the qv_ start but neither known prefix, one has no
    // prefix at all, and one has a known prefix in the middle of the name.
    const char* kept[] = {"qv_other.wav", "notes.txt", "segment_qv_segment_.wav"};
    for (const char* name : doomed) {
        // The temporary stream closes at the end of the statement, so no file is still open when
        // the sweep runs.
        std::ofstream(folder / name) << "x";
    }
    for (const char* name : kept) {
        std::ofstream(folder / name) << "x";
    }
    std::filesystem::create_directory(folder / "qv_segment_folder");
    // The same names in the shared folder belong to nobody we know and stay.
    std::ofstream(shared / "qv_segment_C.wav") << "x";

    // The sweep returns how many files it removed, here the two doomed ones.
    EXPECT_EQ(TempJanitor::sweep(), 2u);
    for (const char* name : doomed) {
        EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
    }
    for (const char* name : kept) {
        EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "qv_segment_folder"));
    EXPECT_TRUE(std::filesystem::exists(shared / "qv_segment_C.wav"));
}

}  // namespace
}  // namespace vantrel
