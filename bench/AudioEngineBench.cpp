// The processed audio and waveform envelope of a 10-minute stereo 48 kHz clip: our render (read the
// source range, apply a volume curve and both fades, write the rendered WAV) and our envelope scan
// and smoothing of that file, beside the ffmpeg tool decoding the same file to raw PCM with
// `ffmpeg -i <file> -f f32le <out>.raw`. The source is made once by the ffmpeg tool in a scratch
// folder, which is removed at the end.
#include "Vantrel_Quen_FCP/Audio/Engine/ProcessedAudioRenderer.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/WaveformLoader.hpp"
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

class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/vq-engine-bench-XXXXXX";
        if (!mkdtemp(pattern)) {
            throw std::runtime_error("no scratch folder");
        }
        folder_ = pattern;
        setenv("TMPDIR", folder_.c_str(), 1);
        if (!vantrel::testing::runTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                        "aevalsrc=0.5*sin(2*PI*440*t)|0.3*sin(2*PI*1250*t)+0.05*random(0):s=48000:d=" +
                                            std::to_string(kSeconds),
                                        "-c:a", "pcm_f32le", source().string()})) {
            throw std::runtime_error("ffmpeg could not make the source");
        }
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::filesystem::path source() const { return folder_ / "clip.wav"; }
    std::filesystem::path operator/(const std::string& name) const { return folder_ / name; }

private:
    std::filesystem::path folder_;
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
