#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Platform/Media/AudioPCMBuffer.hpp"

namespace vantrel {

// Converts deinterleaved float audio from one rate and channel count to another, in one go per
// buffer. Rates change by band-limited resampling. Channels: equal counts pass through; several
// channels to one become their equal-weight average; other changes keep channel k as channel k
// and leave extra outputs silent. Not for concurrent use; make one per thread.
class AudioConverter {
public:
    // Nothing when the library cannot convert between the two formats (a rate that is not a
    // positive whole number, no channels).
    static std::optional<AudioConverter> make(const AudioFormat& from, const AudioFormat& to);
    ~AudioConverter();
    AudioConverter(AudioConverter&&) noexcept;
    AudioConverter& operator=(AudioConverter&&) noexcept;

    const AudioFormat& inputFormat() const;
    const AudioFormat& outputFormat() const;

    // Converts the input's frameLength frames as a complete stream (the resampler's tail is
    // flushed) into `output`, up to its capacity, and sets its frameLength. The converter starts
    // afresh for the next call. Throws MediaError: unsupportedFormat when a buffer's channel count
    // does not match the converter, readFailed when the library fails.
    void convert(const AudioPCMBuffer& input, AudioPCMBuffer& output);

    // Streaming use, for a long recording read piece by piece: convertPart() for each consecutive
    // piece of one stream, then finish() once, which hands out the resampler's held-back tail and
    // starts the converter afresh. The output of each call needs room for
    // maximumOutputFrames(input frames); convertPart() sets its frameLength to what it produced.
    // Throws as convert() does.
    std::uint32_t maximumOutputFrames(std::uint32_t inputFrames) const;
    void convertPart(const AudioPCMBuffer& input, AudioPCMBuffer& output);
    void finish(AudioPCMBuffer& output);

private:
    AudioConverter();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel
