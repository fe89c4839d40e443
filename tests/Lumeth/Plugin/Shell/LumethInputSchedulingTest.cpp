/*
 * Follows a shader's request for neighbouring frames from its directive to the textures the shader
 * reads. The directive text is parsed into frame offsets, the offsets in the encoded plug-in state
 * become extra clip requests after the current frame and the image wells, and the tiles that come
 * back are matched to the offsets by media time. The first tests check each step with tiles and
 * blobs made by hand. The last one runs the loaded plug-in in an effect host, so the same chain is
 * checked with real pixels.
 */
#include "Lumeth/Plugin/Shell/LumethInputScheduling.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Hosts/FxHost/FxEffectHost.hpp"
#include "Lumeth/Plugin/Shell/LumethPlugin.hpp"
#include "Platform/Foundation/FileLocations.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVSlots.hpp"
#include "VantrelKit/QVSourceRequests.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {
namespace {

// Has no directive of its own, so it also serves as the shader that asks for no neighbours.
constexpr const char* kImage = "void mainImage(out vec4 c, in vec2 p) { c = iNeighborAt(0, p); }\n";

std::string framesShader(const std::string& directive) { return directive + "\n" + kImage; }

QVLane codeLane(const std::string& key, const std::string& code) {
    QVLane lane;
    lane.key = key;
    lane.codeString = code;
    return lane;
}

// Encodes the layout without a rack: one state and a timeline whose code lane has the plain key
// \"Lumeth\". The scheduler gets its shader text from this blob.
std::vector<std::uint8_t> plainBlob(const std::string& code) {
    QVTimeline timeline;
    timeline.lanes.push_back(codeLane("Lumeth", code));
    const LumethPluginState state;
    return LumethStateBlobEncode(QVMotionBlurSnapshot{}, &state, 1, &timeline);
}

// The frame duration is what turns an offset into seconds, so a zero or negative value here stands
// for an unknown one.
QVRenderCache cacheWithFrameDuration(double seconds) {
    QVRenderCache cache;
    cache.frameDurSec = seconds;
    return cache;
}

// Copies the filled part of the fixed-size array; count says how far that reaches.
std::vector<std::int32_t> offsetsOf(const LumethFrameOffsets& parsed) {
    return {parsed.offsets.begin(), parsed.offsets.begin() + parsed.count};
}

// A list is taken whole or not at all, so one bad entry yields no offsets. Spaces, a plus sign, a
// missing space after the slashes and other attributes are accepted. Refused are 0, repeats, gaps,
// fractions and a ninth entry, as well as a second directive or one that follows code on its line.
TEST(LumethParseFrameOffsets, TakesOneValidListOrNothing) {
    const struct {
        std::string source;
        std::vector<std::int32_t> expected;
    } cases[] = {
        {R"(// #frames offsets="-1, 1")", {-1, 1}},
        {R"(  //#frames offsets = " +2, -3 " label="x")", {2, -3}},
        {R"(// #frames offsets="1,2,3,4,5,6,7,8")", {1, 2, 3, 4, 5, 6, 7, 8}},
        {R"(// #frames offsets="0")", {}},
        {R"(// #frames offsets="1,1")", {}},
        {R"(// #frames offsets="1,,2")", {}},
        {R"(// #frames offsets="1.5")", {}},
        {R"(// #frames offsets="1,2,3,4,5,6,7,8,9")", {}},
        {R"(// #frames offsets="")", {}},
        {R"(// #frames count="2")", {}},
        {"// #frames", {}},
        {R"(// #frames-x offsets="1")", {}},
        {R"(// #frames offsets="-1")" "\n" R"(// #frames offsets="2")", {}},
        {R"(float x; // #frames offsets="1")", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const LumethFrameOffsets parsed = LumethParseFrameOffsets(framesShader(c.source));
        EXPECT_EQ(offsetsOf(parsed), c.expected);
        // Slots past count must be zero even when the list was refused, so nothing of a partly
        // read list is left behind.
        for (std::int32_t i = parsed.count; i < kLumethMaxFrameOffsets; ++i) EXPECT_EQ(parsed.offsets[i], 0);
    }
}

TEST(LumethScheduleInputs, AppendsWellsThenNeighboursAtTheRenderTimesTimescale) {
    // One frame is 24000 / 24 = 1000 units, so the offsets -1 and 1 land on 239000 and 241000
    // exactly, still at timescale 24000.
    const FxTime renderTime{240000, 24000};  // 10 s at 24 fps
    const auto requests = LumethScheduleInputs(plainBlob(framesShader(R"(// #frames offsets="-1, 1")")), renderTime,
                                               "/unused/request.json", cacheWithFrameDuration(1.0 / 24.0));
    ASSERT_EQ(requests.size(), 5u);
    // The order is part of the contract: the clip at the render time, the two wells, then the
    // neighbours as the directive lists them. The neighbours are asked for with filters, like the
    // current frame, and the wells without.
    const FxImageTileRequest expected[] = {
        {FxImageSource::clip, renderTime, true, 0},
        {FxImageSource::imageParameter, renderTime, false, 205},
        {FxImageSource::imageParameter, renderTime, false, 204},
        {FxImageSource::clip, FxTime{239000, 24000}, true, 0},
        {FxImageSource::clip, FxTime{241000, 24000}, true, 0},
    };
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i].source, expected[i].source);
        EXPECT_EQ(requests[i].time.value, expected[i].time.value);
        EXPECT_EQ(requests[i].time.timescale, expected[i].time.timescale);
        EXPECT_EQ(requests[i].includeFilters, expected[i].includeFilters);
        EXPECT_EQ(requests[i].parameterID, expected[i].parameterID);
    }
}

