/*
 * Checks the memory behaviour of AudioPCMBuffer: new buffers are zeroed at small and large sizes,
 * copies own their samples, and a move hands over the same storage. Capacity and length are
 * separate, and a new buffer has its full capacity but length 0.
 */
#include "Platform/Media/AudioPCMBuffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

using namespace vantrel;

namespace {

// Looks at the whole capacity and not the length, which is 0 in a new buffer and would make the
// check pass without reading a sample.
bool silent(const AudioPCMBuffer& buffer) {
    for (std::uint32_t c = 0; c < buffer.format().channelCount; ++c) {
        const float* samples = buffer.channelData(c);
        if (!std::all_of(samples, samples + buffer.frameCapacity(), [](float s) { return s == 0.0f; })) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Small buffers come from the heap, whole recordings from fresh pages; both must start silent,
// since padding is written straight from a new buffer.
TEST(AudioPCMBuffer, NewBuffersAreSilentWhateverTheirSize) {
    // The largest size is ten minutes at 48 kHz, 28.8 million frames, or about 230 MB for two
    // float channels.
    for (const std::uint64_t frames : {std::uint64_t(1), std::uint64_t(4096), std::uint64_t(48000) * 600}) {
        auto buffer = AudioPCMBuffer::make({48000, 2}, frames);
        ASSERT_TRUE(buffer) << frames;
        EXPECT_EQ(buffer->frameCapacity(), frames);
        EXPECT_EQ(buffer->frameLength(), 0u);
        EXPECT_TRUE(silent(*buffer)) << frames;
    }
    EXPECT_FALSE(AudioPCMBuffer::make({48000, 2}, 0));
    EXPECT_FALSE(AudioPCMBuffer::make({0, 2}, 16));
    EXPECT_FALSE(AudioPCMBuffer::make({48000, 2}, std::uint64_t(1) << 31));
}

TEST(AudioPCMBuffer, CopiesAreIndependentAndMovesKeepTheSamples) {
    auto original = AudioPCMBuffer::make({16000, 2}, 8);
    ASSERT_TRUE(original);
    original->setFrameLength(5);
    original->channelData(1)[4] = 0.5f;

    AudioPCMBuffer copy = *original;
    EXPECT_EQ(copy.frameLength(), 5u);
    EXPECT_EQ(copy.channelData(1)[4], 0.5f);
    copy.channelData(1)[4] = -1.0f;
    EXPECT_EQ(original->channelData(1)[4], 0.5f);

    // Assignment over an existing buffer is a separate path from the copy construction above; the
    // -1 must be replaced.
    copy = *original;
    EXPECT_EQ(copy.channelData(1)[4], 0.5f);

    // The address is taken before the move, since the original may not be used after it. Finding
    // the same address in the new buffer shows that the samples were not copied.
    const float* samples = original->channelData(0);
    const AudioPCMBuffer moved = std::move(*original);
    EXPECT_EQ(moved.channelData(0), samples);
    EXPECT_EQ(moved.channelData(1)[4], 0.5f);
}
