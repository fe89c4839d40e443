/*
 * Turns prepared audio segments into timed words per clip through one of three engine paths. Each
 * path takes the run lock, gets its engine through keepOrLoad, sets up the terms and then goes
 * through the segments in order: samples are loaded, recognised, cleaned, and moved from
 * segment-file time to source time by mapToClips. Engines and term set-up live in Slots under
 * mutex_, while a run holds shared references of its own, so unloadModels can empty the slots
 * during a run. running_ is taken before mutex_, and mutex_ is released before an engine loads or
 * decodes.
 */
#include "Vantrel_Quen_FCP/Transcription/AudioTranscriber.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

#include "Platform/Foundation/TaskCancellation.hpp"
#include "Platform/Media/AudioFileReader.hpp"
#include "Platform/Speech/SpeechToolkitModels.hpp"
#include "Platform/Speech/WhisperEngine.hpp"
#include "Platform/Text/UnicodeCharacters.hpp"
#include "Platform/Text/UnicodeText.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLNumbers.hpp"
#include "Vantrel_Quen_FCP/Media/ConsoleLine.hpp"
#include "Vantrel_Quen_FCP/Media/TranscriptionError.hpp"
#include "Vantrel_Quen_FCP/SpeechModels/AudioModelManager.hpp"

namespace vantrel {

using FCPXMLNumbers::shortestText;
using Segments = std::vector<AudioPreparer::PreparedSegment>;

// One group of fields per engine path. An engine and its variant are set and cleared together
// under mutex_, so a variant with a value means the engine beside it is loaded. The pointers are
// shared, so resetting a slot only drops this object's reference and a run that copied the pointer
// goes on undisturbed.
struct AudioTranscriber::Slots {
    std::shared_ptr<WhisperEngine> whisperKit;
    std::optional<std::string> loadedWhisperKitVariant;
    std::shared_ptr<const TermBoostFilter> termFilter;

    std::shared_ptr<WhisperEngine> whisperCpp;
    std::optional<std::string> loadedWhisperCppVariant;
    std::shared_ptr<const std::string> promptCString;
    std::shared_ptr<WhisperProgressDelegate> progressDelegate;

    // The three term objects below are installed together and cleared together; the rescorer is
    // built from the other two, so a mix of old and new ones would not fit.
    std::shared_ptr<ParakeetEngine> parakeetManager;
    std::optional<std::string> loadedParakeetVariant;
    std::shared_ptr<const ParakeetVocabulary> parakeetVocabulary;
    std::shared_ptr<const ParakeetTermSpotter> parakeetSpotter;
    std::shared_ptr<const ParakeetVocabularyRescorer> parakeetRescorer;

    // Raised by every unloading. A load that began before it is not kept: its engine belongs to
    // the run that asked for it and dies with that run.
    std::uint64_t generation = 0;

    // GGML model files to load in place of the installed ones, by model id.
    std::map<std::string, std::filesystem::path> modelFiles;
};

namespace {

// Leaves one hardware thread for the rest of the program. hardware_concurrency() may return 0 when
// the count is unknown, which would give -1 here, so the result is held at 1 or more.
int engineThreads() { return std::max(1, int(std::thread::hardware_concurrency()) - 1); }

// Derives the GGML file name from a model id: the prefix is cut and underscores become hyphens, so
// "openai_whisper-large_v3" gives "ggml-large-v3.bin". An id without the prefix is used whole.
std::string whisperModelFileName(const std::string& id) {
    std::string size = id.starts_with("openai_whisper-") ? id.substr(std::string("openai_whisper-").size()) : id;
    std::replace(size.begin(), size.end(), '_', '-');
    return "ggml-" + size + ".bin";
}

void logSegment(std::size_t index, std::size_t raw, std::size_t cleaned, const AudioPreparer::SourceRange& range) {
    printConsoleLine("[Transcriber] segment " + std::to_string(index) + ": " + std::to_string(raw) + " raw words, " +
                     std::to_string(cleaned) + " cleaned, range " + shortestText(range.start) + "\u2013" +
                     shortestText(range.end));
}

// Joins the cleaned text with the times of the item it came from; the item's own raw text is
// dropped. It is a template because the Whisper paths carry TimedText and the transducer path
// carries ParakeetWord.
template <class Item>
std::vector<AudioTranscriber::TimedText> cleanedTimes(const std::vector<std::pair<Item, std::string>>& cleaned) {
    std::vector<AudioTranscriber::TimedText> words;
    words.reserve(cleaned.size());
    for (const auto& [item, text] : cleaned) {
        words.push_back({text, item.start, item.end});
    }
    return words;
}

// Every engine ends a segment alike: its cleaned words are logged and mapped back onto the clips.
template <class Item>
void appendSegmentWords(std::vector<AudioTranscriber::ClipResult>& results, std::size_t index, std::size_t rawCount,
                        const std::vector<std::pair<Item, std::string>>& cleaned,
                        const AudioPreparer::PreparedSegment& segment) {
    logSegment(index, rawCount, cleaned.size(), segment.range);
    auto more = AudioTranscriber::mapToClips(cleanedTimes(cleaned), segment);
    // The mapped results are moved, not copied, onto the end, so results stay in segment order
    // and, within a segment, in the order of its clip mappings.
    results.insert(results.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace

// MARK: - Records

void WhisperProgressDelegate::setOnProgress(std::function<void(double)> handler) {
    std::lock_guard lock(mutex_);
    onProgress_ = std::move(handler);
}

// Copies the handler under the lock and calls it after the lock is released, so a handler may
// itself call setOnProgress without deadlock. A handler that is replaced at that moment can
// therefore still receive one last fraction.
void WhisperProgressDelegate::notify(double fraction) const {
    std::function<void(double)> handler;
    {
        std::lock_guard lock(mutex_);
        handler = onProgress_;
    }
    if (handler) {
        handler(fraction);
    }
}

std::string AudioTranscriber::rawValue(Phase phase) {
    switch (phase) {
    case Phase::preparingAudio:
        return "Preparing audio";
    case Phase::loadingModel:
        return "Loading model";
    case Phase::detectingLanguage:
        return "Detecting language";
    case Phase::transcribing:
        return "Transcribing";
    case Phase::refiningTerms:
        return "Refining with terms";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn when a new phase is left out.
    return {};
}

// The reverse of rawValue, found by comparing against its texts, so the wording lives in one
// place. The match is exact, case included. A new phase must be added to this list as well, or its
// text will not be found.
std::optional<AudioTranscriber::Phase> AudioTranscriber::phase(std::string_view text) {
    for (Phase candidate : {Phase::preparingAudio, Phase::loadingModel, Phase::detectingLanguage, Phase::transcribing,
                            Phase::refiningTerms}) {
        if (rawValue(candidate) == text) {
            return candidate;
        }
    }
    return std::nullopt;
}

AudioTranscriber::AudioTranscriber() : slots_(std::make_unique<Slots>()) {}
// Defined here because Slots is complete only in this source file, and destroying the unique_ptr
// needs the complete type.
AudioTranscriber::~AudioTranscriber() = default;

std::vector<float> AudioTranscriber::loadSamples(const std::filesystem::path& url) {
    AudioFileReader file(url);
    const std::int64_t length = file.length();
    // A file without frames skips the allocation and ends in the same error as a failed one, so
    // callers meet a single failure for both.
    std::optional<AudioPCMBuffer> buffer =
        length > 0 ? AudioPCMBuffer::make(file.processingFormat(), std::uint64_t(length)) : std::nullopt;
    if (!buffer) {
        throw TranscriptionError(TranscriptionError::kAudioTranscriberDomain, 1, "Could not allocate audio buffer");
    }
    file.read(*buffer, buffer->frameCapacity());
    const auto samples = buffer->channel(0);
    return {samples.begin(), samples.end()};
}

// MARK: - Joining and mapping

std::vector<ParakeetWord> AudioTranscriber::mergeTokens(const std::vector<ParakeetTokenTiming>& tokens) {
    // A token that begins with a blank opens a new word, and others are glued to the word in
    // progress. So " Hel" (0.0 to 0.2), "lo" (0.2 to 0.4) and " you" (0.5 to 0.7) give "Hello"
    // from 0.0 to 0.4 and "you" from 0.5 to 0.7.
    std::vector<ParakeetWord> words;
    std::string text;
    double start = 0;
    double previousEnd = 0;
    // Closes the word in progress with the end of the last token that belonged to it. Text that is
    // empty after trimming is dropped, which also makes the call before the first token harmless.
    const auto finish = [&](double end) {
        std::string trimmed = trimWhitespaceAndNewlines(text);
        if (!trimmed.empty()) {
            words.push_back({std::move(trimmed), start, end});
        }
    };
    for (const auto& token : tokens) {
        if (!token.text.empty() && token.text.front() == ' ') {
            finish(previousEnd);
            text = token.text.substr(1);
            start = token.start;
        } else {
            // The text is empty at the very first token or after a token that was only a blank.
            // The word then starts with this token, not with the blank before it.
            if (text.empty()) {
                start = token.start;
            }
            text += token.text;
        }
        previousEnd = token.end;
    }
    // No further token opens a word after the last one, so the word still in progress is closed
    // here.
    finish(previousEnd);
    return words;
}

std::vector<AudioTranscriber::ClipResult> AudioTranscriber::mapToClips(const std::vector<TimedText>& words,
                                                                       const AudioPreparer::PreparedSegment& segment) {
    std::vector<ClipResult> results;
    for (const auto& mapping : segment.clipMappings) {
        // The window is widened by 50 ms on both sides to catch words timed slightly outside the
        // clip. Clips are tested independently of each other, so a word that starts close to a
        // boundary shared by two clips can be given to both.
        const double lo = mapping.clipSourceStart - 0.05;
        const double clipEnd = mapping.clipSourceStart + mapping.clipSourceDuration;
        const double hi = clipEnd + 0.05;
        std::vector<WordResult> clipWords;
        for (const auto& word : words) {
            // Moves a segment-file time to source time: the file begins with the padding, so file
            // second paddingDuration corresponds to range.start. With a padding of 1.0 and a range
            // from 9.5, a word at 2.0 lies at source second 10.5, inside a clip that runs from 10
            // to 15.
            const double s = word.start - segment.paddingDuration + segment.range.start;
            if (lo <= s && s < hi) {
                // A word heard up to 50 ms after the clip's end still belongs to it, at its end: no
                // word ends before it starts.
                const double start = std::min(s, clipEnd);
                // The end is moved the same way and lengthened by 50 ms, but never beyond the
                // clip's end. In a clip from 10 to 15, an end at source second 10.9 becomes 10.95,
                // and one at 14.98 becomes 15.
                const double e = std::min(clipEnd, word.end - segment.paddingDuration + segment.range.start + 0.05);
                clipWords.push_back({word.text, float(start), float(std::max(start, e))});
            }
        }
        clipWords = resolveOverlaps(std::move(clipWords));
        if (clipWords.empty()) {
            printConsoleLine("[Transcriber] clip " + std::to_string(mapping.clipIndex) + ": 0 words matched (source " +
                             shortestText(mapping.clipSourceStart) + "\u2013" + shortestText(clipEnd) + ")");
        }
        // A clip without words still gets its entry, so the caller finds one result for every
        // mapping.
        results.push_back({mapping.clipIndex, std::move(clipWords)});
    }
    return results;
}

// MARK: - Term boosting

std::string AudioTranscriber::matchKey(std::string_view text) {
    // Works on grapheme clusters, so a letter and its combining marks are tested and kept as one
    // unit. "Don't!" becomes "dont", and text without letters or numbers gives an empty key.
    std::string key;
    for (const auto& character : graphemeClusters(lowercased(text))) {
        if (isLetterOrNumber(character)) {
            key += character;
        }
    }
    return key;
}

std::vector<ParakeetWord> AudioTranscriber::applyReplacements(const std::vector<ParakeetReplacement>& replacements,
                                                              std::vector<ParakeetWord> words) {
    // The usable replacements stay in their given order and each is spent on the first word whose
    // key equals its own. With one replacement for "koober" and the words "Koober" and "koober",
    // only the first changes. Only the text is exchanged; the word's times stay.
    std::vector<std::pair<std::string, std::string>> candidates;
    for (const auto& replacement : replacements) {
        if (replacement.replacementWord && replacement.shouldReplace) {
            candidates.emplace_back(matchKey(replacement.originalWord), *replacement.replacementWord);
        }
    }
    for (auto& word : words) {
        if (candidates.empty()) {
            break;
        }
        const std::string key = matchKey(word.text);
        const auto found = std::find_if(candidates.begin(), candidates.end(),
                                        [&](const auto& candidate) { return candidate.first == key; });
        if (found != candidates.end()) {
            word.text = found->second;
            // A spent replacement is removed, so a later occurrence needs a replacement of its
            // own.
            candidates.erase(found);
        }
    }
    return words;
}

std::vector<int> AudioTranscriber::boostTokenIDs(const std::vector<std::string>& terms) const {
    // The engine pointer is copied under the lock and used after it, so tokenizing holds up no
    // other thread and an unloading cannot free the engine meanwhile. Without a loaded recogniser
    // the list is empty.
    std::shared_ptr<WhisperEngine> recogniser;
    {
        std::lock_guard lock(mutex_);
        recogniser = slots_->whisperKit;
    }
    std::vector<int> ids;
    if (!recogniser) {
        return ids;
    }
    const int specialBegin = recogniser->specialTokenBegin();
    for (const auto& term : terms) {
        for (int id : recogniser->tokenize(" " + term)) {
            if (id < specialBegin) {
                ids.push_back(id);
            }
        }
    }
    return ids;
}

void AudioTranscriber::prepareParakeetTerms(const std::vector<std::string>& terms) {
    // Takes mutex_ itself, and the mutex is not recursive, so it must be called while the lock is
    // not held. Each early exit below goes through it, so that terms of an earlier run do not
    // remain installed.
    const auto clear = [this] {
        std::lock_guard lock(mutex_);
        slots_->parakeetVocabulary.reset();
        slots_->parakeetSpotter.reset();
        slots_->parakeetRescorer.reset();
    };
    if (terms.empty() || !AudioModelManager::isCtcModelInstalled()) {
        clear();
        return;
    }
    std::shared_ptr<ParakeetEngine> transducer;
    {
        std::lock_guard lock(mutex_);
        transducer = slots_->parakeetManager;
    }
    if (!transducer) {
        clear();
        return;
    }
    // whisper.cpp has no CTC runtime: the terms are encoded with the transducer's own tokenizer,
    // whose sentence pieces are what its token timings carry.
    auto vocabulary = std::make_shared<ParakeetVocabulary>();
    for (const auto& term : terms) {
        auto ids = transducer->tokenize(term);
        // A term the tokenizer cannot encode is left out. If none remains, the set-up is cleared
        // as if no terms had been given.
        if (ids.empty()) {
            continue;
        }
        vocabulary->terms.push_back({term, 10.0f, std::nullopt, std::nullopt, std::move(ids), lowercased(term)});
    }
    if (vocabulary->terms.empty()) {
        clear();
        return;
    }
    // The spotter is sized by the terms that were kept, not by those passed in, so it must be
    // built after the loop.
    auto spotter = std::make_shared<const ParakeetTermSpotter>(int(vocabulary->terms.size()));
    auto rescorer = std::make_shared<const ParakeetVocabularyRescorer>(spotter, vocabulary);
    // Everything slow is done by now; the three objects are swapped in under one lock, so a reader
    // taking the lock sees either the whole old set or the whole new one.
    std::lock_guard lock(mutex_);
    slots_->parakeetVocabulary = std::move(vocabulary);
    slots_->parakeetSpotter = std::move(spotter);
    slots_->parakeetRescorer = std::move(rescorer);
}

std::optional<ParakeetRescoringResult> AudioTranscriber::rescoreParakeetResult(
    const ParakeetResult& result, const std::filesystem::path& audioURL) const {
    std::shared_ptr<const ParakeetVocabulary> vocabulary;
    std::shared_ptr<const ParakeetTermSpotter> spotter;
    std::shared_ptr<const ParakeetVocabularyRescorer> rescorer;
    {
        // All three are copied under a single lock so that they belong to the same set-up, even if
        // it is replaced or cleared while the scoring below runs.
        std::lock_guard lock(mutex_);
        vocabulary = slots_->parakeetVocabulary;
        spotter = slots_->parakeetSpotter;
        rescorer = slots_->parakeetRescorer;
    }
    if (!vocabulary || !spotter || !rescorer || result.tokenTimings.empty()) {
        return std::nullopt;
    }
    // The audio is read only after the checks above, so a run without terms does not read the file
    // a second time.
    const std::vector<float> samples = loadSamples(audioURL);
    const auto spotting = spotter->spot(samples, result, *vocabulary);
    if (spotting.frameLogProbabilities.empty()) {
        return std::nullopt;
    }
    return rescorer->rescore(result.text, result.tokenTimings, spotting.frameLogProbabilities, spotting.frameDuration,
                             3.0, 0.5, 0.5);
}

std::shared_ptr<const TermBoostFilter> AudioTranscriber::installedTermFilter() const {
    std::lock_guard lock(mutex_);
    return slots_->termFilter;
}

std::optional<std::string> AudioTranscriber::installedPrompt() const {
    std::lock_guard lock(mutex_);
    // Returns a copy of the text, so the result stays valid after an unloading.
    return slots_->promptCString ? std::optional<std::string>(*slots_->promptCString) : std::nullopt;
}

bool AudioTranscriber::hasParakeetTermSpotting() const {
    std::lock_guard lock(mutex_);
    return slots_->parakeetRescorer != nullptr;
}

// MARK: - Engines

namespace {

// Keeps the slot's engine when it was loaded for `model`; otherwise clears the slot, loads anew,
// tests for cancellation and stores the engine, unless an unloading came in between.
template <class Engine, class Load>
std::shared_ptr<Engine> keepOrLoad(std::mutex& mutex, const std::uint64_t& generation, std::uint64_t started,
                                   std::shared_ptr<Engine>& slot, std::optional<std::string>& variant,
                                   const std::string& model, Load load, const std::stop_token& stop) {
    {
        std::lock_guard lock(mutex);
        // The generation is tested too: after an unloading since this run began, an engine in the
        // slot is not reused.
        if (generation == started && slot && variant == model) {
            return slot;
        }
        // The old engine is let go before the new one is loaded, so the slot does not keep two
        // models in memory at once. If loading throws or is cancelled, the slot stays empty and
        // the next call loads again.
        slot.reset();
        variant.reset();
    }
    // Runs without the lock: loading can take long, and the whisper.cpp loader locks the same
    // mutex itself, which would deadlock here.
    std::shared_ptr<Engine> engine = load();
    checkCancellation(stop);
    std::lock_guard lock(mutex);
    // If the run began at generation 3 and an unloading raised it to 4 during the load, the engine
    // is returned to the run but not stored.
    if (generation == started) {
        slot = engine;
        variant = model;
    }
    return engine;
}

}  // namespace

std::vector<AudioTranscriber::ClipResult> AudioTranscriber::transcribeCoreMLWhisper(
    const Segments& segments, const std::string& model, const std::optional<std::string>& language, bool translate,
    const std::vector<std::string>& terms, const ProgressCallback& progress, std::stop_token stop) {
    std::lock_guard run(running_);
    const auto n = std::int64_t(segments.size());
    // Read before the engine is fetched, so that an unloading at any point from here on is noticed
    // by keepOrLoad.
    const std::uint64_t started = currentGeneration();
    progress({Phase::loadingModel, 0, n, 0});
    auto recogniser = keepOrLoad(
        mutex_, slots_->generation, started, slots_->whisperKit, slots_->loadedWhisperKitVariant, model,
        [&] { return WhisperEngine::load(AudioModelManager::coreMLModelFolder(model) / whisperModelFileName(model)); },
        stop);

    // The filter list is replaced on every call, so an earlier run's terms never stay.
    std::shared_ptr<const TermBoostFilter> filter;
    {
        // Tokenizes with the engine in hand and not through boostTokenIDs, which reads the slot
        // and would find no terms if an unloading had just emptied it.
        const int specialBegin = recogniser->specialTokenBegin();
        std::vector<int> ids;
        for (const auto& term : terms) {
            for (int id : recogniser->tokenize(" " + term)) {
                if (id < specialBegin) {
                    ids.push_back(id);
                }
            }
        }
        if (!ids.empty()) {
            filter = std::make_shared<const TermBoostFilter>(ids, 5.0f);
        }
        std::lock_guard lock(mutex_);
        slots_->termFilter = filter;
    }

    WhisperDecodeOptions options;
    options.language = language.value_or("auto");
    options.translate = translate;
    options.temperature = 0.0f;
    options.temperatureIncrement = 0.2f;
    options.bestOf = 5;
    options.tokenTimestamps = true;
    options.suppressBlank = true;
    options.entropyThreshold = 2.4f;
    options.logProbabilityThreshold = -1.0f;
    options.noSpeechThreshold = 0.6f;
    options.threads = engineThreads();
    if (filter) {
        // The callback holds its own reference to the filter, so it stays usable when unloadModels
        // resets the slot during decoding.
        options.logitsFilter = [filter](float* logits, int count) {
            filter->filterLogits({logits, std::size_t(count)});
        };
    }

    std::vector<ClipResult> results;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto& segment = segments[i];
        const auto index = std::int64_t(i);
        checkCancellation(stop);
        progress({Phase::transcribing, index, n, 0});
        const double seconds = segment.range.end - segment.range.start + segment.paddingDuration;
        // Estimates the number of decoding windows to turn a window number into a fraction. A
        // range of 60 seconds with 1 second of padding gives 61 / 29, rounded up to 3, so window 1
        // reports about 0.33. The cap at 0.99 leaves completion to the report after the segment.
        const double windows = std::max(1.0, std::ceil(seconds / 29.0));
        options.onWindow = [&, index, windows](int window) {
            progress({Phase::transcribing, index, n, std::min(double(window) / windows, 0.99)});
        };
        const auto recognised = recogniser->transcribe(loadSamples(segment.tempFileURL), options, stop);
        std::vector<TimedText> timings;
        for (const auto& word : recognised.words) {
            timings.push_back({word.text, word.start, word.end});
        }
        const auto cleaned = cleanWords(timings, language);
        appendSegmentWords(results, i, timings.size(), cleaned, segment);
        // Completion is shown by the raised segment count with the fraction back at 0; after the
        // last segment the count equals the total.
        progress({Phase::transcribing, index + 1, n, 0});
    }
    return results;
}

std::vector<AudioTranscriber::ClipResult> AudioTranscriber::transcribeWhisperCpp(
    const Segments& segments, const std::string& model, const std::optional<std::string>& language, bool translate,
    const std::vector<std::string>& terms, const ProgressCallback& progress, std::stop_token stop) {
    std::lock_guard run(running_);
    const auto n = std::int64_t(segments.size());
    const std::uint64_t started = currentGeneration();
    progress({Phase::loadingModel, 0, n, 0});
    auto context = keepOrLoad(
        mutex_, slots_->generation, started, slots_->whisperCpp, slots_->loadedWhisperCppVariant, model,
        [&] {
            std::optional<std::filesystem::path> file;
            {
                // Safe to lock here only because keepOrLoad calls the loader with the mutex
                // released. A file registered through useModelFile wins over the installed model.
                std::lock_guard lock(mutex_);
                if (const auto given = slots_->modelFiles.find(model); given != slots_->modelFiles.end()) {
                    file = given->second;
                }
            }
            if (!file) {
                file = AudioModelManager::modelURL(model);
            }
            if (!file) {
                throw SpeechEngineError("No model file for " + model);
            }
            return WhisperEngine::load(*file);
        },
        stop);

    // A language code the engine does not know falls back to automatic detection instead of being
    // passed on.
    const std::string chosenLanguage = language && WhisperEngine::hasLanguage(*language) ? *language : "auto";

    // The run holds its own reference to the prompt, so an unloading while whisper.cpp still
    // reads it cannot free it under the engine.
    std::shared_ptr<const std::string> prompt;
    if (!terms.empty()) {
        // The terms become one prompt separated by commas: "alpha" and "beta" give "alpha, beta".
        // Without terms the prompt stays null, and storing it below removes that of an earlier
        // run.
        std::string joined;
        for (const auto& term : terms) {
            joined += (joined.empty() ? "" : ", ") + term;
        }
        prompt = std::make_shared<const std::string>(std::move(joined));
    }
    auto delegate = std::make_shared<WhisperProgressDelegate>();
    {
        std::lock_guard lock(mutex_);
        slots_->promptCString = prompt;
        slots_->progressDelegate = delegate;
    }

    WhisperDecodeOptions options;
    options.language = chosenLanguage;
    options.translate = translate;
    // Splitting on words with a maximum length of 1 makes whisper.cpp end a result segment after
    // each word. The loop below relies on this when it treats each result segment as one timed
    // word.
    options.splitOnWord = true;
    options.maxSegmentLength = 1;
    options.tokenTimestamps = true;
    options.suppressBlank = true;
    options.noSpeechThreshold = 0.8f;
    options.entropyThreshold = 2.4f;
    options.logProbabilityThreshold = -1.0f;
    options.threads = engineThreads();
    options.noContext = true;
    options.temperatureIncrement = 0.0f;
    // Only a pointer into the prompt's text is handed over, so the prompt must outlive the
    // decoding; the local reference above sees to that.
    options.initialPrompt = prompt ? prompt->c_str() : nullptr;
    options.onProgress = [delegate](int percent) { delegate->notify(double(percent) / 100.0); };

    std::vector<ClipResult> results;
    const bool automatic = !language.has_value();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto& segment = segments[i];
        const auto index = std::int64_t(i);
        checkCancellation(stop);
        // A fresh flag for each segment, hiding the generation number of the same name. It is
        // shared and atomic because the handler may run on an engine thread.
        auto started = std::make_shared<std::atomic<bool>>(false);
        delegate->setOnProgress([&progress, started, automatic, index, n](double p) {
            // With no chosen language, fractions below 0.05 are reported as language detection.
            // The first fraction at or above that switches to transcribing for good: 0.03 is
            // detection, 0.05 is transcribing, and a later 0.04 would be transcribing too.
            if (automatic && !started->load() && p < 0.05) {
                progress({Phase::detectingLanguage, index, n, p});
            } else {
                started->store(true);
                progress({Phase::transcribing, index, n, p});
            }
        });
        progress({automatic ? Phase::detectingLanguage : Phase::transcribing, index, n, 0});
        const auto samples = loadSamples(segment.tempFileURL);
        const auto recognised = context->transcribe(samples, options, stop);
        std::vector<TimedText> items;
        for (const auto& result : recognised.segments) {
            // The engine's times are whole milliseconds, while the clean-up and mapping work in
            // seconds: 1250 becomes 1.25.
            items.push_back({result.text, double(result.startMilliseconds) / 1000.0,
                             double(result.endMilliseconds) / 1000.0});
        }
        const auto cleaned = cleanWords(items, language);
        appendSegmentWords(results, i, items.size(), cleaned, segment);
        progress({Phase::transcribing, index + 1, n, 0});
    }
    // The handler captures this call's progress callback, which ends with the call.
    delegate->setOnProgress({});
    return results;
}

std::vector<AudioTranscriber::ClipResult> AudioTranscriber::transcribeParakeet(
    const Segments& segments, const std::string& model, const std::optional<std::string>& language,
    const std::vector<std::string>& terms, const ProgressCallback& progress, std::stop_token stop) {
    std::lock_guard run(running_);
    const auto n = std::int64_t(segments.size());
    const std::uint64_t started = currentGeneration();
    progress({Phase::loadingModel, 0, n, 0});
    auto transducer = keepOrLoad(
        mutex_, slots_->generation, started, slots_->parakeetManager, slots_->loadedParakeetVariant, model,
        [&] {
            std::optional<SpeechToolkitModels::TransducerVersion> version;
            if (model == "parakeet-tdt-0.6b-v2") {
                version = SpeechToolkitModels::TransducerVersion::v2;
            } else if (model == "parakeet-tdt-0.6b-v3") {
                version = SpeechToolkitModels::TransducerVersion::v3;
            } else {
                // Thrown from inside the loader, after the slot was cleared, so an unknown model
                // id also drops the transducer kept from an earlier run.
                throw TranscriptionError(TranscriptionError::kAudioTranscriberDomain, 4,
                                         "Unknown Parakeet variant: " + model);
            }
            return ParakeetEngine::load(SpeechToolkitModels::defaultModelsFolder(*version) /
                                        SpeechToolkitModels::transducerModelFileName(*version));
        },
        stop);
    // whisper.cpp's transducer detects the language itself and takes no hint, so the chosen
    // language only steers the clean-up below.
    // The term set-up reads the transducer from its slot; after an unloading that came in between,
    // the run goes without refinement.
    prepareParakeetTerms(terms);

    std::vector<ClipResult> results;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto& segment = segments[i];
        const auto index = std::int64_t(i);
        checkCancellation(stop);
        progress({Phase::transcribing, index, n, 0});
        const auto recognised = transducer->transcribe(
            loadSamples(segment.tempFileURL), engineThreads(),
            [&progress, index, n](double p) { progress({Phase::transcribing, index, n, std::min(p, 0.99)}); }, stop);
        // The refining phase is announced only when terms are installed; without them the
        // rescoring below returns nothing at once.
        if (hasParakeetTermSpotting()) {
            progress({Phase::refiningTerms, index, n, 0.99});
        }
        const auto rescored = rescoreParakeetResult(recognised, segment.tempFileURL);
        // Words are built from the original token timings whether or not rescoring gave a result.
        // Of the rescored result only the replacements are used, which keeps the recognised times.
        auto words = mergeTokens(recognised.tokenTimings);
        if (rescored) {
            words = applyReplacements(rescored->replacements, std::move(words));
        }
        // The clean-up comes after the replacements, since those are matched against the words as
        // they were heard.
        const auto cleaned = cleanTransducerWords(words, language);
        appendSegmentWords(results, i, words.size(), cleaned, segment);
        progress({Phase::transcribing, index + 1, n, 0});
    }
    return results;
}

// Takes mutex_ itself, so it must not be called with the lock held.
std::uint64_t AudioTranscriber::currentGeneration() const {
    std::lock_guard lock(mutex_);
    return slots_->generation;
}

std::vector<std::string> AudioTranscriber::loadedModels() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> ids;
    for (const auto* variant : {&slots_->loadedWhisperKitVariant, &slots_->loadedWhisperCppVariant,
                                &slots_->loadedParakeetVariant}) {
        if (*variant) {
            ids.push_back(**variant);
        }
    }
    return ids;
}

// Only the id decides whether a loaded engine is kept, so if this model is already loaded, the new
// file takes effect once the engine has been unloaded or displaced by another model. A second call
// for the same id replaces the earlier file.
void AudioTranscriber::useModelFile(const std::string& id, const std::filesystem::path& file) {
    std::lock_guard lock(mutex_);
    slots_->modelFiles[id] = file;
}

void AudioTranscriber::unloadModels() {
    std::lock_guard lock(mutex_);
    // Raised under the same lock that empties the slots, so a load in progress either stored its
    // engine before this and has it released below, or sees the new number and does not store it.
    // The registered model files are kept for later loads.
    ++slots_->generation;
    slots_->whisperKit.reset();
    slots_->loadedWhisperKitVariant.reset();
    slots_->termFilter.reset();
    slots_->whisperCpp.reset();
    slots_->loadedWhisperCppVariant.reset();
    slots_->progressDelegate.reset();
    slots_->promptCString.reset();
    slots_->parakeetManager.reset();
    slots_->loadedParakeetVariant.reset();
    slots_->parakeetRescorer.reset();
    slots_->parakeetSpotter.reset();
    slots_->parakeetVocabulary.reset();
}

}  // namespace vantrel
