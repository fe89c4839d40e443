/*
 * Checks sample rate and channel conversion in both ways the converter can be used. A call to
 * convert treats its input as a complete stream, while convertPart keeps its state between pieces
 * until finish releases the remaining frames. The tests synthesize tones or constants, convert
 * them, and compare frame counts, levels and frequency. Output buffers need enough capacity
 * beforehand, and their frame length tells how much was written.
 */
#include "Platform/Media/AudioConverter.hpp"

#include <gtest/gtest.h>

#include "tests/Platform/Media/MediaFixtures.hpp"

namespace vantrel {
namespace {

// Builds a buffer by calling sample(channel, frame) for each value; samples are stored per
// channel, not interleaved.
AudioPCMBuffer filled(const AudioFormat& format, std::uint32_t frames,
                      const std::function<float(std::uint32_t, std::int64_t)>& sample) {
    auto buffer = AudioPCMBuffer::make(format, frames);
    buffer->setFrameLength(frames);
    for (std::uint32_t c = 0; c < format.channelCount; ++c) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            buffer->channelData(c)[i] = sample(c, i);
        }
    }
    // The buffer sits inside the result of make, so returning it would copy without the explicit
    // move.
    return std::move(*buffer);
}

// Upward zero crossings per second tell a tone's frequency whatever the rate.
double frequencyOf(std::span<const float> samples, double rate) {
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        // A strict test on one side and an inclusive one on the other count a sample of exactly
        // zero once, not twice.
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            ++crossings;
        }
    }
    // For example, 330 crossings in 12000 samples at 16000 Hz give 330 * 16000 / 12000 = 440 Hz.
    // One crossing more or less shifts the result by about 1.3 Hz, which the tolerance of 3 used
    // below absorbs.
    return crossings * rate / double(samples.size());
}

TEST(AudioConverter, ResamplesAndAveragesToMono) {
    const AudioFormat stereo48{48000, 2};
    const AudioFormat mono16{16000, 1};
    // Left a 440 Hz tone around +0.3, right the same tone around -0.1: the mono average rides on +0.1.
    const AudioPCMBuffer input = filled(stereo48, 48000, [](std::uint32_t c, std::int64_t i) {
        return (c == 0 ? 0.3f : -0.1f) + testing::sine(440, 48000, i, 0.2);
    });
    auto converter = AudioConverter::make(stereo48, mono16);
    ASSERT_TRUE(converter);
    auto output = AudioPCMBuffer::make(mono16, 16000);
    converter->convert(input, *output);
    ASSERT_GT(output->frameLength(), 15900u);
    ASSERT_LE(output->frameLength(), 16000u);

    // Both ends are skipped to stay clear of the resampler's edge effects. The 12000 samples kept
    // last 0.75 s, or 330 whole periods of 440 Hz, so the tone cancels out of the mean and only
    // the offset remains.
    const auto middle = output->channel(0).subspan(2000, 12000);
    double mean = 0;
    for (float s : middle) {
        mean += s;
    }
    mean /= double(middle.size());
    EXPECT_NEAR(mean, 0.1, 0.005);
    std::vector<float> tone(middle.begin(), middle.end());
    for (float& s : tone) {
        s -= float(mean);
    }
    EXPECT_NEAR(frequencyOf(tone, 16000), 440, 3);
}

TEST(AudioConverter, PassesChannelsThroughWhenCountsMatch) {
    const AudioFormat stereo{16000, 2};
    // Opposite constants reveal both mistakes: mixing the channels would give 0, and swapping them
    // would flip the signs.
    const AudioPCMBuffer input =
        filled(stereo, 1000, [](std::uint32_t c, std::int64_t) { return c == 0 ? 0.5f : -0.5f; });
    auto converter = AudioConverter::make(stereo, stereo);
    ASSERT_TRUE(converter);
    auto output = AudioPCMBuffer::make(stereo, 1000);
    converter->convert(input, *output);
    ASSERT_EQ(output->frameLength(), 1000u);
    EXPECT_EQ(output->channelData(0)[500], 0.5f);
    EXPECT_EQ(output->channelData(1)[500], -0.5f);
}

