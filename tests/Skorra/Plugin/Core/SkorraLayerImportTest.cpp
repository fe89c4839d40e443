/*
 * Turns picture and SVG files into layers and checks their placement, naming, grouping and order.
 * Small files are written into a temporary folder, handed to the import functions, and the
 * returned layers are inspected directly. The last test goes further: it inserts an import through
 * SkorraLayerListModel into a ParameterStore, edits the list afterwards and renders the stored
 * text. Files that cannot be read are expected to give an empty result and not an exception.
 */
#include "Skorra/Plugin/Core/SkorraLayerImport.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "Skorra/Plugin/Core/SkorraLayerListModel.hpp"
#include "tests/Skorra/Plugin/Core/SkorraFrameFixture.hpp"
#include "tests/Skorra/Plugin/Core/SkorraLayerListFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Support/TinyPng.hpp"

namespace vantrel {
namespace {

// Writes a PNG with every byte set to 200; only its size matters to the tests. The width is
// widened to size_t first so that the byte count is not computed in 32 bits.
std::filesystem::path writePicture(const testing::TemporaryFolder& folder, const std::string& name, std::uint32_t width,
                                   std::uint32_t height) {
    const auto file = folder / name;
    testing::writeTinyPng(file, width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 200));
    return file;
}

std::filesystem::path writeText(const testing::TemporaryFolder& folder, const std::string& name,
                                const std::string& text) {
    const auto file = folder / name;
    std::ofstream(file) << text;
    return file;
}

// Only the name is judged, as none of these files exist. The extension's case is ignored and only
// the last extension counts, so "c.svg.zip" is refused. A bare ".png" is a file name without an
// extension.
TEST(SkorraLayerImport, ImportableFiles) {
    for (const char* name : {"a.png", "b.JPG", "c.Svg", "d.tiff", "e.webp"})
        EXPECT_TRUE(SkorraLayerFileImportable(name)) << name;
    for (const char* name : {"a.txt", "b", "c.svg.zip", ".png"})
        EXPECT_FALSE(SkorraLayerFileImportable(name)) << name;
}

TEST(SkorraLayerImport, PicturesFitTheCentralBox) {
    testing::TemporaryFolder folder;
    struct Case {
        const char* name;
        std::uint32_t width, height;
        QVFloat2 min, max;
    };
    // The central box runs from 0.25 to 0.75 on both axes, which is 960 by 540 pixels of a 1920 by
    // 1080 canvas. A 192 by 108 picture has the same shape and fills it. A 10 by 20 picture grows
    // to the height of 540 and becomes 270 wide, which is 0.140625 of the canvas, centred on 0.5.
    const Case cases[] = {
        {"full.png", 192, 108, {0.25f, 0.25f}, {0.75f, 0.75f}},
        {"tall.png", 10, 20, {0.5f - 270.0f / 1920.0f / 2.0f, 0.25f}, {0.5f + 270.0f / 1920.0f / 2.0f, 0.75f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layer = SkorraImageLayerForFile(writePicture(folder, c.name, c.width, c.height));
        ASSERT_TRUE(layer);
        EXPECT_TRUE(layer->isImage);
        EXPECT_EQ(layer->name, std::filesystem::path(c.name).stem().string());
        EXPECT_FALSE(layer->strokeEnabled);
        EXPECT_FALSE(layer->fillEnabled);
        ASSERT_TRUE(layer->rectShape());
        EXPECT_NEAR(layer->rectShape()->min.x, c.min.x, 1e-6);
        EXPECT_NEAR(layer->rectShape()->min.y, c.min.y, 1e-6);
        EXPECT_NEAR(layer->rectShape()->max.x, c.max.x, 1e-6);
        EXPECT_NEAR(layer->rectShape()->max.y, c.max.y, 1e-6);
        EXPECT_FALSE(layer->layerID.empty());
    }
    // The name passes as a picture but the content does not decode, so no layer is made.
    EXPECT_FALSE(SkorraImageLayerForFile(writeText(folder, "fake.png", "not a picture")));
}

TEST(SkorraLayerImport, SVGFilesGiveAGroupOrOneShape) {
    testing::TemporaryFolder folder;
    std::string five = "<svg viewBox='0 0 100 100'>";
    for (int i = 0; i < 5; ++i) {
        five += "<rect " + std::string(i == 2 ? "id='named' " : "") + "x='" + std::to_string(i * 10) +
                "' y='0' width='5' height='5'/>";
    }
    five += "</svg>";
    const std::vector<QVBezierPath> grouped = SkorraSVGLayersForFile(writeText(folder, "Logo.SVG", five));
    ASSERT_EQ(grouped.size(), 6u);
    EXPECT_TRUE(grouped[0].isGroup);
    EXPECT_EQ(grouped[0].name, "Logo");
    // Unnamed shapes are numbered by their place in the resulting list, and a shape with an id
    // uses up its number: "named" stands third, so the next one is "Path 4". Since the list
    // reverses the document, "Path 1" is the rectangle written last.
    const char* names[] = {"Path 1", "Path 2", "named", "Path 4", "Path 5"};
    for (std::size_t i = 1; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(grouped[i].parentGroupID, grouped[0].groupID);
        EXPECT_EQ(grouped[i].name, names[i - 1]);
    }
    EXPECT_GT(grouped[1].pointAtIndex(0).position.x, grouped[5].pointAtIndex(0).position.x)
        << "the document's last shape comes first";

    // A single shape gets no group around it and takes its name from the file, without the
    // extension.
    const std::vector<QVBezierPath> single = SkorraSVGLayersForFile(
        writeText(folder, "Star.svg", "<svg viewBox='0 0 10 10'><circle r='3' cx='5' cy='5'/></svg>"));
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].name, "Star");
    EXPECT_TRUE(single[0].parentGroupID.empty());

    EXPECT_TRUE(SkorraSVGLayersForFile(writeText(folder, "empty.svg", "")).empty());
    EXPECT_TRUE(SkorraSVGLayersForFile(folder / "missing.svg").empty());

    // The result has one entry per file in the given order, so a file that cannot be read leaves
    // an empty entry and does not shift the others.
    const auto files = SkorraLayersForFiles({folder / "missing.png", folder / "Star.svg"});
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(files[0].empty());
    EXPECT_EQ(files[1].size(), 1u);
}

// 1e308 is a valid double but far beyond what a float holds. The blue path that uses it is
// dropped, while the red rectangle and the layer already in the list must survive the import, a
// later edit and the rendering.
TEST(SkorraLayerImport, ACoordinateTooLargeForTheLayersLosesOnlyItsShape) {
    testing::TemporaryFolder folder;
    const auto file = writeText(folder, "huge-coordinate.svg",
                                R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 160 90">)"
                                R"(<rect x="10" y="15" width="60" height="60" fill="#ff0000"/>)"
                                R"(<path d="M100 20 L1e308 45 L100 70 Z" fill="#0000ff"/></svg>)");
    // The user's drawing, then the drop on the layer list.
    QVBezierPath own;
    own.name = "Own";
    own.setLinearPositions(std::vector<QVFloat2>{{0.7f, 0.6f}, {0.95f, 0.6f}, {0.95f, 0.9f}}, true);
    own.strokeEnabled = false;
    own.fillEnabled = true;
    // Green keeps its default, which the frame check at the end expects to be full.
    own.fillR = own.fillB = 0.0f;
    testing::ParameterStore store;
    store.setLayers({own});
    SkorraLayerListModel model(&store);
    model.readFromStore();
    model.insertImportedLayers(SkorraLayersForFiles({file}), 0, "");
    std::vector<QVBezierPath> stored = store.layers();
    ASSERT_EQ(stored.size(), 2u);
    // With the blue path gone one shape is left, so the import adds no group and names the layer
    // after the file.
    EXPECT_EQ(stored[0].name, "huge-coordinate") << "the red square alone";
    EXPECT_EQ(stored[1].name, "Own");

    // An edit afterwards keeps them all.
    model.beginRename(1);
    // A rename writes the whole list back, so this shows that the imported layer survives being
    // stored a second time.
    model.commitRename("Mine");
    stored = store.layers();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].name, "Mine");

    testing::SkorraFrames frames;
    // Renders from the stored text and not from the layers in memory, so the result also depends
    // on the text being read back correctly.
    const FxHostImage frame = frames.renderText(store.text);
    EXPECT_LE(testing::channelDistance(frames.pixelAt(frame, 120, 135), {255, 0, 0, 255}), 2) << "the red square";
    EXPECT_LE(testing::channelDistance(frames.pixelAt(frame, 440, 220), {0, 255, 0, 255}), 2) << "the user's layer";
}

}  // namespace
}  // namespace vantrel