TEST(LumethScheduleInputs, AsksForNoNeighboursWithoutAValidListOrAFrameDuration) {
    const FxTime renderTime{240000, 24000};
    const std::string valid = framesShader(R"(// #frames offsets="-1")");
    // Three is the clip plus the two wells. These are requested even for an empty blob; only the
    // neighbours depend on a valid list and a positive frame duration.
    EXPECT_EQ(LumethScheduleInputs(plainBlob(kImage), renderTime, "", cacheWithFrameDuration(0.04)).size(), 3u);
    EXPECT_EQ(LumethScheduleInputs(plainBlob(framesShader(R"(// #frames offsets="1,1")")), renderTime, "",
                                   cacheWithFrameDuration(0.04))
                  .size(),
              3u);
    EXPECT_EQ(LumethScheduleInputs(plainBlob(valid), renderTime, "", cacheWithFrameDuration(0)).size(), 3u);
    EXPECT_EQ(LumethScheduleInputs(plainBlob(valid), renderTime, "", cacheWithFrameDuration(-1)).size(), 3u);
    EXPECT_EQ(LumethScheduleInputs({}, renderTime, "", cacheWithFrameDuration(0.04)).size(), 3u);

    // A render time without a timescale still gets neighbours, on a grid of 1/600 s.
    const auto untimed = LumethScheduleInputs(plainBlob(valid), FxTime{7, 0}, "", cacheWithFrameDuration(0.05));
    // With timescale 0 the value 7 means nothing and the render time counts as 0 s. Offset -1 at
    // 0.05 s per frame is then -0.05 * 600 = -30.
    ASSERT_EQ(untimed.size(), 4u);
    EXPECT_EQ(untimed[3].time.timescale, 600);
    EXPECT_EQ(untimed[3].time.value, -30);
}

