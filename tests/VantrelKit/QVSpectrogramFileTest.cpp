/*
 * Writes small analysis files into a temporary folder, opens them and checks what comes back:
 * interpolated bands, normalized levels, flow between frames and waveform windows. Most reads go
 * through the handle that the sample writer returns, with times on the clip's own clock, which
 * starts at 10 s. The other tests cover refused input, files replaced while open, and which source
 * ids may become file names.
 */
#include "VantrelKit/QVSpectrogramFile.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

using testing::ScopedEnvironment;
using testing::TemporaryFolder;

// Three frames of four bands, 0.1 s apart, starting at 10 s; band b of frame f is (f + 1) × (b + 1) / 20.
QVSpectrogramHandle writeSample(const std::filesystem::path& path, float scale = 1) {
    // Bands are stored frame after frame, so band b of frame f is at f * 4 + b. At scale 1, band 3
    // of frame 1 is 2 * 4 / 20 = 0.4.
    std::vector<float> bands;
    for (int f = 0; f < 3; ++f) {
        for (int b = 0; b < 4; ++b) bands.push_back(scale * float((f + 1) * (b + 1)) / 20);
    }
    const std::vector<float> waveform{0, 1, 0, -1, 0, 1, 0, -1};
    std::string error;
    // A failed write is only recorded here, so callers assert the returned handle before they use
    // it.
    EXPECT_TRUE(QVSpectrogramWriteWithWaveform(path, bands, 3, 4, waveform, waveform.size(), 0.1, 10.0, -85, -15, 40,
                                               &error))
        << error;
    return QVSpectrogramOpen(path);
}

TEST(QVSpectrogramFile, WritesAndSamplesBandsLevelsFlowAndWaveform) {
    TemporaryFolder folder;
    const auto handle = writeSample(folder / "a.qvsg");
    ASSERT_TRUE(handle);
    EXPECT_EQ(QVSpectrogramNumBands(handle), 4u);
    EXPECT_EQ(QVSpectrogramNumFrames(handle), 3u);
    EXPECT_DOUBLE_EQ(QVSpectrogramHopSeconds(handle), 0.1);

    float four[4] = {};
    ASSERT_TRUE(QVSpectrogramSampleAtTime(handle, 10.05, four, 4));  // halfway between frames 0 and 1
    EXPECT_FLOAT_EQ(four[3], (0.2f + 0.4f) / 2);
    float two[2] = {};
    // Frame 2 holds 0.15, 0.3, 0.45 and 0.6, so the two pairs give 0.3 and 0.6.
    ASSERT_TRUE(QVSpectrogramSampleAtTime(handle, 10.2, two, 2));  // fewer bands: the larger of each pair
    EXPECT_FLOAT_EQ(two[0], 3 * 2 / 20.0f);
    EXPECT_FLOAT_EQ(two[1], 3 * 4 / 20.0f);
    float eight[8] = {};
    ASSERT_TRUE(QVSpectrogramSampleAtTime(handle, 10.0, eight, 8));  // more bands: each repeats
    EXPECT_FLOAT_EQ(eight[6], 4 / 20.0f);
    // Times before the first frame are refused, and so is 10.3, one whole hop after the last frame
    // at 10.2.
    EXPECT_FALSE(QVSpectrogramSampleAtTime(handle, 9.99, four, 4));
    EXPECT_FALSE(QVSpectrogramSampleAtTime(handle, 10.3, four, 4));

    // The file was written with a range of -85 to -15 dB, so -50 gives 35 / 70 = 0.5. Levels
    // outside the range are clamped to 0 and 1.
    EXPECT_DOUBLE_EQ(QVSpectrogramNormalizedForDB(handle, -50), 0.5);
    EXPECT_DOUBLE_EQ(QVSpectrogramNormalizedForDB(handle, -100), 0.0);
    EXPECT_DOUBLE_EQ(QVSpectrogramNormalizedForDB(handle, 0), 1.0);

    // Frame 1 rose over frame 0 by (b + 1) / 20 in every band.
    EXPECT_NEAR(QVSpectrogramFlowAtTime(handle, 10.1, 0, 4, 0), (1 + 2 + 3 + 4) / 20.0 / 4, 1e-6);
    // Band 3 rises from 0.2 to 0.4, but the last argument is a floor, so the rise counts from 0.3
    // and gives 0.1.
    EXPECT_NEAR(QVSpectrogramFlowAtTime(handle, 10.1, 3, 4, 0.3), 0.4 - 0.3, 1e-6);
    // The first frame has no earlier one to rise from, and the empty band range below must not
    // divide by zero; both give 0.
    EXPECT_EQ(QVSpectrogramFlowAtTime(handle, 10.0, 0, 4, 0), 0.0);
    EXPECT_EQ(QVSpectrogramFlowAtTime(handle, 10.1, 2, 2, 0), 0.0);

    float wave[3] = {};
    // The window is centred on its time: 10.025 with a length of 0.05 runs from 10.0 to 10.05, and
    // at 40 samples a second three points fall on samples 0, 1 and 2.
    ASSERT_TRUE(QVSpectrogramWaveformWindowAtTime(handle, 10.025, 0.05, wave, 3));  // samples 0, 1, 2
    EXPECT_NEAR(wave[0], 0, 1e-6);
    EXPECT_NEAR(wave[1], 1, 1e-6);
    EXPECT_NEAR(wave[2], 0, 1e-6);
    // Unlike band sampling, a window before the start succeeds and reads as silence; only its
    // length can make it fail here.
    ASSERT_TRUE(QVSpectrogramWaveformWindowAtTime(handle, 9.0, 0.05, wave, 3));
    EXPECT_FLOAT_EQ(wave[1], 0);
    EXPECT_FALSE(QVSpectrogramWaveformWindowAtTime(handle, 10.0, 0, wave, 3));
}

