/*
 * Checks where userRuntimeDirectory puts the per-user folder and when it gives none. Each test
 * builds a RuntimeEnvironment first, then sets XDG_RUNTIME_DIR and TMPDIR, which are state of the
 * whole process, and calls the function on the real file system. The environment object must
 * outlive the checks, since its destructor restores both variables and deletes the folder tree.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Foundation/FileLocations.hpp"

namespace vantrel {
namespace {

// Points XDG_RUNTIME_DIR and TMPDIR at a fresh folder for one test and puts them back after.
class RuntimeEnvironment {
public:
    // temp_directory_path itself reads TMPDIR, so the root is fixed here, before a test changes
    // that variable. The process ID keeps test programs running at the same time apart, and
    // remove_all clears what an earlier run under the same ID left.
    RuntimeEnvironment() : root_(std::filesystem::temp_directory_path() / ("runtime-test-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        save("XDG_RUNTIME_DIR", savedRuntime_);
        save("TMPDIR", savedTemporary_);
    }
    ~RuntimeEnvironment() {
        restore("XDG_RUNTIME_DIR", savedRuntime_);
        restore("TMPDIR", savedTemporary_);
        std::filesystem::remove_all(root_);
    }
    const std::filesystem::path& root() const { return root_; }

private:
    static void save(const char* name, std::optional<std::string>& slot) {
        if (const char* value = std::getenv(name)) slot = value;
    }
    // An empty slot means the variable was not set before, so it is removed again rather than set
    // to an empty text.
    static void restore(const char* name, const std::optional<std::string>& slot) {
        if (slot) {
            ::setenv(name, slot->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    std::filesystem::path root_;
    std::optional<std::string> savedRuntime_, savedTemporary_;
};

// Uses lstat so that a link shows up as itself and not as its target. If the call fails, the
// zeroed status gives mode 0, which does not pass for 0700.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 0777;
}

TEST(UserRuntimeDirectory, UsesTheSessionRuntimeFolderPrivately) {
    RuntimeEnvironment environment;
    ::setenv("XDG_RUNTIME_DIR", environment.root().c_str(), 1);
    const auto folder = userRuntimeDirectory();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, environment.root() / "vantrel");
    EXPECT_EQ(modeOf(*folder), 0700u);
}

TEST(UserRuntimeDirectory, FallsBackToAPerUserFolderInTheTemporaryFolder) {
    RuntimeEnvironment environment;
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", environment.root().c_str(), 1);
    const auto expected = environment.root() / ("vantrel-" + std::to_string(::getuid()));
    // A folder of ours that others could enter is made private again.
    std::filesystem::create_directory(expected);
    ::chmod(expected.c_str(), 0777);
    const auto folder = userRuntimeDirectory();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, expected);
    EXPECT_EQ(modeOf(*folder), 0700u);
    // A runtime folder that does not exist is passed over.
    ::setenv("XDG_RUNTIME_DIR", (environment.root() / "missing").c_str(), 1);
    EXPECT_EQ(userRuntimeDirectory(), expected);
}

TEST(UserRuntimeDirectory, RefusesALinkPreparedInItsPlace) {
    RuntimeEnvironment environment;
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", environment.root().c_str(), 1);
    const auto target = environment.root() / "elsewhere";
    std::filesystem::create_directory(target);
    // The link carries the exact name of the fallback folder and leads to a real directory, so a
    // check that followed links would accept it.
    std::filesystem::create_directory_symlink(target, environment.root() / ("vantrel-" + std::to_string(::getuid())));
    EXPECT_FALSE(userRuntimeDirectory());
    // A plain file in its place is refused too.
    ::setenv("XDG_RUNTIME_DIR", environment.root().c_str(), 1);
    std::filesystem::remove_all(environment.root() / "vantrel");
    { std::FILE* file = std::fopen((environment.root() / "vantrel").c_str(), "w"); std::fclose(file); }
    EXPECT_FALSE(userRuntimeDirectory());
}

}  // namespace
}  // namespace vantrel