TEST(LumethScheduleInputs, JoinsTheOffsetsOfSwitchedOnRackEntriesInFirstMentionOrder) {
    QVTimeline timeline;
    // Entries a and b both ask for -1, which must be requested once. Entry c asks for 5 but is
    // switched off below, so its offset must not show up.
    timeline.lanes = {codeLane(QVSlotLaneKey("~Rack", "a", "Lumeth"), framesShader(R"(// #frames offsets="-1")")),
                      codeLane(QVSlotLaneKey("~Rack", "b", "Lumeth"), framesShader(R"(// #frames offsets="-1, 2")")),
                      codeLane(QVSlotLaneKey("~Rack", "c", "Lumeth"), framesShader(R"(// #frames offsets="5")"))};
    const LumethPluginState state;
    std::vector<LumethStateBlobEntry> entries;
    for (const char* id : {"a", "b", "c"}) {
        LumethStateBlobEntry entry;
        entry.entryID = id;
        entry.states.assign(reinterpret_cast<const std::uint8_t*>(&state),
                            reinterpret_cast<const std::uint8_t*>(&state) + sizeof state);
        // One flag for the one state in the entry: 0 for c, 1 for the others.
        entry.enabled = std::vector<std::uint8_t>{std::string_view(id) == "c" ? std::uint8_t{0} : std::uint8_t{1}};
        entries.push_back(entry);
    }
    const auto blob = LumethStateBlobEncodeRack(QVMotionBlurSnapshot{}, entries, &timeline);
    const auto requests = LumethScheduleInputs(blob, FxTime{25, 25}, "", cacheWithFrameDuration(0.04));
    // Three fixed requests plus the joined offsets -1 and 2. The render time is 25/25 = 1 s, which
    // gives 1 - 0.04 = 0.96 and 1 + 2 * 0.04 = 1.08.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_DOUBLE_EQ(requests[3].time.seconds(), 0.96);
    EXPECT_DOUBLE_EQ(requests[4].time.seconds(), 1.08);
}

FxImageTile clipTile(double seconds, std::shared_ptr<GPUTexture> texture = nullptr) {
    FxImageTile tile;
    tile.imageSource = FxImageSource::clip;
    tile.mediaTime = FxTime::fromSeconds(seconds);
    tile.texture = std::move(texture);
    return tile;
}

// Differs from a clip tile in source and parameter, not in time, so a lookup that went by time
// alone would pick it up.
FxImageTile wellTile(double seconds) {
    FxImageTile tile = clipTile(seconds);
    tile.imageSource = FxImageSource::imageParameter;
    tile.parameterID = 205;
    return tile;
}

TEST(LumethFrameTiles, FindTheNearestClipTileWithinTheTolerance) {
    // The well tile sits exactly at 1.0, the time asked for first, and still must lose to clip
    // tiles 0.1 s away.
    const std::vector<FxImageTile> tiles = {wellTile(1.0), clipTile(0.9), clipTile(1.1), clipTile(2.0)};
    EXPECT_EQ(LumethNearestClipTile(tiles, 1.0, 0.5), &tiles[1]);  // a tie goes to the earlier tile
    // 1.1 is 0.04 away and 0.9 is 0.16 away, so the nearer tile wins though it comes later in the
    // list.
    EXPECT_EQ(LumethNearestClipTile(tiles, 1.06, 0.5), &tiles[2]);
    EXPECT_EQ(LumethNearestClipTile(tiles, 2.5, 0.5), nullptr);  // 0.5 away is not below 0.5
    EXPECT_EQ(LumethNearestClipTile(tiles, 1.0, 0.05), nullptr);

    // The current frame has no tolerance: the clip tile at 2.0 is taken although it is 5 s off.
    // Without any clip tile the first tile is used, even when a later one matches the time, and an
    // empty list gives null.
    EXPECT_EQ(LumethCurrentFrameTile(tiles, FxTime::fromSeconds(7.0)), &tiles[3]);
    const std::vector<FxImageTile> wellsOnly = {wellTile(1.0), wellTile(2.0)};
    EXPECT_EQ(LumethCurrentFrameTile(wellsOnly, FxTime::fromSeconds(2.0)), &wellsOnly[0]);
    EXPECT_EQ(LumethCurrentFrameTile({}, FxTime::fromSeconds(2.0)), nullptr);
}

class LumethNeighborTextures : public ::testing::Test {
protected:
    // Each call makes a new texture, so comparing pointers tells which tile a result came from.
    std::shared_ptr<GPUTexture> texture() { return device->makeTexture({2, 2, GPUPixelFormat::rgba8Unorm}); }

    std::shared_ptr<GPUDevice> device = GPUDevice::systemDefault();
};

TEST_F(LumethNeighborTextures, GiveOneTexturePerOffsetInDirectiveOrder) {
    const auto before = texture(), after = texture(), fallback = texture(), transformed = texture();
    // The tiles are not in directive order, and the one for offset -1 is 0.01 s off its exact
    // time, which still has to match. At offset 3 there is just a well tile, so that offset counts
    // as not found and gives null or the fallback.
    const std::vector<FxImageTile> tiles = {clipTile(1.0, texture()), clipTile(1.0 + 2 / 24.0, after),
                                            clipTile(1.0 - 1 / 24.0 + 0.01, before), wellTile(1.0 + 3 / 24.0)};
    const std::string source = framesShader(R"(// #frames offsets="2, -1, 3")");
    const FxTime time = FxTime::fromSeconds(1.0);
    // The step from one offset to the next. If it is given as 0 the lookup asks for 1.033, 0.983
    // and 1.05 s, and the nearest clip tiles are 0.033, 0.015 and 0.033 s away, too far to match.
    const double frame = 1 / 24.0;

    EXPECT_EQ(LumethNeighborFrameTextures(source, tiles, time, device, nullptr, nullptr, frame),
              (std::vector<std::shared_ptr<GPUTexture>>{after, before, nullptr}));
    EXPECT_EQ(LumethNeighborFrameTextures(source, tiles, time, device, fallback, nullptr, frame),
              (std::vector<std::shared_ptr<GPUTexture>>{after, before, fallback}));

    // The transform replaces what it answers for and keeps what it declines.
    const LumethTextureTransform transform = [&](const std::shared_ptr<GPUTexture>& in) {
        // A null result means the transform declines. The untransformed texture is then kept, so
        // before and the fallback stay in the list.
        return in == after ? transformed : nullptr;
    };
    EXPECT_EQ(LumethNeighborFrameTextures(source, tiles, time, device, fallback, transform, frame),
              (std::vector<std::shared_ptr<GPUTexture>>{transformed, before, fallback}));

    // Without a known frame duration the lookup steps 1/60 s and finds nothing here.
    EXPECT_EQ(LumethNeighborFrameTextures(source, tiles, time, device, nullptr, nullptr, 0),
              (std::vector<std::shared_ptr<GPUTexture>>{nullptr, nullptr, nullptr}));
    // Without a device, or without a directive, the list itself is empty. That differs from a list
    // with null entries, which keeps one place per offset.
    EXPECT_TRUE(LumethNeighborFrameTextures(source, tiles, time, nullptr, fallback, nullptr, frame).empty());
    EXPECT_TRUE(LumethNeighborFrameTextures(kImage, tiles, time, device, fallback, nullptr, frame).empty());
}

TEST(LumethMiniViewerRequestPath, LivesInThePrivateRuntimeFolderPerInstance) {
    const std::string path = LumethMiniViewerRequestPathForUUID("1B4E28BA-2FA1-41D2-883F-0016D3CCA427");
    EXPECT_EQ(path, QVMiniViewerFeedRequestPath("mesh", "1B4E28BA-2FA1-41D2-883F-0016D3CCA427"));
    EXPECT_EQ(path, (*userRuntimeDirectory() / "mesh-miniviewer-request-1B4E28BA-2FA1-41D2-883F-0016D3CCA427.json").string());
    // The identifier becomes part of a file name, so text that is not a UUID gives an empty path
    // and cannot lead out of the folder.
    EXPECT_EQ(LumethMiniViewerRequestPathForUUID(""), "");
    EXPECT_EQ(LumethMiniViewerRequestPathForUUID("../../etc/x"), "");
}

