#include "Skorra/Plugin/Core/SkorraThumbnail.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "Platform/Media/ImageDecoder.hpp"
#include "tests/Skorra/Plugin/Geometry/SkorraLaneFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Support/TinyPng.hpp"

namespace vantrel {
namespace {

QVBezierPath filledSquare(const std::string& id, float low, float high, float r, float g, float b) {
    QVBezierPath layer;
    layer.layerID = id;
    layer.setLinearPositions(std::vector<QVFloat2>{{low, low}, {high, low}, {high, high}, {low, high}}, true);
    layer.strokeEnabled = false;
    layer.fillEnabled = true;
    layer.fillR = r;
    layer.fillG = g;
    layer.fillB = b;
    return layer;
}

// The thumbnail decoded again, through a file as any reader would get it.
DecodedImage decoded(const std::vector<std::uint8_t>& jpeg) {
    testing::TemporaryFolder folder;
    const auto file = folder / "thumbnail.jpg";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()),
                                                static_cast<std::streamsize>(jpeg.size()));
    return decodeImageFile(file);
}

std::array<int, 3> rgb(const DecodedImage& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &image.rgba[(std::size_t{y} * image.width + x) * 4];
    return {p[0], p[1], p[2]};
}

void expectNear(std::array<int, 3> actual, std::array<int, 3> expected) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual[c], expected[c], 24) << "channel " << c;
}

TEST(SkorraThumbnail, JPEGShowsTheLayersColoursUprightOverBlack) {
    SkorraThumbnailScene scene;
    // Red in the top-left quarter, green in the bottom-right one; the green layer is hidden.
    scene.layers = {filledSquare("red", 0.05f, 0.45f, 1, 0, 0), filledSquare("green", 0.55f, 0.95f, 0, 1, 0)};
    scene.layers[1].hidden = true;
    const auto all = SkorraRenderThumbnailJPEG(scene, 160, 90, nullptr, std::nullopt);
    ASSERT_TRUE(all);
    const DecodedImage picture = decoded(*all);
    ASSERT_EQ(picture.width, 160u);
    ASSERT_EQ(picture.height, 90u);
    expectNear(rgb(picture, 40, 22), {255, 0, 0});
    expectNear(rgb(picture, 120, 67), {0, 0, 0});  // a hidden layer is not in the whole picture
    expectNear(rgb(picture, 150, 5), {0, 0, 0});   // opaque black without a source

    // One layer: the hidden one is shown, the other left out; the scene stays as it was.
    const auto green = SkorraRenderThumbnailJPEG(scene, 160, 90, nullptr, std::string("green"));
    ASSERT_TRUE(green);
    const DecodedImage alone = decoded(*green);
    expectNear(rgb(alone, 120, 67), {0, 255, 0});
    expectNear(rgb(alone, 40, 22), {0, 0, 0});
    EXPECT_TRUE(scene.layers[1].hidden);

    EXPECT_FALSE(SkorraRenderThumbnailJPEG(scene, 160, 90, nullptr, std::string("nobody")));
    EXPECT_FALSE(SkorraRenderThumbnailJPEG(scene, 0, 90, nullptr, std::nullopt));
}

TEST(SkorraThumbnail, ShowsPicturesAndTheEditedLayerAsTheViewerDoes) {
    testing::TemporaryFolder folder;
    testing::writeTinyPng(folder / "red.png", 2, 2,
                          {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255});
    QVBezierPath picture;
    picture.layerID = "picture";
    picture.isImage = true;
    picture.imagePath = (folder / "red.png").string();
    picture.shape = QVShape{QVShape::Kind::rect, {0.55f, 0.55f}, {0.95f, 0.95f}};
    picture.strokeEnabled = false;
    SkorraThumbnailScene scene;
    scene.layers = {picture, filledSquare("green", 0.05f, 0.45f, 0, 1, 0)};
    // The viewer shows the green layer faded out by the timeline being edited, not yet stored.
    QVTimeline edited;
    edited.lanes = {SkorraTestKeyedLane("Opacity", {0})};
    scene.timelineOverride = {"green", std::make_shared<const QVTimeline>(edited)};

    const auto all = SkorraRenderThumbnailJPEG(scene, 160, 90, nullptr, std::nullopt);
    ASSERT_TRUE(all);
    const DecodedImage whole = decoded(*all);
    expectNear(rgb(whole, 120, 67), {255, 0, 0});
    expectNear(rgb(whole, 40, 22), {0, 0, 0});
    const auto alone = SkorraRenderThumbnailJPEG(scene, 160, 90, nullptr, std::string("picture"));
    ASSERT_TRUE(alone);
    expectNear(rgb(decoded(*alone), 120, 67), {255, 0, 0});
}

}  // namespace
}  // namespace vantrel
