/*
 * Supplies pictures as tightly packed RGBA from a still image, a generated test pattern or a video
 * decoded with FFmpeg, and reads and writes single image files through the same library. A caller
 * passes pictureAt the serial of the picture it holds and gets back the current picture, its
 * serial and the region that differs. The picture stays in the source's own buffer, which the next
 * call may repaint, so it must be used or copied before then. Decoded frames, from videos and
 * image files alike, pass through toRGBA.
 */
#include "Hosts/FxHost/FxFrameSource.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>

#include "Hosts/FxHost/FxHostError.hpp"

namespace vantrel {

namespace {

std::string averror(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // For a code it does not know, av_strerror still writes a generic text with the number, so the
    // result can go into an error's detail either way.
    av_strerror(code, text, sizeof text);
    return text;
}

// This holder and the ones below release their FFmpeg object when a constructor or function throws
// half-way. The library's free calls accept a null pointer, so a holder that was never filled
// needs no check.
struct FormatContext {
    AVFormatContext* context = nullptr;
    ~FormatContext() { avformat_close_input(&context); }
};
struct CodecContext {
    AVCodecContext* context = nullptr;
    ~CodecContext() { avcodec_free_context(&context); }
};
// Allocates only the frame structure. The decoder attaches pixel buffers on each receive and drops
// the earlier ones, so one Frame serves many decodes.
struct Frame {
    AVFrame* frame = av_frame_alloc();
    ~Frame() { av_frame_free(&frame); }
};
struct Packet {
    AVPacket* packet = av_packet_alloc();
    ~Packet() { av_packet_free(&packet); }
};
struct Scaler {
    SwsContext* context = nullptr;
    ~Scaler() { sws_freeContext(context); }
};

// Converts a decoded frame to tightly packed RGBA of the given size (its own size when 0).
void toRGBA(const AVFrame* frame, Scaler& scaler, std::uint32_t width, std::uint32_t height, FxHostImage& out) {
    // One zero is enough to drop both sizes: a request for 640 by 0 gives the frame's own size,
    // not a picture scaled to 640 wide.
    if (width == 0 || height == 0) {
        width = static_cast<std::uint32_t>(frame->width);
        height = static_cast<std::uint32_t>(frame->height);
    }
    // Returns the same context while sizes and format stay the same, otherwise frees it and makes
    // another. The result must replace the stored pointer even when it is null, or the holder
    // would free the old context a second time.
    scaler.context = sws_getCachedContext(scaler.context, frame->width, frame->height,
                                          static_cast<AVPixelFormat>(frame->format), static_cast<int>(width),
                                          static_cast<int>(height), AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr,
                                          nullptr);
    if (!scaler.context) throw FxHostError(FxHostError::Kind::input, "The picture's format cannot be converted.", "sws");
    out.width = width;
    out.height = height;
    out.rgba.resize(std::size_t(width) * height * 4);
    std::uint8_t* planes[4] = {out.rgba.data(), nullptr, nullptr, nullptr};
    // Packed RGBA has one plane and no row padding, so a 1920 pixel row has a stride of 7680
    // bytes.
    int strides[4] = {static_cast<int>(width * 4), 0, 0, 0};
    sws_scale(scaler.context, frame->data, frame->linesize, 0, frame->height, planes, strides);
}

}  // namespace

// Asks with the default `since` of 0 and copies the pixels, so the result outlives the source's
// next call. When there is no picture, `frame` keeps what it held.
bool FxFrameSource::frameAt(double seconds, FxHostImage& frame) {
    const FxSourcePicture picture = pictureAt(seconds);
    if (!picture.image) return false;
    frame = *picture.image;
    return true;
}

std::uint64_t FxFrameSource::nextSerial() {
    // Counting starts at 1, which leaves 0 free to mean that the caller holds no picture. The
    // counter is atomic because all sources share it, whatever thread each one runs on.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

namespace {

FxPictureRegion whole(const FxHostImage& image) { return {0, 0, image.width, image.height}; }

// The colour bars' colour at column x of a picture `width` wide.
const std::uint8_t* barColor(std::uint32_t x, std::uint32_t width) {
    static const std::uint8_t colors[8][3] = {{192, 192, 192}, {192, 192, 0}, {0, 192, 192}, {0, 192, 0},
                                              {192, 0, 192},   {192, 0, 0},   {0, 0, 192},   {16, 16, 16}};
    // Scales the column to one of eight equal bars: at width 1920 each is 240 pixels wide, so x =
    // 500 gives 4000 / 1920 = 2, the third colour. The limits keep the index in the table and the
    // divisor above zero.
    return colors[std::min<std::size_t>(7, std::size_t(x) * 8 / std::max(1u, width))];
}

// Paints columns [from, to) of every row with the colour bars: the first row pixel by pixel, the
// others as copies of it (the bars are the same in every row).
void paintBars(FxHostImage& picture, std::uint32_t from, std::uint32_t to) {
    // An empty range or picture must stop here, since the code below takes addresses inside the
    // pixel buffer. Callers keep `to` within the width.
    if (picture.height == 0 || from >= to) return;
    for (std::uint32_t x = from; x < to; ++x) {
        const auto* c = barColor(x, picture.width);
        auto* p = &picture.rgba[std::size_t(x) * 4];
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
        p[3] = 255;
    }
    const std::size_t rowBytes = std::size_t(picture.width) * 4;
    const std::uint8_t* first = &picture.rgba[std::size_t(from) * 4];
    for (std::uint32_t y = 1; y < picture.height; ++y) {
        std::memcpy(&picture.rgba[y * rowBytes + std::size_t(from) * 4], first, std::size_t(to - from) * 4);
    }
}

}  // namespace

FxSourcePicture FxStillFrameSource::pictureAt(double, std::uint64_t since) {
    return {&image_, serial_, since == serial_ ? FxPictureRegion{} : whole(image_)};
}

FxTestPatternSource::FxTestPatternSource(std::uint32_t width, std::uint32_t height) {
    picture_.width = width;
    picture_.height = height;
    picture_.rgba.resize(std::size_t(width) * height * 4);
    // Only the colour bars are painted here; the first pictureAt adds the white bar, as barStart_
    // is still empty.
    paintBars(picture_, 0, width);
}

FxSourcePicture FxTestPatternSource::pictureAt(double seconds, std::uint64_t since) {
    const std::uint32_t width = picture_.width;
    if (!serial_) serial_ = nextSerial();
    // Compared before the repaint below hands out a new serial: the question is whether the caller
    // holds the picture as it was until now.
    const bool holdsLatest = since == serial_;
    // With no columns, width - barWidth below would wrap around, so an empty picture leaves early.
    if (width == 0) return {&picture_, serial_, {}};
    // Subtracting the floor makes times before zero wrap as well: -0.25 gives a phase of 0.75.
    const double phase = seconds - std::floor(seconds);
    const std::uint32_t barWidth = std::max(1u, width / 64);
    // Scaling by width - barWidth keeps the whole bar inside the picture. At width 1920 the bar is
    // 30 wide, and phase 0.5 puts its start at 945.
    const auto start = static_cast<std::uint32_t>(phase * (width - barWidth));
    // Times that fall on the same column share one picture and serial, so nothing is repainted.
    if (barStart_ == start) return {&picture_, serial_, holdsLatest ? FxPictureRegion{} : whole(picture_)};
    // The old bar's columns get their bars back and the new bar is painted; the columns from the
    // one to the other are what changed.
    std::uint32_t left = start, right = start + barWidth;
    // Going from start 472 to 945 with a 30 pixel bar reports columns 472 up to 975, a region 503
    // wide. The bars must be restored before the white bar is painted, because the two positions
    // can overlap.
    if (barStart_) {
        paintBars(picture_, *barStart_, *barStart_ + barWidth);
        left = std::min(left, *barStart_);
        right = std::max(right, *barStart_ + barWidth);
    }
    for (std::uint32_t y = 0; y < picture_.height; ++y) {
        std::memset(&picture_.rgba[(std::size_t(y) * width + start) * 4], 255, std::size_t(barWidth) * 4);
    }
    barStart_ = start;
    serial_ = nextSerial();
    return {&picture_, serial_, holdsLatest ? FxPictureRegion{left, 0, right - left, picture_.height} : whole(picture_)};
}

struct FxVideoFrameSource::Impl {
    FormatContext format;
    CodecContext codec;
    Scaler scaler;
    Frame current;  // the last frame starting at or before the time asked last
    Frame next;     // the frame after it, once decoded
    Packet packet;
    int streamIndex = -1;
    AVRational timeBase{1, 1};
    std::uint32_t width = 0, height = 0;
    bool ended = false;
    // Tell whether the two frames above hold a picture; their times mean nothing while the flag is
    // false.
    bool haveCurrent = false, haveNext = false;
    double currentSeconds = 0, nextSeconds = 0;
    FxHostImage converted;
    // The time asked for when `converted` was filled, not the start time of the frame in it.
    std::optional<double> convertedSeconds;
    std::uint64_t serial = 0;

    // Decodes the next frame of the stream into `into`; false at the end.
    bool decode(AVFrame* into, double& seconds) {
        // Takes a frame from the decoder first and feeds it a packet only when it asks for more,
        // since one packet may yield no frame or several.
        while (true) {
            const int received = avcodec_receive_frame(codec.context, into);
            if (received == 0) {
                const std::int64_t pts = into->best_effort_timestamp;
                seconds = pts == AV_NOPTS_VALUE ? currentSeconds : pts * av_q2d(timeBase);
                return true;
            }
            if (received == AVERROR_EOF || received != AVERROR(EAGAIN)) return false;
            // Once the file is used up there is nothing more to feed, so this ends the loop.
            if (ended) return false;
            if (av_read_frame(format.context, packet.packet) < 0) {
                ended = true;
                // A null packet starts draining: the decoder then gives out the frames it held
                // back for reordering, which would otherwise be lost at the end.
                avcodec_send_packet(codec.context, nullptr);
                continue;
            }
            if (packet.packet->stream_index == streamIndex) avcodec_send_packet(codec.context, packet.packet);
            // av_read_frame hands over a reference each time, so packets of other streams, such as
            // sound, must be released too.
            av_packet_unref(packet.packet);
        }
    }

    void seek(double seconds) {
        // Seeking counts in the stream's time base: with 1/25, 2.0 seconds becomes 50. Times
        // before the start are taken as 0.
        const auto target = static_cast<std::int64_t>(std::max(0.0, seconds) / av_q2d(timeBase));
        // Lands on a key frame at or before the target, so pictureAt still has to decode forward
        // to the frame asked for.
        av_seek_frame(format.context, streamIndex, target, AVSEEK_FLAG_BACKWARD);
        // Without the flush the decoder could still give out frames from the old position, and
        // after draining it would accept no more packets.
        avcodec_flush_buffers(codec.context);
        ended = false;
        haveCurrent = haveNext = false;
    }
};

FxVideoFrameSource::FxVideoFrameSource(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height)
    : impl_(std::make_unique<Impl>()) {
    auto& impl = *impl_;
    impl.width = width;
    impl.height = height;
    // path.c_str() is passed as a narrow string, and a failed open leaves the context null, so the
    // holder has nothing to close.
    int result = avformat_open_input(&impl.format.context, path.c_str(), nullptr, nullptr);
    if (result < 0) {
        throw FxHostError(FxHostError::Kind::input, "The video could not be opened.", path.string() + ": " + averror(result));
    }
    avformat_find_stream_info(impl.format.context, nullptr);
    const AVCodec* decoder = nullptr;
    impl.streamIndex = av_find_best_stream(impl.format.context, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (impl.streamIndex < 0 || !decoder) {
        throw FxHostError(FxHostError::Kind::input, "The file holds no video that can be decoded.", path.string());
    }
    AVStream* stream = impl.format.context->streams[impl.streamIndex];
    impl.timeBase = stream->time_base;
    impl.codec.context = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(impl.codec.context, stream->codecpar);
    result = avcodec_open2(impl.codec.context, decoder, nullptr);
    if (result < 0) {
        throw FxHostError(FxHostError::Kind::input, "The video could not be decoded.", path.string() + ": " + averror(result));
    }
}

// Defined here because Impl is complete only in this file, and unique_ptr needs the complete type
// to delete it.
FxVideoFrameSource::~FxVideoFrameSource() = default;

FxSourcePicture FxVideoFrameSource::pictureAt(double seconds, std::uint64_t since) {
    auto& impl = *impl_;
    constexpr double kSlack = 1e-6;
    // Only a repeat of the same time reuses the converted picture. Another time within the same
    // frame converts again and gets a new serial.
    if (impl.convertedSeconds && std::abs(seconds - *impl.convertedSeconds) < kSlack) {
        return {&impl.converted, impl.serial, since == impl.serial ? FxPictureRegion{} : whole(impl.converted)};
    }
    // Going back, or far ahead, seeks; nearby times read on.
    if (!impl.haveCurrent || seconds + kSlack < impl.currentSeconds || seconds > impl.currentSeconds + 2.0) {
        impl.seek(seconds);
        impl.haveCurrent = impl.decode(impl.current.frame, impl.currentSeconds);
        if (!impl.haveCurrent) return {};
    }
    // Steps forward until the next frame starts after the time asked. With frames at 0, 0.04 and
    // 0.08, asking for 0.05 stops with 0.04 as current and 0.08 kept as next for a later call. The
    // slack lets a time rounded to just under 0.08 still get the frame at 0.08.
    while (true) {
        if (!impl.haveNext) impl.haveNext = impl.decode(impl.next.frame, impl.nextSeconds);
        if (!impl.haveNext || impl.nextSeconds > seconds + kSlack) break;
        // Swaps the pointers, not the pixels; the old current frame becomes the buffer for the
        // next decode.
        std::swap(impl.current.frame, impl.next.frame);
        impl.currentSeconds = impl.nextSeconds;
        impl.haveNext = false;
    }
    // After the last frame the video has ended; a second of grace covers the last frame's length.
    if (!impl.haveNext && seconds > impl.currentSeconds + 1.0) return {};
    toRGBA(impl.current.frame, impl.scaler, impl.width, impl.height, impl.converted);
    impl.convertedSeconds = seconds;
    impl.serial = nextSerial();
    return {&impl.converted, impl.serial, whole(impl.converted)};
}

FxHostImage fxReadImageFile(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height) {
    FormatContext format;
    int result = avformat_open_input(&format.context, path.c_str(), nullptr, nullptr);
    if (result < 0) {
        throw FxHostError(FxHostError::Kind::input, "The image could not be opened.", path.string() + ": " + averror(result));
    }
    avformat_find_stream_info(format.context, nullptr);
    const AVCodec* decoder = nullptr;
    const int streamIndex = av_find_best_stream(format.context, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (streamIndex < 0 || !decoder) {
        throw FxHostError(FxHostError::Kind::input, "The file is not an image that can be read.", path.string());
    }
    CodecContext codec;
    codec.context = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec.context, format.context->streams[streamIndex]->codecpar);
    if ((result = avcodec_open2(codec.context, decoder, nullptr)) < 0) {
        throw FxHostError(FxHostError::Kind::input, "The image could not be decoded.", path.string() + ": " + averror(result));
    }
    Packet packet;
    Frame frame;
    // Returns the first picture that decodes, so later frames of an animated file are not read.
    while (av_read_frame(format.context, packet.packet) >= 0) {
        if (packet.packet->stream_index == streamIndex) avcodec_send_packet(codec.context, packet.packet);
        av_packet_unref(packet.packet);
        if (avcodec_receive_frame(codec.context, frame.frame) == 0) {
            FxHostImage out;
            Scaler scaler;
            toRGBA(frame.frame, scaler, width, height, out);
            return out;
        }
    }
    // Some decoders hold a frame back until they are told the input has ended, so the picture may
    // come only after this null packet.
    avcodec_send_packet(codec.context, nullptr);
    if (avcodec_receive_frame(codec.context, frame.frame) == 0) {
        FxHostImage out;
        Scaler scaler;
        toRGBA(frame.frame, scaler, width, height, out);
        return out;
    }
    throw FxHostError(FxHostError::Kind::input, "The image holds no picture.", path.string());
}

void fxWritePNG(const std::filesystem::path& path, const FxHostImage& image) {
    // The size check also protects the encoder, which reads height rows of width * 4 bytes
    // straight from the vector.
    if (image.width == 0 || image.height == 0 || image.rgba.size() != std::size_t(image.width) * image.height * 4) {
        throw FxHostError(FxHostError::Kind::output, "There is no picture to write.", path.string());
    }
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!encoder) throw FxHostError(FxHostError::Kind::output, "PNG writing is not available.", "no PNG encoder");
    CodecContext codec;
    codec.context = avcodec_alloc_context3(encoder);
    codec.context->width = static_cast<int>(image.width);
    codec.context->height = static_cast<int>(image.height);
    codec.context->pix_fmt = AV_PIX_FMT_RGBA;
    // A video encoder needs a time base to open, even for a single picture.
    codec.context->time_base = AVRational{1, 25};
    int result = avcodec_open2(codec.context, encoder, nullptr);
    Frame frame;
    if (result >= 0) {
        frame.frame->width = codec.context->width;
        frame.frame->height = codec.context->height;
        frame.frame->format = AV_PIX_FMT_RGBA;
        // The encoder only reads the frame, so it can point at the image's own rows.
        frame.frame->data[0] = const_cast<std::uint8_t*>(image.rgba.data());
        frame.frame->linesize[0] = static_cast<int>(image.width * 4);
        result = avcodec_send_frame(codec.context, frame.frame);
        // The rows belong to `image`, so the frame lets go of them before it is freed.
        frame.frame->data[0] = nullptr;
    }
    Packet packet;
    // One picture gives one packet, whose bytes are the complete PNG file.
    if (result >= 0) result = avcodec_receive_packet(codec.context, packet.packet);
    if (result < 0) {
        throw FxHostError(FxHostError::Kind::output, "The frame could not be encoded.", path.string() + ": " + averror(result));
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file && std::fwrite(packet.packet->data, 1, packet.packet->size, file) ==
                                     static_cast<std::size_t>(packet.packet->size);
    // Buffered bytes may reach the disk only on closing, so a full disk can show up here after
    // fwrite has succeeded. The file is closed even when the write fell short.
    const bool closed = file && std::fclose(file) == 0;
    if (!written || !closed) {
        throw FxHostError(FxHostError::Kind::output, "The frame could not be written.", path.string());
    }
}

}  // namespace vantrel
