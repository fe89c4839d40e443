/*
 * Publishes tiny one-colour textures through LumethPublishMiniViewerFeeds and reads the result
 * back from the descriptor file on disk. The fixture writes a viewer request, builds tiles,
 * publishes, flushes the feed and loads the inputs, so comparing one red byte tells which tile
 * became the primary, second-channel or auxiliary picture. Feed, cache and folder are shared by
 * the publishes of one test, so what one publish leaves behind, such as auxiliary textures, is
 * there for the next.
 */
#include "Lumeth/Plugin/Shell/LumethMiniViewerFeeds.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "Platform/Foundation/Logger.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

// Renders hand the feed 2x2 pictures of one colour each, so every published frame shows which
// picture it came from. The feed writes while its viewer's request file exists.
class LumethMiniViewerFeed : public ::testing::Test {
protected:
    void SetUp() override { listen(); }

    // The request file has to be there before a publish, or no descriptor is written and publish
    // has nothing to load.
    void listen() { ASSERT_TRUE(QVMiniViewerFeedWriteRequest(requestPath, {})); }

    std::shared_ptr<GPUTexture> solid(std::uint8_t red) {
        // 2 x 2 pixels of 4 bytes make 16 bytes, 8 to a row. Alpha gets the same value as red.
        const std::vector<std::uint8_t> pixels(16, red);
        auto texture = device->makeTexture({2, 2, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead, 1});
        texture->replaceRegion({0, 0, 2, 2}, pixels.data(), 8);
        return texture;
    }

    // The defaults describe a clip picture at 1 s, the moment publish renders. withPicture = false
    // leaves the texture null, which stands for an empty image well.
    FxImageTile tile(std::uint8_t red, double seconds = 1.0, FxImageSource source = FxImageSource::clip,
                     FxParameterID parameter = 0, bool withPicture = true) {
        FxImageTile t;
        t.imageSource = source;
        t.parameterID = parameter;
        t.mediaTime = FxTime::fromSeconds(seconds);
        t.deviceRegistryID = device->registryID();
        if (withPicture) t.texture = solid(red);
        return t;
    }

    QVMiniViewerFeedInputs publish(const std::vector<FxImageTile>& sources, const std::string& shader,
                                   bool transition = false) {
        LumethPublishMiniViewerFeeds(feed, descriptorPath, cache, destination, sources, FxTime::fromSeconds(1.0), shader,
                                     transition, false);
        // The descriptor is loaded on the next line, so the feed's pending work has to be finished
        // first.
        feed.flush();
        auto inputs = QVMiniViewerFeedLoadInputs(descriptorPath);
        // A missing descriptor fails the test but does not stop it; the empty inputs returned then
        // give redOf -1 instead of a dereferenced empty optional.
        EXPECT_TRUE(inputs);
        return inputs ? *inputs : QVMiniViewerFeedInputs{};
    }

    // No byte equals -1, so a missing picture cannot pass for a black one.
    static int redOf(const QVMiniViewerFrame& frame) { return frame.rgba.empty() ? -1 : frame.rgba[0]; }

    static int linesWith(const LogCapture& capture, const std::string& text) {
        const auto lines = capture.lines();
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }

    // The order of these members matters: both paths are built from folder, and destination calls
    // tile, which needs device.
    std::shared_ptr<GPUDevice> device = GPUDevice::systemDefault();
    testing::TemporaryFolder folder;
    std::string descriptorPath = (folder / "mesh-miniviewer-feed-test.json").string();
    std::string requestPath = (folder / "mesh-miniviewer-request-test.json").string();
    // With a 4 s effect, the boundary request at 0.5 s is the fraction 0.125, and the render at 1
    // s is 0.25.
    QVRenderCache cache = [] {
        QVRenderCache c;
        c.effectStartSec = 0;
        c.effectDurSec = 4;
        c.frameDurSec = 1 / 24.0;
        c.boundaryFeedActive = true;
        c.boundaryReqSecs = {0.5};
        c.boundaryReqFracs = {0.125};
        return c;
    }();
    QVMiniViewerFeed feed;
    FxImageTile destination = tile(0);
    const std::string plain = "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }";
};

