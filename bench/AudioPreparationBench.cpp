// Turning a 10-minute stereo 48 kHz recording into the 16 kHz mono file a speech engine reads:
// the audio preparation of one movie clip (both channels averaged at the track's rate, the read,
// conversion and segment write) beside the ffmpeg tool doing the same job with
// `ffmpeg -i <file> -ac 1 -ar 16000 <out>.wav`, alternately in one benchmark (goal: ratio at most
// 1.2), with the peak resident memory of each. Also the steps alone, as before. Two sources: PCM
// and AAC, each in a QuickTime movie. The sources are made once by the ffmpeg tool in a scratch
// folder, which is removed at the end.
#include "Platform/Media/AudioFileReader.hpp"
#include "Platform/Media/AudioFileWriter.hpp"
#include "Vantrel_Quen_FCP/Transcription/AssetAudioExtractor.hpp"
#include "Vantrel_Quen_FCP/Transcription/AudioPreparer.hpp"
#include "bench/SideBySide.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using namespace vantrel;

namespace {

constexpr int kSeconds = 600;

class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/vq-audio-bench-XXXXXX";
        if (!mkdtemp(pattern)) {
            throw std::runtime_error("no scratch folder");
        }
        folder_ = pattern;
        setenv("TMPDIR", folder_.c_str(), 1);
        for (const auto& [name, codec] : {std::pair{"pcm.mov", "pcm_s16le"}, std::pair{"aac.mov", "aac"}}) {
            const auto path = folder_ / name;
            if (!vantrel::testing::runTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                      "aevalsrc=0.5*sin(2*PI*440*t)|0.3*sin(2*PI*1250*t)+0.05*random(0):s=48000:d=" +
                          std::to_string(kSeconds),
                      "-c:a", codec, path.string()})) {
                throw std::runtime_error("ffmpeg could not make the source");
            }
        }
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::filesystem::path operator/(const std::string& name) const { return folder_ / name; }

private:
    std::filesystem::path folder_;
};

const Scratch& scratch() {
    static const Scratch instance;
    return instance;
}

// The same work the audio preparation does for a movie clip: extract, read, convert, write.
void ours(benchmark::State& state, const std::string& source) {
    const auto input = scratch() / source;
    for (auto _ : state) {
        const auto extracted = AssetAudioExtractor::extract(input, std::vector<std::int64_t>{1, 2}, 0, kSeconds);
        AudioFileReader reader(extracted);
        auto buffer = AudioPCMBuffer::make(reader.processingFormat(), std::uint64_t(reader.length()));
        reader.read(*buffer, buffer->frameCapacity());
        const AudioPCMBuffer converted = AssetAudioExtractor::convertTo16kMono(std::move(*buffer));
        const auto output = scratch() / "ours.wav";
        AudioFileWriter writer(output, converted.format());
        writer.write(converted);
        writer.close();
        benchmark::DoNotOptimize(converted.frameLength());
        std::filesystem::remove(extracted);
    }
    state.counters["audio_seconds_per_second"] =
        benchmark::Counter(double(kSeconds) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void ffmpegTool(benchmark::State& state, const std::string& source) {
    const auto input = scratch() / source;
    const auto output = scratch() / "tool.wav";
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

// This process's peak resident memory since the last reset, in kilobytes (Linux keeps the mark
// per process; writing 5 to clear_refs lowers it to the present use).
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
// A "VmHWM:" (peak) or "VmRSS:" (present) figure of this process, in kilobytes.
long memoryKilobytes(std::string_view key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(key)) {
            return std::stol(line.substr(key.size()));
        }
    }
    return 0;
}

// One movie clip through the audio preparation as the transcription runs it, stereo sources averaged.
void prepareClip(const std::filesystem::path& input) {
    AudioPreparer::ProcessingSegment segment;
    segment.sourceURL = "file://" + input.string();
    segment.sourceName = input.filename().string();
    segment.range = {0, double(kSeconds)};
    segment.clipMappings.push_back({0, 0, 0, double(kSeconds), std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    segment.sourceChannels = std::vector<std::int64_t>{1, 2};
    const auto prepared = AudioPreparer::extractAudio({segment});
    benchmark::DoNotOptimize(prepared.size());
    AudioPreparer::cleanup(prepared);
}

void besideFFmpeg(benchmark::State& state, const std::string& source) {
    const auto input = scratch() / source;
    const auto output = scratch() / "tool.wav";
    bench::SideBySide measured;
    long productPeak = 0;
    long productBase = 0;
    long toolPeak = 0;
    for (auto _ : state) {
        const bool ran = measured.round(
            state,
            [&] {
                resetPeakMemory();
                productBase = memoryKilobytes("VmRSS:");
                prepareClip(input);
                productPeak = std::max(productPeak, memoryKilobytes("VmHWM:"));
            },
            [&] {
                // The spawned tool starts in this process's memory, whose peak it inherits: lowered
                // to the present use first, the tool's own peak is what stands out.
                resetPeakMemory();
                long peak = 0;
                const bool ok = vantrel::testing::runTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i",
                                                           input.string(), "-ac", "1", "-ar", "16000", output.string()},
                                                          &peak);
                toolPeak = std::max(toolPeak, peak);
                return ok;
            },
            "ffmpeg failed");
        if (!ran) {
            break;
        }
    }
    measured.report(state);
    state.counters["product_peak_MB"] = double(productPeak) / 1024;
    state.counters["baseline_peak_MB"] = double(toolPeak) / 1024;
    // What the preparation adds to the process at its peak, beside what its design must hold at
    // once: the whole clip, mono at the track's 48 kHz, and its 16 kHz conversion.
    state.counters["product_added_MB"] = double(productPeak - productBase) / 1024;
    state.counters["design_floor_MB"] = double(kSeconds) * (48000 + 16000) * sizeof(float) / (1024 * 1024);
}

void BM_PrepareClipBesideFFmpeg_PCM(benchmark::State& state) {
    besideFFmpeg(state, "pcm.mov");
}
void BM_PrepareClipBesideFFmpeg_AAC(benchmark::State& state) {
    besideFFmpeg(state, "aac.mov");
}

void BM_ExtractAndResampleTo16kMono_PCM(benchmark::State& state) {
    ours(state, "pcm.mov");
}
void BM_ExtractAndResampleTo16kMono_AAC(benchmark::State& state) {
    ours(state, "aac.mov");
}
void BM_FFmpegTool_ac1_ar16000_PCM(benchmark::State& state) {
    ffmpegTool(state, "pcm.mov");
}
void BM_FFmpegTool_ac1_ar16000_AAC(benchmark::State& state) {
    ffmpegTool(state, "aac.mov");
}

}  // namespace

BENCHMARK(BM_ExtractAndResampleTo16kMono_PCM)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FFmpegTool_ac1_ar16000_PCM)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExtractAndResampleTo16kMono_AAC)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FFmpegTool_ac1_ar16000_AAC)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PrepareClipBesideFFmpeg_PCM)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_PrepareClipBesideFFmpeg_AAC)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
