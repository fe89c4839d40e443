#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

namespace vantrel {

// One token of a transducer recognition. Its text keeps the leading space that marks the start of
// a word; times are seconds of the audio; probability is the decoder's confidence in the token.
struct ParakeetTokenTiming {
    std::string text;
    double start = 0;
    double end = 0;
    float probability = 0;
};

struct ParakeetResult {
    std::string text;
    std::vector<ParakeetTokenTiming> tokenTimings;
};

// One loaded Parakeet TDT transducer (a GGML file) on the CPU. Recognitions on one engine run one
// at a time; any thread may call.
class ParakeetEngine {
public:
    // Throws SpeechEngineError when the file is missing, damaged (checked before whisper.cpp reads
    // it, see SpeechModelCheck) or cannot be loaded.
    static std::shared_ptr<ParakeetEngine> load(const std::filesystem::path& modelFile);
    ~ParakeetEngine();
    ParakeetEngine(const ParakeetEngine&) = delete;
    ParakeetEngine& operator=(const ParakeetEngine&) = delete;

    // The transducer's sentence-piece ids of the text; empty when nothing encodes.
    std::vector<int> tokenize(const std::string& text) const;

    // Recognises 16 kHz mono samples on at most `threads` threads (fewer while other programs keep
    // processors busy); `onProgress` gets fractions from 0 to 1 on the engine's thread. A stop
    // request aborts and throws CancellationError; a failure throws SpeechEngineError.
    ParakeetResult transcribe(const std::vector<float>& samples, int threads,
                              const std::function<void(double)>& onProgress = {}, std::stop_token stop = {});

private:
    struct Context;
    explicit ParakeetEngine(std::unique_ptr<Context> context);
    std::unique_ptr<Context> context_;
    mutable std::mutex running_;
};

}  // namespace vantrel
