/*
 * Turns a picture file, or its bytes, into RGBA pixels with premultiplied alpha, and such pixels
 * back into JPEG bytes, using FFmpeg's codecs and scaler. Decoding from a path checks the file,
 * reads it whole and hands over to the in-memory decoder, which picks a codec by signature,
 * decodes one frame, then shrinks and converts it in a single scaler pass. Size is tested at
 * several points, from the cheapest to the most exact, so that oversized input is turned away
 * early. Decoding reports failure by throwing MediaError, encoding by returning nothing. No
 * picture data is kept between calls.
 */
#include "Platform/Media/ImageDecoder.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Media/FFmpegSupport.hpp"
#include "Platform/Media/MediaError.hpp"

namespace vantrel {
namespace {

// avcodec_free_context wants the address of a pointer so that it can null it; the deleter passes
// the address of its own parameter. The packet and frame deleters work the same way.
struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct SwsDeleter {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

// Being noreturn, it lets callers use a pointer or optional straight after the check that ends
// here.
[[noreturn]] void throwUnreadable(const std::filesystem::path& path, const std::string& why) {
    throw MediaError(MediaError::Kind::unreadable, "The file is not a picture that can be read.",
                     path.string() + ": " + why);
}

// The decoder for a file's leading bytes; nothing for a format the layer does not read.
std::optional<AVCodecID> codecForSignature(std::string_view bytes) {
    // The length is tested first, so input shorter than a signature simply doesn't match and
    // substr is never given a start beyond the end.
    auto startsWith = [&](std::string_view prefix, std::size_t at = 0) {
        return bytes.size() >= at + prefix.size() && bytes.substr(at, prefix.size()) == prefix;
    };
    if (startsWith("\x89PNG\r\n\x1a\n")) return AV_CODEC_ID_PNG;
    if (startsWith("\xff\xd8\xff")) return AV_CODEC_ID_MJPEG;
    if (startsWith("GIF87a") || startsWith("GIF89a")) return AV_CODEC_ID_GIF;
    // Bytes 4 to 7 hold the RIFF size, which differs from file to file, so they are skipped.
    if (startsWith("RIFF") && startsWith("WEBP", 8)) return AV_CODEC_ID_WEBP;
    if (startsWith("BM")) return AV_CODEC_ID_BMP;
    // The explicit length keeps the zero byte inside the signature; a plain literal would be cut
    // off there.
    if (startsWith(std::string_view("II*\0", 4)) || startsWith(std::string_view("MM\0*", 4))) return AV_CODEC_ID_TIFF;
    return std::nullopt;
}

// The YUVJ formats mean full range by themselves, whatever color_range says. Other formats depend
// on the frame's tag, so an untagged frame is not counted as full range.
bool isFullRange(const AVFrame& frame) {
    switch (frame.format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P: return true;
    default: return frame.color_range == AVCOL_RANGE_JPEG;
    }
}

// The whole file as one packet through the format's decoder: every supported format keeps its
// first picture complete in one file.
std::unique_ptr<AVFrame, FrameDeleter> decodeFirstPicture(const std::filesystem::path& path, std::string_view bytes,
                                                          AVCodecID codecID, std::uint64_t maxPixels) {
    const AVCodec* codec = avcodec_find_decoder(codecID);
    if (!codec) throwUnreadable(path, "no decoder for the format");
    std::unique_ptr<AVCodecContext, CodecContextDeleter> context(avcodec_alloc_context3(codec));
    if (!context) throwUnreadable(path, "out of memory");
    context->thread_count = 1;
    // The decoder refuses pictures far beyond the limit before it allocates them. It counts rows
    // padded to its alignment, hence the margin; the exact limit is checked after decoding.
    const std::uint64_t guard = std::min<std::uint64_t>(maxPixels * 2 + (1u << 20), INT_MAX);
    // A limit of 1,000,000 pixels gives a guard of 2,000,000 + 1,048,576 = 3,048,576. It is set
    // before the codec is opened, so it is in force for the first picture.
    av_opt_set_int(context.get(), "max_pixels", static_cast<std::int64_t>(guard), AV_OPT_SEARCH_CHILDREN);
    int status = avcodec_open2(context.get(), codec, nullptr);
    if (status < 0) throwUnreadable(path, media::avErrorText(status));

    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    // av_new_packet takes an int and adds the padding to it, so the size is checked before the
    // cast.
    if (!packet || bytes.size() > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE ||
        av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0) {
        throwUnreadable(path, "out of memory");
    }
    // The copy gives the decoder the padding it may read beyond the data, which the caller's bytes
    // need not have.
    std::memcpy(packet->data, bytes.data(), bytes.size());
    packet->flags |= AV_PKT_FLAG_KEY;
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    if (!frame) throwUnreadable(path, "out of memory");
    status = avcodec_send_packet(context.get(), packet.get());
    if (status < 0) throwUnreadable(path, media::avErrorText(status));
    // A null packet marks the end of the input, so a decoder that holds its frame back for more
    // data gives it up now. If there is no picture at all, the receive below returns an error and
    // the input counts as unreadable.
    avcodec_send_packet(context.get(), nullptr);
    status = avcodec_receive_frame(context.get(), frame.get());
    if (status < 0) throwUnreadable(path, media::avErrorText(status));
    return frame;
}

}  // namespace

DecodedImage decodeImageFile(const std::filesystem::path& path, const ImageDecodeOptions& options) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Tested before the error code, which may be set for a missing file too.
    if (status.type() == std::filesystem::file_type::not_found) {
        throw MediaError(MediaError::Kind::fileNotFound, "The file doesn't exist.", path.string());
    }
    if (error || status.type() != std::filesystem::file_type::regular) throwUnreadable(path, "not a regular file");
    // No supported format stores a picture in more than 8 bytes a pixel (16-bit RGBA, uncompressed).
    const std::uint64_t size = std::filesystem::file_size(path, error);
    // Done before reading, so that an oversized file is not loaded. With maxPixels at 1,000,000
    // the bound is 8,000,000 + 1,048,576 = 9,048,576 bytes. If the size can't be had, the read
    // goes ahead and decodeImageData applies the same bound to what was read.
    if (!error && size > options.maxPixels * 8 + (1u << 20)) {
        throw MediaError(MediaError::Kind::unsupportedFormat, "The picture has too many pixels.",
                         path.string() + ": " + std::to_string(size) + " bytes");
    }
    const std::optional<std::string> bytes = readFileContents(path);
    if (!bytes) throwUnreadable(path, "cannot be read");
    return decodeImageData(*bytes, options, path.string());
}

// The origin serves only for error texts; nothing is opened under that name.
DecodedImage decodeImageData(std::string_view bytes, const ImageDecodeOptions& options, const std::string& origin) {
    media::routeFFmpegLogs();
    const std::filesystem::path path(origin);
    // Needed again for callers that pass bytes directly, and for a file that grew after its size
    // was taken.
    if (bytes.size() > options.maxPixels * 8 + (1u << 20)) {
        throw MediaError(MediaError::Kind::unsupportedFormat, "The picture has too many pixels.",
                         origin + ": " + std::to_string(bytes.size()) + " bytes");
    }
    const std::optional<AVCodecID> codec = codecForSignature(bytes);
    if (!codec) throwUnreadable(path, "not a PNG, JPEG, GIF, WebP, BMP or TIFF file");

    const auto frame = decodeFirstPicture(path, bytes, *codec, options.maxPixels);
    const std::uint64_t width = frame->width > 0 ? std::uint64_t(frame->width) : 0;
    const std::uint64_t height = frame->height > 0 ? std::uint64_t(frame->height) : 0;
    if (width == 0 || height == 0) throwUnreadable(path, "the picture is empty");
    // Both sides came from ints and are 64 bits wide here, so the product cannot overflow.
    if (width * height > options.maxPixels) {
        throw MediaError(MediaError::Kind::unsupportedFormat, "The picture has too many pixels.",
                         path.string() + ": " + std::to_string(width) + " x " + std::to_string(height));
    }

    std::uint64_t outWidth = width;
    std::uint64_t outHeight = height;
    if (options.maxSide > 0) {
        const double longer = double(std::max(width, height));
        // The cap of 1 means a picture is never enlarged. For 4000 x 3000 and a maxSide of 1000
        // the scale is 0.25, giving 1000 x 750. A very thin picture could truncate to 0 on its
        // short side, hence the minimum of 1 below.
        const double scale = std::min(double(options.maxSide) / std::max(longer, 1.0), 1.0);
        outWidth = std::max<std::uint64_t>(1, std::uint64_t(double(width) * scale));
        outHeight = std::max<std::uint64_t>(1, std::uint64_t(double(height) * scale));
    }
    std::unique_ptr<SwsContext, SwsDeleter> scaler(sws_getContext(
        int(width), int(height), static_cast<AVPixelFormat>(frame->format), int(outWidth), int(outHeight),
        AV_PIX_FMT_RGBA, SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
    if (!scaler) throwUnreadable(path, "unsupported pixel layout");
    {
        int* inverseTable = nullptr;
        int* table = nullptr;
        int sourceRange = 0;
        int destinationRange = 0;
        int brightness = 0;
        int contrast = 0;
        int saturation = 0;
        // Reads the scaler's current settings and writes them back with only the ranges changed:
        // full range for the output, and for the source when the frame says so. Without this,
        // full-range pictures could be stretched as if they were limited range, which shifts their
        // contrast.
        if (sws_getColorspaceDetails(scaler.get(), &inverseTable, &sourceRange, &table, &destinationRange, &brightness,
                                     &contrast, &saturation) >= 0) {
            sws_setColorspaceDetails(scaler.get(), inverseTable, isFullRange(*frame) ? 1 : sourceRange, table, 1,
                                     brightness, contrast, saturation);
        }
    }

    DecodedImage image;
    image.width = std::uint32_t(outWidth);
    image.height = std::uint32_t(outHeight);
    const std::size_t rowBytes = std::size_t(outWidth) * 4;
    // The scaler may write a little past the last row's end with its vector code.
    image.rgba.resize(rowBytes * outHeight + 64);
    std::uint8_t* planes[4] = {image.rgba.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(rowBytes), 0, 0, 0};
    if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, int(height), planes, strides) != int(outHeight)) {
        throwUnreadable(path, "the picture could not be converted");
    }
    // Drops the spare bytes, leaving exactly width * height * 4, the size encodeJPEG insists on.
    image.rgba.resize(rowBytes * outHeight);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        const unsigned alpha = image.rgba[i + 3];
        if (alpha == 255) continue;
        // Premultiplies the colour, with 127 added so that the division rounds to nearest: 200 at
        // alpha 128 gives (25600 + 127) / 255 = 100. At alpha 0 the colour becomes black; at 255
        // it would not change, which is why those pixels are skipped.
        for (std::size_t c = 0; c < 3; ++c) image.rgba[i + c] = std::uint8_t((image.rgba[i + c] * alpha + 127) / 255);
    }
    return image;
}

