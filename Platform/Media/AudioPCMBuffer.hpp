#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace vantrel {

// The shape of audio in memory: 32-bit float samples, one plane per channel (deinterleaved), at a
// sample rate in frames per second. A format is usable when both numbers are above zero; the media
// layer decodes to, converts and plays only supported formats.
struct AudioFormat {
    // The highest sample rate the media layer converts or plays.
    static constexpr double kMaxSampleRate = 10'000'000;
    static constexpr std::uint32_t kMaxChannelCount = 64;

    double sampleRate = 0;
    std::uint32_t channelCount = 0;

    bool isUsable() const { return sampleRate > 0 && channelCount > 0; }
    // A whole rate from 1 Hz to kMaxSampleRate and 1 to kMaxChannelCount channels.
    bool isSupported() const {
        return sampleRate >= 1 && sampleRate <= kMaxSampleRate &&
               sampleRate == static_cast<double>(static_cast<std::int64_t>(sampleRate)) && channelCount >= 1 &&
               channelCount <= kMaxChannelCount;
    }
    bool operator==(const AudioFormat&) const = default;
};

// A block of deinterleaved float audio: room for frameCapacity frames per channel, of which the
// first frameLength hold audio. A plain value; moving it keeps the sample memory, so a function
// that hands a buffer back unchanged returns the very same samples. Not safe for concurrent
// mutation; distinct buffers may be used on distinct threads.
class AudioPCMBuffer {
public:
    AudioPCMBuffer(const AudioPCMBuffer& other);
    AudioPCMBuffer& operator=(const AudioPCMBuffer& other);
    AudioPCMBuffer(AudioPCMBuffer&&) noexcept = default;
    AudioPCMBuffer& operator=(AudioPCMBuffer&&) noexcept = default;

    // A silent buffer with frameLength 0. Nothing when the format is not usable, the capacity is 0,
    // or the memory cannot be had, so callers treat all three as a failed allocation. A large
    // buffer comes as fresh zero pages from the system, so its silence costs no pass over it
    // (whole recordings are read or converted into such buffers).
    static std::optional<AudioPCMBuffer> make(const AudioFormat& format, std::uint64_t frameCapacity);

    const AudioFormat& format() const { return format_; }
    std::uint32_t frameCapacity() const { return frameCapacity_; }
    std::uint32_t frameLength() const { return frameLength_; }
    // Clamped to the capacity.
    void setFrameLength(std::uint32_t frames);

    // The channel's whole capacity; the first frameLength() samples are the audio.
    float* channelData(std::uint32_t channel) { return samples_.get() + std::size_t(channel) * frameCapacity_; }
    const float* channelData(std::uint32_t channel) const {
        return samples_.get() + std::size_t(channel) * frameCapacity_;
    }
    // The channel's audio: frameLength() samples.
    std::span<float> channel(std::uint32_t index) { return {channelData(index), frameLength_}; }
    std::span<const float> channel(std::uint32_t index) const { return {channelData(index), frameLength_}; }

private:
    struct FreeSamples {
        void operator()(float* samples) const;
    };
    using Samples = std::unique_ptr<float[], FreeSamples>;

    AudioPCMBuffer(const AudioFormat& format, std::uint32_t frameCapacity, Samples samples);

    AudioFormat format_;
    std::uint32_t frameCapacity_ = 0;
    std::uint32_t frameLength_ = 0;
    Samples samples_;
};

}  // namespace vantrel
