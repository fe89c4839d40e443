#pragma once

#include "Platform/Speech/SpeechEngineError.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vantrel {

// How one recognition runs. Times and fractions reach the callbacks on the engine's own threads.
struct WhisperDecodeOptions {
    std::string language = "auto";  // a code whisper knows, or "auto"
    bool translate = false;
    bool splitOnWord = false;
    int maxSegmentLength = 0;  // in characters; 1 with splitOnWord ends a segment at every word
    bool tokenTimestamps = false;
    bool suppressBlank = true;
    bool noContext = true;
    float noSpeechThreshold = 0.6f;
    float entropyThreshold = 2.4f;
    float logProbabilityThreshold = -1.0f;
    float temperature = 0.0f;
    float temperatureIncrement = 0.0f;  // 0 = no fallback to higher temperatures
    int bestOf = 1;                     // candidates sampled when a fallback samples
    int threads = 1;  // at most: fewer while other programs keep processors busy
    // Owned by the caller and valid for the whole call; nothing for no prompt.
    const char* initialPrompt = nullptr;
    // Called before every sampled token with the logits of the whole vocabulary, which it may change.
    std::function<void(float* logits, int count)> logitsFilter;
    // Whole percent of the audio decoded so far.
    std::function<void(int percent)> onProgress;
    // Index (from 0) of each 30-second decoding window as it begins.
    std::function<void(int window)> onWindow;
};

struct WhisperSegment {
    std::int64_t startMilliseconds = 0;
    std::int64_t endMilliseconds = 0;
    std::string text;
};

// A word assembled from the text tokens of a segment: a token that begins with a space starts a
// new word. Times are seconds of the audio.
struct WhisperWord {
    std::string text;
    double start = 0;
    double end = 0;
};

struct WhisperResult {
    std::vector<WhisperSegment> segments;
    std::vector<WhisperWord> words;  // filled when tokenTimestamps was set
};

// Where the engine's time went, by its own clock: the encoder's runs (one per 30-second window)
// and the decoder's steps (one per token).
struct WhisperTimings {
    double millisecondsPerEncode = 0;
    double millisecondsPerDecodeStep = 0;
};

// One loaded GGML Whisper model on the CPU. Recognitions on one engine run one at a time; any
// thread may call.
class WhisperEngine {
public:
    // Throws SpeechEngineError when the file is missing, damaged (checked before whisper.cpp reads
    // it, see SpeechModelCheck) or otherwise not a model whisper.cpp can load.
    static std::shared_ptr<WhisperEngine> load(const std::filesystem::path& modelFile);
    ~WhisperEngine();
    WhisperEngine(const WhisperEngine&) = delete;
    WhisperEngine& operator=(const WhisperEngine&) = delete;

    // True when whisper knows the language code ("en", "ja", ...).
    static bool hasLanguage(const std::string& code);

    // The model's token ids of the text; empty when it cannot be encoded.
    std::vector<int> tokenize(const std::string& text) const;
    // The first id that is not a text token (the end-of-text token).
    int specialTokenBegin() const;
    int vocabularySize() const;

    // Recognises 16 kHz mono samples. A stop request aborts the computation and throws
    // CancellationError; any other failure throws SpeechEngineError.
    WhisperResult transcribe(const std::vector<float>& samples, const WhisperDecodeOptions& options,
                             std::stop_token stop = {});

    // Means over the runs since the engine was loaded or this was last called; counts from zero again.
    WhisperTimings takeTimings();

private:
    struct Context;
    explicit WhisperEngine(std::unique_ptr<Context> context);
    std::unique_ptr<Context> context_;
    std::mutex running_;
};

}  // namespace vantrel
