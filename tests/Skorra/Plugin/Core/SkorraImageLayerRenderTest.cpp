/*
 * Draws image layers through the layer pass and checks single pixels: placing and tinting, a
 * gradient tint, hatching masked by the picture, and pictures that cannot be decoded. Each test
 * puts its files into the fixture's folder, points imageLayer() at one of them, sets the fill
 * fields and reads the result with pixel(). The picture covers pixels 50 to 149 of 200 in both
 * directions, so a probe at 45 lies outside it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Platform/Foundation/Logger.hpp"
#include "Skorra/Plugin/Geometry/SkorraHachure.hpp"
#include "tests/Skorra/Plugin/Core/SkorraLayerPassFixture.hpp"
#include "tests/Skorra/Plugin/Geometry/SkorraLaneFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Support/TinyPng.hpp"

namespace vantrel {
namespace {

using testing::kSize;

class SkorraImageLayerRenderTest : public testing::SkorraLayerPassTest {
protected:
    testing::TemporaryFolder folder;

    // An image layer showing the picture in the middle 100 x 100 pixels of the image.
    static QVBezierPath imageLayer(const std::filesystem::path& picture) {
        QVBezierPath layer;
        layer.isImage = true;
        layer.imagePath = picture.string();
        layer.shape = QVShape{QVShape::Kind::rect, {0.25f, 0.25f}, {0.75f, 0.75f}};
        // With the stroke off, a coloured pixel can come only from the picture or its fill.
        layer.strokeEnabled = false;
        return layer;
    }
    static std::array<std::uint8_t, 4> pixel(const std::vector<std::uint8_t>& pixels, std::uint32_t x,
                                              std::uint32_t y) {
        const std::uint8_t* p = at(pixels, x, y);
        return {p[0], p[1], p[2], p[3]};
    }
};

constexpr std::array<std::uint8_t, 4> kClear{0, 0, 0, 0};

TEST_F(SkorraImageLayerRenderTest, APictureIsDrawnUprightInItsRectangleAndTintedByItsFill) {
    // Red over blue.
    testing::writeTinyPng(folder / "redOverBlue.png", 2, 2,
                          {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255});
    QVBezierPath layer = imageLayer(folder / "redOverBlue.png");
    struct Case {
        const char* name;
        bool fill;
        float amount;
        std::array<std::uint8_t, 4> top, bottom;
    };
    // Tints mix in linear light: green at half amount over red is (0.5, 0.5, 0).
    const Case cases[] = {
        {"plain", false, 1.0f, {255, 0, 0, 255}, {0, 0, 255, 255}},
        {"fill off leaves it plain", false, 0.0f, {255, 0, 0, 255}, {0, 0, 255, 255}},
        {"full green tint", true, 1.0f, {0, 255, 0, 255}, {0, 255, 0, 255}},
        {"half green tint", true, 0.5f, {128, 128, 0, 255}, {0, 128, 128, 255}},
        {"amount 0.001 is plain", true, 0.001f, {255, 0, 0, 255}, {0, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The layer is reused, so each case sets all the fill fields again. The tint is green even
        // where the fill is off, which shows that it is then ignored.
        layer.fillEnabled = c.fill;
        layer.fillTint = c.amount;
        layer.fillR = 0.0f;
        layer.fillG = 1.0f;
        layer.fillB = 0.0f;
        const auto pixels = render({layer});
        // The picture's two rows meet at y 100; 55 and 145 are well away from there, so blending
        // between the rows does not reach the probes.
        const auto top = pixel(pixels, 100, 55);
        const auto bottom = pixel(pixels, 100, 145);
        for (int i = 0; i < 4; ++i) {
            // The bytes read back hold linear values: half is 0.5 * 255, about 128, where sRGB
            // encoding would give about 188.
            EXPECT_NEAR(top[i], c.top[i], 2) << "top, channel " << i;
            EXPECT_NEAR(bottom[i], c.bottom[i], 2) << "bottom, channel " << i;
        }
        EXPECT_EQ(pixel(pixels, 100, 45), kClear) << "above the rectangle";
        EXPECT_EQ(pixel(pixels, 45, 100), kClear) << "left of the rectangle";
    }
}

TEST_F(SkorraImageLayerRenderTest, AGradientTintRunsAcrossThePicture) {
    testing::writeFlatPng(folder / "white.png", 4, 4, {255, 255, 255, 255});
    QVBezierPath layer = imageLayer(folder / "white.png");
    layer.fillEnabled = true;
    SkorraTestSetRedToBlueGradient(layer, "Fill");  // red on the left, blue on the right
    const auto pixels = render({layer});
    // The centre of pixel 51 is 1.5 of 100 pixels into the picture, so about 0.985 * 255 = 251 of
    // red is left and about 4 of blue has come in. Pixel 148 is its mirror image.
    const auto left = pixel(pixels, 51, 100);
    const auto right = pixel(pixels, 148, 100);
    EXPECT_GT(left[0], 245);
    EXPECT_LT(left[2], 10);
    EXPECT_LT(right[0], 10);
    EXPECT_GT(right[2], 245);
    EXPECT_EQ(pixel(pixels, 100, 100)[3], 255);
}

TEST_F(SkorraImageLayerRenderTest, HachureOverAPictureShowsOnlyWhereThePictureDoes) {
    // Opaque on the left half, clear on the right.
    std::vector<std::uint8_t> rgba;
    // Each of the eight columns covers 12.5 pixels of the result, so the opaque half ends at x
    // 100: probe 65 falls in column 1 and probe 135 in column 6.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) rgba.insert(rgba.end(), {255, 255, 255, std::uint8_t(x < 4 ? 255 : 0)});
    testing::writeTinyPng(folder / "half.png", 8, 8, rgba);
    QVBezierPath layer = imageLayer(folder / "half.png");
    layer.fillEnabled = true;
    layer.fillR = 0.0f;
    layer.fillG = 1.0f;
    layer.fillB = 0.0f;
    layer.sketchFillStyle = kSkorraFillStyleHachure;
    layer.sketchFillGap = 20.0f;
    layer.sketchFillWeight = 4.0f;
    layer.sketchFillAngle = 0.0f;
    const auto pixels = render({layer});
    // Horizontal lines every 20 pixels from 20 below the rectangle's top edge.
    for (const std::uint32_t y : {70u, 90u, 110u, 130u}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(pixel(pixels, 65, y), (std::array<std::uint8_t, 4>{0, 255, 0, 255})) << "over the opaque half";
        EXPECT_EQ(pixel(pixels, 135, y), kClear) << "over the clear half";
    }
    EXPECT_EQ(pixel(pixels, 65, 80), kClear) << "the picture itself is not drawn under a hatch";
    EXPECT_EQ(pixel(pixels, 40, 90), kClear) << "outside the rectangle";

    // A hatch whose picture cannot be read is drawn unmasked.
    layer.imagePath = (folder / "missing.png").string();
    const auto unmasked = render({layer});
    // The same clear half that masked the line at y 90 above now shows it.
    EXPECT_EQ(pixel(unmasked, 135, 90)[3], 255);
}

TEST_F(SkorraImageLayerRenderTest, APictureThatCannotBeReadLeavesTheLayerClearAndIsLogged) {
    // The file has a PNG signature but no usable content, so it fails later than the missing one
    // does. The temporary stream closes at the end of the statement, before anything reads the
    // file.
    std::ofstream(folder / "corrupt.png") << "\x89PNG\r\n\x1a\n" << std::string(64, 'x');
    QVBezierPath square;
    square.setLinearPositions(std::vector<QVFloat2>{{0.1f, 0.1f}, {0.2f, 0.1f}, {0.2f, 0.2f}, {0.1f, 0.2f}}, true);
    square.strokeEnabled = false;
    square.fillEnabled = true;
    for (const char* name : {"missing.png", "corrupt.png"}) {
        SCOPED_TRACE(name);
        // A new capture for each name, so that a line logged for the first cannot satisfy the
        // second.
        LogCapture log;
        QVBezierPath picture = imageLayer(folder / name);
        picture.fillEnabled = true;  // a tint over nothing stays nothing
        const auto pixels = render({picture, square});
        EXPECT_EQ(pixel(pixels, 100, 100), kClear);
        // The square covers pixels 20 to 40, outside the picture's rectangle, so this pixel is its
        // own.
        EXPECT_EQ(pixel(pixels, 30, 30)[3], 255) << "the other layers are drawn";
        const std::string expected = "Skorra: failed to decode image at " + (folder / name).string();
        bool logged = false;
        // Only the end of the line is compared, which leaves room for whatever the logger puts in
        // front.
        for (const std::string& line : log.lines()) logged = logged || line.ends_with(expected);
        EXPECT_TRUE(logged);
    }
}

}  // namespace
}  // namespace vantrel
