// Turning a long stereo 48 kHz recording into the 16 kHz mono file a speech engine reads. The
// audio preparation of one movie clip as a whole process (bench-prepare-audio: both channels
// averaged at the track's rate, read, converted and written as a transcription run does it) beside
// the ffmpeg tool doing the same job with `ffmpeg -i <file> -ac 1 -ar 16000 <out>.wav`, each
// started afresh, alternately (goals: time ratio at most 1.2, peak memory ratio at most 1.5 and the
// same for 10 and 60 minutes of audio), with the peak resident memory of each. Also the steps
// alone in this process. Sources: PCM and AAC, each in a QuickTime movie, made by the ffmpeg tool
// in a scratch folder, which is removed at the end.
#include "Platform/Media/AudioFileReader.hpp"
#include "Platform/Media/AudioFileWriter.hpp"
#include "Vantrel_Quen_FCP/Media/AssetAudioExtractor.hpp"
#include "Vantrel_Quen_FCP/Media/AudioPreparer.hpp"
#include "bench/BenchScratch.hpp"
#include "bench/ProcessPeak.hpp"
#include "bench/SideBySide.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vantrel;

namespace {

constexpr int kSeconds = 600;

// The scratch folder and its sources, each made on first use.
class Sources {
public:
    bench::BenchScratch folder{"vq-audio-bench"};

    // A stereo recording of `seconds` in a movie, PCM or AAC.
    std::filesystem::path source(const std::string& codec, int seconds) const {
        const auto path = folder / (codec + "-" + std::to_string(seconds) + ".mov");
        if (!std::filesystem::exists(path)) {
            bench::makeStereoTestRecording(path, seconds, codec == "pcm" ? "pcm_s16le" : "aac");
        }
        return path;
    }
};

const Sources& scratch() {
    static const Sources instance;
    return instance;
}

// The same work the audio preparation does for a movie clip: extract, read, convert, write.
void ours(benchmark::State& state, const std::string& codec) {
    const auto input = scratch().source(codec, kSeconds);
    for (auto _ : state) {
        const auto extracted = AssetAudioExtractor::extract(input, std::vector<std::int64_t>{1, 2}, 0, kSeconds);
        AudioFileReader reader(extracted);
        auto buffer = AudioPCMBuffer::make(reader.processingFormat(), std::uint64_t(reader.length()));
        reader.read(*buffer, buffer->frameCapacity());
        const AudioPCMBuffer converted = AssetAudioExtractor::convertTo16kMono(std::move(*buffer));
        const auto output = scratch().folder / "ours.wav";
        AudioFileWriter writer(output, converted.format());
        writer.write(converted);
        writer.close();
        benchmark::DoNotOptimize(converted.frameLength());
        std::filesystem::remove(extracted);
    }
    state.counters["audio_seconds_per_second"] =
        benchmark::Counter(double(kSeconds) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void ffmpegTool(benchmark::State& state, const std::string& codec) {
    const auto input = scratch().source(codec, kSeconds);
    const auto output = scratch().folder / "tool.wav";
    for (auto _ : state) {
        if (!vantrel::testing::runTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", input.string(), "-ac", "1", "-ar", "16000",
                  output.string()})) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    }
    state.counters["audio_seconds_per_second"] =
        benchmark::Counter(double(kSeconds) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// One clip of `seconds` as a whole process each: bench-prepare-audio beside the ffmpeg tool, with
// the peak resident memory of each (the largest of the runs).
void processBesideFFmpeg(benchmark::State& state, const std::string& codec, int seconds) {
    const auto input = scratch().source(codec, seconds);
    const auto output = scratch().folder / "tool.wav";
    const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "bench-prepare-audio";
    bench::SideBySide measured;
    long productPeak = 0;
    long toolPeak = 0;
    for (auto _ : state) {
        bool productRan = true;
        const bool ran = measured.round(
            state,
            [&] {
                const auto run = bench::runMeasuringPeak({program.string(), input.string(), std::to_string(seconds)});
                productRan = run.succeeded;
                productPeak = std::max(productPeak, run.peakKilobytes);
            },
            [&] {
                const auto run = bench::runMeasuringPeak(
                    {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", input.string(), "-ac", "1", "-ar", "16000", output.string()});
                toolPeak = std::max(toolPeak, run.peakKilobytes);
                return run.succeeded;
            },
            "ffmpeg failed");
        if (!ran) {
            break;
        }
        if (!productRan) {
            state.SkipWithError("bench-prepare-audio failed");
            break;
        }
    }
    measured.report(state);
    state.counters["product_peak_MB"] = double(productPeak) / 1024;
    state.counters["baseline_peak_MB"] = double(toolPeak) / 1024;
    state.counters["peak_ratio"] = toolPeak > 0 ? double(productPeak) / double(toolPeak) : 0;
}

void BM_PrepareClipProcessBesideFFmpeg_PCM_10min(benchmark::State& state) {
    processBesideFFmpeg(state, "pcm", 600);
}
void BM_PrepareClipProcessBesideFFmpeg_AAC_10min(benchmark::State& state) {
    processBesideFFmpeg(state, "aac", 600);
}
void BM_PrepareClipProcessBesideFFmpeg_AAC_60min(benchmark::State& state) {
    processBesideFFmpeg(state, "aac", 3600);
}

void BM_ExtractAndResampleTo16kMono_PCM(benchmark::State& state) {
    ours(state, "pcm");
}
void BM_ExtractAndResampleTo16kMono_AAC(benchmark::State& state) {
    ours(state, "aac");
}
void BM_FFmpegTool_ac1_ar16000_PCM(benchmark::State& state) {
    ffmpegTool(state, "pcm");
}
void BM_FFmpegTool_ac1_ar16000_AAC(benchmark::State& state) {
    ffmpegTool(state, "aac");
}

}  // namespace

BENCHMARK(BM_ExtractAndResampleTo16kMono_PCM)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FFmpegTool_ac1_ar16000_PCM)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExtractAndResampleTo16kMono_AAC)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FFmpegTool_ac1_ar16000_AAC)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PrepareClipProcessBesideFFmpeg_PCM_10min)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_PrepareClipProcessBesideFFmpeg_AAC_10min)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_PrepareClipProcessBesideFFmpeg_AAC_60min)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
