#include "Platform/Media/AudioPCMBuffer.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

namespace vantrel {

namespace {
// Beyond this a buffer would not fit a 32-bit frame count, and beyond the second limit it would not
// be worth attempting: a failed allocation is reported, never a crash.
constexpr std::uint64_t kMaxFrames = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kMaxSamples = std::uint64_t(1) << 31;
}  // namespace

void AudioPCMBuffer::FreeSamples::operator()(float* samples) const {
    std::free(samples);
}

AudioPCMBuffer::AudioPCMBuffer(const AudioFormat& format, std::uint32_t frameCapacity, Samples samples)
    : format_(format), frameCapacity_(frameCapacity), samples_(std::move(samples)) {}

AudioPCMBuffer::AudioPCMBuffer(const AudioPCMBuffer& other)
    : format_(other.format_), frameCapacity_(other.frameCapacity_), frameLength_(other.frameLength_) {
    const std::size_t count = std::size_t(frameCapacity_) * format_.channelCount;
    samples_.reset(static_cast<float*>(std::malloc(count * sizeof(float))));
    if (!samples_ && count > 0) {
        throw std::bad_alloc();
    }
    std::copy_n(other.samples_.get(), count, samples_.get());
}

AudioPCMBuffer& AudioPCMBuffer::operator=(const AudioPCMBuffer& other) {
    if (this != &other) {
        *this = AudioPCMBuffer(other);
    }
    return *this;
}

std::optional<AudioPCMBuffer> AudioPCMBuffer::make(const AudioFormat& format, std::uint64_t frameCapacity) {
    if (!format.isUsable() || frameCapacity == 0 || frameCapacity > kMaxFrames ||
        frameCapacity * format.channelCount > kMaxSamples) {
        return std::nullopt;
    }
    // calloc, not a zero-filled vector: the system hands out large blocks as zero pages already, so
    // a buffer that is about to be written in full is not cleared first.
    Samples samples(static_cast<float*>(std::calloc(std::size_t(frameCapacity) * format.channelCount, sizeof(float))));
    if (!samples) {
        return std::nullopt;
    }
    return AudioPCMBuffer(format, static_cast<std::uint32_t>(frameCapacity), std::move(samples));
}

void AudioPCMBuffer::setFrameLength(std::uint32_t frames) {
    frameLength_ = std::min(frames, frameCapacity_);
}

}  // namespace vantrel
