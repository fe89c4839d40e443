// The language-model helper's generation (a chat session with the helper's sampling settings, its
// own choice of threads and of how they wait) beside the same llama and ggml libraries run as the
// library runs by its defaults (bench-generate-tokens: the library's default thread count, greedy
// sampling, started in an environment without OpenMP's settings, so no choice of ours reaches
// it), on the same model and prompt, alternately in one run: replies of 16 and 160 tokens on the
// quiet machine, then 160 with every processor this run may use kept busy by other processes.
//
// The model has random weights and the layer sizes and vocabulary of a chat model of about 0.6
// billion parameters, in 4 bits: the helper computes each of its tokens with several threads. It
// never ends its reply early, so both sides generate every token asked for.
//
// Each side's time is split where its first token is sampled: before it the prompt (and, for the
// helper, readying a context), after it the generation proper, which the figures are about. A run
// still going after half a minute is stopped and counts at the speed it had reached. Each round's
// figures go to the standard error. Counters beside SideBySide's (whose times are the generation
// proper, processor time included):
//   product_tps, baseline_tps, tps_ratio   generated tokens per second (from the median times),
//       and the helper's over the library's: below 1 the helper is slower
//   product_prompt_ms, baseline_prompt_ms  median time up to the first token
//   product_threads, baseline_threads      threads each side computes a token with (the helper's:
//       the median, over its tokens, of the team its engine code allows at that token)
//   product_load_over_quiet, baseline_load_over_quiet   (under load) median generation time over
//       that side's median on the quiet machine
//   stopped       runs stopped at the half minute
//   others_busy   processors of this run's set kept busy by other programs meanwhile (under load,
//                 the load's processes among them)
//   busy_processes, loadavg   processes of the load (one a processor), and the one-minute load
//                 average at the end
#include "Platform/Foundation/OpenMPWaitPolicy.hpp"
#include "Platform/LM/ChatSession.hpp"
#include "Platform/LM/LMRuntime.hpp"
#include "bench/BenchScratch.hpp"
#include "bench/HelperSettings.hpp"
#include "bench/SideBySide.hpp"
#include "bench/UserProcesses.hpp"
#include "tests/Platform/Foundation/BusyProcessors.hpp"
#include "tests/Support/TinyGGUFModel.hpp"

#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

// The OpenMP runtime's limit on a team's threads, which the helper's engine code may lower while
// a computation runs.
extern "C" int omp_get_thread_limit();

using namespace vantrel;
using bench::loadAverage;
using bench::median;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRunLimit = std::chrono::seconds(30);
const std::string kInstructions = "You are a helpful assistant for video editors. Answer briefly.";
const std::string kQuestion = "Suggest a title for a clip of a red shader frame fading to blue, and say why.";

// The model and the rendered prompt, made once; the scratch folder goes at exit.
struct Setup {
    bench::BenchScratch scratch{"vq-helper-generation"};
    std::filesystem::path modelFile = scratch / "chat-random.gguf";
    std::filesystem::path promptFile = scratch / "prompt.txt";
    std::shared_ptr<ModelContainer> model;

    Setup() {
        testing::TinyGGUFModelOptions options;
        options.size = testing::TinyGGUFModelOptions::chatModelSize();
        options.contextLength = 4096;
        const auto start = Clock::now();
        testing::writeTinyGGUFModel(modelFile, options);
        std::fprintf(stderr, "model written in %.1f s (%.0f MB)\n",
                     std::chrono::duration<double>(Clock::now() - start).count(),
                     double(std::filesystem::file_size(modelFile)) / 1e6);
        model = ModelContainer::load(modelFile);
        std::ofstream(promptFile, std::ios::binary)
            << ChatSession(model, kInstructions, bench::helperSettings(1)).renderedPrompt(kQuestion);
        // The helper keeps idle contexts for reuse up to this size.
        LMRuntime::setBufferCacheLimitBytes(536870912);
    }
};

Setup& setup() {
    static Setup instance;
    return instance;
}

struct Generation {
    double promptMs = 0;       // from the start to the first token sampled
    double generateMs = 0;     // from there to the last one
    double generateCpuMs = 0;  // processor time over the same span
    int tokens = 0;            // tokens sampled
    int threads = 0;
    bool stopped = false;

    double millisecondsPerToken() const { return tokens > 1 ? generateMs / (tokens - 1) : 0; }
};

// One reply of the helper, timed at its pieces (one a token with this model).
std::optional<Generation> runHelper(int tokens) {
    Generation g;
    const int asked = engineThreadsNow(4);
    std::vector<double> team;
    ChatSession session(setup().model, kInstructions, bench::helperSettings(tokens));
    std::stop_source stop;
    Clock::time_point first, last;
    double firstCpu = 0, lastCpu = 0;
    const auto start = Clock::now();
    session.streamResponse(
        kQuestion,
        [&](std::string_view) {
            last = Clock::now();
            lastCpu = bench::processorSeconds();
            team.push_back(std::min(asked, omp_get_thread_limit()));
            if (g.tokens++ == 0) {
                first = last;
                firstCpu = lastCpu;
            }
            if (last - start > kRunLimit) {
                g.stopped = true;
                stop.request_stop();
            }
        },
        stop.get_token());
    if (g.tokens == 0 || (!g.stopped && g.tokens != tokens)) {
        return std::nullopt;
    }
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    g.promptMs = ms(first - start);
    g.generateMs = ms(last - first);
    g.generateCpuMs = 1000.0 * (lastCpu - firstCpu);
    g.threads = int(median(team));
    return g;
}

