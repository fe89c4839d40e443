// Every test program keeps its user defaults and data in folders of its own (tests/Support/
// ProcessSettings.cpp): one run by hand makes them in the temporary folder and removes them when it
// exits; under folders given from outside they stay for whoever gave them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/Support/TemporaryFolder.hpp"

extern char** environ;

namespace vantrel {
namespace {

// Runs this test program once more, listing its tests only, with the environment as it is now;
// its exit status.
int runThisProgram() {
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> arguments{program, "--gtest_list_tests"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::size_t entriesIn(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

TEST(PrivateUserFolders, AProgramRunByHandRemovesItsFoldersAndLeavesGivenOnesInPlace) {
    testing::TemporaryFolder scratch;
    const auto temporary = scratch / "tmp";
    std::filesystem::create_directories(temporary);
    {
        // No folders given: the program makes its own in the temporary folder, and they go with it.
        testing::ScopedEnvironment tmp("TMPDIR", temporary.string());
        testing::ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
        testing::ScopedEnvironment data("XDG_DATA_HOME", std::nullopt);
        ASSERT_EQ(runThisProgram(), 0);
        EXPECT_EQ(entriesIn(temporary), 0u);
    }
    const auto givenConfig = scratch / "config";
    const auto givenData = scratch / "data";
    std::filesystem::create_directories(givenConfig);
    std::filesystem::create_directories(givenData);
    testing::ScopedEnvironment tmp("TMPDIR", temporary.string());
    testing::ScopedEnvironment config("XDG_CONFIG_HOME", givenConfig.string());
    testing::ScopedEnvironment data("XDG_DATA_HOME", givenData.string());
    ASSERT_EQ(runThisProgram(), 0);
    EXPECT_EQ(entriesIn(givenConfig), 1u);
    EXPECT_EQ(entriesIn(givenData), 1u);
    EXPECT_EQ(entriesIn(temporary), 0u);
}

}  // namespace
}  // namespace vantrel
