#include "Vantrel_Quen_FCP/Media/TranscriptionError.hpp"

namespace vantrel {

TranscriptionError::TranscriptionError(std::string domain, int code, const std::string& description)
    : std::runtime_error(description), domain_(std::move(domain)), code_(code) {}

TranscriptionError TranscriptionError::assetAudioExtractor(int code, const std::filesystem::path& file) {
    if (!file.empty() && code == 10) {
        return TranscriptionError(kAssetAudioExtractorDomain, code, file.string() + " has no audio.");
    }
    if (!file.empty() && code == 11) {
        return TranscriptionError(kAssetAudioExtractorDomain, code,
                                  "None of the clip's chosen channels are in " + file.string() + ".");
    }
    // The extractor's other errors carry no text of their own; this is the form such an error
    // takes when it is printed.
    return TranscriptionError(
        kAssetAudioExtractorDomain, code,
        "The operation couldn't be completed. (AssetAudioExtractor error " + std::to_string(code) + ".)");
}

}  // namespace vantrel