TEST(AudioConverter, EachCallIsAFreshStream) {
    const AudioFormat in{44100, 1};
    const AudioFormat out{16000, 1};
    auto converter = AudioConverter::make(in, out);
    ASSERT_TRUE(converter);
    const AudioPCMBuffer loud =
        filled(in, 4410, [](std::uint32_t, std::int64_t i) { return testing::sine(300, 44100, i); });
    const AudioPCMBuffer silent = filled(in, 4410, [](std::uint32_t, std::int64_t) { return 0.0f; });
    auto output = AudioPCMBuffer::make(out, 1600);
    converter->convert(loud, *output);
    // Same converter, no reset in between: if filter history from the loud call survived, the
    // first output samples would not be exactly zero.
    converter->convert(silent, *output);
    ASSERT_GT(output->frameLength(), 1590u);
    for (float s : output->channel(0)) {
        ASSERT_EQ(s, 0.0f);
    }
}

TEST(AudioConverter, RefusesUnusableFormats) {
    EXPECT_FALSE(AudioConverter::make({0, 1}, {16000, 1}));
    EXPECT_FALSE(AudioConverter::make({48000, 2}, {16000, 0}));
    // The rate can hold a fraction, but a fractional one is refused just like a zero rate or zero
    // channels.
    EXPECT_FALSE(AudioConverter::make({48000, 2}, {16000.25, 1}));
}

TEST(AudioConverter, AStreamInPiecesMatchesOneGoTailIncluded) {
    const AudioFormat stereo441{44100, 2};
    const AudioFormat mono48{48000, 1};
    auto input = AudioPCMBuffer::make(stereo441, 44100);
    input->setFrameLength(44100);
    for (std::uint32_t i = 0; i < 44100; ++i) {
        input->channelData(0)[i] = testing::sine(1000, 44100, i, 0.5);
        input->channelData(1)[i] = testing::sine(1000, 44100, i, 0.5);
    }
    // One second becomes about 48000 frames, so this capacity leaves room and the reference is not
    // cut short.
    auto whole = AudioPCMBuffer::make(mono48, 50000);
    AudioConverter::make(stereo441, mono48)->convert(*input, *whole);

    auto converter = AudioConverter::make(stereo441, mono48);
    std::vector<float> streamed;
    constexpr std::uint32_t kPiece = 10000;
    auto piece = AudioPCMBuffer::make(stereo441, kPiece);
    // Sized for the most that one piece can produce, because the same buffer is emptied into
    // streamed after each call and used again by finish.
    auto out = AudioPCMBuffer::make(mono48, converter->maximumOutputFrames(kPiece));
    for (std::uint32_t at = 0; at < 44100; at += kPiece) {
        // The input splits into four pieces of 10000 frames and a last one of 4100. The rates
        // reduce to 147:160 and 10000 is no multiple of 147, so the cuts fall inside the
        // resampling pattern.
        const std::uint32_t n = std::min(kPiece, 44100 - at);
        piece->setFrameLength(n);
        for (std::uint32_t c = 0; c < 2; ++c) {
            std::copy_n(input->channelData(c) + at, n, piece->channelData(c));
        }
        converter->convertPart(*piece, *out);
        streamed.insert(streamed.end(), out->channel(0).begin(), out->channel(0).end());
    }
    const std::size_t beforeFinish = streamed.size();
    converter->finish(*out);
    streamed.insert(streamed.end(), out->channel(0).begin(), out->channel(0).end());
    EXPECT_GT(streamed.size(), beforeFinish);  // the tail came out only at the end
    ASSERT_EQ(streamed.size(), whole->frameLength());
    for (std::size_t i = 0; i < streamed.size(); i += 997) {
        EXPECT_NEAR(streamed[i], whole->channelData(0)[i], 1e-5) << i;
    }
}

}  // namespace
}  // namespace vantrel