// One run of bench-generate-tokens beside this program.
std::optional<Generation> runLibraryDefaults(int tokens) {
    const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "bench-generate-tokens";
    const auto output = setup().scratch / "generate.out";
    const auto errors = setup().scratch / "generate.log";
    // It stops itself at the limit; past another half a minute more, it is taken as hung.
    const auto finish = bench::runBounded({program.string(), setup().modelFile.string(), setup().promptFile.string(),
                                           std::to_string(tokens), "0", std::to_string(kRunLimit.count())},
                                          output, errors, 2 * kRunLimit);
    if (finish != bench::Finish::succeeded) {
        return std::nullopt;
    }
    Generation g;
    std::ifstream file(output);
    std::string line;
    std::getline(file, line);
    if (std::sscanf(line.c_str(), "prompt_ms=%lf generate_ms=%lf generate_cpu_ms=%lf tokens=%d prompt_tokens=%*d threads=%d",
                    &g.promptMs, &g.generateMs, &g.generateCpuMs, &g.tokens, &g.threads) != 5 ||
        g.tokens < 2) {
        return std::nullopt;
    }
    g.stopped = g.tokens < tokens;
    return g;
}

// Each side's median generation time on the quiet machine, by reply length.
std::map<int, std::pair<double, double>> quietMilliseconds;

// Rounds of the helper and then the library's defaults, with their counters; false when one failed.
bool sideBySide(benchmark::State& state, int tokens, bool underLoad) {
    // The first reply readies a context and the first run brings the model file into memory.
    static bool warm = false;
    if (!warm && (!runHelper(tokens) || !runLibraryDefaults(tokens))) {
        state.SkipWithError("the first generation failed");
        return false;
    }
    warm = true;
    const auto startedAt = Clock::now();
    const double busyAtStart = ownProcessorsBusySeconds().value_or(0), ownAtStart = bench::processorSeconds();
    bench::SideBySide measured;
    std::vector<double> productPrompt, baselinePrompt, productThreads, baselineThreads, productTimes, baselineTimes;
    int stopped = 0;
    const auto fullLength = [&](const Generation& g) { return g.millisecondsPerToken() * (tokens - 1) / 1000.0; };
    for (auto _ : state) {
        const auto product = runHelper(tokens);
        const auto baseline = runLibraryDefaults(tokens);
        if (!product || !baseline) {
            state.SkipWithError(!product ? "the helper's reply ended early or failed" : "bench-generate-tokens failed");
            return false;
        }
        measured.record(state, {fullLength(*product), product->generateCpuMs / 1000.0},
                        {fullLength(*baseline), baseline->generateCpuMs / 1000.0});
        productTimes.push_back(1000.0 * fullLength(*product));
        baselineTimes.push_back(1000.0 * fullLength(*baseline));
        productPrompt.push_back(product->promptMs);
        baselinePrompt.push_back(baseline->promptMs);
        productThreads.push_back(product->threads);
        baselineThreads.push_back(baseline->threads);
        stopped += int(product->stopped) + int(baseline->stopped);
        std::fprintf(stderr,
                     "round %s, %d tokens: helper %.1f tok/s (%d threads, prompt %.0f ms%s), library defaults %.1f "
                     "tok/s (%d threads, prompt %.0f ms%s), load %.1f\n",
                     underLoad ? "under load" : "quiet", tokens, 1000.0 / product->millisecondsPerToken(), product->threads, product->promptMs,
                     product->stopped ? ", stopped" : "", 1000.0 / baseline->millisecondsPerToken(), baseline->threads,
                     baseline->promptMs, baseline->stopped ? ", stopped" : "", loadAverage());
    }
    measured.report(state);
    const double productMs = median(productTimes), baselineMs = median(baselineTimes);
    state.counters["product_tps"] = (tokens - 1) * 1000.0 / productMs;
    state.counters["baseline_tps"] = (tokens - 1) * 1000.0 / baselineMs;
    state.counters["tps_ratio"] = baselineMs / productMs;
    state.counters["product_prompt_ms"] = median(productPrompt);
    state.counters["baseline_prompt_ms"] = median(baselinePrompt);
    state.counters["product_threads"] = median(productThreads);
    state.counters["baseline_threads"] = median(baselineThreads);
    state.counters["stopped"] = stopped;
    if (!underLoad) {
        quietMilliseconds[tokens] = {productMs, baselineMs};
    } else if (const auto quiet = quietMilliseconds.find(tokens); quiet != quietMilliseconds.end()) {
        state.counters["product_load_over_quiet"] = productMs / quiet->second.first;
        state.counters["baseline_load_over_quiet"] = baselineMs / quiet->second.second;
    }
    state.counters["others_busy"] =
        std::max(0.0, (ownProcessorsBusySeconds().value_or(0) - busyAtStart) - (bench::processorSeconds() - ownAtStart)) /
        std::chrono::duration<double>(Clock::now() - startedAt).count();
    state.counters["loadavg"] = loadAverage();
    state.SetLabel("items = generated tokens");
    state.SetItemsProcessed(state.iterations() * (tokens - 1));
    return true;
}

void BM_HelperBesideLibraryDefaults(benchmark::State& state) { sideBySide(state, int(state.range(0)), false); }
BENCHMARK(BM_HelperBesideLibraryDefaults)->Arg(16)->Arg(160)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_HelperBesideLibraryDefaultsUnderLoad(benchmark::State& state) {
    setup();
    const testing::BusyProcessors load(std::chrono::minutes(10));
    cpu_set_t own;
    state.counters["busy_processes"] = sched_getaffinity(0, sizeof own, &own) == 0 ? CPU_COUNT(&own) : 1;
    sideBySide(state, int(state.range(0)), true);
}
BENCHMARK(BM_HelperBesideLibraryDefaultsUnderLoad)->Arg(160)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
