#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <vector>

#include "Platform/Media/AudioPCMBuffer.hpp"

namespace vantrel {

// Brings a clip's audio into the form the speech engines read: one time range of a media file's
// first audio track, reduced to the clip's source channels, as a temporary mono WAV file; and any
// buffer as 16 kHz mono. Stateless; any thread, one call per buffer or file at a time.
//
// Errors raised here are TranscriptionError of domain "AssetAudioExtractor" (codes in
// TranscriptionError.hpp). MediaError from opening, reading, converting and writing is passed on
// unchanged, and a stop request ends an extraction with CancellationError.
struct AssetAudioExtractor {
    AssetAudioExtractor() = delete;

    // Reads `durationSeconds` (negative counts as 0) from `startSeconds` of the file's first audio
    // track and writes, at the track's own rate, the equal-weight average of the selected channels
    // to a new file "qv_extracted_<UUID>.wav" (32-bit float, mono) in the private temporary folder.
    // `sourceChannels` are the editor's 1-based channel numbers: nothing selects the first channel;
    // numbers beyond the track are dropped, and code 11 follows when none is left. A track that
    // does not describe itself is read as one channel at 48 kHz. Returns the file, which the caller
    // owns and deletes. The stop token is tested before each sample buffer; on a stop, or a failure
    // after the file was created, the partial file stays for the temporary-file janitor.
    static std::filesystem::path extract(const std::filesystem::path& url,
                                         const std::optional<std::vector<std::int64_t>>& sourceChannels,
                                         double startSeconds, double durationSeconds, std::stop_token stop = {});

    // The buffer as 32-bit float, 16,000 Hz, one channel. A buffer already in that form is handed
    // back as it is (the same samples); any other is resampled, several channels becoming their
    // average, into a new buffer of at most frameLength × 16000 / rate frames.
    static AudioPCMBuffer convertTo16kMono(AudioPCMBuffer buffer);
};

}  // namespace vantrel
