// bench-generate-tokens: generates from a GGUF model as the llama library does by its own
// defaults, with none of this project's code linked in: the library's default model and context
// settings (its default thread count among them), greedy sampling, and the OpenMP runtime's own
// way of waiting unless the environment names one. The helper's generation benchmark runs it
// beside the helper.
//   bench-generate-tokens MODEL PROMPT_FILE TOKENS [THREADS [SECONDS]]
// The prompt file holds the rendered prompt, special tokens as text. TOKENS tokens are sampled,
// whatever they are, or as many as SECONDS allow; THREADS (0: the library's default) replaces the
// library's default thread count. Prints one line:
//   prompt_ms       from the start of the prompt's decoding to the first token sampled
//   generate_ms     from there to the last token sampled (tokens - 1 decoding steps)
//   tokens          tokens sampled
//   generate_cpu_ms this process's processor time over the same span
//   threads         the threads the context computes a token with
//   eval_ms p_eval_ms   the library's own count of its time decoding tokens and the prompt
#include <ggml.h>
#include <llama.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

double processorMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

int fail(const char* message) {
    std::fprintf(stderr, "bench-generate-tokens: %s\n", message);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 6) {
        std::fputs("usage: bench-generate-tokens MODEL PROMPT_FILE TOKENS [THREADS [SECONDS]]\n", stderr);
        return 2;
    }
    const int tokens = std::atoi(argv[3]);
    const int threads = argc > 4 ? std::atoi(argv[4]) : 0;
    const double seconds = argc > 5 ? std::atof(argv[5]) : 0;
    std::ifstream promptFile(argv[2], std::ios::binary);
    const std::string prompt((std::istreambuf_iterator<char>(promptFile)), std::istreambuf_iterator<char>());
    if (tokens < 1 || prompt.empty()) {
        return fail("no prompt, or no tokens asked");
    }

    llama_backend_init();
    llama_model* model = llama_model_load_from_file(argv[1], llama_model_default_params());
    if (model == nullptr) {
        return fail("the model did not load");
    }
    llama_context_params contextParams = llama_context_default_params();
    contextParams.no_perf = false;  // only counts time
    if (threads > 0) {
        contextParams.n_threads = contextParams.n_threads_batch = threads;
    }
    llama_context* context = llama_init_from_model(model, contextParams);
    if (context == nullptr) {
        return fail("no context");
    }
    const llama_vocab* vocab = llama_model_get_vocab(model);
    const int count = -llama_tokenize(vocab, prompt.data(), int(prompt.size()), nullptr, 0, true, true);
    std::vector<llama_token> promptTokens(std::size_t(count > 0 ? count : 0));
    if (count <= 0 ||
        llama_tokenize(vocab, prompt.data(), int(prompt.size()), promptTokens.data(), count, true, true) != count) {
        return fail("the prompt did not tokenise");
    }
    if (count + tokens > int(llama_n_ctx(context))) {
        return fail("prompt and tokens do not fit the default context");
    }
    llama_sampler* sampler = llama_sampler_chain_init(llama_sampler_chain_default_params());
    llama_sampler_chain_add(sampler, llama_sampler_init_greedy());

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    if (llama_decode(context, llama_batch_get_one(promptTokens.data(), count)) != 0) {
        return fail("prompt decoding failed");
    }
    llama_token token = llama_sampler_sample(sampler, context, -1);
    const auto first = Clock::now();
    const double firstProcessor = processorMilliseconds();
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    int sampled = 1;
    for (; sampled < tokens && (seconds <= 0 || Clock::now() < deadline); ++sampled) {
        if (llama_decode(context, llama_batch_get_one(&token, 1)) != 0) {
            return fail("token decoding failed");
        }
        token = llama_sampler_sample(sampler, context, -1);
    }
    const auto end = Clock::now();
    const double generateProcessor = processorMilliseconds() - firstProcessor;

    const llama_perf_context_data perf = llama_perf_context(context);
    const auto milliseconds = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf("prompt_ms=%.3f generate_ms=%.3f generate_cpu_ms=%.3f tokens=%d prompt_tokens=%d threads=%d "
                "eval_ms=%.3f p_eval_ms=%.3f\n",
                milliseconds(first - start), milliseconds(end - first), generateProcessor, sampled, count,
                llama_n_threads(context), perf.t_eval_ms, perf.t_p_eval_ms);
    llama_sampler_free(sampler);
    llama_free(context);
    llama_model_free(model);
    llama_backend_free();
    return 0;
}