TEST(QVSpectrogramFile, RefusesDamagedFilesAndKeepsOpenHandlesWhenReplaced) {
    TemporaryFolder folder;
    const auto path = folder / "a.qvsg";
    const auto first = writeSample(path);
    ASSERT_TRUE(first);
    // Republished under the same name: the old handle still reads the old analysis.
    const auto second = writeSample(path, 2);
    float band = 0;
    ASSERT_TRUE(QVSpectrogramSampleAtTime(first, 10.0, &band, 1));
    ASSERT_TRUE(QVSpectrogramSampleAtTime(second, 10.0, &band, 1));
    EXPECT_FLOAT_EQ(band, 2 * 4 / 20.0f);

    std::string error;
    // Five values cannot fill 2 frames of 3 bands. The writer has to explain this in the error and
    // leave no file behind.
    EXPECT_FALSE(QVSpectrogramWriteWithWaveform(folder / "b.qvsg", std::vector<float>(5), 2, 3, {}, 0, 0.1, 0, -85,
                                                -15, 1, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "b.qvsg"));

    const auto size = std::filesystem::file_size(path);
    // Removing one float from the end leaves the header intact, so the length must be checked
    // against what the header declares.
    std::filesystem::resize_file(path, size - 4);
    EXPECT_FALSE(QVSpectrogramOpen(path));
    // The text is longer than a header, so it is refused for its content and not its size. The
    // temporary stream closes at the end of this statement, before the file is opened.
    std::ofstream(folder / "c.qvsg") << "QVSX not an analysis, but long enough to hold a header of sixty-four bytes";
    EXPECT_FALSE(QVSpectrogramOpen(folder / "c.qvsg"));
    EXPECT_FALSE(QVSpectrogramOpen(folder / "missing.qvsg"));
    EXPECT_EQ(QVSpectrogramNumBands(nullptr), 0u);
}

TEST(QVSpectrogramFile, OnlyPlainIdsNameFiles) {
    TemporaryFolder root;
    ScopedEnvironment container("VANTREL_GROUP_CONTAINER", root.path().string());
    EXPECT_EQ(QVSpectrogramURLForSourceID("show_dialogue"), root / "Pallix" / "Sources" / "show_dialogue.qvsg");
    // The explicit length 3 keeps the NUL inside the id; without it the string would end after
    // "a". With the 127-character id accepted below, 128 is the first length refused.
    for (const std::string& id : {std::string(), std::string("."), std::string(".."), std::string("../x"),
                                 std::string("a/b"), std::string("a\0b", 3), std::string(128, 'a')}) {
        EXPECT_FALSE(QVSpectrogramURLForSourceID(id)) << id;
    }
    EXPECT_TRUE(QVSpectrogramURLForSourceID(std::string(127, 'a')));
}

}  // namespace
}  // namespace vantrel
