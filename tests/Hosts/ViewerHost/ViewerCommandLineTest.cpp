// fxviewer's command line: read without a display, the view module found beside the plug-in, and
// the program itself answering --help and bad arguments on a machine without a display.
#include "Hosts/ViewerHost/ViewerCommandLine.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

// Checks the viewer's command line at two levels. The first two tests call the parser directly:
// one feeds it argument lists and compares the outcome, message and options, the other creates
// files on disk to see which view module it picks. The last test starts the real program through a
// shell and checks that the parser's answers come out as exit codes and text. Tables of cases
// drive the refusals, with SCOPED_TRACE naming the case that failed.
TEST(ViewerCommandLine, ReadsOptionsAndRefusesWhatItCannotUse) {
    using Outcome = ViewerCommandLine::Outcome;
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        Outcome outcome;
        const char* messageHas;  // in the message; empty for no message
    };
    // In the last case "offscreen" must be taken as the value of -platform. Read as the plug-in,
    // it would make x.so a second one, refused just as y.so is in the case before.
    const Case cases[] = {
        {"help", {"--help"}, Outcome::help, "usage: fxviewer"},
        {"help after a plug-in", {"x.so", "-h"}, Outcome::help, "usage: fxviewer"},
        {"no plug-in", {}, Outcome::error, "name the plug-in module"},
        {"value missing", {"x.so", "--size"}, Outcome::error, "--size needs a value"},
        {"size without a cross", {"x.so", "--size", "1920"}, Outcome::error, "1920x1080"},
        {"size with trailing text", {"x.so", "--size", "64x32px"}, Outcome::error, "1920x1080"},
        {"size too large", {"x.so", "--size", "20000x10"}, Outcome::error, "1920x1080"},
        {"rate not a number", {"x.so", "--rate", "fast"}, Outcome::error, "rate"},
        {"rate with trailing text", {"x.so", "--rate", "24fps"}, Outcome::error, "rate"},
        {"rate too high", {"x.so", "--rate", "1000"}, Outcome::error, "rate"},
        {"duration zero", {"x.so", "--duration", "0"}, Outcome::error, "duration"},
        {"duration not finite", {"x.so", "--duration", "inf"}, Outcome::error, "duration"},
        {"unknown option", {"x.so", "--speed", "2"}, Outcome::error, "unknown argument --speed"},
        {"second plug-in", {"x.so", "y.so"}, Outcome::error, "unknown argument y.so"},
        {"toolkit options left alone", {"-platform", "offscreen", "x.so", "-reverse"}, Outcome::open, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto line = parseViewerCommandLine(c.arguments);
        EXPECT_EQ(line.outcome, c.outcome);
        // Searching for an empty text succeeds in any string, so a case without a message needs
        // the exact comparison below instead.
        if (*c.messageHas) {
            EXPECT_NE(line.message.find(c.messageHas), std::string::npos) << line.message;
        } else {
            EXPECT_EQ(line.message, "");
        }
    }

    const auto line = parseViewerCommandLine({"x.so", "--class", "Other", "--clip", "clip.mov", "--size", "640x360",
                                              "--rate", "24", "--duration", "2.5"});
    // Stops here on a refusal, since the options checked next count only for a line that was
    // accepted.
    ASSERT_EQ(line.outcome, Outcome::open);
    EXPECT_EQ(line.options.plugin, "x.so");
    EXPECT_EQ(line.options.principalClass, "Other");
    EXPECT_EQ(line.clipPath, std::filesystem::path("clip.mov"));
    EXPECT_EQ(line.options.settings.width, 640u);
    EXPECT_EQ(line.options.settings.height, 360u);
    EXPECT_EQ(line.options.settings.frameRate, 24);
    // Exact comparison works because 2.5 has an exact binary form.
    EXPECT_EQ(line.options.settings.durationSeconds, 2.5);
}

// The name is built by adding Views before the extension, so Effect.so leads to EffectViews.so,
// and the result counts only if that file exists: Lonely.so has no partner and yields nullopt.
// Empty files are enough because parsing looks at paths and does not load the modules.
TEST(ViewerCommandLine, FindsTheViewModuleBesideThePlugIn) {
    testing::TemporaryFolder folder;
    std::ofstream(folder / "Effect.so") << "";
    std::ofstream(folder / "EffectViews.so") << "";
    std::ofstream(folder / "Lonely.so") << "";
    const auto beside = parseViewerCommandLine({(folder / "Effect.so").string()});
    EXPECT_EQ(beside.options.viewModule, folder / "EffectViews.so");
    EXPECT_EQ(parseViewerCommandLine({(folder / "Lonely.so").string()}).options.viewModule, std::nullopt);
    // --views wins over the one beside.
    const auto given = parseViewerCommandLine({(folder / "Effect.so").string(), "--views", "Other.so"});
    // Other.so is never created here, so a path given with --views is kept as written, without a
    // check that it exists.
    EXPECT_EQ(given.options.viewModule, std::filesystem::path("Other.so"));
    // The build's own plug-ins lie beside their view modules.
    EXPECT_EQ(viewerViewModuleBeside(LUMETH_PLUGIN_MODULE), std::filesystem::path(LUMETH_VIEWS_MODULE));
    EXPECT_EQ(viewerViewModuleBeside(SKORRA_PLUGIN_MODULE), std::filesystem::path(SKORRA_VIEWS_MODULE));
}

// The program as a user runs it, with no display and no platform chosen: usage and argument errors
// come back with their exit codes instead of the toolkit's failure to reach a display.
TEST(ViewerCommandLine, TheProgramAnswersWithoutADisplay) {
    // The arguments are one piece of shell text, left unquoted in the command so that the shell
    // splits "x.so --size 12" into three words.
    struct Case {
        const char* arguments;
        int status;
        const char* outputHas;
    };
    const Case cases[] = {
        {"--help", 0, "usage: fxviewer"},
        {"", 2, "name the plug-in module"},
        {"x.so --size 12", 2, "the size must read like 1920x1080"},
        {"x.so --bogus", 2, "unknown argument --bogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Removing the three variables keeps a developer's own display or platform setting from
        // hiding a start that needs one. Both output streams are joined, so a case need not say
        // which of them carries its text.
        const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \"") +
                                    FXVIEWER_PROGRAM + "\" " + c.arguments + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[1024];
        while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, read);
        const int status = pclose(pipe);
        // WEXITSTATUS has a meaning only after a normal exit, so this must hold before the status
        // is compared.
        ASSERT_TRUE(WIFEXITED(status)) << output;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << output;
        EXPECT_NE(output.find(c.outputHas), std::string::npos) << output;
    }
}

}  // namespace
}  // namespace vantrel
