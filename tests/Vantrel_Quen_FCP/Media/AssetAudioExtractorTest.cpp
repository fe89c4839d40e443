/*
 * Runs the extractor on small media files made on the spot and checks the mono WAV it writes,
 * sample by sample where the audio is stored losslessly. The fixture makes a stereo WAV and a
 * movie with the same samples, and points TMPDIR at a folder of its own, so a test can look for
 * what a call left behind. The tests without the fixture hand buffers straight to convertTo16kMono
 * and touch no files.
 */
#include "Vantrel_Quen_FCP/Media/AssetAudioExtractor.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "Platform/Foundation/TaskCancellation.hpp"
#include "Platform/Media/AudioFileReader.hpp"
#include "Platform/Media/MediaError.hpp"
#include "Platform/Media/TemporaryDirectory.hpp"
#include "Vantrel_Quen_FCP/Media/TranscriptionError.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

using testing::ScopedEnvironment;
using testing::TemporaryFolder;

// Left: a 440 Hz tone. Right: a slow ramp. Every frame differs per channel, so a swap or a shift shows.
float left(std::int64_t frame) {
    return testing::sine(440, 48000, frame, 0.5);
}
float right(std::int64_t frame) {
    // One frame lowers the ramp by 1e-6, far more than the spacing of floats near 0.25, so a slip
    // of a single frame fails an exact comparison.
    return 0.25f - float(frame) * 1e-6f;
}

class AssetAudioExtractorTest : public ::testing::Test {
protected:
    // Both files hold two seconds, 96000 frames per channel. The movie stores 32-bit float PCM, so
    // its samples equal the WAV's and one set of expected values serves both. If encoding fails,
    // the fatal assertion keeps the test body from running.
    void SetUp() override {
        wav_ = media_ / "stereo.wav";
        testing::writeWav(wav_, {48000, 2}, 2 * 48000,
                          [](std::uint32_t c, std::int64_t i) { return c == 0 ? left(i) : right(i); });
        mov_ = media_ / "stereo.mov";
        ASSERT_TRUE(testing::encodeWithFFmpeg(wav_, mov_, {"-c:a", "pcm_f32le"}));
    }

    std::vector<std::filesystem::path> temporaryFiles() const {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(temporaryDirectory())) {
            files.push_back(entry.path());
        }
        return files;
    }

    TemporaryFolder media_;
    TemporaryFolder scratch_;
    // Declared after scratch_ because its initialiser reads that folder's path. Destruction runs
    // in reverse, so this guard ends before the folder it points to.
    ScopedEnvironment tmp_{"TMPDIR", scratch_.path().string()};
    std::filesystem::path wav_;
    std::filesystem::path mov_;
};

TEST_F(AssetAudioExtractorTest, KeepsTheSelectedChannelsOfTheRange) {
    using Channels = std::optional<std::vector<std::int64_t>>;
    struct Case {
        const char* name;
        Channels channels;
        std::function<float(std::int64_t)> expected;
    };
    const auto average = [](std::int64_t i) { return (0.0f + left(i) + right(i)) * 0.5f; };
    // Channel numbers count from 1. Of {0, 2, 5} just 2 names a channel of a stereo track, so the
    // right channel comes out at full level, not divided by three.
    const Case cases[] = {
        {"no selection: the media's channels, averaged", std::nullopt, average},
        {"right alone", Channels{{2}}, right},
        {"both: their average", Channels{{1, 2}}, average},
        {"numbers beyond the track dropped", Channels{{0, 2, 5}}, right},
    };
    for (const auto& source : {wav_, mov_}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(source.filename().string() + ": " + c.name);
            // Starts at 0.5 s and lasts 1.0 s: source frames 24000 up to but not including 72000.
            // Output sample i is therefore source frame 24000 + i.
            const auto file = AssetAudioExtractor::extract(source, c.channels, 0.5, 1.0);
            // The name carries a version 4 UUID in upper case; the fixed 4 and the 8, 9, A or B
            // are its version and variant digits.
            EXPECT_TRUE(
                std::regex_match(file.filename().string(),
                                 std::regex("qv_extracted_[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
                                            "[0-9A-F]{12}\\.wav")));
            EXPECT_EQ(file.parent_path(), temporaryDirectory());
            AudioFileReader reader(file);
            EXPECT_EQ(reader.processingFormat(), (AudioFormat{48000, 1}));
            const std::vector<float> samples = testing::readChannel(file);
            ASSERT_EQ(samples.size(), 48000u);
            for (std::size_t i = 0; i < samples.size(); i += 53) {
                ASSERT_EQ(samples[i], c.expected(24000 + std::int64_t(i))) << "frame " << i;
            }
        }
    }
}

