/*
 * Checks how a Spectrogram's levels become an image and an analysis file. The tests fill the
 * struct's public fields by hand, call rasterize, and compare the pixels with entries of the same
 * palette table, so apart from the palette test no colour is written out twice. One-band
 * spectrograms isolate the grouping of frames into columns, while a three-band one shows the row
 * order. The last test writes a file and reads it back through the QVSpectrogram C functions.
 */
#include "Vantrel_Quen_FCP/Audio/Analysis/Spectrogram.hpp"

#include <gtest/gtest.h>

#include "Vantrel_Quen_FCP/Audio/Analysis/PallixSourceError.hpp"
#include "VantrelKit/QVSpectrogramFile.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

// The table is flat, three values per level, so level 128 sits at positions 384 to 386.
std::array<int, 3> lutEntry(std::size_t index) {
    const auto& lut = Spectrogram::paletteLUT();
    return {lut[index * 3], lut[index * 3 + 1], lut[index * 3 + 2]};
}

// One band whose value in frame f is values[f].
Spectrogram oneBand(std::vector<float> values) {
    Spectrogram s;
    // The size has to be taken before values is moved into data below; afterwards it would no
    // longer be reliable.
    s.numFrames = std::int64_t(values.size());
    s.numBands = 1;
    s.hopSeconds = 1.0 / 60;
    s.data = std::move(values);
    return s;
}

std::array<int, 3> pixel(const Spectrogram::Image& image, std::int64_t column, std::int64_t row) {
    const auto& p = *image.pixels;
    // Pixels are stored row by row, three bytes each: in an image 4 wide, column 1 of row 2 starts
    // at 3 * (1 + 2 * 4) = 27.
    const std::size_t at = std::size_t(3 * (column + row * image.width));
    return {p[at], p[at + 1], p[at + 2]};
}

TEST(Spectrogram, PaletteRunsFromNightToPaleGold) {
    EXPECT_EQ(lutEntry(0), (std::array<int, 3>{5, 5, 20}));
    EXPECT_EQ(lutEntry(128), (std::array<int, 3>{166, 33, 114}));
    EXPECT_EQ(lutEntry(255), (std::array<int, 3>{252, 242, 191}));
}

TEST(Spectrogram, ColumnsTakeTheLoudestFrameOfTheirGroup) {
    // Frame f holds f / 10, so a column shows its group's last frame.
    std::vector<float> values;
    for (int f = 0; f < 10; ++f) values.push_back(float(f) / 10);
    const Spectrogram s = oneBand(values);

    struct Case {
        const char* name;
        std::int64_t maxColumns;
        std::optional<std::pair<std::int64_t, std::int64_t>> range;
        std::vector<int> lastFrames;  // per column
    };
    // Column i ends just before frame floor((i + 1) * frames / columns). Ten frames in four
    // columns give the bounds 2, 5, 7 and 10, hence last frames 1, 4, 6 and 9. Ranges are half
    // open and clamped first: -5 to 4 becomes frames 0 to 3.
    const Case cases[] = {
        {"four columns over ten frames", 4, std::nullopt, {1, 4, 6, 9}},
        {"no column limit draws one", 0, std::nullopt, {9}},
        {"more columns than frames", 50, std::nullopt, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"range cut at the frames", 10, std::pair<std::int64_t, std::int64_t>{7, 100}, {7, 8, 9}},
        {"negative start", 2, std::pair<std::int64_t, std::int64_t>{-5, 4}, {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = s.rasterize(c.maxColumns, c.range);
        ASSERT_TRUE(image.pixels);
        ASSERT_EQ(image.width, std::int64_t(c.lastFrames.size()));
        EXPECT_EQ(image.height, 1);
        for (std::size_t i = 0; i < c.lastFrames.size(); ++i) {
            // This repeats the float arithmetic that built the values. Levels such as 0.2 * 255
            // lie right at a whole number, where a double could truncate to the neighbouring
            // entry.
            const auto level = std::size_t(float(c.lastFrames[i]) / 10 * 255.0f);
            EXPECT_EQ(pixel(image, std::int64_t(i), 0), lutEntry(level)) << "column " << i;
        }
    }
}

TEST(Spectrogram, HighestBandOnTopAndLevelsMapToTheTable) {
    Spectrogram s;
    s.numFrames = 1;
    s.numBands = 3;
    s.data = {0.0f, 0.5f, 1.0f};
    const auto image = s.rasterize(10);
    ASSERT_EQ(image.height, 3);
    EXPECT_EQ(pixel(image, 0, 0), lutEntry(255));
    // 0.5 * 255 is 127.5, and the level is truncated, not rounded.
    EXPECT_EQ(pixel(image, 0, 1), lutEntry(127));
    EXPECT_EQ(pixel(image, 0, 2), lutEntry(0));

    for (const auto& empty : {oneBand({}), oneBand({0.5f})}) {
        const auto none = empty.rasterize(4, std::pair<std::int64_t, std::int64_t>{3, 3});
        EXPECT_FALSE(none.pixels);
        EXPECT_EQ(none.width, 0);
        EXPECT_EQ(none.height, 0);
    }
    EXPECT_FALSE(oneBand({}).rasterize(4).pixels);

    // The stop is requested before the call, so the outcome doesn't depend on timing.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(oneBand({0.5f, 0.5f}).rasterize(4, std::nullopt, stop.get_token()).pixels);
}

TEST(Spectrogram, WritesAnAnalysisFileThePluginsRead) {
    testing::TemporaryFolder folder;
    Spectrogram s = oneBand({0.25f, 0.75f});
    s.floorDB = -85;
    s.ceilingDB = -15;
    s.waveformSampleRate = 12000;
    s.waveform = {0.5f, -0.5f};
    s.write(folder / "a.qvsg", 10.0);
    const auto handle = QVSpectrogramOpen(folder / "a.qvsg");
    ASSERT_TRUE(handle);
    EXPECT_EQ(QVSpectrogramNumFrames(handle), 2u);
    EXPECT_DOUBLE_EQ(QVSpectrogramStartSeconds(handle), 10.0);
    float value = 0;
    // With the file starting at 10 s and a hop of 1/60 s, this time is that of frame 1, whose
    // value is 0.75.
    ASSERT_TRUE(QVSpectrogramSampleAtTime(handle, 10.0 + 1.0 / 60, &value, 1));
    EXPECT_FLOAT_EQ(value, 0.75f);

    try {
        s.write(folder / "missing folder" / "a.qvsg", 0);
        ADD_FAILURE() << "no error";
    } catch (const PallixSourceError& error) {
        EXPECT_EQ(error.kind(), PallixSourceError::Kind::writeFailed);
    }
}

}  // namespace
}  // namespace vantrel
