#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace vantrel {

// An error that the transcription engine raises itself, as opposed to one it passes on from the
// media layer (MediaError) or a cancellation (CancellationError). Each belongs to a domain, the
// type that raised it, and carries that type's numeric code; callers branch on both.
//
// Domain "AssetAudioExtractor" (no further text of its own):
//   1  the 16 kHz mono float format cannot be created
//   2  no converter exists from the buffer's format to 16 kHz mono
//   3  the converted buffer cannot be allocated
//   10 the media has no audio track
//   11 none of the selected source channels exists in the track
//   13 the mono float format at the track's sample rate cannot be created
// Domain "AudioTranscriber":
//   1  "Could not allocate audio buffer"
class TranscriptionError : public std::runtime_error {
public:
    static constexpr const char* kAssetAudioExtractorDomain = "AssetAudioExtractor";
    static constexpr const char* kAudioTranscriberDomain = "AudioTranscriber";

    TranscriptionError(std::string domain, int code, const std::string& description);

    // The extractor's error of the given code, with its standard description.
    // The extractor's error of that code. With the media file given, the two a user can act on say
    // what is wrong with which file: 10 "<file> has no audio.", 11 "None of the clip's channels are
    // in <file>."; the others, and errors without a file, read as the platform prints them.
    static TranscriptionError assetAudioExtractor(int code, const std::filesystem::path& file = {});

    const std::string& domain() const { return domain_; }
    int code() const { return code_; }

private:
    std::string domain_;
    int code_;
};

}  // namespace vantrel
