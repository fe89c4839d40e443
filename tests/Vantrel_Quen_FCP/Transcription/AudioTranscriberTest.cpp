/*
 * Checks that loadSamples returns just the first channel of a WAV file as floats, and that its two
 * kinds of failure arrive as different exception types.
 */
#include "Vantrel_Quen_FCP/Transcription/AudioTranscriber.hpp"

#include <gtest/gtest.h>

#include "Platform/Media/MediaError.hpp"
#include "Vantrel_Quen_FCP/Media/TranscriptionError.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

using testing::TemporaryFolder;

TEST(AudioTranscriber, LoadsTheFirstChannelOfASegmentFile) {
    TemporaryFolder folder;
    const auto path = folder / "segment.wav";
    // The second channel is a constant -1, so mixing the channels would show at once: an average
    // would make sample 0 -0.5 instead of 0.
    testing::writeWav(path, {16000, 2}, 32000,
                      [](std::uint32_t c, std::int64_t i) { return c == 0 ? float(i) * 1e-5f : -1.0f; });
    const std::vector<float> samples = AudioTranscriber::loadSamples(path);
    ASSERT_EQ(samples.size(), 32000u);
    EXPECT_EQ(samples[0], 0.0f);
    // An exact comparison: the ramp must come back bit for bit, without rounding to a coarser
    // sample format on the way.
    EXPECT_EQ(samples[31999], 31999 * 1e-5f);
}

TEST(AudioTranscriber, LoadingFailsForEmptyOrMissingFiles) {
    TemporaryFolder folder;
    const auto empty = folder / "empty.wav";
    // Closed before any frame is written, so the file exists but holds no samples.
    AudioFileWriter(empty, {16000, 1}).close();
    try {
        AudioTranscriber::loadSamples(empty);
        ADD_FAILURE() << "loaded";
    } catch (const TranscriptionError& error) {
        EXPECT_EQ(error.domain(), "AudioTranscriber");
        EXPECT_EQ(error.code(), 1);
        EXPECT_STREQ(error.what(), "Could not allocate audio buffer");
    }
    EXPECT_THROW(AudioTranscriber::loadSamples(folder / "missing.wav"), MediaError);
}

}  // namespace
}  // namespace vantrel