TEST_F(LumethMiniViewerFeed, TransitionsShowTheirFromWellAndEveryRenderShowsTheToWell) {
    // The wells are told apart by parameter, 205 for "From" and 204 for "To"; the three reds show
    // which tile was taken.
    const FxImageTile clip = tile(10), from = tile(20, 1.0, FxImageSource::imageParameter, 205),
                      to = tile(30, 1.0, FxImageSource::imageParameter, 204);

    auto published = publish({clip, from, to}, plain, true);
    EXPECT_EQ(redOf(published.primary), 20);
    ASSERT_TRUE(published.channel1);
    EXPECT_EQ(redOf(*published.channel1), 30);
    EXPECT_TRUE(published.aux.empty());
    EXPECT_DOUBLE_EQ(published.state.defaultTag, 0.25);  // 1 s into a 4 s effect
    EXPECT_TRUE(published.state.multiSlotActive);
    EXPECT_TRUE(published.state.linearFloat && published.state.fullResolution && !published.state.changesOutputSize);
    EXPECT_EQ(published.state.boundaryReqSecs, std::vector<double>{0.5});
    EXPECT_EQ(published.state.boundaryReqFracs, std::vector<double>{0.125});

    // An empty "From" well, or no transition: the clip. No "To" picture: no second channel.
    EXPECT_EQ(redOf(publish({clip, tile(0, 1.0, FxImageSource::imageParameter, 205, false), to}, plain, true).primary), 10);
    // The "From" tile comes first in the list here, yet the clip is expected: the choice goes by
    // image source, not by position.
    published = publish({from, clip}, plain, false);
    EXPECT_EQ(redOf(published.primary), 10);
    EXPECT_FALSE(published.channel1);
}

TEST_F(LumethMiniViewerFeed, NeighbourFramesBecomeAuxiliaryFrames) {
    // At 24 frames a second, offset 2 from 1 s is 1 + 2/24 s, where this tile lies. Offset -2 has
    // no tile.
    const FxImageTile current = tile(10), later = tile(40, 1.0 + 2 / 24.0);
    const std::string frames = "// #frames offsets=\"-2, 2\"\n" + plain;
    LogCapture capture;
    publish({current, later}, frames);
    // The same neighbours are published twice, and the log line must still appear once.
    const auto published = publish({current, later}, frames);
    EXPECT_EQ(feed.auxTextureCount(), 2u);
    ASSERT_EQ(published.aux.size(), 2u);
    ASSERT_TRUE(published.aux[0] && published.aux[1]);
    EXPECT_EQ(redOf(*published.aux[0]), 10);  // not delivered: the current frame stands in
    EXPECT_EQ(redOf(*published.aux[1]), 40);
    EXPECT_EQ(linesWith(capture, "[Lumeth] mini aux neighbours n=2 firstOffset=-2"), 1);

    // A shader without neighbours clears them once, and their files go.
    EXPECT_TRUE(publish({current}, plain).aux.empty());
    EXPECT_EQ(feed.auxTextureCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(folder / "mesh-miniviewer-feed-test.aux0.rgba"));
    EXPECT_EQ(linesWith(capture, "mini aux neighbours"), 1);
}

// Without a listening viewer nothing is copied off the GPU or written, yet the feed still counts
// its auxiliary textures, so the clearing and the log line behave the same.
TEST_F(LumethMiniViewerFeed, WritesNothingWhileNoViewerListens) {
    std::filesystem::remove(requestPath);
    // Called directly, because publish expects a descriptor to load and there must be none here.
    LumethPublishMiniViewerFeeds(feed, descriptorPath, cache, destination, {tile(10), tile(40, 1.0 + 2 / 24.0)},
                                 FxTime::fromSeconds(1.0), "// #frames offsets=\"2\"\n" + plain, false, false);
    feed.flush();
    EXPECT_FALSE(std::filesystem::exists(descriptorPath));
    EXPECT_EQ(feed.auxTextureCount(), 1u);

    listen();
    EXPECT_EQ(redOf(publish({tile(50)}, plain).primary), 50);
    EXPECT_EQ(LumethMiniViewerDescriptorPathForUUID("not-a-uuid"), "");
}

}  // namespace
}  // namespace vantrel
