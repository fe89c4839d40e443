/*
 * Wraps one swresample context that carries the filter history of the stream being converted.
 * convert() feeds the whole input, drains the tail and drops the context, all in one call.
 * convertPart() leaves the context alive, so the next piece continues where the last one ended,
 * and finish() drains and drops it. A missing context therefore means that no stream is open, and
 * the next conversion builds a new one through prepare(). Calling convert() between convertPart()
 * and finish() would join its input to the open stream and end that stream.
 */
#include "Platform/Media/AudioConverter.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Platform/Media/FFmpegSupport.hpp"
#include "Platform/Media/MediaError.hpp"

namespace vantrel {

// The state sits behind a pointer, so the header needs no FFmpeg types. inRate and outRate are the
// whole-number forms of the two formats' rates, checked once in make().
struct AudioConverter::Impl {
    AudioFormat from;
    AudioFormat to;
    int inRate = 0;
    int outRate = 0;
    // Null between streams; make() leaves one ready for the first conversion.
    media::SwrPointer resampler;

    // Checks the buffers against the converter and makes sure a resampler stands ready.
    void prepare(const AudioPCMBuffer& input, const AudioPCMBuffer& output) {
        if (input.format().channelCount != from.channelCount || output.format().channelCount != to.channelCount) {
            throw MediaError(MediaError::Kind::unsupportedFormat, "The audio format is not supported.",
                             "converter channel counts do not match its buffers");
        }
        std::string reason;
        // An existing context is kept as it is: it may hold samples from earlier convertPart()
        // calls, and replacing it would cut the stream.
        if (!resampler && !rebuild(reason)) {
            throw MediaError(MediaError::Kind::readFailed, "The audio could not be converted.", reason);
        }
    }

