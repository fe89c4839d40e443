#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "Platform/Media/AudioPCMBuffer.hpp"

namespace vantrel {

// Writes a WAV file of 32-bit float linear PCM (IEEE float) in one format, buffer after buffer.
// The header's sizes are made final by close() or, ignoring errors, by the destructor. One thread
// at a time.
class AudioFileWriter {
public:
    // Creates the file, replacing one that exists. Throws MediaError: unsupportedFormat when the
    // rate is not a positive whole number or there are no channels; writeFailed when the file
    // cannot be created.
    AudioFileWriter(const std::filesystem::path& path, const AudioFormat& format);
    ~AudioFileWriter();
    AudioFileWriter(AudioFileWriter&&) noexcept;
    AudioFileWriter& operator=(AudioFileWriter&&) noexcept;

    const AudioFormat& format() const;
    std::int64_t framesWritten() const;

    // Appends the buffer's frameLength frames. Throws MediaError: unsupportedFormat when the
    // buffer's channel count differs from the file's; writeFailed on a write error or after close().
    void write(const AudioPCMBuffer& buffer);

    // Finishes the file. Throws MediaError writeFailed when that fails. Calling it again does nothing.
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel
