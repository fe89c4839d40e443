#pragma once

#include <stdexcept>
#include <string>

namespace vantrel {

// An error that the audio engine raises itself, as opposed to one it passes on from the media layer
// (MediaError), the FCPXML model or a cancellation. Each belongs to a domain, the type that raised
// it, and carries that type's numeric code:
//   "AudioUnitChain" 7          a unit failed to initialize ("Initialize failed: <status>")
//   "AudioUnitRenderer" 1       the output buffer cannot be created
//   "ProcessedAudioRenderer" 1  the buffer for the clip's audio cannot be created
//   "ProcessedAudioRenderer" 2  the clip's range is too long or its times are not numbers
//   "WaveformLoader" 1          the read buffer cannot be created
//   "WaveformLoader" 2          the rendered file is too long to scan
class AudioEngineError : public std::runtime_error {
public:
    AudioEngineError(std::string domain, int code, const std::string& description = {});

    const std::string& domain() const { return domain_; }
    int code() const { return code_; }

private:
    std::string domain_;
    int code_;
};

}  // namespace vantrel
