/*
 * Loads a Whisper model through whisper.cpp and turns audio samples into timed segments and, on
 * request, words. Loading checks the file first, then wraps the native context in an owner that
 * frees it with the engine. A recognition copies the caller's options into whisper.cpp's
 * parameters and passes one hooks object to the static callbacks, which carry progress, window
 * starts, logits and stop requests between the library and the caller. Recognition and the reading
 * of timings share one mutex, because both work on the same native context.
 */
#include "Platform/Speech/WhisperEngine.hpp"

#include "Platform/Foundation/OpenMPWaitPolicy.hpp"
#include "Platform/Foundation/TaskCancellation.hpp"
#include "Platform/Speech/SpeechLogging.hpp"
#include "Platform/Speech/SpeechModelCheck.hpp"

#include <whisper.h>

#include <algorithm>
#include <memory>

namespace vantrel {

// Owns the native context. It is defined here so that the header needs no whisper.h; the null
// check covers a load that failed after this owner was made.
struct WhisperEngine::Context {
    whisper_context* context = nullptr;
    ~Context() {
        if (context) {
            whisper_free(context);
        }
    }
};

namespace {

// The user data behind the callbacks of one run. It borrows the caller's options and lives on
// transcribe's stack, so it must not be used once whisper_full has returned.
struct WhisperRunHooks {
    const WhisperDecodeOptions* options;
    std::stop_token stop;
    int windows = 0;
};

void progressHook(whisper_context*, whisper_state*, int progress, void* user) {
    auto* hooks = static_cast<WhisperRunHooks*>(user);
    if (hooks->options->onProgress) {
        hooks->options->onProgress(progress);
    }
}

// Runs before a window is encoded. Returning false ends the run, so a stopped run reports no
// further window. The index is passed on before it is increased: the first window is 0, the next
// 1.
bool encoderBeginHook(whisper_context*, whisper_state*, void* user) {
    auto* hooks = static_cast<WhisperRunHooks*>(user);
    if (hooks->stop.stop_requested()) {
        return false;
    }
    if (hooks->options->onWindow) {
        hooks->options->onWindow(hooks->windows);
    }
    ++hooks->windows;
    return true;
}

// Polled during the computation itself, so a stop takes effect inside a window instead of waiting
// for the next one.
bool whisperAbortHook(void* user) { return static_cast<WhisperRunHooks*>(user)->stop.stop_requested(); }

// Calls the filter without testing it, so it may be installed only when the caller supplied one.
// The filter edits the logits in place, before the token is chosen.
void logitsHook(whisper_context* context, whisper_state*, const whisper_token_data*, int, float* logits, void* user) {
    auto* hooks = static_cast<WhisperRunHooks*>(user);
    hooks->options->logitsFilter(logits, whisper_n_vocab(context));
}

}  // namespace

WhisperEngine::WhisperEngine(std::unique_ptr<Context> context) : context_(std::move(context)) {}
// Defaulted here, where Context is complete; the unique_ptr could not delete it from the header.
WhisperEngine::~WhisperEngine() = default;

std::shared_ptr<WhisperEngine> WhisperEngine::load(const std::filesystem::path& modelFile) {
    silenceSpeechEngineLogs();
    // whisper.cpp aborts on some damaged files and sizes its allocations by the header, so it only
    // sees files that passed the check.
    SpeechModelCheck::requireLoadable(modelFile, SpeechModelCheck::Layout::whisper);
    whisper_context_params parameters = whisper_context_default_params();
    // Set explicitly because whisper.cpp's defaults ask for a GPU.
    parameters.use_gpu = false;
    auto context = std::make_unique<Context>();
    context->context = whisper_init_from_file_with_params(modelFile.c_str(), parameters);
    if (!context->context) {
        throw SpeechEngineError("Could not load the speech model " + modelFile.string() + ".");
    }
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<WhisperEngine>(new WhisperEngine(std::move(context)));
}

// "auto" asks for detection and is no language of its own. An unknown code gives -1, while 0 is a
// valid id (English), hence the comparison with >= 0.
bool WhisperEngine::hasLanguage(const std::string& code) {
    return !code.empty() && code != "auto" && whisper_lang_id(code.c_str()) >= 0;
}

// Works in two passes: count the tokens, then fill a buffer of that size plus one. Only the ids
// actually written are returned: with 3 needed the buffer holds 4, and a count of 3 yields 3 ids.
std::vector<int> WhisperEngine::tokenize(const std::string& text) const {
    const int needed = whisper_token_count(context_->context, text.c_str());
    if (needed <= 0) {
        return {};
    }
    std::vector<whisper_token> tokens(std::size_t(needed) + 1);
    const int count = whisper_tokenize(context_->context, text.c_str(), tokens.data(), int(tokens.size()));
    if (count <= 0) {
        return {};
    }
    return {tokens.begin(), tokens.begin() + count};
}

int WhisperEngine::specialTokenBegin() const { return whisper_token_eot(context_->context); }

int WhisperEngine::vocabularySize() const { return whisper_n_vocab(context_->context); }

WhisperResult WhisperEngine::transcribe(const std::vector<float>& samples, const WhisperDecodeOptions& options,
                                        std::stop_token stop) {
    // Held until the result has been copied out, since the segments live in the shared context.
    // Callbacks run under this lock, so one that calls transcribe or takeTimings on the same
    // engine would deadlock.
    std::lock_guard lock(running_);
    // Checked after locking, because a stop may arrive while this call waits for another run.
    checkCancellation(stop);
    whisper_context* context = context_->context;

    WhisperRunHooks hooks{&options, stop};
    whisper_full_params parameters = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    parameters.language = options.language.c_str();
    parameters.translate = options.translate;
    parameters.split_on_word = options.splitOnWord;
    parameters.max_len = options.maxSegmentLength;
    parameters.token_timestamps = options.tokenTimestamps;
    parameters.suppress_blank = options.suppressBlank;
    parameters.no_context = options.noContext;
    parameters.no_speech_thold = options.noSpeechThreshold;
    parameters.entropy_thold = options.entropyThreshold;
    parameters.logprob_thold = options.logProbabilityThreshold;
    parameters.temperature = options.temperature;
    parameters.temperature_inc = options.temperatureIncrement;
    // At least one candidate, even when the caller passes zero or a negative number.
    parameters.greedy.best_of = std::max(1, options.bestOf);
    parameters.n_threads = engineThreadsNow(options.threads);
    parameters.initial_prompt = options.initialPrompt;
    parameters.print_progress = false;
    parameters.print_realtime = false;
    parameters.print_timestamps = false;
    parameters.print_special = false;
    parameters.progress_callback = progressHook;
    parameters.progress_callback_user_data = &hooks;
    parameters.encoder_begin_callback = encoderBeginHook;
    parameters.encoder_begin_callback_user_data = &hooks;
    parameters.abort_callback = whisperAbortHook;
    parameters.abort_callback_user_data = &hooks;
    if (options.logitsFilter) {
        parameters.logits_filter_callback = logitsHook;
        parameters.logits_filter_callback_user_data = &hooks;
    }

    int status = 0;
    {
        // The inner block ends this object's life as soon as the computation returns, before the
        // results are read. It gets the same thread count as the run.
        const EngineComputation computing(parameters.n_threads);
        status = whisper_full(context, parameters, samples.data(), int(samples.size()));
    }
    // Must come before the status check: an aborted run also returns a nonzero status and would
    // otherwise be reported as a recognition failure.
    checkCancellation(stop);
    if (status != 0) {
        throw SpeechEngineError("Speech recognition failed (" + std::to_string(status) + ")");
    }

    WhisperResult result;
    const whisper_token endOfText = whisper_token_eot(context);
    const int segments = whisper_full_n_segments(context);
    for (int i = 0; i < segments; ++i) {
        // whisper.cpp counts segment times in 10 ms steps.
        result.segments.push_back({whisper_full_get_segment_t0(context, i) * 10,
                                   whisper_full_get_segment_t1(context, i) * 10,
                                   whisper_full_get_segment_text(context, i)});
        if (!options.tokenTimestamps) {
            continue;
        }
        const int tokens = whisper_full_n_tokens(context, i);
        for (int j = 0; j < tokens; ++j) {
            const whisper_token_data data = whisper_full_get_token_data(context, i, j);
            // Ids from end-of-text upwards are special tokens, including timestamps, and must not
            // become part of a word.
            if (data.id >= endOfText) {
                continue;
            }
            const std::string text = whisper_full_get_token_text(context, i, j);
            // Token times are also in 10 ms steps: 123 becomes 1.23 seconds.
            const double start = double(data.t0) / 100.0;
            const double end = double(data.t1) / 100.0;
            // The very first token opens a word even without a leading space. " play" (0.50 to
            // 0.80) followed by "ing" (0.80 to 1.10) gives " playing" from 0.50 to 1.10; the space
            // stays in the text. The list spans all segments, so a segment that opens without a
            // space extends the previous segment's last word.
            if (result.words.empty() || text.starts_with(' ')) {
                result.words.push_back({text, start, end});
            } else {
                result.words.back().text += text;
                result.words.back().end = end;
            }
        }
    }
    return result;
}

// Waits for a running recognition, then reads and resets under one lock so that no run falls
// between the two. whisper.cpp allocates the returned struct for the caller, hence the unique_ptr;
// without one the means stay 0.
WhisperTimings WhisperEngine::takeTimings() {
    std::lock_guard lock(running_);
    WhisperTimings timings;
    if (const std::unique_ptr<whisper_timings> means{whisper_get_timings(context_->context)}) {
        timings.millisecondsPerEncode = means->encode_ms;
        timings.millisecondsPerDecodeStep = means->decode_ms;
    }
    whisper_reset_timings(context_->context);
    return timings;
}

}  // namespace vantrel
