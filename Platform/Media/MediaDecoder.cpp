#include "Platform/Media/MediaDecoder.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <system_error>

#include "Platform/Media/FFmpegSupport.hpp"
#include "Platform/Media/MediaError.hpp"
#include "Platform/Media/UninitialisedAllocator.hpp"

namespace vantrel::media {

namespace {

// Compressed audio needs the packets before a seek target to rebuild its state (overlapping
// transforms), so seeks land this far early and the surplus is decoded and dropped.
constexpr double kPreRollSeconds = 0.5;
// Forward moves shorter than this are cheaper to decode through than to seek.
constexpr double kDecodeThroughSeconds = 2.0;

MediaError readError(const std::filesystem::path& path, int code) {
    return MediaError(MediaError::Kind::readFailed, "The audio of the file could not be read.",
                      path.string() + ": " + avErrorText(code));
}

}  // namespace

struct MediaDecoder::Impl {
    std::filesystem::path path;
    AVFormatContext* format = nullptr;
    std::vector<int> audioStreamIds;
    std::vector<std::optional<AudioFormat>> audioFormats;
    double originSeconds = 0;

    // Set by configure().
    std::size_t chosen = 0;
    int streamId = -1;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int outRate = 0;
    int outChannels = 0;
    SwrPointer resampler;
    AVChannelLayout resamplerLayout{};
    int resamplerFormat = -1;
    int resamplerRate = 0;

    bool demuxEnded = false;
    bool decoderEnded = false;
    bool resamplerDrained = false;
    // Frames in a row the decoder could not decode; past a bound the stream counts as ended.
    static constexpr int kMaxUndecodableFramesInARow = 64;
    int undecodableFrames = 0;
    // Decoded output not yet delivered: interleaved frames from pendingOffset on; pendingStart is
    // the output frame index of the first of them, or of the next frame to come when none wait.
    // The resampler writes straight into it, so its room is not cleared first.
    std::vector<float, UninitialisedAllocator<float>> pending;
    std::size_t pendingOffset = 0;
    std::int64_t pendingStart = 0;
    bool positionKnown = false;
    std::int64_t target = 0;

    ~Impl() { closeAll(); }

    void open() {
        std::error_code ignored;
        if (!std::filesystem::exists(path, ignored)) {
            throw MediaError(MediaError::Kind::fileNotFound, path.string() + " does not exist.", path.string());
        }
        // The WAV reader hands out 4 KB packets by default; larger ones cut the per-packet work of
        // long recordings several times over. Other readers ignore the option.
        AVDictionary* options = nullptr;
        av_dict_set(&options, "max_size", "65536", 0);
        int status = avformat_open_input(&format, fileURL(path).c_str(), nullptr, &options);
        av_dict_free(&options);
        if (status < 0) {
            format = nullptr;
            if (status == AVERROR(ENOENT)) {
                throw MediaError(MediaError::Kind::fileNotFound, path.string() + " does not exist.", path.string());
            }
            throw MediaError(MediaError::Kind::unreadable, path.string() + " is not a media file that can be read.",
                             path.string() + ": " + avErrorText(status));
        }
        status = avformat_find_stream_info(format, nullptr);
        if (status < 0) {
            throw MediaError(MediaError::Kind::unreadable, path.string() + " is not a media file that can be read.",
                             path.string() + ": " + avErrorText(status));
        }
        audioStreamIds.clear();
        audioFormats.clear();
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVCodecParameters* parameters = format->streams[i]->codecpar;
            if (parameters->codec_type != AVMEDIA_TYPE_AUDIO) {
                continue;
            }
            audioStreamIds.push_back(int(i));
            if (parameters->sample_rate > 0 && parameters->ch_layout.nb_channels > 0) {
                audioFormats.push_back(
                    AudioFormat{double(parameters->sample_rate), std::uint32_t(parameters->ch_layout.nb_channels)});
            } else {
                audioFormats.push_back(std::nullopt);
            }
        }
        // A negative container start comes from encoder priming, which the decoders already drop.
        originSeconds = 0;
        if (format->start_time != AV_NOPTS_VALUE && format->start_time > 0) {
            originSeconds = double(format->start_time) / AV_TIME_BASE;
        }
    }

