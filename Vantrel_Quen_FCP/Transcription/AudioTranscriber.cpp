#include "Vantrel_Quen_FCP/Transcription/AudioTranscriber.hpp"

#include "Platform/Media/AudioFileReader.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionError.hpp"

namespace vantrel {

std::vector<float> AudioTranscriber::loadSamples(const std::filesystem::path& url) {
    AudioFileReader file(url);
    const std::int64_t length = file.length();
    std::optional<AudioPCMBuffer> buffer =
        length > 0 ? AudioPCMBuffer::make(file.processingFormat(), std::uint64_t(length)) : std::nullopt;
    if (!buffer) {
        throw TranscriptionError(TranscriptionError::kAudioTranscriberDomain, 1, "Could not allocate audio buffer");
    }
    file.read(*buffer, buffer->frameCapacity());
    const auto samples = buffer->channel(0);
    return {samples.begin(), samples.end()};
}

}  // namespace vantrel