std::optional<std::string> encodeJPEG(const DecodedImage& image, double quality) {
    media::routeFFmpegLogs();
    // The width bound keeps the row stride of width * 4 within an int, and the exact size match
    // keeps the converter from reading past the pixels.
    if (image.width == 0 || image.height == 0 || image.width > INT_MAX / 4 || image.height > INT_MAX ||
        image.rgba.size() != std::size_t(image.width) * image.height * 4) {
        return std::nullopt;
    }
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!encoder) return std::nullopt;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> context(avcodec_alloc_context3(encoder));
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!context || !frame || !packet) return std::nullopt;
    // The encoder's scale runs from 1 (best) to 31; quality 1 maps to 1 and 0 to 31.
    const int scale = static_cast<int>(std::lround(1 + (1 - std::clamp(quality, 0.0, 1.0)) * 30));
    context->width = int(image.width);
    context->height = int(image.height);
    context->pix_fmt = AV_PIX_FMT_YUVJ420P;
    context->color_range = AVCOL_RANGE_JPEG;
    context->time_base = AVRational{1, 25};
    context->flags |= AV_CODEC_FLAG_QSCALE;
    // FFmpeg keeps quality in lambda units, hence the factor. The QSCALE flag asks for this fixed
    // quality instead of a target bit rate, and the frame below carries the same value.
    context->global_quality = FF_QP2LAMBDA * scale;
    if (avcodec_open2(context.get(), encoder, nullptr) < 0) return std::nullopt;

    frame->width = context->width;
    frame->height = context->height;
    frame->format = context->pix_fmt;
    frame->quality = context->global_quality;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return std::nullopt;
    // The target format has no alpha, so the alpha channel is dropped. Premultiplied pixels
    // therefore come out as if laid over black.
    std::unique_ptr<SwsContext, SwsDeleter> converter(
        sws_getContext(int(image.width), int(image.height), AV_PIX_FMT_RGBA, int(image.width), int(image.height),
                       AV_PIX_FMT_YUVJ420P, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!converter) return std::nullopt;
    const std::uint8_t* planes[4] = {image.rgba.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(image.width * 4), 0, 0, 0};
    sws_scale(converter.get(), planes, strides, 0, int(image.height), frame->data, frame->linesize);
    // The null frame ends the stream, so the encoder hands over the packet even if it would have
    // waited for more frames.
    if (avcodec_send_frame(context.get(), frame.get()) < 0 || avcodec_send_frame(context.get(), nullptr) < 0) {
        return std::nullopt;
    }
    if (avcodec_receive_packet(context.get(), packet.get()) < 0) return std::nullopt;
    // Copied out, because the packet and its data are freed on return.
    return std::string(reinterpret_cast<const char*>(packet->data), std::size_t(packet->size));
}

}  // namespace vantrel
