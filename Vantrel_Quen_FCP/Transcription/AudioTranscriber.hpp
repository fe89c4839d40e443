#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Speech/ParakeetEngine.hpp"
#include "Vantrel_Quen_FCP/Media/AudioPreparer.hpp"
#include "Vantrel_Quen_FCP/Transcription/TermBoosting.hpp"

namespace vantrel {

class WhisperEngine;

// A word of the Parakeet path before clean-up; seconds within the segment file.
struct ParakeetWord {
    std::string text;
    double start = 0;
    double end = 0;
    bool operator==(const ParakeetWord&) const = default;
};

// Receives whisper.cpp's progress notifications and hands each fraction to `onProgress`, which the
// transcriber replaces before every segment. The engine's thread calls notify().
class WhisperProgressDelegate {
public:
    void setOnProgress(std::function<void(double)> handler);
    void notify(double fraction) const;

private:
    mutable std::mutex mutex_;
    std::function<void(double)> onProgress_;
};

// Turns the prepared segments of one processing run into timed words per clip, with one of three
// engines: the Whisper recogniser (word timings), whisper.cpp (one result segment per word) and
// the Parakeet transducer, all running on whisper.cpp from GGML files.
//
// Threads: one run at a time (the entry operations queue on each other); unloadModels() may be
// called from any thread while a run is under way, and the run keeps the engine it holds until it
// ends. The progress callback is called from the calling thread and from the engines' threads.
// Cancellation: each entry operation takes a stop token, tested after loading and before each
// segment, and handed to the engines; a stop ends with CancellationError.
class AudioTranscriber {
public:
    enum class Phase { preparingAudio, loadingModel, detectingLanguage, transcribing, refiningTerms };
    // The status text the coordinator shows, such as "Refining with terms".
    static std::string rawValue(Phase phase);
    static std::optional<Phase> phase(std::string_view rawValue);

    struct Progress {
        Phase phase = Phase::loadingModel;
        std::int64_t completedSegments = 0;
        std::int64_t totalSegments = 0;
        double segmentProgress = 0;
        bool operator==(const Progress&) const = default;
    };

    struct WordResult {
        std::string word;
        float start = 0;  // seconds of source-media time
        float end = 0;
        bool operator==(const WordResult&) const = default;
    };

    struct ClipResult {
        std::int64_t clipIndex = 0;
        std::vector<WordResult> words;
        bool operator==(const ClipResult&) const = default;
    };

    // A recognised item with its times in seconds of the segment file: a word timing of the
    // recogniser, a whisper.cpp result segment, or a cleaned word.
    struct TimedText {
        std::string text;
        double start = 0;
        double end = 0;
        bool operator==(const TimedText&) const = default;
    };

    using ProgressCallback = std::function<void(const Progress&)>;

    AudioTranscriber();
    ~AudioTranscriber();
    AudioTranscriber(const AudioTranscriber&) = delete;
    AudioTranscriber& operator=(const AudioTranscriber&) = delete;

    // MARK: Entry operations. Each returns one ClipResult per clip mapping of every segment.
    std::vector<ClipResult> transcribeCoreMLWhisper(const std::vector<AudioPreparer::PreparedSegment>& segments,
                                                    const std::string& model,
                                                    const std::optional<std::string>& language, bool translate,
                                                    const std::vector<std::string>& terms,
                                                    const ProgressCallback& progress, std::stop_token stop = {});
    std::vector<ClipResult> transcribeWhisperCpp(const std::vector<AudioPreparer::PreparedSegment>& segments,
                                                 const std::string& model, const std::optional<std::string>& language,
                                                 bool translate, const std::vector<std::string>& terms,
                                                 const ProgressCallback& progress, std::stop_token stop = {});
    std::vector<ClipResult> transcribeParakeet(const std::vector<AudioPreparer::PreparedSegment>& segments,
                                               const std::string& model, const std::optional<std::string>& language,
                                               const std::vector<std::string>& terms, const ProgressCallback& progress,
                                               std::stop_token stop = {});

    // Loads the whisper.cpp model of `id` from `file` rather than from the installed models, for as
    // long as this transcriber lives: a model that is not installed (a generated stand-in) is used
    // without anything being placed among the installed models, where the setup would take it for
    // the real one. Any thread; a run that already loaded the model keeps it.
    void useModelFile(const std::string& id, const std::filesystem::path& file);

    // Releases every engine and the term set-up. An engine a running call still uses lives until
    // that call ends, and is never kept for a later call.
    void unloadModels();

    // The model ids whose engines are loaded and would be kept for the next call.
    std::vector<std::string> loadedModels() const;

    // MARK: Term boosting
    // The loaded recogniser's ids of " " + each term, below its first special token; duplicates stay.
    std::vector<int> boostTokenIDs(const std::vector<std::string>& terms) const;
    void prepareParakeetTerms(const std::vector<std::string>& terms);
    std::optional<ParakeetRescoringResult> rescoreParakeetResult(const ParakeetResult& result,
                                                                 const std::filesystem::path& audioURL) const;
    static std::vector<ParakeetWord> applyReplacements(const std::vector<ParakeetReplacement>& replacements,
                                                       std::vector<ParakeetWord> words);
    // Lowercased, keeping only letters and numbers.
    static std::string matchKey(std::string_view text);

    // What the term set-up holds now (for the engine paths and their tests).
    std::shared_ptr<const TermBoostFilter> installedTermFilter() const;
    std::optional<std::string> installedPrompt() const;
    bool hasParakeetTermSpotting() const;

    // MARK: Joining and mapping
    static std::vector<ParakeetWord> mergeTokens(const std::vector<ParakeetTokenTiming>& tokens);
    static std::vector<ClipResult> mapToClips(const std::vector<TimedText>& words,
                                              const AudioPreparer::PreparedSegment& segment);

    // MARK: Word clean-up
    static std::vector<std::pair<TimedText, std::string>> cleanWords(const std::vector<TimedText>& items,
                                                                     const std::optional<std::string>& language);
    static std::vector<std::pair<ParakeetWord, std::string>> cleanTransducerWords(
        const std::vector<ParakeetWord>& words, const std::optional<std::string>& language);
    static bool isHallucination(std::string_view text, const std::optional<std::string>& language);
    static std::string stripLeadingDashes(std::string_view text);
    static std::vector<WordResult> resolveOverlaps(std::vector<WordResult> words);
    static const std::map<std::string, std::string>& numberWords();
    // The language codes for which the script test applies; it applies only with a chosen language.
    static const std::set<std::string>& latinScriptLanguages();
    static const std::vector<std::string>& hallucinationPhrases();

    // MARK: Segment samples
    // The samples of the file's first channel, as 32-bit floats at the file's own rate. Throws
    // MediaError when the file cannot be opened or read, and TranscriptionError ("AudioTranscriber",
    // code 1, "Could not allocate audio buffer") when no buffer can hold the file, which includes
    // a file without frames.
    static std::vector<float> loadSamples(const std::filesystem::path& url);

private:
    std::uint64_t currentGeneration() const;

    struct Slots;
    std::unique_ptr<Slots> slots_;
    mutable std::mutex mutex_;  // guards slots_
    std::mutex running_;        // one entry operation at a time
};

}  // namespace vantrel