    void closeAll() {
        resampler.reset();
        av_channel_layout_uninit(&resamplerLayout);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (format) {
            avformat_close_input(&format);
        }
    }

    void openCodec() {
        AVStream* stream = format->streams[streamId];
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!decoder) {
            throw MediaError(MediaError::Kind::unreadable, "The file's audio is in a format that cannot be decoded.",
                             path.string() + ": no decoder for " + avcodec_get_name(stream->codecpar->codec_id));
        }
        codec = avcodec_alloc_context3(decoder);
        if (!codec) {
            throw MediaError(MediaError::Kind::unreadable, "The file's audio cannot be decoded.", "out of memory");
        }
        int status = avcodec_parameters_to_context(codec, stream->codecpar);
        if (status >= 0) {
            codec->pkt_timebase = stream->time_base;
            status = avcodec_open2(codec, decoder, nullptr);
        }
        if (status < 0) {
            throw MediaError(MediaError::Kind::unreadable, "The file's audio cannot be decoded.",
                             path.string() + ": " + avErrorText(status));
        }
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            // Packets of other streams are then skipped by the demuxer without being read whole.
            format->streams[i]->discard = int(i) == streamId ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        }
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!packet || !frame) {
            throw MediaError(MediaError::Kind::unreadable, "The file's audio cannot be decoded.", "out of memory");
        }
    }

    std::size_t pendingFrames() const { return (pending.size() - pendingOffset) / std::size_t(outChannels); }

    void resetDecodingState() {
        if (codec) {
            avcodec_flush_buffers(codec);
        }
        resampler.reset();
        av_channel_layout_uninit(&resamplerLayout);
        resamplerFormat = -1;
        resamplerRate = 0;
        demuxEnded = false;
        decoderEnded = false;
        resamplerDrained = false;
        undecodableFrames = 0;
        pending.clear();
        pendingOffset = 0;
        positionKnown = false;
    }

    void seek(std::int64_t frameIndex) {
        frameIndex = std::max<std::int64_t>(frameIndex, 0);
        const std::int64_t decodeThrough = std::int64_t(kDecodeThroughSeconds * outRate);
        if (positionKnown) {
            const std::int64_t waiting = std::int64_t(pendingFrames());
            if (frameIndex >= pendingStart && frameIndex <= pendingStart + waiting) {
                pendingOffset += std::size_t(frameIndex - pendingStart) * outChannels;
                pendingStart = frameIndex;
                target = frameIndex;
                return;
            }
            if (frameIndex > pendingStart && frameIndex - pendingStart < decodeThrough) {
                pendingStart += waiting;
                pending.clear();
                pendingOffset = 0;
                target = frameIndex;
                return;
            }
        } else if (frameIndex >= target && frameIndex - target < decodeThrough) {
            target = frameIndex;
            return;
        }

        AVStream* stream = format->streams[streamId];
        const double seconds = std::max(0.0, double(frameIndex) / outRate - kPreRollSeconds);
        std::int64_t timestamp =
            av_rescale_q(std::llround((originSeconds + seconds) * AV_TIME_BASE), AV_TIME_BASE_Q, stream->time_base);
        if (seconds <= 0 && stream->start_time != AV_NOPTS_VALUE) {
            timestamp = std::min(timestamp, stream->start_time);
        }
        int status = av_seek_frame(format, streamId, timestamp, AVSEEK_FLAG_BACKWARD);
        if (status < 0) {
            status = avformat_seek_file(format, streamId, INT64_MIN, timestamp, timestamp, 0);
        }
        if (status < 0) {
            // Some containers cannot seek at all; reading again from the top is slow but exact.
            closeAll();
            open();
            openCodec();
        }
        resetDecodingState();
        target = frameIndex;
    }

    bool resamplerMatches(const AVFrame* decoded) const {
        return resampler && resamplerFormat == decoded->format && resamplerRate == decoded->sample_rate &&
               av_channel_layout_compare(&resamplerLayout, &decoded->ch_layout) == 0;
    }

    // Runs the resampler on a decoded frame, or without one to drain it, writing its output straight
    // after the pending frames; returns the frames it gave. When nothing was pending, the frames
    // before the read target are dropped from the front.
    int resampleIntoPending(const AVFrame* decoded, int room) {
        const bool wasEmpty = pendingFrames() == 0;
        if (wasEmpty) {
            pending.clear();
            pendingOffset = 0;
        }
        const std::size_t used = pending.size();
        pending.resize(used + std::size_t(room) * outChannels);
        auto* out = reinterpret_cast<std::uint8_t*>(pending.data() + used);
        const int produced =
            decoded ? swr_convert(resampler.get(), &out, room,
                                  const_cast<const std::uint8_t**>(decoded->extended_data), decoded->nb_samples)
                    : swr_convert(resampler.get(), &out, room, nullptr, 0);
        pending.resize(used + std::size_t(std::max(produced, 0)) * outChannels);
        if (produced > 0 && wasEmpty) {
            const std::int64_t skip = std::clamp<std::int64_t>(target - pendingStart, 0, produced);
            pendingStart += skip;
            pendingOffset = std::size_t(skip) * outChannels;
        }
        return produced;
    }

    // Empties what the resampler still holds into the pending output; true when it gave any.
    bool drainResampler() {
        if (!resampler) {
            return false;
        }
        bool gave = false;
        while (resampleIntoPending(nullptr, 4096) > 0) {
            gave = true;
        }
        return gave;
    }

    void consume(const AVFrame* decoded) {
        if (!resamplerMatches(decoded)) {
            drainResampler();
            resampler.reset();
            std::string reason;
            resampler = makeResampler(decoded->ch_layout, AVSampleFormat(decoded->format), decoded->sample_rate,
                                      outChannels, AV_SAMPLE_FMT_FLT, outRate, reason);
            if (!resampler) {
                throw MediaError(MediaError::Kind::readFailed, "The audio of the file could not be read.",
                                 path.string() + ": " + reason);
            }
            av_channel_layout_uninit(&resamplerLayout);
            av_channel_layout_copy(&resamplerLayout, &decoded->ch_layout);
            resamplerFormat = decoded->format;
            resamplerRate = decoded->sample_rate;
        }
        if (!positionKnown) {
            std::int64_t first = target;
            if (decoded->best_effort_timestamp != AV_NOPTS_VALUE) {
                const double seconds =
                    double(decoded->best_effort_timestamp) * av_q2d(format->streams[streamId]->time_base) -
                    originSeconds;
                first = std::llround(seconds * outRate);
            }
            positionKnown = true;
            pendingStart = first;
            if (first > target) {
                // The stream begins after the wanted frame: what lies before it is silence.
                pendingStart = target;
                pending.assign(std::size_t(first - target) * outChannels, 0.0f);
                pendingOffset = 0;
            }
        }
        const int room = swr_get_out_samples(resampler.get(), decoded->nb_samples);
        if (room <= 0) {
            return;
        }
        const int produced = resampleIntoPending(decoded, room);
        if (produced < 0) {
            throw readError(path, produced);
        }
    }

    // Hands up to maxFrames pending frames, decoding more as needed, to `take(begin, end)` in
    // order; returns how many frames it handed, 0 only at the end of the stream.
    template <class Take>
    std::size_t deliver(std::size_t maxFrames, Take take) {
        std::size_t delivered = 0;
        while (delivered < maxFrames) {
            const std::size_t waiting = pendingFrames();
            if (waiting == 0) {
                if (!produce()) {
                    break;
                }
                continue;
            }
            const std::size_t count = std::min(waiting, maxFrames - delivered);
            const float* begin = pending.data() + pendingOffset;
            take(begin, begin + count * std::size_t(outChannels));
            pendingOffset += count * std::size_t(outChannels);
            pendingStart += std::int64_t(count);
            delivered += count;
            if (pendingOffset == pending.size()) {
                pending.clear();
                pendingOffset = 0;
            }
        }
        return delivered;
    }

    // Decodes until more output is pending; false once the stream has nothing more.
    bool produce() {
        for (;;) {
            if (!decoderEnded) {
                int status = avcodec_receive_frame(codec, frame);
                if (status == 0) {
                    consume(frame);
                    av_frame_unref(frame);
                    return true;
                }
                if (status == AVERROR_EOF || (status == AVERROR(EAGAIN) && demuxEnded)) {
                    decoderEnded = true;
                    continue;
                }
                if (status == AVERROR_INVALIDDATA) {
                    // A frame that does not decode, such as the cut-off last one of a recording that
                    // stopped mid-write, is dropped as a damaged packet is; a decoder that only
                    // fails has nothing more to give.
                    if (demuxEnded || ++undecodableFrames > kMaxUndecodableFramesInARow) {
                        decoderEnded = true;
                    }
                    continue;
                }
                undecodableFrames = 0;
                if (status != AVERROR(EAGAIN)) {
                    throw readError(path, status);
                }
                status = av_read_frame(format, packet);
                if (status < 0) {
                    if (status != AVERROR_EOF && status != AVERROR_INVALIDDATA) {
                        throw readError(path, status);
                    }
                    // A truncated file ends where its readable packets end.
                    demuxEnded = true;
                    avcodec_send_packet(codec, nullptr);
                    continue;
                }
                if (packet->stream_index != streamId) {
                    av_packet_unref(packet);
                    continue;
                }
                status = avcodec_send_packet(codec, packet);
                av_packet_unref(packet);
                // A damaged packet is dropped; the packets after it still decode.
                if (status < 0 && status != AVERROR_INVALIDDATA && status != AVERROR(EAGAIN)) {
                    throw readError(path, status);
                }
                continue;
            }
            if (!resamplerDrained) {
                resamplerDrained = true;
                if (drainResampler()) {
                    return true;
                }
                continue;
            }
            return false;
        }
    }
};

