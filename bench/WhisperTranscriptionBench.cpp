// The transcriber's whisper.cpp path (its engine and parameters: one segment per word, token
// timestamps, no temperature fallback, all processors but one) over 30 s of audio, beside
// whisper.cpp's own command-line tool on the same model and WAV file with the same settings
// (greedy, as the transcriber decodes). The tool is built from the same pinned sources with
// whisper.cpp's default options (scripts/build-thirdparty.sh with "baseline"; VANTREL_WHISPER_CLI
// names another) and runs in the environment a user's shell gives it: none of OpenMP's settings,
// so neither the product's choice of how its threads wait nor one made for this run reaches it.
//
// The model is random weights with the layer sizes of the "base" model: the encoder's work is the
// real model's, and the decoder runs until the window's token limit, one step per token, which is
// where the way threads wait for each other shows.
//
// On the quiet machine the product and the tool run alternately; then the product runs with every
// processor kept busy by other work (started by the benchmark, stopped with it or after ten
// minutes). Each round's figures go to the standard error. Counters beside SideBySide's:
//   product_step_ms, baseline_step_ms, step_ratio   median time of one decoding step, by each
//       engine's own clock, and their ratio
//   product_encode_ms, baseline_encode_ms           median time of one encoder run
//   load_over_quiet   (under load) the product's median time over its median on the quiet machine,
//                     product_spread its slowest run over its fastest
//   baseline_stopped  runs of the tool stopped after a minute (counted at that time, left out of
//                     its step and encoder medians)
//   rtf               the product's seconds of compute per second of audio
//   loadavg           the machine's one-minute load average as the benchmark ended
#include "Platform/Media/AudioFileWriter.hpp"
#include "Platform/Media/AudioPCMBuffer.hpp"
#include "Platform/Speech/RandomWeightModels.hpp"
#include "Platform/Speech/WhisperEngine.hpp"
#include "Vantrel_Quen_FCP/Transcription/AudioTranscriber.hpp"
#include "bench/SideBySide.hpp"
#include "bench/UserProcesses.hpp"
#include "tests/Platform/Foundation/BusyProcessors.hpp"

#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace vantrel;
using bench::loadAverage;
using bench::median;

namespace {

constexpr int kSeconds = 30;
constexpr int kRate = 16000;

// The processors this benchmark may run on (all of the machine's unless it is started under
// taskset or in a container kept to some).
int processors() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(1, CPU_COUNT(&set))
                                                       : std::max(1, int(std::thread::hardware_concurrency()));
}

int threads() { return std::max(1, processors() - 1); }

// A base-sized model and 30 s of speech-like audio (a gliding tone with noise), made once.
class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/vq-whisper-bench-XXXXXX";
        if (!mkdtemp(pattern)) {
            throw std::runtime_error("no scratch folder");
        }
        folder_ = pattern;
        writeTinyWhisperModel(model(), TinyWhisperDimensions::baseDimensions());
        AudioFileWriter writer(audio(), {double(kRate), 1});
        auto buffer = AudioPCMBuffer::make({double(kRate), 1}, kSeconds * kRate);
        buffer->setFrameLength(kSeconds * kRate);
        std::mt19937 random(7);
        std::normal_distribution<float> noise(0.0f, 0.02f);
        for (int i = 0; i < kSeconds * kRate; ++i) {
            const double t = double(i) / kRate;
            buffer->channelData(0)[i] =
                0.3f * float(std::sin(2 * std::numbers::pi * (200.0 + 50.0 * std::sin(t)) * t)) + noise(random);
        }
        writer.write(*buffer);
        writer.close();
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::filesystem::path model() const { return folder_ / "ggml-base-random.bin"; }
    std::filesystem::path audio() const { return folder_ / "speech.wav"; }
    std::filesystem::path toolLog() const { return folder_ / "whisper-cli.log"; }

private:
    std::filesystem::path folder_;
};

Scratch& scratch() {
    static Scratch instance;
    return instance;
}


// The transcriber's engine and settings on the scratch audio.
class Transcriber {
public:
    Transcriber() : engine_(WhisperEngine::load(scratch().model())), samples_(AudioTranscriber::loadSamples(scratch().audio())) {
        options_.language = "en";
        options_.splitOnWord = true;
        options_.maxSegmentLength = 1;
        options_.tokenTimestamps = true;
        options_.noSpeechThreshold = 0.8f;
        options_.entropyThreshold = 2.4f;
        options_.logProbabilityThreshold = -1.0f;
        options_.temperatureIncrement = 0.0f;
        options_.threads = threads();
        options_.initialPrompt = prompt_.c_str();
        options_.onProgress = [](int) {};
    }
    WhisperTimings run() {
        engine_->takeTimings();
        benchmark::DoNotOptimize(engine_->transcribe(samples_, options_));
        return engine_->takeTimings();
    }

private:
    const std::string prompt_ = "Vantrel, Quen";
    std::shared_ptr<WhisperEngine> engine_;
    std::vector<float> samples_;
    WhisperDecodeOptions options_;
};

// whisper.cpp's own tool: VANTREL_WHISPER_CLI, or the one the bootstrap built; empty without either.
std::string whisperCli() {
    if (const char* tool = std::getenv("VANTREL_WHISPER_CLI"); tool && *tool) {
        return tool;
    }
#ifdef VANTREL_BASELINE_WHISPER_CLI
    if (std::filesystem::exists(VANTREL_BASELINE_WHISPER_CLI)) {
        return VANTREL_BASELINE_WHISPER_CLI;
    }
#endif
    return {};
}

constexpr auto kToolLimit = std::chrono::seconds(60);