TEST_F(AssetAudioExtractorTest, FailsWithItsOwnCodes) {
    TemporaryFolder folder;
    const auto picture = folder / "picture.mov";
    ASSERT_TRUE(testing::writeSilentMovie(picture));
    struct Case {
        const char* name;
        std::filesystem::path source;
        std::optional<std::vector<std::int64_t>> channels;
        int code;
        std::string message;  // names the file and what is wrong with it
    };
    // An empty selection differs from no selection: nullopt asks for the media's own channels,
    // while an empty list matches nothing and fails with code 11, as channel 3 of a stereo track
    // does.
    const Case cases[] = {
        {"channel 3 of a stereo track", mov_, std::vector<std::int64_t>{3}, 11,
         "None of the clip's chosen channels are in " + mov_.string() + "."},
        {"an empty selection", wav_, std::vector<std::int64_t>{}, 11,
         "None of the clip's chosen channels are in " + wav_.string() + "."},
        {"a movie without sound", picture, std::nullopt, 10, picture.string() + " has no audio."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            AssetAudioExtractor::extract(c.source, c.channels, 0, 1);
            // Reached when nothing was thrown. This failure is not fatal, so the remaining cases
            // still run.
            ADD_FAILURE() << "extracted";
        } catch (const TranscriptionError& error) {
            EXPECT_EQ(error.domain(), "AssetAudioExtractor");
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    EXPECT_TRUE(temporaryFiles().empty());
}

// A missing file surfaces as MediaError. An exception this catch does not match leaves the body,
// and GoogleTest reports it as a failure.
TEST_F(AssetAudioExtractorTest, MissingMediaIsThePlatformsFileNotFound) {
    try {
        AssetAudioExtractor::extract(media_ / "gone.mov", std::nullopt, 0, 1);
        ADD_FAILURE() << "extracted";
    } catch (const MediaError& error) {
        EXPECT_EQ(error.kind(), MediaError::Kind::fileNotFound);
    }
}

TEST_F(AssetAudioExtractorTest, EmptyRangeGivesAnEmptyFile) {
    // A negative duration counts as an empty range, not as an error: the result is still a
    // readable file, with zero frames.
    for (double duration : {0.0, -2.0}) {
        const auto file = AssetAudioExtractor::extract(mov_, std::nullopt, 1.0, duration);
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(AudioFileReader(file).length(), 0);
    }
}

TEST_F(AssetAudioExtractorTest, StopRequestEndsReadingAndLeavesThePartialFile) {
    std::stop_source stop;
    // Requested before the call, so the outcome does not hang on timing. One file remains
    // afterwards: the output is created before the stop takes effect, and removing it is left to
    // the caller.
    stop.request_stop();
    EXPECT_THROW(AssetAudioExtractor::extract(mov_, std::nullopt, 0, 2, stop.get_token()), CancellationError);
    const auto files = temporaryFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].filename().string().starts_with("qv_extracted_"));
}