MediaDecoder::MediaDecoder(const std::filesystem::path& path) : impl_(std::make_unique<Impl>()) {
    media::routeFFmpegLogs();
    impl_->path = path;
    impl_->open();
}

MediaDecoder::~MediaDecoder() = default;

const std::vector<std::optional<AudioFormat>>& MediaDecoder::audioStreams() const {
    return impl_->audioFormats;
}

void MediaDecoder::configure(std::size_t audioStreamIndex, const AudioFormat& output) {
    Impl& d = *impl_;
    const int rate = integralSampleRate(output.sampleRate);
    if (rate == 0 || output.channelCount == 0 || output.channelCount > 64) {
        throw MediaError(
            MediaError::Kind::unsupportedFormat, "The audio format is not supported.",
            "output rate " + std::to_string(output.sampleRate) + ", channels " + std::to_string(output.channelCount));
    }
    if (audioStreamIndex >= d.audioStreamIds.size()) {
        throw MediaError(MediaError::Kind::unreadable, "The file has no such audio track.", d.path.string());
    }
    if (d.codec) {
        // Configured before: start over from a freshly opened file.
        d.closeAll();
        d.open();
    }
    d.chosen = audioStreamIndex;
    d.streamId = d.audioStreamIds[audioStreamIndex];
    d.outRate = rate;
    d.outChannels = int(output.channelCount);
    d.openCodec();
    d.resetDecodingState();
    d.target = 0;
}

std::optional<std::int64_t> MediaDecoder::statedLengthFrames() const {
    const Impl& d = *impl_;
    const AVStream* stream = d.format->streams[d.streamId];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        return std::llround(double(stream->duration) * av_q2d(stream->time_base) * d.outRate);
    }
    // The container's overall duration is not used: it is a guess from the bit rate, and for an
    // empty PCM file it even claims a frame.
    return std::nullopt;
}

void MediaDecoder::seek(std::int64_t frame) {
    impl_->seek(frame);
}

std::int64_t MediaDecoder::position() const {
    // While frames before the target are still being skipped, the position is the target.
    return impl_->positionKnown ? std::max(impl_->pendingStart, impl_->target) : impl_->target;
}

std::size_t MediaDecoder::read(std::vector<float>& out, std::size_t maxFrames) {
    return impl_->deliver(maxFrames, [&](const float* begin, const float* end) { out.insert(out.end(), begin, end); });
}

std::size_t MediaDecoder::read(float* out, std::size_t maxFrames) {
    return impl_->deliver(maxFrames, [&](const float* begin, const float* end) { out = std::copy(begin, end, out); });
}

}  // namespace vantrel::media
