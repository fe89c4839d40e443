/*
 * Loads a transducer model and runs recognitions on it, with progress and cancellation passed
 * through the library's C callbacks. Loading checks the file before the library opens it, then
 * moves the library context into the engine. Tokenizing and transcribing take the same mutex,
 * because they share that context and a finished run leaves its segments in it until they are
 * read.
 */
#include "Platform/Speech/ParakeetEngine.hpp"

#include "Platform/Foundation/OpenMPWaitPolicy.hpp"
#include "Platform/Foundation/TaskCancellation.hpp"
#include "Platform/Speech/SpeechLogging.hpp"
#include "Platform/Speech/SpeechModelCheck.hpp"
#include "Platform/Speech/WhisperEngine.hpp"

#include <parakeet.h>

#include <algorithm>

namespace vantrel {

struct ParakeetEngine::Context {
    parakeet_context* context = nullptr;
    ~Context() {
        if (context) {
            parakeet_free(context);
        }
    }
};

namespace {

// Mel frames of the transducer last 10 ms; token times count them.
constexpr double kSecondsPerFrame = 0.01;

// Lives on the stack of transcribe and borrows the caller's function, so the library may use it
// only while that call runs.
struct RunHooks {
    const std::function<void(double)>* onProgress;
    std::stop_token stop;
};

// The library reports whole percent: 40 becomes 0.4. An empty function is skipped, since calling
// it would throw.
void progressHook(parakeet_context*, parakeet_state*, int progress, void* user) {
    auto* hooks = static_cast<RunHooks*>(user);
    if (*hooks->onProgress) {
        (*hooks->onProgress)(double(progress) / 100.0);
    }
}

bool abortHook(void* user) { return static_cast<RunHooks*>(user)->stop.stop_requested(); }

// The opposite sense of the abort hook: true here lets the encoder start.
bool encoderBeginHook(parakeet_context*, parakeet_state*, void* user) { return !abortHook(user); }

}  // namespace

ParakeetEngine::ParakeetEngine(std::unique_ptr<Context> context) : context_(std::move(context)) {}
ParakeetEngine::~ParakeetEngine() = default;

std::shared_ptr<ParakeetEngine> ParakeetEngine::load(const std::filesystem::path& modelFile) {
    silenceSpeechEngineLogs();
    SpeechModelCheck::requireLoadable(modelFile, SpeechModelCheck::Layout::parakeetTransducer);
    parakeet_context_params parameters = parakeet_context_default_params();
    parameters.use_gpu = false;
    // The owner exists before the library call, so the throw below cannot leak a context.
    auto context = std::make_unique<Context>();
    context->context = parakeet_init_from_file_with_params(modelFile.c_str(), parameters);
    if (!context->context) {
        throw SpeechEngineError("Could not load the speech model " + modelFile.string() + ".");
    }
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<ParakeetEngine>(new ParakeetEngine(std::move(context)));
}

std::vector<int> ParakeetEngine::tokenize(const std::string& text) const {
    std::lock_guard lock(running_);
    // One slot per byte of text and eight spare: "hi" gets 10.
    std::vector<parakeet_token> tokens(text.size() + 8);
    const int count = parakeet_tokenize(context_->context, text.c_str(), tokens.data(), int(tokens.size()));
    if (count <= 0) {
        return {};
    }
    return {tokens.begin(), tokens.begin() + count};
}

ParakeetResult ParakeetEngine::transcribe(const std::vector<float>& samples, int threads,
                                          const std::function<void(double)>& onProgress, std::stop_token stop) {
    std::lock_guard lock(running_);
    // Waiting for the lock can last a whole recognition, so a stop requested meanwhile ends the
    // call here.
    checkCancellation(stop);
    parakeet_context* context = context_->context;
    RunHooks hooks{&onProgress, stop};
    parakeet_full_params parameters = parakeet_full_default_params(PARAKEET_SAMPLING_GREEDY);
    parameters.n_threads = engineThreadsNow(threads);
    parameters.no_context = true;
    parameters.progress_callback = progressHook;
    parameters.progress_callback_user_data = &hooks;
    parameters.encoder_begin_callback = encoderBeginHook;
    parameters.encoder_begin_callback_user_data = &hooks;
    parameters.abort_callback = abortHook;
    parameters.abort_callback_user_data = &hooks;

    int status = 0;
    {
        const EngineComputation computing(parameters.n_threads);
        status = parakeet_full(context, parameters, samples.data(), int(samples.size()));
    }
    // Comes before the status test, so that a run ended by a stop request is reported as cancelled
    // and not as failed.
    checkCancellation(stop);
    if (status != 0) {
        throw SpeechEngineError("Transducer recognition failed (" + std::to_string(status) + ")");
    }
    // Short audio is one chunk, for which the engine reports only its start.
    if (onProgress) {
        onProgress(1.0);
    }

    ParakeetResult result;
    const int segments = parakeet_full_n_segments(context);
    for (int i = 0; i < segments; ++i) {
        result.text += parakeet_full_get_segment_text(context, i);
        const int tokens = parakeet_full_n_tokens(context, i);
        for (int j = 0; j < tokens; ++j) {
            const parakeet_token_data data = parakeet_full_get_token_data(context, i, j);
            const char* piece = parakeet_full_get_token_text(context, i, j);
            if (!piece) {
                continue;
            }
            // The first call, without a buffer, asks for the length; the second fills a buffer one
            // byte longer, and the extra byte is cut off again. A length of 5 gives 6 bytes, then
            // 5; a negative one gives empty text.
            const int size = parakeet_token_to_text(piece, false, nullptr, 0);
            std::string text(std::size_t(std::max(size, 0)) + 1, '\0');
            parakeet_token_to_text(piece, false, text.data(), int(text.size()));
            text.resize(std::size_t(std::max(size, 0)));
            // Frame 150 becomes 1.5 s.
            result.tokenTimings.push_back(
                {text, double(data.t0) * kSecondsPerFrame, double(data.t1) * kSecondsPerFrame, data.p});
        }
    }
    return result;
}

}  // namespace vantrel
