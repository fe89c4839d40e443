// Turning a 10-minute stereo 48 kHz recording into the 16 kHz mono file a speech engine reads:
// our extraction (both channels averaged, at the track's rate), conversion and segment write,
// beside the ffmpeg tool doing the same job with `ffmpeg -i <file> -ac 1 -ar 16000 <out>.wav`.
// Two sources: PCM and AAC, each in a QuickTime movie. The sources are made once by the ffmpeg
// tool in a scratch folder, which is removed at the end.
#include "Platform/Media/AudioFileReader.hpp"
#include "Platform/Media/AudioFileWriter.hpp"
#include "Vantrel_Quen_FCP/Transcription/AssetAudioExtractor.hpp"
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
