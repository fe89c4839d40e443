// Real-time factor of the whisper.cpp path (the transcriber's parameters: one segment per word,
// token timestamps, no temperature fallback, all processors but one) on a random-weight model
// with the layer sizes of the "base" model, over 60 s of audio. Beside it, whisper.cpp's own
// command-line tool on the same model and WAV file with the same settings, when the environment
// names it in VANTREL_WHISPER_CLI (greedy, as the transcriber decodes). Random weights decode until the window's token limit, so both
// figures are the worst case for decoding; the encoder work is that of the real model.
// Counter "rtf" = seconds of compute per second of audio.
#include "Platform/Media/AudioFileWriter.hpp"
#include "Platform/Media/AudioPCMBuffer.hpp"
#include "Platform/Speech/WhisperEngine.hpp"
#include "Vantrel_Quen_FCP/Transcription/AudioTranscriber.hpp"
#include "tests/Support/TinySpeechModels.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace vantrel;

namespace {

constexpr int kSeconds = 60;
constexpr int kRate = 16000;

int threads() { return std::max(1, int(std::thread::hardware_concurrency()) - 1); }

// A base-sized model and a minute of speech-like audio (a gliding tone with noise), made once.
class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/vq-whisper-bench-XXXXXX";
        if (!mkdtemp(pattern)) {
            throw std::runtime_error("no scratch folder");
        }
        folder_ = pattern;
        testing::writeTinyWhisperModel(model(), testing::TinyWhisperDimensions::baseDimensions());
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
    std::filesystem::path audio() const { return folder_ / "minute.wav"; }

private:
    std::filesystem::path folder_;
};

Scratch& scratch() {
    static Scratch instance;
    return instance;
}

void BM_TranscriberWhisperCppPath(benchmark::State& state) {
    auto engine = WhisperEngine::load(scratch().model());
    const auto samples = AudioTranscriber::loadSamples(scratch().audio());
    const std::string prompt = "Vantrel, Quen";
    WhisperDecodeOptions options;
    options.language = "en";
    options.splitOnWord = true;
    options.maxSegmentLength = 1;
    options.tokenTimestamps = true;
    options.noSpeechThreshold = 0.8f;
    options.entropyThreshold = 2.4f;
    options.logProbabilityThreshold = -1.0f;
    options.temperatureIncrement = 0.0f;
    options.threads = threads();
    options.initialPrompt = prompt.c_str();
    options.onProgress = [](int) {};
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(engine->transcribe(samples, options));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["rtf"] = seconds / double(state.iterations()) / kSeconds;
}
BENCHMARK(BM_TranscriberWhisperCppPath)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_WhisperCli(benchmark::State& state) {
    const char* tool = std::getenv("VANTREL_WHISPER_CLI");
    if (!tool || !*tool) {
        state.SkipWithError("set VANTREL_WHISPER_CLI to whisper.cpp's whisper-cli");
        return;
    }
    const std::vector<std::string> arguments = {
        tool, "-m", scratch().model().string(), "-f", scratch().audio().string(), "-t", std::to_string(threads()),
        "-l", "en", "-ml", "1", "-sow", "-nf", "-mc", "0", "-et", "2.4", "-lpt", "-1.0", "-nth", "0.8",
        "-bs", "1", "-bo", "1", "--prompt", "Vantrel, Quen", "-np"};
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!vantrel::testing::runTool(arguments)) {
            state.SkipWithError("whisper-cli failed");
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["rtf"] = seconds / double(state.iterations()) / kSeconds;
}
BENCHMARK(BM_WhisperCli)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
