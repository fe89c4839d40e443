/*
 * Checks that audio written as WAV comes back sample for sample through AudioFileReader, from
 * whatever position the reader is set to. Most tests generate a file in a temporary folder, read
 * it into an AudioPCMBuffer and compare the samples with the formula that made them. The reader
 * keeps a frame position that a read moves forward, so seeks and reads are tested as a sequence on
 * one reader. Further tests cover cut-off files, 16-bit input, files that cannot be opened, and
 * the inputs that the writer and the buffer refuse.
 */
#include "Platform/Media/AudioFileReader.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "Platform/Media/AudioFileWriter.hpp"
#include "Platform/Media/MediaError.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

using testing::TemporaryFolder;

// Every sample tells its own channel and frame, so any shift or channel swap shows.
float marker(std::uint32_t channel, std::int64_t frame) {
    // Over 100,000 frames the second term stays below 0.1, so channels do not overlap: channel 0
    // runs from 0.1 to about 0.199999 and channel 1 starts at 0.2.
    return float(channel + 1) * 0.1f + float(frame) * 1e-6f;
}

// Exact comparison works because the file stores 32-bit floats and marker computes the same float
// again when checking.
TEST(AudioFileReader, ReadsBackWrittenWavExactlyFromAnyPosition) {
    TemporaryFolder folder;
    const auto path = folder / "three.wav";
    const AudioFormat format{44100, 3};
    const std::int64_t frames = 100'000;
    testing::writeWav(path, format, frames, marker);

    AudioFileReader reader(path);
    EXPECT_EQ(reader.processingFormat(), format);
    EXPECT_EQ(reader.length(), frames);

    struct Case {
        const char* name;
        std::int64_t position;
        std::uint32_t count;
        std::uint32_t expected;
    };
    // The cases share one reader, so their order matters: "far ahead" leaves it at frame 81,873,
    // and "back again" then has to seek backwards to 12,345.
    const Case cases[] = {
        {"start", 0, 1000, 1000},
        {"just after, read on", 1000, 500, 500},
        {"far ahead", 77'777, 4096, 4096},
        {"back again", 12'345, 20'000, 20'000},
        {"over the end", frames - 10, 100, 10},
        {"past the end", frames + 5, 100, 0},
    };
    // The capacity equals the largest count in the table, so no case is cut short by the buffer.
    auto buffer = AudioPCMBuffer::make(format, 20'000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reader.setFramePosition(c.position);
        reader.read(*buffer, c.count);
        ASSERT_EQ(buffer->frameLength(), c.expected);
        for (std::uint32_t ch = 0; ch < 3; ++ch) {
            for (std::uint32_t i = 0; i < c.expected; i += 97) {
                ASSERT_EQ(buffer->channelData(ch)[i], marker(ch, c.position + i)) << "channel " << ch << " frame " << i;
            }
        }
        // The position ends at the last frame read, or stays where it was set if that was past the
        // end: 99,990 + 10 gives 100,000, while 100,005 stays 100,005.
        EXPECT_EQ(reader.framePosition(), std::min(c.position + c.expected, std::max(c.position, frames)));
    }
}

// A recording that stopped mid-write ends inside a frame: the file reads up to its last whole frame,
// cut on a frame boundary or not.
TEST(AudioFileReader, ReadsATruncatedWavUpToItsLastWholeFrame) {
    TemporaryFolder folder;
    const auto path = folder / "six.wav";
    const AudioFormat format{48000, 6};
    testing::writeWav(path, format, 48000, marker);
    const auto whole = std::filesystem::file_size(path);
    // One frame is six floats, 24 bytes, so the extra 7 bytes amount to less than a frame.
    const std::uintmax_t frameBytes = 6 * sizeof(float);
    for (const std::uintmax_t extra : {std::uintmax_t(0), std::uintmax_t(7)}) {
        SCOPED_TRACE(extra);
        const auto cut = folder / ("cut-" + std::to_string(extra) + ".wav");
        std::filesystem::copy_file(path, cut, std::filesystem::copy_options::overwrite_existing);
        // The division comes first to round a third of the file down to a multiple of 24 bytes,
        // and the extra is added after. The samples take 1,152,000 bytes, so about 16,000 frames
        // are left.
        const std::uintmax_t size = whole / 3 / frameBytes * frameBytes + extra;
        std::filesystem::resize_file(cut, size);

        AudioFileReader reader(cut);
        auto buffer = AudioPCMBuffer::make(format, 4096);
        std::int64_t read = 0;
        for (;;) {
            reader.read(*buffer, 4096);
            // A read that yields no frames is how the end shows, so the loop needs no length from
            // the header, which still describes the uncut file.
            if (buffer->frameLength() == 0) {
                break;
            }
            for (std::uint32_t i = 0; i < buffer->frameLength(); i += 101) {
                // Channel 5 is the last of the six, so a frame missing its tail would show here.
                // The running total is also the frame number of the buffer's first sample.
                ASSERT_EQ(buffer->channelData(5)[i], marker(5, read + i)) << "frame " << read + i;
            }
            read += buffer->frameLength();
        }
        // The header's bytes come before the first frame, so the whole frames are those that fit.
        EXPECT_GT(read, 48000 / 3 - 100);
        // No more frames may come back than the remaining bytes can hold, so padding the lost part
        // with silence would fail.
        EXPECT_LE(std::uintmax_t(read) * frameBytes, size);
    }
}

TEST(AudioFileReader, ReadsIntegerPcmAsFloat) {
    TemporaryFolder folder;
    const auto source = folder / "source.wav";
    // Both values are exact in 16 bits, 16384 / 32768 and -8192 / 32768, which is why the samples
    // can be compared without a tolerance after the conversion.
    testing::writeWav(source, {22050, 1}, 22050,
                      [](std::uint32_t, std::int64_t frame) { return frame % 2 == 0 ? 0.5f : -0.25f; });
    const auto pcm16 = folder / "pcm16.wav";
    ASSERT_TRUE(testing::encodeWithFFmpeg(source, pcm16, {"-c:a", "pcm_s16le"}));

    const std::vector<float> samples = testing::readChannel(pcm16);
    ASSERT_EQ(samples.size(), 22050u);
    EXPECT_EQ(samples[0], 0.5f);
    EXPECT_EQ(samples[1], -0.25f);
}

TEST(AudioFileReader, FailsOnMissingAndNonAudioFiles) {
    TemporaryFolder folder;
    std::ofstream(folder / "notes.txt") << "not audio at all";
    struct Case {
        const char* name;
        std::filesystem::path path;
        MediaError::Kind kind;
    };
    // A folder does exist, so it is expected to count as unreadable and not as missing.
    const Case cases[] = {
        {"missing", folder / "missing.wav", MediaError::Kind::fileNotFound},
        {"text", folder / "notes.txt", MediaError::Kind::unreadable},
        {"folder", folder.path(), MediaError::Kind::unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            AudioFileReader reader(c.path);
            // ADD_FAILURE lets the loop go on to the next case, where FAIL would leave the test.
            ADD_FAILURE() << "opened";
        } catch (const MediaError& error) {
            EXPECT_EQ(error.kind(), c.kind);
        }
    }
}

TEST(AudioFileReader, OpensPathsThatLookLikeProtocols) {
    TemporaryFolder folder;
    // The colon could be read as the end of a URL scheme. Writer and reader must both treat the
    // name as a plain file.
    const auto path = folder / "take:1.wav";
    testing::writeWav(path, {8000, 1}, 800, [](std::uint32_t, std::int64_t) { return 0.25f; });
    EXPECT_EQ(testing::readChannel(path).size(), 800u);
}

TEST(AudioFileWriter, RefusesUnusableFormatsAndMismatchedBuffers) {
    TemporaryFolder folder;
    // In turn: no sample rate, no channels, and a fractional rate, which the whole-number rate
    // field of a WAV header cannot hold.
    for (const AudioFormat& format : {AudioFormat{0, 1}, AudioFormat{16000, 0}, AudioFormat{44100.5, 1}}) {
        EXPECT_THROW(AudioFileWriter(folder / "x.wav", format), MediaError);
    }
    AudioFileWriter writer(folder / "mono.wav", {16000, 1});
    auto stereo = AudioPCMBuffer::make({16000, 2}, 10);
    // A new buffer has length 0, so the length is set to give the writer real frames to refuse;
    // the rate matches and just the channel count differs.
    stereo->setFrameLength(10);
    EXPECT_THROW(writer.write(*stereo), MediaError);
    // The writer does not create missing parent folders, unlike a download by HttpClient.
    EXPECT_THROW(AudioFileWriter(folder / "no-such-folder" / "x.wav", {16000, 1}), MediaError);
}

TEST(AudioPCMBuffer, AllocationFailsForNothingOrUnusableFormat) {
    EXPECT_FALSE(AudioPCMBuffer::make({16000, 1}, 0));
    EXPECT_FALSE(AudioPCMBuffer::make({0, 1}, 10));
    EXPECT_FALSE(AudioPCMBuffer::make({16000, 0}, 10));
    // The count is passed in 64 bits so that an oversized one can be refused; cut to 32 bits, this
    // one would turn into 0.
    EXPECT_FALSE(AudioPCMBuffer::make({16000, 1}, std::uint64_t(1) << 33));
    auto buffer = AudioPCMBuffer::make({16000, 2}, 10);
    ASSERT_TRUE(buffer);
    // A length beyond the capacity is clamped to it, 50 to 10, and is not an error.
    buffer->setFrameLength(50);
    EXPECT_EQ(buffer->frameLength(), 10u);
}

}  // namespace
}  // namespace vantrel
