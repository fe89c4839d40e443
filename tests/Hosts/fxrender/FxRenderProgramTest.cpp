// fxrender as a user runs it: a process of its own in a folder of its own, what it says on its
// standard error, and the frames it writes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Media/ImageDecoder.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Support/TinyPng.hpp"

namespace vantrel {
namespace {

// What one run of the program left behind. The status stays -1 until `runIn` has filled it in, so
// an outcome that was never run cannot pass for the success value 0.
struct Outcome {
    int status = -1;
    std::string err;
};

// Runs fxrender with the arguments in `folder` as its current folder.
Outcome runIn(const testing::TemporaryFolder& folder, const std::vector<std::string>& arguments) {
    // The shell opens this file after its `cd`, so the path must be absolute for the read below to
    // find the same file. Each run in a folder overwrites the last run's text.
    const auto errFile = folder / "stderr.txt";
    // Single quotes keep the shell from expanding the arguments, so none of them may contain a
    // single quote itself.
    std::string command = "cd '" + folder.path().string() + "' && \"" FXRENDER_PROGRAM "\"";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    command += " >/dev/null 2>'" + errFile.string() + "'";
    Outcome outcome;
    const int status = std::system(command.c_str());
    // `std::system` returns a wait status, not an exit code. An end by signal becomes 128 plus its
    // number, so signal 11 reads as 139 and never as success.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::stringstream err;
    err << std::ifstream(errFile).rdbuf();
    outcome.err = err.str();
    return outcome;
}

TEST(FxRenderProgram, SaysWhichFolderTheFramesWentTo) {
    testing::TemporaryFolder folder;
    // Symbolic links are resolved first, because the test compares path text and a linked
    // temporary folder would be spelled differently.
    const std::string here = std::filesystem::canonical(folder.path()).string();
    struct Case {
        const char* name;
        std::string output;
        std::string folder;
    };
    // The test creates neither `out` nor `abs`, so the last two cases also need the program to
    // make the folder.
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
        // The newline pins the end of the path. Without it the first case would also accept `here
        // + "/out"`, which starts with the same text.
        EXPECT_NE(result.err.find(", written to " + c.folder + "\n"), std::string::npos) << result.err;
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "frame-0000.png"));
}

// A square of the drawing, filled or stroked in one colour.
QVBezierPath square(float x, float y, float side, std::array<float, 3> colour, bool stroked) {
    // Positions and side are fractions of the picture, so at 480x270 a side of 0.15 covers 72 by
    // 40.5 pixels. The stroke width is in pixels.
    QVBezierPath layer;
    layer.setLinearPositions(std::vector<QVFloat2>{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}, true);
    layer.fillEnabled = !stroked;
    layer.strokeEnabled = stroked;
    layer.strokeWidth = 12.0f;
    layer.fillR = layer.strokeR = colour[0];
    layer.fillG = layer.strokeG = colour[1];
    layer.fillB = layer.strokeB = colour[2];
    return layer;
}

TEST(FxRenderProgram, ColoursAndPicturesComeOutAsPickedOnEightBitAndFloatSurfaces) {
    testing::TemporaryFolder folder;
    testing::writeFlatPng(folder / "grey.png", 480, 270, {128, 128, 128, 255});
    testing::writeFlatPng(folder / "picture.png", 8, 8, {200, 100, 50, 255});
    struct Swatch {
        const char* name;
        std::array<int, 3> expected;
        std::uint32_t x, y;  // a pixel inside it
    };
    // Fills across the top, strokes (12 pixels wide) below, a picture beside a square of its colour.
    std::vector<QVBezierPath> layers;
    std::vector<Swatch> swatches;
    const std::array<std::array<float, 3>, 5> colours{{{0.25f, 0.45f, 1.0f},
                                                      {0.3f, 1.0f, 0.6f},
                                                      {1.0f, 0.85f, 0.2f},
                                                      {61 / 255.0f, 220 / 255.0f, 132 / 255.0f},
                                                      {20 / 255.0f, 20 / 255.0f, 30 / 255.0f}}};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const auto c = colours[i];
        // The expected bytes are rounded, not cut off: 0.25 gives 63.75 and so 64.
        const std::array<int, 3> expected{int(std::lround(c[0] * 255)), int(std::lround(c[1] * 255)),
                                          int(std::lround(c[2] * 255))};
        // Neighbours are 0.04 apart, about 19 pixels, which leaves room for the 12-pixel strokes
        // between them.
        const float x = 0.02f + 0.19f * float(i);
        layers.push_back(square(x, 0.05f, 0.15f, c, false));
        // The fill is read at its centre; the first one at (45, 33).
        swatches.push_back({"fill", expected, std::uint32_t((x + 0.075f) * 480), std::uint32_t(0.125f * 270)});
        layers.push_back(square(x, 0.4f, 0.15f, c, true));
        // The stroke is read on the square's left edge, half way down, since its inside is
        // unfilled. For the first square that is (9, 128).
        swatches.push_back({"stroke", expected, std::uint32_t(x * 480), std::uint32_t(0.475f * 270)});
    }
    QVBezierPath picture;
    picture.isImage = true;
    picture.imagePath = (folder / "picture.png").string();
    // The rectangle's centre is (0.2, 0.85), which gives the pixel (96, 229) read below.
    picture.shape = QVShape{QVShape::Kind::rect, {0.1f, 0.75f}, {0.3f, 0.95f}};
    picture.strokeEnabled = false;
    layers.push_back(picture);
    swatches.push_back({"picture", {200, 100, 50}, 96, 229});
    layers.push_back(square(0.5f, 0.75f, 0.2f, {200 / 255.0f, 100 / 255.0f, 50 / 255.0f}, false));
    swatches.push_back({"fill beside the picture", {200, 100, 50}, 288, 229});
    swatches.push_back({"the clip", {128, 128, 128}, 470, 260});
    // The temporary stream closes at the end of this statement, so the layers are fully on disk
    // before the program reads them.
    std::ofstream(folder / "layers.txt") << SkorraParameterTextFromLayerPaths(layers);

    for (const bool floatSurface : {false, true}) {
        SCOPED_TRACE(floatSurface ? "float surface" : "8-bit surface");
        std::vector<std::string> arguments{"--plugin",     SKORRA_PLUGIN_MODULE, "--source", "image:grey.png",
                                           "--size",       "480x270",            "--frames", "1",
                                           "--param",      "211=@layers.txt",    "--output", "frame-%d.png"};
        if (floatSurface) arguments.push_back("--float");
        const Outcome result = runIn(folder, arguments);
        // Both passes write `frame-0.png`, so a failed second run must stop here or the first
        // run's picture would be checked again.
        ASSERT_EQ(result.status, 0) << result.err;
        const DecodedImage frame = decodeImageFile(folder / "frame-0.png");
        ASSERT_EQ(frame.width, 480u);
        for (const Swatch& swatch : swatches) {
            // Rows follow one another at four bytes a pixel, so (470, 260) starts at byte 501080.
            // The alpha byte is not compared.
            const std::uint8_t* p = &frame.rgba[(std::size_t(swatch.y) * frame.width + swatch.x) * 4];
            for (std::size_t channel = 0; channel < 3; ++channel) {
                EXPECT_NEAR(p[channel], swatch.expected[channel], 2)
                    << swatch.name << " " << swatch.expected[0] << "," << swatch.expected[1] << ","
                    << swatch.expected[2] << " channel " << channel;
            }
        }
    }
}

}  // namespace
}  // namespace vantrel