// The tool's own report of where its time went (it prints its timings on the standard error);
// zero times when it was stopped at kToolLimit.
std::optional<WhisperTimings> runWhisperCli(const std::string& tool) {
    const std::vector<std::string> arguments{tool, "-m", scratch().model().string(), "-f", scratch().audio().string(),
                                             "-t", std::to_string(threads()), "-l", "en", "-ml", "1", "-sow", "-nf",
                                             "-mc", "0", "-et", "2.4", "-lpt", "-1.0", "-nth", "0.8", "-bs", "1",
                                             "-bo", "1", "--prompt", "Vantrel, Quen"};
    // A machine kept busy by others can make one run take many minutes: it is stopped at the limit.
    const auto finish = bench::runBounded(arguments, "/dev/null", scratch().toolLog(), kToolLimit);
    if (finish == bench::Finish::stopped) {
        return WhisperTimings{};
    }
    if (finish != bench::Finish::succeeded) {
        return std::nullopt;
    }
    std::ifstream log(scratch().toolLog());
    std::stringstream text;
    text << log.rdbuf();
    const std::string report = text.str();
    const auto perRun = [&](const char* name) -> std::optional<double> {
        const std::regex line(std::string(name) + R"( time = +[0-9.]+ ms / +[0-9]+ runs \( +([0-9.]+) ms per run\))");
        std::smatch match;
        if (!std::regex_search(report, match, line)) {
            return std::nullopt;
        }
        return std::stod(match[1].str());
    };
    const auto encode = perRun("encode");
    const auto decode = perRun("decode");
    if (!encode || !decode) {
        return std::nullopt;
    }
    return WhisperTimings{*encode, *decode};
}

// The product's median time on the quiet machine, for the run under load to compare with.
std::optional<double> quietProductMilliseconds;

// The transcriber and the tool alternately on the quiet machine.
void BM_TranscriberBesideWhisperCli(benchmark::State& state) {
    const std::string tool = whisperCli();
    if (tool.empty()) {
        state.SkipWithError("no whisper-cli: run scripts/bootstrap.sh or set VANTREL_WHISPER_CLI");
        return;
    }
    Transcriber transcriber;
    transcriber.run();  // the first run allocates the engine's working buffers
    bench::SideBySide measured;
    std::vector<double> productSteps, baselineSteps, productEncodes, baselineEncodes;
    int stopped = 0;
    for (auto _ : state) {
        WhisperTimings product;
        std::optional<WhisperTimings> baseline;
        const bool ran = measured.round(
            state, [&] { product = transcriber.run(); },
            [&] {
                baseline = runWhisperCli(tool);
                return baseline.has_value();
            },
            "whisper-cli failed or printed no timings");
        if (!ran) {
            return;
        }
        productSteps.push_back(product.millisecondsPerDecodeStep);
        productEncodes.push_back(product.millisecondsPerEncode);
        if (baseline->millisecondsPerDecodeStep > 0) {
            baselineSteps.push_back(baseline->millisecondsPerDecodeStep);
            baselineEncodes.push_back(baseline->millisecondsPerEncode);
        } else {
            ++stopped;
        }
        std::fprintf(stderr, "round: product step %.2f ms encode %.0f ms, whisper-cli step %.2f ms encode %.0f ms (0: stopped), load %.1f\n",
                     product.millisecondsPerDecodeStep, product.millisecondsPerEncode,
                     baseline->millisecondsPerDecodeStep, baseline->millisecondsPerEncode, loadAverage());
    }
    measured.report(state);
    state.counters["product_step_ms"] = median(productSteps);
    state.counters["product_encode_ms"] = median(productEncodes);
    if (!baselineSteps.empty()) {
        state.counters["baseline_step_ms"] = median(baselineSteps);
        state.counters["step_ratio"] = median(productSteps) / median(baselineSteps);
        state.counters["baseline_encode_ms"] = median(baselineEncodes);
    }
    state.counters["baseline_stopped"] = stopped;
    quietProductMilliseconds = state.counters["product_ms"];
    state.counters["rtf"] = *quietProductMilliseconds / 1000.0 / kSeconds;
    state.counters["loadavg"] = loadAverage();
}
BENCHMARK(BM_TranscriberBesideWhisperCli)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The transcriber alone with every processor busy. whisper-cli is left out here: its threads spin
// at every barrier for milliseconds, and under this load one of its runs takes minutes.
void BM_TranscriberUnderLoad(benchmark::State& state) {
    Transcriber transcriber;
    transcriber.run();
    // Other programs of a user who transcribes meanwhile, for ten minutes at most.
    const testing::BusyProcessors load(std::chrono::minutes(10));
    std::vector<double> seconds, steps;
    for (auto _ : state) {
        WhisperTimings timings;
        const double wall = bench::costOf([&] { timings = transcriber.run(); }).wall;
        state.SetIterationTime(wall);
        seconds.push_back(wall);
        steps.push_back(timings.millisecondsPerDecodeStep);
        std::fprintf(stderr, "round under load: product %.2f s, step %.2f ms, load %.1f\n", wall,
                     timings.millisecondsPerDecodeStep, loadAverage());
    }
    const double productMilliseconds = 1000.0 * median(seconds);
    state.counters["product_ms"] = productMilliseconds;
    state.counters["product_spread"] =
        *std::max_element(seconds.begin(), seconds.end()) / *std::min_element(seconds.begin(), seconds.end());
    state.counters["product_step_ms"] = median(steps);
    if (quietProductMilliseconds) {
        state.counters["load_over_quiet"] = productMilliseconds / *quietProductMilliseconds;
    }
    state.counters["loadavg"] = loadAverage();
}
BENCHMARK(BM_TranscriberUnderLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
