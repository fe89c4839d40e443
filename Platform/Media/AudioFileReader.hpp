#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "Platform/Media/AudioPCMBuffer.hpp"

namespace vantrel {

// Reads an audio file (WAV, AIFF, FLAC, MP3, AAC and whatever else the decoders know) frame by
// frame into deinterleaved float buffers at the file's own rate and channel count. A file with
// several audio streams is read through its first. The read position is a frame index that can
// be set anywhere; reads are exact to the frame. One thread at a time.
class AudioFileReader {
public:
    // Throws MediaError: fileNotFound; unreadable when the file holds no decodable audio or does
    // not state its rate and channel count.
    explicit AudioFileReader(const std::filesystem::path& path);
    ~AudioFileReader();
    AudioFileReader(AudioFileReader&&) noexcept;
    AudioFileReader& operator=(AudioFileReader&&) noexcept;

    // The file's sample rate and channel count, as float deinterleaved.
    const AudioFormat& processingFormat() const;
    // The length in frames. Exact for PCM files; for compressed files it is what the stream
    // states, or, when it states nothing, what a full decode counts.
    std::int64_t length() const;

    std::int64_t framePosition() const;
    void setFramePosition(std::int64_t frame);

    // Reads up to frameCount frames (at most the buffer's capacity) from the read position into the
    // buffer, sets its frameLength to the frames read (0 at the end of the file) and advances the
    // position by as much. Throws MediaError: unsupportedFormat when the buffer's channel count
    // differs from the file's, readFailed when decoding fails.
    void read(AudioPCMBuffer& into, std::uint32_t frameCount);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel
