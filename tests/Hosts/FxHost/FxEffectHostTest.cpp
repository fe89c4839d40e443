/*
 * Drives the effect host against a small test plug-in and compares the pixels it renders with
 * values worked out on the CPU. The fixture loads the plug-in library and supplies a still
 * gradient clip; a test then builds a host, sets parameters by name or ID, renders a frame at a
 * time and reads single pixels back. Other tests exercise the frame sources by themselves: the
 * serial and changed region they report, PNG files and decoded video. Host settings are handed
 * over when a host is built, so tests change them before that point.
 */
#include "Hosts/FxHost/FxEffectHost.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "Hosts/FxHost/FxHostError.hpp"
#include "Platform/GPU/GPUError.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

using RGBA = std::array<std::uint8_t, 4>;

// Pixels are stored row by row, four bytes each, with no padding between rows. In a picture 32
// wide, (5, 17) starts at byte (17 * 32 + 5) * 4 = 2196. There is no bounds check, so x and y must
// lie inside the picture.
RGBA at(const FxHostImage& image, std::uint32_t x, std::uint32_t y) {
    const auto* p = &image.rgba[(std::size_t(y) * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Red follows the column, green the row and blue runs against the column, so a flipped picture or
// swapped channels give different values. At 32x18 nothing wraps: red ends at 31 * 7 = 217, green
// at 17 * 11 = 187 and blue at 200 - 31 = 169.
FxHostImage gradient(std::uint32_t width, std::uint32_t height) {
    FxHostImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            auto* p = &image.rgba[(std::size_t(y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 7);
            p[1] = static_cast<std::uint8_t>(y * 11);
            p[2] = static_cast<std::uint8_t>(200 - x);
            p[3] = 255;
        }
    }
    return image;
}

// GoogleTest builds a new fixture for each test, so a change to the settings in one test does not
// reach the next.
class FxEffectHostTest : public ::testing::Test {
protected:
    std::shared_ptr<FxPlugInLibrary> library = FxPlugInLibrary::load(VANTREL_FX_TEST_PLUGIN);
    FxEffectHost::Settings settings{32, 18, FxSurfacePixelFormat::bgra8, 25, 4};
    // The clip has the same size as the settings above, so an output pixel can be compared with
    // the source pixel at the same place.
    FxStillFrameSource clip{gradient(32, 18)};
};

TEST_F(FxEffectHostTest, LoadsThePlugInAndRendersEachModeOnTheGPU) {
    ASSERT_EQ(library->principalClasses().size(), 1u);
    FxEffectHost host(library, "VantrelFxTestPlugin", settings);
    EXPECT_EQ(host.properties().value("PixelTransformSupport", 0), 3);
    // Built by the same function as the clip, so the expected values come from the very pixels the
    // host is given.
    const auto source = gradient(32, 18);
    struct Case {
        const char* mode;
        std::function<RGBA(RGBA)> expected;
    };
    const Case cases[] = {
        {"Invert", [](RGBA s) { return RGBA{std::uint8_t(255 - s[0]), std::uint8_t(255 - s[1]), std::uint8_t(255 - s[2]), 255}; }},
        {"Pass Through", [](RGBA s) { return s; }},
        {"Fill", [](RGBA) { return RGBA{0, 255, 0, 255}; }},
    };
    // Set once ahead of the loop; only the Fill case reads it, as the other two take their colour
    // from the source.
    host.setParameter("Fill Color", nlohmann::json::array({0, 1, 0, 1}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        host.setParameterFromText("Mode", c.mode);
        const auto frame = host.renderFrame(FxTime{0, 25}, clip);
        ASSERT_EQ(frame.width, 32u);
        ASSERT_EQ(frame.height, 18u);
        // Corners, the last row and an inner point: a picture that is upside down, mirrored or
        // shifted fails at one of them.
        for (auto [x, y] : {std::pair{0u, 0u}, {31u, 0u}, {5u, 17u}, {20u, 9u}}) {
            EXPECT_EQ(at(frame, x, y), c.expected(at(source, x, y))) << x << "," << y;
        }
    }
}

TEST_F(FxEffectHostTest, RendersAnimatedParametersAtTheFrameTime) {
    FxEffectHost host(library, "", settings);
    host.setParameter("Mode", "Fill");
    // The parameter is addressed by its ID written as text, and its value is given once as a JSON
    // array and once as comma-separated text. The keys sit at 0/25 = 0 s and 50/25 = 2 s.
    host.setParameter("2", nlohmann::json::array({1, 0, 0, 1}), FxTime{0, 25});
    host.setParameter("2", "0,0,1,1", FxTime{50, 25});
    EXPECT_EQ(at(host.renderFrame(FxTime{0, 25}, clip), 3, 3), (RGBA{255, 0, 0, 255}));
    // 25/25 = 1 s is half way between the keys, so red and blue are both 0.5 * 255 = 127.5. The
    // tolerance of 1 accepts either rounding.
    const RGBA middle = at(host.renderFrame(FxTime{25, 25}, clip), 3, 3);
    EXPECT_NEAR(middle[0], 128, 1);
    EXPECT_NEAR(middle[2], 128, 1);
    // 75/25 = 3 s lies past the last key, where the last value holds.
    EXPECT_EQ(at(host.renderFrame(FxTime{75, 25}, clip), 3, 3), (RGBA{0, 0, 255, 255}));
}

TEST_F(FxEffectHostTest, FloatSurfacesConvertBetweenSRGBAndLinear) {
    settings.surface = FxSurfacePixelFormat::rgbaHalf;
    FxEffectHost host(library, "", settings);
    host.setParameter("Mode", "Pass Through");
    const auto frame = host.renderFrame(FxTime{0, 25}, clip);
    EXPECT_EQ(host.renderedTexture()->pixelFormat(), GPUPixelFormat::rgba16Float);
    const auto source = gradient(32, 18);
    for (auto [x, y] : {std::pair{0u, 0u}, {31u, 17u}, {13u, 4u}}) {
        const RGBA a = at(frame, x, y), b = at(source, x, y);
        // Going to linear half floats and back to 8 bits may round differently, hence one step of
        // tolerance.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], 1) << x << "," << y << " channel " << i;
    }
    host.setParameter("Mode", "Fill");
    host.setParameter("Fill Color", "0.5,0.5,0.5,1");  // linear 0.5 is sRGB 188
    // The sRGB curve gives 1.055 * 0.5^(1/2.4) - 0.055 = 0.7354, and 0.7354 * 255 rounds to 188.
    // Without the conversion the result would be about 128.
    EXPECT_EQ(at(host.renderFrame(FxTime{0, 25}, clip), 1, 1), (RGBA{188, 188, 188, 255}));
}

TEST_F(FxEffectHostTest, RefusesUnknownParametersAndValuesOfTheWrongKind) {
    FxEffectHost host(library, "VantrelFxTestPlugin", settings);
    struct Case {
        const char* name;
        nlohmann::json value;
    };
    // In order: an unknown name, a menu entry that does not exist, a boolean for a menu, a colour
    // with too few channels, a colour with text among its channels and an unknown ID.
    const Case cases[] = {
        {"Nope", 1},
        {"Mode", "Sideways"},
        {"Mode", true},
        {"Fill Color", "1,0"},
        {"Fill Color", nlohmann::json::array({1, "x", 0})},
        {"99", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + c.value.dump());
        // The error is caught by hand because its kind matters as well as its type.
        try {
            host.setParameter(c.name, c.value);
            ADD_FAILURE() << "accepted";
        } catch (const FxHostError& e) {
            EXPECT_EQ(e.kind(), FxHostError::Kind::parameter);
        }
    }
    // Custom parameters take text as written, JSON included.
    host.setParameterFromText("Label", "{\"a\": 1}");
    EXPECT_EQ(host.parameters().customStringValue(3, FxTime::zero()), "{\"a\": 1}");
    // Menu indices are clamped into the menu.
    host.setParameter("Mode", 7);
    // The menu has three entries, indices 0 to 2, so 7 becomes 2 where an unknown entry name is
    // refused.
    EXPECT_EQ(host.parameters().intValue(1, FxTime::zero()), 2);
}

TEST_F(FxEffectHostTest, ReportsLoadAndInputFailures) {
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {{"missing file", "/nonexistent/plugin.so"}, {"library without entry", VANTREL_NOT_A_PLUGIN}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            FxPlugInLibrary::load(c.path);
            ADD_FAILURE() << "loaded";
        } catch (const FxHostError& e) {
            EXPECT_EQ(e.kind(), FxHostError::Kind::pluginLoad);
        }
    }
    // The library itself loads, but it registers no class of this name, so the constructor throws.
    EXPECT_THROW(FxEffectHost(library, "SomethingElse", settings), FxHostError);

    // Hands out a default-constructed picture, to stand for a clip that has nothing to show. The
    // host is still built normally; the failure appears when a frame is rendered.
    class EmptyClip final : public FxFrameSource {
        FxSourcePicture pictureAt(double, std::uint64_t) override { return {}; }
    } empty;
    FxEffectHost host(library, "", settings);
    try {
        host.renderFrame(FxTime{0, 25}, empty);
        ADD_FAILURE() << "rendered";
    } catch (const FxHostError& e) {
        EXPECT_EQ(e.kind(), FxHostError::Kind::input);
    }
}

// The bars as a fresh source paints them at `seconds`: what every picture must equal.
FxHostImage freshPattern(double seconds) {
    FxHostImage picture;
    // The source is a temporary with no earlier picture, so the result cannot depend on partial
    // repaints.
    FxTestPatternSource(64, 6).frameAt(seconds, picture);
    return picture;
}

// Whether every pixel outside `region` is the same in both pictures.
bool sameOutside(const FxHostImage& a, const FxHostImage& b, const FxPictureRegion& region) {
    // Both pictures must have the same size, since the loops follow the first one only. An empty
    // region leaves nothing inside, so the whole pictures are compared.
    for (std::uint32_t y = 0; y < a.height; ++y) {
        for (std::uint32_t x = 0; x < a.width; ++x) {
            // The region is half open: x = 10 with width 4 covers columns 10 to 13.
            const bool inside = x >= region.x && x < region.x + region.width && y >= region.y && y < region.y + region.height;
            if (!inside && at(a, x, y) != at(b, x, y)) return false;
        }
    }
    return true;
}

TEST(FxFrameSource, PatternRepaintsOnlyTheMovedBarAndSaysWhere) {
    FxTestPatternSource source(64, 6);
    struct Step {
        const char* name;
        double seconds;
        bool holdsLatest;  // the caller passes the serial of the source's last picture
        bool sameSerial;
        bool wholeChange;
    };
    // The steps share one source and run in order, each starting from the picture the step before
    // left behind. Reordering them changes what they test.
    const Step steps[] = {
        {"first picture", 0.25, false, false, true},
        {"the same time", 0.25, true, true, false},
        {"one frame on", 0.25 + 1 / 30.0, true, false, false},
        {"a jump back", 0.05, true, false, false},
        {"a caller that holds an older picture", 0.6, false, false, true},
        {"the wrap to the next second", 1.0, true, false, false},
    };
    FxHostImage previous;
    std::uint64_t latest = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Serial 0 stands for a caller that holds no picture, so the source has to report the
        // whole picture as changed.
        const FxSourcePicture picture = source.pictureAt(step.seconds, step.holdsLatest ? latest : 0);
        ASSERT_NE(picture.image, nullptr);
        EXPECT_EQ(picture.image->rgba, freshPattern(step.seconds).rgba);
        // As latest starts at 0, the first step also checks that a real picture does not get
        // serial 0.
        EXPECT_EQ(picture.serial == latest, step.sameSerial);
        if (step.wholeChange) {
            EXPECT_EQ(picture.changed, (FxPictureRegion{0, 0, 64, 6}));
        } else {
            EXPECT_EQ(picture.changed.empty(), step.sameSerial);
            // The region may be larger than the real change but must not miss a changed pixel, or
            // a caller that uploads only that region would keep stale ones.
            EXPECT_TRUE(sameOutside(*picture.image, previous, picture.changed));
        }
        // The pixels are copied, because a kept pointer would lose the old picture if the source
        // repaints in place.
        previous = *picture.image;
        latest = picture.serial;
    }
    // Every row shows the bars: grey at the left, near black at the right, the white bar half way
    // across at half a second.
    const FxHostImage half = freshPattern(0.5);
    for (const std::uint32_t y : {0u, 5u}) {
        EXPECT_EQ(at(half, 0, y), (RGBA{192, 192, 192, 255}));
        EXPECT_EQ(at(half, 31, y), (RGBA{255, 255, 255, 255}));
        EXPECT_EQ(at(half, 63, y), (RGBA{16, 16, 16, 255}));
    }
    // A still picture never changes for a caller that holds it.
    FxStillFrameSource still(gradient(8, 4));
    const FxSourcePicture first = still.pictureAt(0);
    EXPECT_EQ(first.changed, (FxPictureRegion{0, 0, 8, 4}));
    EXPECT_TRUE(still.pictureAt(3, first.serial).changed.empty());
    // A serial the source did not hand out counts as holding nothing, so the whole picture is
    // reported again.
    EXPECT_EQ(still.pictureAt(3, first.serial + 1000).changed, (FxPictureRegion{0, 0, 8, 4}));
}

TEST_F(FxEffectHostTest, InputTexturesFollowTheClipWhateverElseAsksItForPictures) {
    // Matches the pattern's size, so that columns of the output and of the pattern line up.
    settings.width = 64;
    settings.height = 6;
    for (const auto surface : {FxSurfacePixelFormat::bgra8, FxSurfacePixelFormat::rgbaHalf}) {
        SCOPED_TRACE(surface == FxSurfacePixelFormat::bgra8 ? "8-bit" : "float");
        settings.surface = surface;
        FxEffectHost host(library, "", settings);
        host.setParameter("Mode", "Pass Through");
        FxTestPatternSource pattern(64, 6);
        FxHostImage elsewhere;
        // The times go forward, repeat, jump ahead, go back and pass the wrap at one second.
        for (const double seconds : {0.1, 0.2, 0.2, 0.9, 0.3, 1.05}) {
            SCOPED_TRACE(seconds);
            // Another reader of the same clip between frames moves it on without the host.
            pattern.frameAt(seconds + 0.37, elsewhere);
            // With 25000 units per second these times are whole counts, such as 0.1 s = 2500, so
            // rounding cannot shift the bar.
            const auto frame = host.renderFrame(FxTime::fromSeconds(seconds, 25000), pattern);
            const auto expected = freshPattern(seconds);
            // One row is enough because the pattern is the same in every row.
            for (std::uint32_t x = 0; x < 64; ++x) {
                const RGBA a = at(frame, x, 3), b = at(expected, x, 3);
                for (int i = 0; i < 4; ++i) ASSERT_NEAR(a[i], b[i], 1) << "column " << x << " channel " << i;
            }
        }
    }
}

TEST(FxFrameSource, PNGRoundTripAndVideoFramesByTime) {
    testing::TemporaryFolder folder;
    const auto image = gradient(12, 7);
    fxWritePNG(folder / "a.png", image);
    const auto read = fxReadImageFile(folder / "a.png");
    ASSERT_EQ(read.width, 12u);
    EXPECT_EQ(read.rgba, image.rgba);
    EXPECT_EQ(fxReadImageFile(folder / "a.png", 6, 4).width, 6u);
    EXPECT_THROW(fxReadImageFile(folder / "missing.png"), FxHostError);

    // Three solid frames at 10 per second, encoded losslessly by the ffmpeg tool.
    const RGBA colors[3] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    for (int i = 0; i < 3; ++i) {
        FxHostImage frame{8, 8, {}};
        for (int p = 0; p < 64; ++p) frame.rgba.insert(frame.rgba.end(), colors[i].begin(), colors[i].end());
        fxWritePNG(folder / ("f" + std::to_string(i) + ".png"), frame);
    }
    // At 10 frames per second the three pictures start at 0, 0.1 and 0.2 s. The quotes keep a
    // folder path with spaces in one argument.
    const std::string command = "ffmpeg -v error -y -framerate 10 -i '" + (folder / "f%d.png").string() +
                                "' -c:v ffv1 '" + (folder / "clip.mkv").string() + "'";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "the ffmpeg tool is not available";
    FxVideoFrameSource video(folder / "clip.mkv", 0, 0);
    FxHostImage frame;
    // A time selects the frame that is showing then: 0.15 gives frame 1, and 0.2 falls exactly on
    // the start of frame 2. Going from 0.25 to 0.05 makes the reader step backwards.
    for (auto [seconds, index] : {std::pair{0.0, 0}, {0.15, 1}, {0.25, 2}, {0.05, 0}, {0.2, 2}}) {
        SCOPED_TRACE(seconds);
        ASSERT_TRUE(video.frameAt(seconds, frame));
        EXPECT_EQ(at(frame, 4, 4), colors[index]);
    }
    // The clip lasts 0.3 s; past its end the source returns false and does not throw.
    EXPECT_FALSE(video.frameAt(30.0, frame));
}

}  // namespace
}  // namespace vantrel
