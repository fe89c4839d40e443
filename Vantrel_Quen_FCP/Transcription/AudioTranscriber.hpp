#pragma once

#include <filesystem>
#include <vector>

namespace vantrel {

// The speech transcriber. What stands here so far is the reading of a prepared segment file into
// the samples the engines take; any thread may call it.
class AudioTranscriber {
public:
    // The samples of the file's first channel, as 32-bit floats at the file's own rate. Throws
    // MediaError when the file cannot be opened or read, and TranscriptionError ("AudioTranscriber",
    // code 1, "Could not allocate audio buffer") when no buffer can hold the file, which includes
    // a file without frames.
    static std::vector<float> loadSamples(const std::filesystem::path& url);
};

}  // namespace vantrel