    // Both sides use planar floats, one pointer per channel, which matches the separate channel
    // arrays of AudioPCMBuffer. On failure the resampler stays null and the reason is left for the
    // caller.
    bool rebuild(std::string& reason) {
        AVChannelLayout layout{};
        av_channel_layout_default(&layout, int(from.channelCount));
        resampler = media::makeResampler(layout, AV_SAMPLE_FMT_FLTP, inRate, int(to.channelCount), AV_SAMPLE_FMT_FLTP,
                                         outRate, reason);
        av_channel_layout_uninit(&layout);
        return bool(resampler);
    }
};

AudioConverter::AudioConverter() : impl_(std::make_unique<Impl>()) {}
// Defaulted here and not in the header because unique_ptr needs the complete Impl to destroy it.
// The same goes for the moves below; a converter that was moved from has no Impl and may only be
// assigned to or destroyed.
AudioConverter::~AudioConverter() = default;
AudioConverter::AudioConverter(AudioConverter&&) noexcept = default;
AudioConverter& AudioConverter::operator=(AudioConverter&&) noexcept = default;

std::optional<AudioConverter> AudioConverter::make(const AudioFormat& from, const AudioFormat& to) {
    const int inRate = media::integralSampleRate(from.sampleRate);
    const int outRate = media::integralSampleRate(to.sampleRate);
    // A rate of 0 stands for one that cannot be used as a whole number.
    if (inRate == 0 || outRate == 0 || from.channelCount == 0 || to.channelCount == 0 || from.channelCount > 64 ||
        to.channelCount > 64) {
        return std::nullopt;
    }
    AudioConverter converter;
    converter.impl_->from = from;
    converter.impl_->to = to;
    converter.impl_->inRate = inRate;
    converter.impl_->outRate = outRate;
    std::string reason;
    // Building the context now turns a pair of formats the library refuses into an empty result
    // here, not an exception at the first conversion.
    if (!converter.impl_->rebuild(reason)) {
        return std::nullopt;
    }
    return converter;
}

const AudioFormat& AudioConverter::inputFormat() const {
    return impl_->from;
}
const AudioFormat& AudioConverter::outputFormat() const {
    return impl_->to;
}

void AudioConverter::convert(const AudioPCMBuffer& input, AudioPCMBuffer& output) {
    Impl& d = *impl_;
    d.prepare(input, output);
    // The library is fed in slices: handed a whole recording at once, it reallocates and clears
    // its working buffers at that size, which costs more than the resampling itself.
    constexpr std::uint32_t kSliceFrames = 1 << 14;
    std::vector<const std::uint8_t*> in(d.from.channelCount);
    std::vector<std::uint8_t*> out(d.to.channelCount);
    const std::uint32_t capacity = output.frameCapacity();
    const std::uint32_t total = input.frameLength();
    std::uint32_t written = 0;
    int produced = 0;
    // For 40000 input frames the passes feed 16384, 16384 and 7232, then 0 until the tail is out.
    // The loop also ends when the output is full; whatever the library still holds is then
    // discarded with the context.
    for (std::uint32_t consumed = 0; produced >= 0 && written < capacity;) {
        const std::uint32_t count = std::min(kSliceFrames, total - consumed);
        for (std::uint32_t c = 0; c < d.from.channelCount; ++c) {
            in[c] = reinterpret_cast<const std::uint8_t*>(input.channelData(c) + consumed);
        }
        for (std::uint32_t c = 0; c < d.to.channelCount; ++c) {
            out[c] = reinterpret_cast<std::uint8_t*>(output.channelData(c) + written);
        }
        // The room offered is what this slice can give: the library sizes its scratch buffers by
        // the room, not by the input. With the input used up, a call without input drains the
        // filter's tail.
        const int expected = swr_get_out_samples(d.resampler.get(), int(count));
        // At least 1, so that an estimate of 0 still leaves the call room to deliver. The loop
        // condition keeps capacity - written above 0.
        const int room = std::min(int(capacity - written), std::max(expected, 1));
        produced = swr_convert(d.resampler.get(), out.data(), room, count > 0 ? in.data() : nullptr, int(count));
        if (produced > 0) {
            written += std::uint32_t(produced);
        }
        // Only an empty result while draining ends the stream. During feeding, 0 frames is normal,
        // since the filter may still be filling up.
        if (count == 0 && produced <= 0) {
            break;
        }
        // The whole slice counts as consumed even if little came out: the library keeps input it
        // has no room to deliver.
        consumed += count;
    }
    // The next call is a new stream: nothing of this one may leak into it.
    d.resampler.reset();
    // Set before the error check, so after a failure the buffer still describes the frames
    // produced up to then.
    output.setFrameLength(written);
    if (produced < 0) {
        throw MediaError(MediaError::Kind::readFailed, "The audio could not be converted.",
                         media::avErrorText(produced));
    }
}

// From 44100 to 48000, 1000 input frames give ceil(1088.4) + 256 = 1345. For 0 input frames the
// result is 256, the room to offer finish().
std::uint32_t AudioConverter::maximumOutputFrames(std::uint32_t inputFrames) const {
    // The resampler's delay is a few dozen frames; 256 more than the rate change covers it.
    const double ratio = impl_->to.sampleRate / impl_->from.sampleRate;
    return std::uint32_t(std::ceil(double(inputFrames) * ratio)) + 256;
}

void AudioConverter::convertPart(const AudioPCMBuffer& input, AudioPCMBuffer& output) {
    Impl& d = *impl_;
    d.prepare(input, output);
    std::vector<const std::uint8_t*> in(d.from.channelCount);
    std::vector<std::uint8_t*> out(d.to.channelCount);
    for (std::uint32_t c = 0; c < d.from.channelCount; ++c) {
        in[c] = reinterpret_cast<const std::uint8_t*>(input.channelData(c));
    }
    for (std::uint32_t c = 0; c < d.to.channelCount; ++c) {
        out[c] = reinterpret_cast<std::uint8_t*>(output.channelData(c));
    }
    // A single call without slicing, so the caller chooses the piece size. Output beyond the
    // capacity stays inside the library and comes out with a later call.
    const int produced = swr_convert(d.resampler.get(), out.data(), int(output.frameCapacity()),
                                     input.frameLength() > 0 ? in.data() : nullptr, int(input.frameLength()));
    if (produced < 0) {
        // A failed stream cannot be continued; the next call begins a new one.
        d.resampler.reset();
        output.setFrameLength(0);
        throw MediaError(MediaError::Kind::readFailed, "The audio could not be converted.",
                         media::avErrorText(produced));
    }
    output.setFrameLength(std::uint32_t(produced));
}

void AudioConverter::finish(AudioPCMBuffer& output) {
    Impl& d = *impl_;
    // No open stream, as after a failed convertPart() or a second finish(): there is no tail, and
    // that is not an error.
    if (!d.resampler) {
        output.setFrameLength(0);
        return;
    }
    std::vector<std::uint8_t*> out(d.to.channelCount);
    for (std::uint32_t c = 0; c < d.to.channelCount; ++c) {
        out[c] = reinterpret_cast<std::uint8_t*>(output.channelData(c));
    }
    const int produced = swr_convert(d.resampler.get(), out.data(), int(output.frameCapacity()), nullptr, 0);
    // Dropped before the error check, so the stream is over whether or not the drain succeeded.
    d.resampler.reset();
    output.setFrameLength(produced > 0 ? std::uint32_t(produced) : 0);
    if (produced < 0) {
        throw MediaError(MediaError::Kind::readFailed, "The audio could not be converted.",
                         media::avErrorText(produced));
    }
}

}  // namespace vantrel
