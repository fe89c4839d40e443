#include "Platform/Media/AudioPCMBuffer.hpp"

#include <algorithm>
#include <limits>
#include <new>

namespace vantrel {

namespace {
// Beyond this a buffer would not fit a 32-bit frame count, and beyond the second limit it would not
// be worth attempting: a failed allocation is reported, never a crash.
constexpr std::uint64_t kMaxFrames = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kMaxSamples = std::uint64_t(1) << 31;
}  // namespace

AudioPCMBuffer::AudioPCMBuffer(const AudioFormat& format, std::uint32_t frameCapacity)
    : format_(format),
      frameCapacity_(frameCapacity),
      samples_(std::size_t(frameCapacity) * format.channelCount, 0.0f) {}

std::optional<AudioPCMBuffer> AudioPCMBuffer::make(const AudioFormat& format, std::uint64_t frameCapacity) {
    if (!format.isUsable() || frameCapacity == 0 || frameCapacity > kMaxFrames ||
        frameCapacity * format.channelCount > kMaxSamples) {
        return std::nullopt;
    }
    try {
        return AudioPCMBuffer(format, static_cast<std::uint32_t>(frameCapacity));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

void AudioPCMBuffer::setFrameLength(std::uint32_t frames) {
    frameLength_ = std::min(frames, frameCapacity_);
}

}  // namespace vantrel
