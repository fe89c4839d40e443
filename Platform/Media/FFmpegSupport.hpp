#pragma once

// Internal to the media layer: small helpers over FFmpeg that several of the layer's files share.
// Core code never includes this header.

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::media {

// FFmpeg's text for an error code, for log details.
std::string avErrorText(int code);

// Sends what FFmpeg itself prints (its warnings about a stream, a pixel format, a damaged packet)
// to the project's logger as debug lines, for the developer, instead of onto the program's
// standard error, where a user reads them as faults of the program; failures reach the user as
// the layer's own errors. Idempotent; any thread. Every entry into the layer that runs FFmpeg
// calls it first.
void routeFFmpegLogs();

// The URL FFmpeg opens for a local path. The explicit "file:" protocol keeps a path that holds a
// colon ("take:1.wav") from being read as some other protocol.
std::string fileURL(const std::filesystem::path& path);

struct SwrDeleter {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
using SwrPointer = std::unique_ptr<SwrContext, SwrDeleter>;

// How input channels become output channels when the counts differ. With equal counts every
// channel passes through as it is, whatever the layouts say.
//  - To one channel: the equal-weight average of all input channels. A plain average cannot clip,
//    unlike the library's default downmix, which adds centre-weighted channels.
//  - Otherwise: output channel k is input channel k; outputs beyond the input are silent.
// Returns a ready resampler, or nothing when the library refuses the combination; `error` then
// holds the library's reason.
SwrPointer makeResampler(const AVChannelLayout& inLayout, AVSampleFormat inFormat, int inRate, int outChannelCount,
                         AVSampleFormat outFormat, int outRate, std::string& error);

// A whole sample rate the library accepts, or 0 when the rate is not a positive whole number in range.
int integralSampleRate(double rate);

}  // namespace vantrel::media
