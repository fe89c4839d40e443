#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Media/AudioPCMBuffer.hpp"

namespace vantrel {

// Reads the audio of a media file, a movie included, as a run of sample buffers: one track, one
// time range, interleaved 32-bit floats at a chosen rate and channel count. Times are seconds from
// the start of the media. One thread at a time.
//
// Use: open, look at audioTracks(), setTimeRange(), setOutput(), startReading(), then call
// copyNextSampleBuffer() until it gives nothing; status() then tells whether the range was read
// to its end or reading failed.
class AssetReader {
public:
    enum class Status { unknown, reading, completed, failed, cancelled };

    struct AudioTrack {
        // The track's own rate and channel count; nothing when the file does not describe them.
        std::optional<AudioFormat> format;
    };

    // Opens the media file. Throws MediaError: fileNotFound, unreadable.
    explicit AssetReader(const std::filesystem::path& path);
    ~AssetReader();
    AssetReader(const AssetReader&) = delete;
    AssetReader& operator=(const AssetReader&) = delete;

    // The audio tracks, in file order; empty for a file without sound.
    const std::vector<AudioTrack>& audioTracks() const;

    // The stretch to read. A negative start counts as 0 and a negative duration as 0; the default
    // is the whole track. Only before startReading().
    void setTimeRange(double startSeconds, double durationSeconds);

    // The track to read (an index into audioTracks()) and the form of the samples: channel k of the
    // output is channel k of the track; with one output channel from several, their average.
    // Throws MediaError unsupportedFormat for a rate that is not a positive whole number or for no
    // channels, and unreadable for a track index out of range. Only before startReading().
    void setOutput(std::size_t trackIndex, const AudioFormat& format);

    // Starts reading; false, with status() failed, when no output was set or the track cannot be
    // decoded.
    bool startReading();
    Status status() const;

    // The next buffer of interleaved frames (format().channelCount floats per frame), or nothing
    // once the range has been read (status completed), decoding failed (failed) or reading was
    // cancelled (cancelled).
    std::optional<std::vector<float>> copyNextSampleBuffer();
    // The same into the caller's vector, whose room is reused from one buffer to the next; false
    // where copyNextSampleBuffer gives nothing.
    bool readNextSampleBuffer(std::vector<float>& samples);

    // Stops reading; later calls of copyNextSampleBuffer() give nothing.
    void cancelReading();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel
