/*
 * Holds the helpers that stand between the media code and FFmpeg: error text, log routing, file
 * URLs, a sample rate check and a builder for resamplers. The only state kept between calls
 * belongs to the log routing, which installs one callback for the whole process. The resampler
 * builder reports failure by a null pointer and an error string rather than by throwing, and takes
 * its text for library errors from the error helper here.
 */
#include "Platform/Media/FFmpegSupport.hpp"

#include "Platform/Media/AudioPCMBuffer.hpp"

#include "Platform/Foundation/Logger.hpp"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <cstdarg>
#include <mutex>

#include <cmath>
#include <limits>

namespace vantrel::media {

std::string avErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void routeFFmpegLogs() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_callback([](void* context, int level, const char* format, va_list arguments) {
            // FFmpeg's level numbers grow with verbosity, so this keeps warnings and whatever is
            // more severe.
            if (level > AV_LOG_WARNING) {
                return;  // its information and debugging chatter is not even worth a debug line
            }
            // A line may come in pieces; each thread keeps where its own line stands.
            thread_local int printPrefix = 1;
            char line[1024];
            av_log_format_line2(context, level, format, arguments, line, sizeof line, &printPrefix);
            std::string text = line;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
                text.pop_back();
            }
            // A piece that held nothing but line ends is empty by now and would log a bare prefix.
            if (!text.empty()) {
                static const Logger log("com.vantrel", "media");
                log.debug("FFmpeg: " + text);
            }
        });
    });
}

std::string fileURL(const std::filesystem::path& path) {
    return "file:" + path.string();
}

int integralSampleRate(double rate) {
    // Comes before the cast, because converting NaN, an infinity or a value too large for int is
    // undefined. 44100 passes, while 44100.5 and 0.5 both give 0.
    if (!std::isfinite(rate) || rate < 1 || rate > AudioFormat::kMaxSampleRate || rate != std::floor(rate)) {
        return 0;
    }
    return static_cast<int>(rate);
}

SwrPointer makeResampler(const AVChannelLayout& inLayout, AVSampleFormat inFormat, int inRate, int outChannelCount,
                         AVSampleFormat outFormat, int outRate, std::string& error) {
    const int inChannelCount = inLayout.nb_channels;
    if (inChannelCount <= 0 || outChannelCount <= 0 || inRate <= 0 || outRate <= 0) {
        error = "channel count or sample rate out of range";
        return nullptr;
    }
    AVChannelLayout in{};
    AVChannelLayout out{};
    const bool sameCount = inChannelCount == outChannelCount;
    if (sameCount) {
        // Identical layouts make the library pass channels through untouched.
        av_channel_layout_copy(&in, &inLayout);
        av_channel_layout_copy(&out, &inLayout);
    } else {
        av_channel_layout_default(&in, inChannelCount);
        av_channel_layout_default(&out, outChannelCount);
    }
    SwrContext* raw = nullptr;
    int status = swr_alloc_set_opts2(&raw, &out, outFormat, outRate, &in, inFormat, inRate, 0, nullptr);
    // Owned from here on, so the early returns below free the context.
    SwrPointer context(raw);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (status < 0 || !context) {
        error = avErrorText(status);
        return nullptr;
    }
    if (!sameCount) {
        // One row per output and one column per input. Two channels to one give the single row
        // {0.5, 0.5}; one channel to two gives {1} and {0}, so the second output stays silent.
        std::vector<double> matrix(std::size_t(inChannelCount) * outChannelCount, 0.0);
        for (int o = 0; o < outChannelCount; ++o) {
            for (int i = 0; i < inChannelCount; ++i) {
                double weight = 0;
                if (outChannelCount == 1) {
                    weight = 1.0 / inChannelCount;
                } else if (i == o) {
                    weight = 1.0;
                }
                matrix[std::size_t(o) * inChannelCount + i] = weight;
            }
        }
        // Has to come before swr_init, which would otherwise build a mix of its own from the two
        // layouts.
        status = swr_set_matrix(context.get(), matrix.data(), inChannelCount);
        if (status < 0) {
            error = avErrorText(status);
            return nullptr;
        }
    }
    status = swr_init(context.get());
    if (status < 0) {
        error = avErrorText(status);
        return nullptr;
    }
    return context;
}

}  // namespace vantrel::media
