/*
 * Checks that paths are drawn into translucent RGBA pictures and that such a picture reaches a GPU
 * texture byte for byte. The first test draws filled and stroked paths and samples single pixels
 * whose coverage follows from the geometry. The second uploads a highlight picture and reads the
 * texture back. A zero width, a null mapper, a null bitmap, a null device or a mismatched size
 * must give an empty result.
 */
#include "Skorra/Plugin/Tools/SkorraOverlayBitmap.hpp"

#include <gtest/gtest.h>

#include "Platform/GPU/GPUDevice.hpp"
#include "tests/Skorra/Plugin/Tools/SkorraToolsFixture.hpp"

namespace vantrel {
namespace {

// Object space straight onto a 100 x 100 picture.
const SkorraOverlayMapper kMapper = [](simd::float2 p) { return std::array<double, 2>{p.x * 100.0, p.y * 100.0}; };

std::array<int, 4> pixel(const SkorraOverlayBitmap& bitmap, int x, int y) {
    // Rows are packed without padding, so (30, 30) in a 100-pixel-wide picture starts at byte (30
    // * 100 + 30) * 4 = 12120. Nothing checks the range; x and y must lie inside the picture.
    const std::size_t at = (static_cast<std::size_t>(y) * bitmap.width + x) * 4;
    const auto& p = bitmap.premultipliedRGBA;
    return {p[at], p[at + 1], p[at + 2], p[at + 3]};
}

TEST(SkorraOverlayBitmap, DrawsOperandsRedAndResultsGreenAtOneTranslucency) {
    QVBezierPath operand = testing::strokedPath({{0.1f, 0.1f}, {0.5f, 0.1f}, {0.5f, 0.5f}, {0.1f, 0.5f}}, true);
    operand.fillEnabled = true;
    operand.strokeWidth = 100;  // 10 pixels against a 1000-pixel reference width
    QVBezierPath result = testing::strokedPath({{0.6f, 0.6f}, {0.9f, 0.9f}});
    result.strokeWidth = 100;
    const std::vector<QVBezierPath> all{operand, result};
    const auto bitmap = SkorraRenderPathOpFillBitmap(std::span(&operand, 1), std::span(&result, 1), all, 100, 100,
                                                     kMapper, 0, 1, 1000);
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->premultipliedRGBA.size(), 100u * 100 * 4);
    // Inside the fill, and where the stroke overlaps it: one layer at 45 %, premultiplied.
    for (const auto& [x, y] : {std::pair{30, 30}, std::pair{10, 30}}) {
        const auto inside = pixel(*bitmap, x, y);
        // 0.45 * 255 = 114.75. Red equals alpha, so the colour before premultiplying has full red;
        // green 23 / 115 is 0.2.
        EXPECT_NEAR(inside[3], 115, 2);
        EXPECT_NEAR(inside[0], 115, 2);
        EXPECT_NEAR(inside[1], 23, 2);
    }
    EXPECT_EQ(pixel(*bitmap, 5, 80)[3], 0);
    const auto green = pixel(*bitmap, 75, 75);
    EXPECT_NEAR(green[1], 0.85 * 115, 2);
    EXPECT_NEAR(green[3], 115, 2);
    // The stroke is 10 pixels wide: 3 pixels beside the line still shows it, 8 does not.
    EXPECT_GT(pixel(*bitmap, 78, 72)[3], 100);
    // Half the stroke is 5 pixels. (78, 72) lies 3 * 1.414 = 4.2 from the diagonal, (81, 69) lies
    // 8.5 from it.
    EXPECT_EQ(pixel(*bitmap, 81, 69)[3], 0);

    const auto highlight =
        SkorraRenderLayerHighlightBitmap(std::span(&operand, 1), all, 100, 100, kMapper, 0, 1, 1000, 0, 0, 1);
    ASSERT_TRUE(highlight);
    EXPECT_NEAR(pixel(*highlight, 30, 30)[2], 115, 2);

    EXPECT_FALSE(SkorraRenderLayerHighlightBitmap(all, all, 0, 100, kMapper, 0, 1, 1000, 1, 1, 1));
    EXPECT_FALSE(SkorraRenderLayerHighlightBitmap(all, all, 100, 100, nullptr, 0, 1, 1000, 1, 1, 1));
}

TEST(SkorraOverlayBitmap, UploadsThePictureAsATexture) {
    QVBezierPath layer = testing::strokedPath({{0.1f, 0.1f}, {0.9f, 0.1f}, {0.9f, 0.9f}}, true);
    layer.fillEnabled = true;
    // The reference width is 0 here, and a picture must still come back.
    const auto bitmap = SkorraRenderLayerHighlightBitmap(std::span(&layer, 1), std::span(&layer, 1), 100, 100, kMapper,
                                                         0, 1, 0, 1, 1, 0);
    ASSERT_TRUE(bitmap);
    const auto device = GPUDevice::systemDefault();
    EXPECT_FALSE(SkorraFillBitmapToTexture(nullptr, device.get(), 100, 100));
    EXPECT_FALSE(SkorraFillBitmapToTexture(&*bitmap, nullptr, 100, 100));
    EXPECT_FALSE(SkorraFillBitmapToTexture(&*bitmap, device.get(), 50, 100));
    const auto texture = SkorraFillBitmapToTexture(&*bitmap, device.get(), 100, 100);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->pixelFormat(), GPUPixelFormat::rgba8Unorm);
    std::vector<std::uint8_t> bytes(100 * 100 * 4);
    // 400 bytes per row is 100 pixels of 4 bytes, the same packing as the bitmap, so the two
    // buffers can be compared whole.
    texture->getBytes(bytes.data(), 400, {0, 0, 100, 100});
    EXPECT_EQ(bytes, bitmap->premultipliedRGBA);
}

}  // namespace
}  // namespace vantrel
