// fxrender as a user runs it: a process of its own in a folder of its own, what it says on its
// standard error, and the frames it writes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

struct Outcome {
    int status = -1;
    std::string err;
};

// Runs fxrender with the arguments in `folder` as its current folder.
Outcome runIn(const testing::TemporaryFolder& folder, const std::vector<std::string>& arguments) {
    const auto errFile = folder / "stderr.txt";
    std::string command = "cd '" + folder.path().string() + "' && \"" FXRENDER_PROGRAM "\"";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    command += " >/dev/null 2>'" + errFile.string() + "'";
    Outcome outcome;
    const int status = std::system(command.c_str());
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::stringstream err;
    err << std::ifstream(errFile).rdbuf();
    outcome.err = err.str();
    return outcome;
}

TEST(FxRenderProgram, SaysWhichFolderTheFramesWentTo) {
    testing::TemporaryFolder folder;
    const std::string here = std::filesystem::canonical(folder.path()).string();
    struct Case {
        const char* name;
        std::string output;
        std::string folder;
    };
    const Case cases[] = {
        {"a bare file name", "frame-%04d.png", here},
        {"a folder below", "out/frame-%04d.png", here + "/out"},
        {"an absolute path", here + "/abs/f-%02d.png", here + "/abs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome result = runIn(folder, {"--plugin", SKORRA_PLUGIN_MODULE, "--size", "64x36", "--frames", "1",
                                              "--output", c.output});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.err.find(", written to " + c.folder + "\n"), std::string::npos) << result.err;
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "frame-0000.png"));
}

}  // namespace
}  // namespace vantrel
