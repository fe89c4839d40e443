#pragma once

// Internal to the media layer: the decoding engine behind AudioFileReader and AssetReader.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Media/AudioPCMBuffer.hpp"

namespace vantrel::media {

// Decodes one audio stream of a media file into interleaved 32-bit floats at a chosen rate and
// channel count, and positions reads to the exact output frame.
//
// Time zero is the start of the media: the container's start time when it is positive, else the
// first sample. Output frame n is the audio at n / rate seconds from that start. Audio before the
// first decoded sample reads as silence. One thread at a time.
class MediaDecoder {
public:
    // Opens the file and probes its streams. Throws MediaError: fileNotFound, unreadable.
    explicit MediaDecoder(const std::filesystem::path& path);
    ~MediaDecoder();
    MediaDecoder(const MediaDecoder&) = delete;
    MediaDecoder& operator=(const MediaDecoder&) = delete;

    // The file's audio streams in file order. Each entry is the stream's own format, or nothing when
    // the file does not describe its rate or channel count.
    const std::vector<std::optional<AudioFormat>>& audioStreams() const;

    // Chooses the stream (an index into audioStreams()) and the output format, and positions at
    // frame 0. Throws MediaError: unreadable when the stream has no decoder, unsupportedFormat when
    // the output rate is not a whole number of frames per second.
    void configure(std::size_t audioStreamIndex, const AudioFormat& output);

    // The stream's length in output frames as the stream states it, when it does.
    std::optional<std::int64_t> statedLengthFrames() const;

    // Positions the next delivered frame at `frame` (output frames, from 0).
    void seek(std::int64_t frame);
    std::int64_t position() const;

    // Appends up to maxFrames frames to `out` and advances; returns how many were appended, 0 only
    // at the end of the stream. Throws MediaError readFailed when decoding fails.
    std::size_t read(std::vector<float>& out, std::size_t maxFrames);
    // The same into memory of the caller's with room for maxFrames interleaved frames.
    std::size_t read(float* out, std::size_t maxFrames);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel::media