// The effect host, driven by the loaded plug-in's own state and requests, hands back the
// neighbour frames at the requested media times, and the lookup finds them again in order.
TEST(LumethInputSchedulingThroughTheHost, DeliversNeighbourFramesAtTheirMediaTimes) {
    constexpr std::uint32_t width = 48, height = 8;
    FxEffectHost host(FxPlugInLibrary::load(LUMETH_PLUGIN_MODULE), "LumethPlugin",
                      {width, height, FxSurfacePixelFormat::bgra8, 24, 20});
    QVTimeline timeline;
    // The directive names the later frame first, so the checks below notice if the host or the
    // lookup sorts by time.
    timeline.lanes.push_back(codeLane("Lumeth", framesShader(R"(// #frames offsets="2, -1")")));
    host.setParameter(std::to_string(kQVTimelineParameterID), QVTimeline::jsonFromTimeline(timeline));
    // Four bytes per pixel, all 255. The plain white of the well cannot be mistaken for a frame of
    // the test pattern.
    FxHostImage white{width, height, std::vector<std::uint8_t>(width * height * 4, 255)};
    host.setImageWell(LumethParameterID::from, std::make_shared<FxStillFrameSource>(white));

    FxTestPatternSource clip(width, height);
    const FxTime time{240000, 24000};
    const auto inputs = host.prepareFrame(time, clip);
    const auto& sources = inputs.sources;
    // The clip, the From well and the two neighbours. Tiles are not padded for the empty well, so
    // the neighbours start at index 2 here, not 3.
    ASSERT_EQ(sources.size(), 4u);  // the "To" well is empty and delivers nothing
    EXPECT_EQ(sources[0].mediaTime, time);
    EXPECT_EQ(sources[1].imageSource, FxImageSource::imageParameter);
    EXPECT_EQ(sources[1].parameterID, LumethParameterID::from);
    const double expectedSeconds[] = {10.0, 10.0, 10.0 + 2 / 24.0, 10.0 - 1 / 24.0};
    for (std::size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(sources[i].mediaTime.seconds(), expectedSeconds[i], 1e-9);
        // White is what the well tile must show. For a clip tile the pattern's own frame at the
        // expected time replaces it, so a tile with the right time but the wrong picture fails.
        FxHostImage expected = white;
        if (sources[i].imageSource == FxImageSource::clip) {
            EXPECT_EQ(sources[i].mediaTime.timescale, 24000);
            ASSERT_TRUE(clip.frameAt(expectedSeconds[i], expected));
        }
        std::vector<std::uint8_t> pixels(width * height * 4);
        sources[i].texture->getBytes(pixels.data(), width * 4, {0, 0, width, height});
        EXPECT_EQ(pixels, expected.rgba);
    }
    FxHostImage earlier, later;
    clip.frameAt(10.0 - 1 / 24.0, earlier);
    clip.frameAt(10.0 + 2 / 24.0, later);
    ASSERT_NE(earlier.rgba, later.rgba);  // the pixel check tells the two neighbours apart

    EXPECT_EQ(LumethCurrentFrameTile(sources, time), &sources[0]);
    // Uses the shader text that was sent to the host, so the lookup parses the same directive as
    // the scheduler and must return the two neighbour tiles in its order, 2 before -1.
    EXPECT_EQ(LumethNeighborFrameTextures(timeline.lanes[0].codeString, sources, time, GPUDevice::systemDefault(),
                                          nullptr, nullptr, 1 / 24.0),
              (std::vector<std::shared_ptr<GPUTexture>>{sources[2].texture, sources[3].texture}));
}

}  // namespace
}  // namespace vantrel
