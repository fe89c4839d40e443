/*
 * Reads the first audio stream through one decoder, set to deliver that stream's own rate and
 * channel count. read() takes the decoder's interleaved frames and spreads them over the buffer's
 * channel arrays. The decoder holds the read position, so seeking and reading share it, while
 * length() leaves it untouched.
 */
#include "Platform/Media/AudioFileReader.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "Platform/Media/MediaDecoder.hpp"
#include "Platform/Media/MediaError.hpp"

namespace vantrel {

struct AudioFileReader::Impl {
    std::filesystem::path path;
    media::MediaDecoder decoder;
    AudioFormat format;
    // Empty until a length is known. Mutable because length() is const yet stores its count here.
    mutable std::optional<std::int64_t> length;
    // Kept between reads so that its memory is reused.
    std::vector<float> interleaved;

    explicit Impl(const std::filesystem::path& file) : path(file), decoder(file) {}
};

AudioFileReader::AudioFileReader(const std::filesystem::path& path) : impl_(std::make_unique<Impl>(path)) {
    const auto& streams = impl_->decoder.audioStreams();
    // The first entry may itself be empty, for a stream whose format is not described; later
    // streams are not tried.
    if (streams.empty() || !streams.front()) {
        throw MediaError(MediaError::Kind::unreadable, "The file holds no audio that can be read.", path.string());
    }
    impl_->format = *streams.front();
    impl_->decoder.configure(0, impl_->format);
    impl_->length = impl_->decoder.statedLengthFrames();
    // The sample rate serves as the number of frames in one second: at 48000 Hz a stated 47999 is
    // dropped and counted on demand, while 48000 is kept.
    if (impl_->length && *impl_->length < std::int64_t(impl_->format.sampleRate)) {
        // Short files are counted rather than trusted: the WAV reader states one frame for an
        // empty file, and counting less than a second of audio costs next to nothing.
        impl_->length.reset();
    }
}

AudioFileReader::~AudioFileReader() = default;
AudioFileReader::AudioFileReader(AudioFileReader&&) noexcept = default;
AudioFileReader& AudioFileReader::operator=(AudioFileReader&&) noexcept = default;

const AudioFormat& AudioFileReader::processingFormat() const {
    return impl_->format;
}

std::int64_t AudioFileReader::length() const {
    if (!impl_->length) {
        // Nothing stated: count by decoding a second copy, leaving this reader's position alone.
        media::MediaDecoder counter(impl_->path);
        counter.configure(0, impl_->format);
        std::vector<float> scratch;
        std::int64_t total = 0;
        for (;;) {
            // Clearing keeps the capacity, so the count does not allocate afresh for each slice.
            scratch.clear();
            const std::size_t got = counter.read(scratch, 1 << 16);
            if (got == 0) {
                break;
            }
            total += std::int64_t(got);
        }
        // Stored, so the full decode happens at most once per reader.
        impl_->length = total;
    }
    return *impl_->length;
}

std::int64_t AudioFileReader::framePosition() const {
    return impl_->decoder.position();
}

void AudioFileReader::setFramePosition(std::int64_t frame) {
    impl_->decoder.seek(frame);
}

void AudioFileReader::read(AudioPCMBuffer& into, std::uint32_t frameCount) {
    const std::uint32_t channels = impl_->format.channelCount;
    if (into.format().channelCount != channels) {
        throw MediaError(
            MediaError::Kind::unsupportedFormat, "The audio format is not supported.",
            "buffer has " + std::to_string(into.format().channelCount) + " channels, file " + std::to_string(channels));
    }
    // A request larger than the buffer is cut to its capacity; the frames left over remain for the
    // next read.
    const std::uint32_t wanted = std::min(frameCount, into.frameCapacity());
    // Decoding in slices keeps the interleaved copy small whatever the read's length.
    constexpr std::uint32_t kSliceFrames = 1 << 16;
    std::vector<float>& interleaved = impl_->interleaved;
    std::uint32_t done = 0;
    // 150000 wanted frames are asked for as 65536, 65536 and 18928. A slice may come back short
    // without ending the loop; only 0 frames means the end of the audio.
    while (done < wanted) {
        const std::uint32_t slice = std::min(kSliceFrames, wanted - done);
        if (channels == 1) {
            // One channel is its own interleaving: decoded straight into the buffer.
            const std::size_t got = impl_->decoder.read(into.channelData(0) + done, slice);
            if (got == 0) {
                break;
            }
            done += std::uint32_t(got);
            continue;
        }
        interleaved.clear();
        const std::size_t got = impl_->decoder.read(interleaved, slice);
        if (got == 0) {
            break;
        }
        for (std::uint32_t c = 0; c < channels; ++c) {
            float* plane = into.channelData(c) + done;
            for (std::size_t i = 0; i < got; ++i) {
                // Frame i starts at i * channels: in stereo, frame 3 of channel 1 is
                // interleaved[7].
                plane[i] = interleaved[i * channels + c];
            }
        }
        done += std::uint32_t(got);
    }
    into.setFrameLength(done);
}

}  // namespace vantrel
