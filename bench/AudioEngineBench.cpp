// The processed audio and waveform envelope of a 10-minute stereo 48 kHz clip: our render (read the
// source range, apply a volume curve and both fades, write the rendered WAV) and our envelope scan
// and smoothing of that file, beside the ffmpeg tool decoding the same file to raw PCM with
// `ffmpeg -i <file> -f f32le <out>.raw`. The source is made once by the ffmpeg tool in a scratch
// folder, which is removed at the end.
#include "Vantrel_Quen_FCP/Audio/Engine/ProcessedAudioRenderer.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/WaveformLoader.hpp"
#include "bench/BenchScratch.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

using namespace vantrel;

namespace {

constexpr int kSeconds = 600;

class Scratch : public bench::BenchScratch {
public:
    Scratch() : BenchScratch("vq-engine-bench") { bench::makeStereoTestRecording(source(), kSeconds, "pcm_f32le"); }
    std::filesystem::path source() const { return *this / "clip.wav"; }
};

const Scratch& scratch() {
    static const Scratch instance;
    return instance;
}

FCPXMLParser::AudioClip benchClip() {
    FCPXMLParser::AudioClip clip;
    clip.name = "clip";
    clip.url = "file://" + scratch().source().string();
    clip.sourceDuration = kSeconds;
    clip.volumeCurve = std::vector<FCPXMLParser::VolumePoint>{{0, 0}, {300, -6}, {600, -3}};
    clip.fadeIn = FCPXMLParser::FadeSpec{2, "easeIn"};
    clip.fadeOut = FCPXMLParser::FadeSpec{2, "linear"};
    return clip;
}

void audioRate(benchmark::State& state) {
    state.counters["audio_seconds_per_second"] =
        benchmark::Counter(double(kSeconds) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ProcessedAudioRender(benchmark::State& state) {
    const auto clip = benchClip();
    for (auto _ : state) {
        const TemporaryFileLease file = ProcessedAudioRenderer::render(clip);
        std::filesystem::remove(file.path());
    }
    audioRate(state);
}

void BM_WaveformEnvelope(benchmark::State& state) {
    const auto clip = benchClip();
    std::optional<TemporaryFileLease> rendered(ProcessedAudioRenderer::render(clip));
    const std::size_t bins = WaveformLoader::binCount(kSeconds);
    for (auto _ : state) {
        const auto envelope = WaveformLoader::smooth(WaveformLoader::scan(rendered->path(), kSeconds, bins));
        benchmark::DoNotOptimize(envelope.data());
    }
    std::filesystem::remove(rendered->path());
    audioRate(state);
}

void BM_FFmpegTool_DecodeToRawPCM(benchmark::State& state) {
    const auto output = scratch() / "tool.raw";
    for (auto _ : state) {
        if (!vantrel::testing::runTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", scratch().source().string(),
                                        "-f", "f32le", output.string()})) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    }
    audioRate(state);
}

}  // namespace

BENCHMARK(BM_ProcessedAudioRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WaveformEnvelope)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FFmpegTool_DecodeToRawPCM)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
