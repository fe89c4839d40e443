// skorra-layers as a user runs it: a process of its own, its exit status, what it writes to its
// standard output and what it says on its standard error.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

// Runs the command-line program in a child process and compares its exit status, standard output
// and standard error with what each command line should give. The test writes its input files to a
// temporary folder, then passes their paths to run(), which fills an Outcome. Standard output
// comes back through a pipe and standard error through a file in the same folder, so the two can
// be checked apart. The status stays -1 when the process could not be started.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// The command goes through a shell, so single quotes keep each argument whole; an argument must
// not contain one itself. Every run overwrites stderr.txt, which lets one folder serve many runs
// in turn.
Outcome run(const testing::TemporaryFolder& folder, const std::vector<std::string>& arguments) {
    const auto errFile = folder / "stderr.txt";
    std::string command = std::string("\"") + SKORRA_LAYERS_PROGRAM + "\"";
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    command += " 2>'" + errFile.string() + "'";
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return outcome;
    char buffer[4096];
    // Reads until fread returns 0, before pclose, because closing the pipe earlier would lose the
    // rest of the output.
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
        outcome.out.append(buffer, read);
    const int status = pclose(pipe);
    // An end by signal is mapped to 128 plus its number: signal 11 gives 139, which matches none
    // of the expected statuses 0, 1 and 2.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::stringstream err;
    err << std::ifstream(errFile).rdbuf();
    outcome.err = err.str();
    return outcome;
}

TEST(SkorraLayersProgram, AnswersEveryCommandLineWithAStatusAndASentence) {
    testing::TemporaryFolder folder;
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(folder / name) << text;
        return (folder / name).string();
    };
    const std::string good = write("good.json", R"({"layers": [{"name": "Tick", "points": [[0, 0], [1, 1]]}]})");
    // A closed, filled square with more of its description.
    const auto square = [](const std::string& more) {
        // The extra text lands after a comma as the last member of the layer, so it must be a
        // complete JSON member such as "contourStarts": [0].
        return std::string(R"({"layers": [{"points": [[0.3, 0.3], [0.7, 0.3], [0.7, 0.7], [0.3, 0.7]], )"
                           R"("closed": true, "fill": {"color": [1, 0, 0]}, )") +
               more + "}]}";
    };
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string err;  // what the error output holds
    };
    // Status 2 stands for a wrong number of arguments, 1 for a file that cannot be read or used.
    // The starts 2, 2, 1, 3 all lie within the square's points 0 to 3, so only their order is at
    // fault.
    const Case cases[] = {
        {"nothing", {}, 2, "usage: skorra-layers"},
        {"two files", {good, good}, 2, "usage: skorra-layers"},
        {"missing file", {(folder / "none.json").string()}, 1, "cannot open"},
        {"not JSON", {write("broken.json", "{\"layers\": [")}, 1, "is not valid JSON"},
        {"no layer list", {write("list.json", "[1, 2]")}, 1, "must be an object with a \"layers\" list"},
        {"number for a name",
         {write("name.json", R"({"layers":[{"name":5,"points":[[0,0],[1,1]]}]})")},
         1,
         "skorra-layers: layer 1: name must be text.\n"},
        {"a folder for a file", {folder.path().string()}, 1, "skorra-layers: "},
        {"a contour starting at the first point",
         {write("first.json", square(R"("contourStarts": [0])"))},
         1,
         "skorra-layers: layer 1: a contour start cannot be 0: the first contour starts there already.\n"},
        {"contour starts that cannot draw",
         {write("unsorted.json", square(R"("contourStarts": [2, 2, 1, 3])"))},
         1,
         "skorra-layers: layer 1: contour starts must rise, each one after the one before.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome result = run(folder, c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        // Usage sends standard output to layers.txt, so a failure must leave nothing there.
        EXPECT_EQ(result.out, "");
    }

    const Outcome help = run(folder, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, "usage: skorra-layers DESCRIPTION.json > layers.txt\n");
    EXPECT_EQ(help.err, "");

    const Outcome done = run(folder, {good});
    EXPECT_EQ(done.status, 0);
    EXPECT_EQ(done.err, "");
    // The output is read back with the plug-in's own parser, which checks that it is usable as
    // parameter text without fixing its exact form.
    const auto layers = SkorraLayerPathsFromParameterText(done.out);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].name, "Tick");
}

}  // namespace
}  // namespace vantrel
