/*
 * Checks the media helpers against fixed inputs: channel numbers turned into zero-based indices,
 * the format used for a track without a description, video recognition by extension, and the place
 * of a support file. The tests call free functions directly, and the last one points the data
 * folder at a temporary directory first.
 */
#include "Vantrel_Quen_FCP/Media/MediaHelpers.hpp"

#include <gtest/gtest.h>

#include "Vantrel_Quen_FCP/Media/ApplicationSupport.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

TEST(MediaHelpers, ChannelIndicesFollowTheEditorsNumbering) {
    using Channels = std::optional<std::vector<std::int64_t>>;
    struct Case {
        const char* name;
        Channels channels;
        std::uint32_t channelCount;
        std::vector<std::uint32_t> expected;
    };
    // Number n becomes index n - 1 and is kept only when n lies in 1 to channelCount, so {4, -1,
    // 1} on four channels gives 3, then 0. A missing list means every channel, while an empty list
    // means none.
    const Case cases[] = {
        {"no list is every channel of the media", std::nullopt, 2, {0, 1}},
        {"no list on six channels", std::nullopt, 6, {0, 1, 2, 3, 4, 5}},
        {"both of two", Channels{{1, 2}}, 2, {0, 1}},
        {"beyond the track", Channels{{3}}, 2, {}},
        {"duplicates stay", Channels{{2, 2}}, 2, {1, 1}},
        {"channel 0 does not exist", Channels{{0}}, 2, {}},
        {"empty list", Channels{std::vector<std::int64_t>{}}, 2, {}},
        {"order kept, strays dropped", Channels{{4, -1, 1}}, 4, {3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(channelIndices(c.channels, c.channelCount), c.expected);
    }
}

TEST(MediaHelpers, TrackFormatFallsBackToMono48k) {
    EXPECT_EQ(loadFormatDescriptions(AssetReader::AudioTrack{}), (std::pair<std::uint32_t, double>{1, 48000.0}));
    EXPECT_EQ(loadFormatDescriptions(AssetReader::AudioTrack{AudioFormat{44100, 6}}),
              (std::pair<std::uint32_t, double>{6, 44100.0}));
}

TEST(MediaHelpers, VideoContainersAreKnownInAnyCase) {
    for (const char* name : {"a.mov", "a.MOV", "b.Mp4", "c.m4v", "d.mxf", "e.MTS", "f.avi"}) {
        EXPECT_TRUE(isVideoContainer(name)) << name;
    }
    // Only the last extension counts, so "a.mov.wav" is no video, and a bare "mov" has no
    // extension.
    for (const char* name : {"a.wav", "a.aif", "mov", "a.mov.wav", "noextension"}) {
        EXPECT_FALSE(isVideoContainer(name)) << name;
    }
}

TEST(MediaHelpers, ApplicationSupportFileLivesInTheVantrelFolder) {
    testing::TemporaryFolder home;
    testing::ScopedEnvironment data("XDG_DATA_HOME", home.path().string());
    const auto url = applicationSupportURL("font_favorites.json");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->filename(), "font_favorites.json");
    EXPECT_EQ(url->parent_path().filename(), "Vantrel");
    // Asking for the path must not create the folder.
    EXPECT_FALSE(std::filesystem::exists(url->parent_path()));
}

}  // namespace
}  // namespace vantrel
