/*
 * Writes 32-bit float WAV through libavformat. The constructor describes the stream and writes the
 * header, write() interleaves each buffer into packets, and close() or the destructor adds the
 * trailer that completes the file. The open flag ties these together: it is set once the header is
 * out, and while it is set a trailer is still owed.
 */
#include "Platform/Media/AudioFileWriter.hpp"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstring>
#include <vector>

#include "Platform/Media/FFmpegSupport.hpp"
#include "Platform/Media/MediaError.hpp"

namespace vantrel {

namespace {
MediaError writeError(const std::filesystem::path& path, const std::string& reason) {
    return MediaError(MediaError::Kind::writeFailed, "The audio file could not be written.",
                      path.string() + ": " + reason);
}
}  // namespace

struct AudioFileWriter::Impl {
    std::filesystem::path path;
    AudioFormat format;
    AVFormatContext* output = nullptr;
    AVPacket* packet = nullptr;
    // Frames written so far, which is also the timestamp of the next packet.
    std::int64_t frames = 0;
    bool open = false;

    // Finishes a file that was not closed explicitly. A destructor cannot report a failure here,
    // so callers who need to know that the file is complete must call close().
    ~Impl() {
        if (open) {
            av_write_trailer(output);
        }
        release();
    }

    // Can be called repeatedly and on a half-built state, since each pointer is checked or may be
    // null and is null afterwards. The I/O handle is closed first because freeing the format
    // context does not close it.
    void release() {
        av_packet_free(&packet);
        if (output) {
            if (output->pb) {
                avio_closep(&output->pb);
            }
            avformat_free_context(output);
            output = nullptr;
        }
        open = false;
    }
};

AudioFileWriter::AudioFileWriter(const std::filesystem::path& path, const AudioFormat& format)
    : impl_(std::make_unique<Impl>()) {
    media::routeFFmpegLogs();
    Impl& d = *impl_;
    d.path = path;
    d.format = format;
    const int rate = media::integralSampleRate(format.sampleRate);
    // Checked before the file is opened, so a refused format leaves an existing file at that path
    // untouched.
    if (rate == 0 || format.channelCount == 0 || format.channelCount > 64) {
        throw MediaError(
            MediaError::Kind::unsupportedFormat, "The audio format is not supported.",
            "rate " + std::to_string(format.sampleRate) + ", channels " + std::to_string(format.channelCount));
    }
    const std::string url = media::fileURL(path);
    int status = avformat_alloc_output_context2(&d.output, nullptr, "wav", url.c_str());
    if (status < 0 || !d.output) {
        throw writeError(path, media::avErrorText(status));
    }
    // No encoder tag in the file: the same audio always gives the same bytes.
    d.output->flags |= AVFMT_FLAG_BITEXACT;
    AVStream* stream = avformat_new_stream(d.output, nullptr);
    d.packet = av_packet_alloc();
    if (!stream || !d.packet) {
        d.release();
        throw writeError(path, "out of memory");
    }
    AVCodecParameters* parameters = stream->codecpar;
    parameters->codec_type = AVMEDIA_TYPE_AUDIO;
    parameters->codec_id = AV_CODEC_ID_PCM_F32LE;
    parameters->format = AV_SAMPLE_FMT_FLT;
    parameters->sample_rate = rate;
    av_channel_layout_default(&parameters->ch_layout, int(format.channelCount));
    parameters->bits_per_coded_sample = 32;
    // One frame across all channels, in bytes: 8 for stereo. The bit rate below follows from the
    // same sizes, 48000 * 32 * 2 = 3072000 for stereo at 48 kHz.
    parameters->block_align = int(4 * format.channelCount);
    parameters->bit_rate = std::int64_t(rate) * 32 * format.channelCount;
    // One tick per frame, which lets write() use plain frame counts as timestamps and durations.
    stream->time_base = AVRational{1, rate};
    status = avio_open(&d.output->pb, url.c_str(), AVIO_FLAG_WRITE);
    if (status < 0) {
        d.release();
        throw writeError(path, media::avErrorText(status));
    }
    status = avformat_write_header(d.output, nullptr);
    if (status < 0) {
        d.release();
        throw writeError(path, media::avErrorText(status));
    }
    // Set last: a trailer must not be written for a file whose header failed.
    d.open = true;
}

AudioFileWriter::~AudioFileWriter() = default;
AudioFileWriter::AudioFileWriter(AudioFileWriter&&) noexcept = default;
AudioFileWriter& AudioFileWriter::operator=(AudioFileWriter&&) noexcept = default;

const AudioFormat& AudioFileWriter::format() const {
    return impl_->format;
}

std::int64_t AudioFileWriter::framesWritten() const {
    return impl_->frames;
}

void AudioFileWriter::write(const AudioPCMBuffer& buffer) {
    Impl& d = *impl_;
    if (!d.open) {
        throw writeError(d.path, "the file is closed");
    }
    const std::uint32_t channels = d.format.channelCount;
    if (buffer.format().channelCount != channels) {
        throw MediaError(MediaError::Kind::unsupportedFormat, "The audio format is not supported.",
                         "buffer has " + std::to_string(buffer.format().channelCount) + " channels, file " +
                             std::to_string(channels));
    }
    const std::uint32_t frames = buffer.frameLength();
    if (frames == 0) {
        return;
    }
    // Packets stay well below the library's size limits, whatever the buffer's length.
    constexpr std::uint32_t kSliceFrames = 1 << 15;
    // 70000 frames go out as packets of 32768, 32768 and 4464. If one fails, the packets before it
    // stay written and counted.
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t count = std::min(kSliceFrames, frames - done);
        int status = av_new_packet(d.packet, int(std::size_t(count) * channels * sizeof(float)));
        if (status < 0) {
            throw writeError(d.path, media::avErrorText(status));
        }
        auto* out = reinterpret_cast<float*>(d.packet->data);
        for (std::uint32_t c = 0; c < channels; ++c) {
            const float* plane = buffer.channelData(c) + done;
            for (std::uint32_t i = 0; i < count; ++i) {
                // Sample i of channel c lands at i * channels + c, so stereo alternates left
                // plane, right plane.
                out[std::size_t(i) * channels + c] = plane[i];
            }
        }
        d.packet->stream_index = 0;
        d.packet->pts = d.packet->dts = d.frames;
        d.packet->duration = count;
        status = av_write_frame(d.output, d.packet);
        // av_write_frame leaves the packet with its caller, so the data is released here, before
        // the status check, on success and failure alike.
        av_packet_unref(d.packet);
        if (status < 0) {
            throw writeError(d.path, media::avErrorText(status));
        }
        // Advanced only after a successful write, so framesWritten() leaves out a failed slice and
        // timestamps stay continuous.
        d.frames += count;
        done += count;
    }
}

void AudioFileWriter::close() {
    Impl& d = *impl_;
    if (!d.open) {
        return;
    }
    // From here on the file counts as closed whatever happens below: later writes are refused, and
    // a second close() does nothing.
    d.open = false;
    const int status = av_write_trailer(d.output);
    // Closing flushes buffered bytes, so an error such as a full disk may show up only here.
    const int flushed = d.output->pb ? avio_closep(&d.output->pb) : 0;
    // Everything is freed before the possible throw, so a failed close() leaks nothing. The path
    // is not part of what is released and remains usable for the message.
    d.release();
    if (status < 0 || flushed < 0) {
        // When both steps failed, the trailer's error is the one reported, being the earlier.
        throw writeError(d.path, media::avErrorText(status < 0 ? status : flushed));
    }
}

}  // namespace vantrel