// AAC is lossy and its encoder puts extra samples ahead of the audio, so equality cannot be asked
// for. The test compares the shape of two waveforms over the same stretch; a lead-in left
// uncorrected would shift the words and lower the match.
TEST_F(AssetAudioExtractorTest, CompressedSpeechInAMovieLinesUpWithItsSource) {
    const auto speech = media_ / "speech.wav";
    ASSERT_TRUE(testing::writeSpeech(speech, "Every clip keeps its words in the right place on the timeline."));
    const auto movie = media_ / "speech.mp4";
    ASSERT_TRUE(testing::encodeWithFFmpeg(speech, movie, {"-ac", "2", "-ar", "48000", "-c:a", "aac", "-b:a", "160k"}));

    // The reference: the same stretch read straight from the speech file, at the engine's rate.
    AudioFileReader original(speech);
    const double rate = original.processingFormat().sampleRate;
    auto reference = AudioPCMBuffer::make(original.processingFormat(), std::uint64_t(rate * 1.5));
    original.setFramePosition(std::int64_t(rate * 0.4));
    original.read(*reference, reference->frameCapacity());
    const AudioPCMBuffer expected = AssetAudioExtractor::convertTo16kMono(std::move(*reference));

    const auto file = AssetAudioExtractor::extract(movie, std::vector<std::int64_t>{1, 2}, 0.4, 1.5);
    AudioFileReader extractedReader(file);
    auto extracted = AudioPCMBuffer::make(extractedReader.processingFormat(), std::uint64_t(extractedReader.length()));
    extractedReader.read(*extracted, extracted->frameCapacity());
    const AudioPCMBuffer actual = AssetAudioExtractor::convertTo16kMono(std::move(*extracted));

    ASSERT_EQ(actual.format(), (AudioFormat{16000, 1}));
    ASSERT_NEAR(double(actual.frameLength()), 24000.0, 2.0);
    const std::size_t count = std::min(actual.frameLength(), expected.frameLength());
    // Normalised correlation: dot over the root of both energies is 1 for equal shapes whatever
    // their loudness and near 0 for unrelated ones. A level change is accepted, a time shift is
    // not.
    double dot = 0, a2 = 0, b2 = 0;
    for (std::size_t i = 0; i < count; ++i) {
        dot += double(actual.channelData(0)[i]) * expected.channelData(0)[i];
        a2 += double(actual.channelData(0)[i]) * actual.channelData(0)[i];
        b2 += double(expected.channelData(0)[i]) * expected.channelData(0)[i];
    }
    ASSERT_GT(b2, 1.0) << "the stretch should hold speech";
    EXPECT_GT(dot / std::sqrt(a2 * b2), 0.95);
}

TEST(AssetAudioExtractor, SixteenKilohertzMonoPassesThroughAsTheSameBuffer) {
    auto buffer = AudioPCMBuffer::make({16000, 1}, 100);
    buffer->setFrameLength(100);
    // Moving the buffer hands over its storage, so this address must come back; a different one
    // would mean the samples were copied.
    const float* samples = buffer->channelData(0);
    const AudioPCMBuffer result = AssetAudioExtractor::convertTo16kMono(std::move(*buffer));
    EXPECT_EQ(result.channelData(0), samples);
}

TEST(AssetAudioExtractor, ConvertsToSixteenKilohertzMono) {
    struct Case {
        const char* name;
        AudioFormat from;
        std::uint32_t frames;
        std::uint32_t maximum;
    };
    // The maximum is frames * 16000 / source rate, for example 44100 * 16000 / 44100 = 16000. The
    // checks below let the converter return up to 1% fewer, here 15840.
    const Case cases[] = {
        {"48 kHz stereo, one second", {48000, 2}, 48000, 16000},
        {"44.1 kHz mono, one second", {44100, 1}, 44100, 16000},
        {"16 kHz stereo", {16000, 2}, 1600, 1600},
        {"8 kHz mono", {8000, 1}, 8000, 16000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = AudioPCMBuffer::make(c.from, c.frames);
        buffer->setFrameLength(c.frames);
        for (std::uint32_t ch = 0; ch < c.from.channelCount; ++ch) {
            for (std::uint32_t i = 0; i < c.frames; ++i) {
                // A constant level survives both resampling and channel averaging, so one expected
                // value fits each case. It is read from the middle, away from the edges, where a
                // resampling filter has no neighbours to work with.
                buffer->channelData(ch)[i] = 0.3f;
            }
        }
        const AudioPCMBuffer result = AssetAudioExtractor::convertTo16kMono(std::move(*buffer));
        EXPECT_EQ(result.format(), (AudioFormat{16000, 1}));
        EXPECT_LE(result.frameLength(), c.maximum);
        EXPECT_GE(result.frameLength(), c.maximum - c.maximum / 100);
        EXPECT_NEAR(result.channelData(0)[result.frameLength() / 2], 0.3f, 1e-3);
    }
}

TEST(AssetAudioExtractor, TooShortToConvertIsCodeThree) {
    // Two frames at 48 kHz last two thirds of one frame at 16 kHz, so there is no whole frame to
    // return.
    auto buffer = AudioPCMBuffer::make({48000, 1}, 2);
    buffer->setFrameLength(2);
    try {
        AssetAudioExtractor::convertTo16kMono(std::move(*buffer));
        ADD_FAILURE() << "converted";
    } catch (const TranscriptionError& error) {
        EXPECT_EQ(error.domain(), "AssetAudioExtractor");
        EXPECT_EQ(error.code(), 3);
    }
}

}  // namespace
}  // namespace vantrel
