// Real-time factor of the whisper.cpp path (the transcriber's parameters: one segment per word,
// token timestamps, no temperature fallback, all processors but one) on a random-weight model
// with the layer sizes of the "base" model, over 10 s of audio, beside whisper.cpp's own
// command-line tool built from the same sources (the bootstrap installs it beside the libraries;
// VANTREL_WHISPER_CLI names another) on the same model and WAV file with the same settings
// (greedy, as the transcriber decodes). Random weights decode until the window's token limit, so
// both figures are the worst case for decoding; the encoder work is that of the real model. The
// engine pads audio to 30-second windows, so 10 s cost one window, as much as 30 s would.
// The tool inherits this process's environment, OpenMP's wait policy included (see
// Platform/Foundation/OpenMPWaitPolicy.cpp), so both run with the same settings.
//
// Side by side, on a quiet machine and with every processor kept busy by other work: the
// transcription time at all processors but one must stay steady there (product_spread, the
// slowest run over the fastest, near 1) and close to the tool's (ratio).
// Counter "rtf" = seconds of compute per second of audio.
#include "Platform/Media/AudioFileWriter.hpp"
#include "Platform/Media/AudioPCMBuffer.hpp"
#include "Platform/Speech/WhisperEngine.hpp"
#include "Vantrel_Quen_FCP/Transcription/AudioTranscriber.hpp"
#include "bench/SideBySide.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"
#include "Platform/Speech/RandomWeightModels.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace vantrel;

namespace {

constexpr int kSeconds = 10;
constexpr int kRate = 16000;

int threads() { return std::max(1, int(std::thread::hardware_concurrency()) - 1); }

// A base-sized model and a few seconds of speech-like audio (a gliding tone with noise), made once.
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

private:
    std::filesystem::path folder_;
};

Scratch& scratch() {
    static Scratch instance;
    return instance;
}

// Busy work on every processor for as long as it lives: the machine of a user who transcribes
// while other programs run.
class ProcessorLoad {
public:
    ProcessorLoad() {
        const unsigned count = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i) {
            workers_.emplace_back([this] {
                volatile std::uint64_t spin = 0;
                while (!stop_.load(std::memory_order_relaxed)) {
                    spin = spin + 1;
                }
            });
        }
    }
    ~ProcessorLoad() {
        stop_ = true;
        for (std::thread& worker : workers_) {
            worker.join();
        }
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> workers_;
};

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
    void run() { benchmark::DoNotOptimize(engine_->transcribe(samples_, options_)); }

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
#ifdef VANTREL_BUILT_WHISPER_CLI
    if (std::filesystem::exists(VANTREL_BUILT_WHISPER_CLI)) {
        return VANTREL_BUILT_WHISPER_CLI;
    }
#endif
    return {};
}

bool runWhisperCli(const std::string& tool) {
    return vantrel::testing::runTool({tool, "-m", scratch().model().string(), "-f", scratch().audio().string(), "-t",
                                      std::to_string(threads()), "-l", "en", "-ml", "1", "-sow", "-nf", "-mc", "0",
                                      "-et", "2.4", "-lpt", "-1.0", "-nth", "0.8", "-bs", "1", "-bo", "1", "--prompt",
                                      "Vantrel, Quen", "-np"});
}

void BM_TranscriberWhisperCppPath(benchmark::State& state) {
    Transcriber transcriber;
    double seconds = 0;
    for (auto _ : state) {
        seconds += bench::costOf([&] { transcriber.run(); }).wall;
    }
    state.counters["rtf"] = seconds / double(state.iterations()) / kSeconds;
}
BENCHMARK(BM_TranscriberWhisperCppPath)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_WhisperCli(benchmark::State& state) {
    const std::string tool = whisperCli();
    if (tool.empty()) {
        state.SkipWithError("no whisper-cli: run scripts/bootstrap.sh or set VANTREL_WHISPER_CLI");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        bool ran = false;
        seconds += bench::costOf([&] { ran = runWhisperCli(tool); }).wall;
        if (!ran) {
            state.SkipWithError("whisper-cli failed");
            return;
        }
    }
    state.counters["rtf"] = seconds / double(state.iterations()) / kSeconds;
}
BENCHMARK(BM_WhisperCli)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The transcriber and the tool alternately; with a load, every processor is busy meanwhile.
void besideWhisperCli(benchmark::State& state, bool underLoad) {
    const std::string tool = whisperCli();
    if (tool.empty()) {
        state.SkipWithError("no whisper-cli: run scripts/bootstrap.sh or set VANTREL_WHISPER_CLI");
        return;
    }
    Transcriber transcriber;
    std::optional<ProcessorLoad> load;
    if (underLoad) {
        load.emplace();
    }
    bench::SideBySide measured;
    for (auto _ : state) {
        if (!measured.round(state, [&] { transcriber.run(); }, [&] { return runWhisperCli(tool); }, "whisper-cli failed")) {
            break;
        }
    }
    measured.report(state);
}

void BM_TranscriberBesideWhisperCli(benchmark::State& state) {
    besideWhisperCli(state, false);
}
BENCHMARK(BM_TranscriberBesideWhisperCli)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_TranscriberBesideWhisperCliUnderLoad(benchmark::State& state) {
    besideWhisperCli(state, true);
}
BENCHMARK(BM_TranscriberBesideWhisperCliUnderLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
