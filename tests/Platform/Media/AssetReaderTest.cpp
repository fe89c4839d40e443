/*
 * Checks which audio frames a reader delivers from WAV files and from movies encoded with FFmpeg.
 * The fixture writes three seconds of 48 kHz stereo whose first channel changes from silence to a
 * loud tone at one second, which makes a shifted read visible. Tests follow the reader's order of
 * use: choose a time range if wanted, set the output track and format, start, pull buffers until
 * none comes, then look at the status.
 */
#include "Platform/Media/AssetReader.hpp"

#include <gtest/gtest.h>

#include "Platform/Media/MediaError.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

using testing::TemporaryFolder;

// Joins the interleaved buffers, so the result holds frames times channels values. An empty result
// from the reader ends the loop whatever the cause; callers check status() to tell completion from
// failure.
std::vector<float> readAll(AssetReader& reader) {
    std::vector<float> all;
    while (auto buffer = reader.copyNextSampleBuffer()) {
        all.insert(all.end(), buffer->begin(), buffer->end());
    }
    return all;
}

// Channel 0 is silent for the first second and loud after it; channel 1 is a steady quiet tone.
// The step shows where a read really starts.
float stepAndTone(std::uint32_t channel, std::int64_t frame) {
    if (channel == 0) {
        return frame < 48000 ? 0.0f : testing::sine(1000, 48000, frame, 0.8);
    }
    return testing::sine(440, 48000, frame, 0.1);
}

class AssetReaderMovies : public ::testing::Test {
protected:
    void SetUp() override {
        source_ = folder_ / "source.wav";
        testing::writeWav(source_, {48000, 2}, 3 * 48000, stepAndTone);
    }
    TemporaryFolder folder_;
    std::filesystem::path source_;
};

TEST_F(AssetReaderMovies, ReadsARangeOfAMovieToTheFrame) {
    const auto movie = folder_ / "take.mov";
    // Uncompressed float audio survives the encoding bit for bit, which is what allows the exact
    // comparisons below.
    ASSERT_TRUE(testing::encodeWithFFmpeg(source_, movie, {"-c:a", "pcm_f32le"}));

    AssetReader reader(movie);
    ASSERT_EQ(reader.audioTracks().size(), 1u);
    ASSERT_TRUE(reader.audioTracks()[0].format);
    EXPECT_EQ(*reader.audioTracks()[0].format, (AudioFormat{48000, 2}));

    // The arguments are start and duration: frames 24000 up to 72000 of the source, so the step
    // falls in the middle of what is read.
    reader.setTimeRange(0.5, 1.0);
    reader.setOutput(0, {48000, 2});
    ASSERT_TRUE(reader.startReading());
    const std::vector<float> all = readAll(reader);
    EXPECT_EQ(reader.status(), AssetReader::Status::completed);
    ASSERT_EQ(all.size(), 2u * 48000);
    // The 1000 Hz tone repeats every 48 frames; a stride of 101 moves on by 5 within that period,
    // so the checks land on varied phases.
    for (std::int64_t i = 0; i < 48000; i += 101) {
        ASSERT_EQ(all[2 * i], stepAndTone(0, 24000 + i)) << i;
        ASSERT_EQ(all[2 * i + 1], stepAndTone(1, 24000 + i)) << i;
    }
}

TEST_F(AssetReaderMovies, KeepsCompressedAudioInPlace) {
    const auto movie = folder_ / "take.mp4";
    ASSERT_TRUE(testing::encodeWithFFmpeg(source_, movie, {"-c:a", "aac", "-b:a", "192k"}));

    AssetReader reader(movie);
    reader.setTimeRange(0.75, 0.5);
    reader.setOutput(0, {48000, 2});
    ASSERT_TRUE(reader.startReading());
    const std::vector<float> all = readAll(reader);
    ASSERT_EQ(all.size(), 2u * 24000);
    // The step at 1.0 s lies 0.25 s into the range; the encoder may smear it by a few samples only.
    std::int64_t onset = -1;
    for (std::int64_t i = 0; i < 24000; ++i) {
        if (std::abs(all[2 * i]) > 0.2f) {
            onset = i;
            break;
        }
    }
    // 0.25 s at 48 kHz is frame 12000, and 48 frames allow one millisecond of error.
    EXPECT_NEAR(double(onset), 12000.0, 48.0);
}

TEST_F(AssetReaderMovies, ResamplesToTheChosenRate) {
    AssetReader reader(source_);
    // The range is measured in source time, so two seconds become 2 * 16000 = 32000 frames at the
    // output rate.
    reader.setTimeRange(1.0, 2.0);
    reader.setOutput(0, {16000, 2});
    ASSERT_TRUE(reader.startReading());
    const std::vector<float> all = readAll(reader);
    EXPECT_EQ(all.size(), 2u * 32000);
}

TEST_F(AssetReaderMovies, EmptyRangeCompletesWithNothing) {
    AssetReader reader(source_);
    // A negative duration counts as an empty range, not as an error: starting succeeds and the
    // reader completes at once.
    reader.setTimeRange(1.0, -3.0);
    reader.setOutput(0, {48000, 2});
    ASSERT_TRUE(reader.startReading());
    EXPECT_FALSE(reader.copyNextSampleBuffer());
    EXPECT_EQ(reader.status(), AssetReader::Status::completed);
}

TEST_F(AssetReaderMovies, RangeBeyondTheEndReadsWhatThereIs) {
    AssetReader reader(source_);
    reader.setTimeRange(2.5, 10.0);
    reader.setOutput(0, {48000, 2});
    ASSERT_TRUE(reader.startReading());
    // Only 0.5 s remains after 2.5 s, which is 24000 frames; the rest is not padded with silence.
    EXPECT_EQ(readAll(reader).size(), 2u * 24000);
    EXPECT_EQ(reader.status(), AssetReader::Status::completed);
}

TEST_F(AssetReaderMovies, CancelledReaderGivesNothingMore) {
    AssetReader reader(source_);
    reader.setOutput(0, {48000, 2});
    ASSERT_TRUE(reader.startReading());
    // One buffer is taken first, so the cancel arrives in the middle of a read and not before it.
    ASSERT_TRUE(reader.copyNextSampleBuffer());
    reader.cancelReading();
    EXPECT_FALSE(reader.copyNextSampleBuffer());
    EXPECT_EQ(reader.status(), AssetReader::Status::cancelled);
}

TEST(AssetReader, MovieWithoutSoundHasNoAudioTracks) {
    TemporaryFolder folder;
    const auto movie = folder / "picture.mov";
    ASSERT_TRUE(testing::writeSilentMovie(movie));
    AssetReader reader(movie);
    EXPECT_TRUE(reader.audioTracks().empty());
    EXPECT_THROW(reader.setOutput(0, {48000, 1}), MediaError);
}

TEST(AssetReader, StartWithoutOutputFails) {
    TemporaryFolder folder;
    const auto path = folder / "a.wav";
    testing::writeWav(path, {8000, 1}, 800, [](std::uint32_t, std::int64_t) { return 0.1f; });
    AssetReader reader(path);
    // Forgetting setOutput is reported through the return value and the status, whereas asking for
    // a track that does not exist throws.
    EXPECT_FALSE(reader.startReading());
    EXPECT_EQ(reader.status(), AssetReader::Status::failed);
}

}  // namespace
}  // namespace vantrel
