// Spectrogram analysis of a stereo 48 kHz clip as the analysis tab runs it: render the clip's
// processed audio, read it as mono, transform and reduce it to 128 bands at 60 frames a second and
// decimate its waveform to 12 kHz. Reported: how many times real time the analysis of a 10-minute
// clip runs, and the peak resident memory of a process that analyses a 1-, 10- and 60-minute clip
// (each in a fresh child process, so one length's peak does not hide another's), beside the size
// of the analysis result itself. Then a 4-second clip placed late in the sequence (at 720 s and
// at 7,200 s), analysed and published, beside the same clip at 0 s: time, peak memory and the
// written analysis file's size, which should not grow with the placement. The sources are made
// once by the ffmpeg tool in a scratch folder, which is removed at the end.
#include "Vantrel_Quen_FCP/Audio/Analysis/SpectrogramAnalyzer.hpp"
#include "Vantrel_Quen_FCP/Audio/Analysis/SpectrogramFrameCache.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/ProcessedAudioRenderer.hpp"
#include "bench/BenchScratch.hpp"
#include "bench/ProcessPeak.hpp"
#include "bench/SideBySide.hpp"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

using namespace vantrel;

namespace {

class Scratch : public bench::BenchScratch {
public:
    Scratch() : BenchScratch("vq-analysis-bench") {}
    // A stereo 48 kHz float WAV of the given length, made on first use.
    std::filesystem::path source(int minutes) const {
        const auto path = *this / ("clip-" + std::to_string(minutes) + ".wav");
        if (!std::filesystem::exists(path)) {
            bench::makeStereoTestRecording(path, minutes * 60, "pcm_f32le");
        }
        return path;
    }
};

Scratch& scratch() {
    static Scratch instance;
    return instance;
}

FCPXMLParser::AudioClip clipOf(int minutes) {
    FCPXMLParser::AudioClip clip;
    clip.name = "clip";
    clip.url = "file://" + scratch().source(minutes).string();
    clip.sourceDuration = minutes * 60.0;
    clip.end = clip.sourceDuration;
    return clip;
}

// The 4-second cue, placed at `start` seconds on the timeline.
FCPXMLParser::AudioClip cueAt(double start) {
    const auto path = scratch() / "cue.wav";
    if (!std::filesystem::exists(path)) {
        bench::makeStereoTestRecording(path, 4, "pcm_f32le");
    }
    FCPXMLParser::AudioClip clip;
    clip.name = "cue";
    clip.url = "file://" + path.string();
    clip.start = start;
    clip.sourceDuration = 4;
    clip.end = start + 4;
    return clip;
}

// A fresh renderer and cache each time, so every iteration renders and analyses the clip.
SpectrogramAnalyzer::Analysis analyzeFresh(const FCPXMLParser::AudioClip& clip) {
    ProcessedAudioRenderer renderer(std::make_shared<AudioExtractionLimiter>());
    SpectrogramFrameCache cache;
    auto analysis = SpectrogramAnalyzer::analyze({clip}, SpectrogramAnalyzer::Settings{}, {}, renderer, cache);
    if (auto entry = renderer.entry(clip.cacheKey())) {
        std::filesystem::remove(entry->url);
    }
    return analysis;
}

void BM_SpectrogramAnalysis10Minutes(benchmark::State& state) {
    const auto clip = clipOf(10);
    for (auto _ : state) {
        const auto analysis = analyzeFresh(clip);
        benchmark::DoNotOptimize(analysis.spectrogram.data.data());
    }
    state.counters["times_real_time"] =
        benchmark::Counter(600.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SpectrogramAnalysisPeakMemory(benchmark::State& state) {
    const int minutes = int(state.range(0));
    const auto clip = clipOf(minutes);
    double peakMB = 0;
    double resultMB = 0;
    for (auto _ : state) {
        const pid_t child = fork();
        if (child == 0) {
            const auto analysis = analyzeFresh(clip);
            _exit(analysis.spectrogram.numFrames > 0 ? 0 : 1);
        }
        int status = 0;
        rusage usage{};
        if (child < 0 || wait4(child, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the analysis process failed");
            break;
        }
        peakMB = double(usage.ru_maxrss) / 1024.0;
    }
    // The result alone: 128 bands at 60 frames a second and a 12 kHz waveform, as floats.
    resultMB = (minutes * 60.0 * (60.0 * 128 + 12000.0) * 4) / (1024.0 * 1024.0);
    state.counters["peak_rss_MB"] = peakMB;
    state.counters["result_MB"] = resultMB;
    state.counters["peak_minus_result_MB"] = peakMB - resultMB;
}

struct PublishRun {
    bench::ChildRun child;
    double fileMB = 0;
};

// Analyses and publishes the clip in a fresh child process (a file in the scratch folder, as the
// source store writes it); its time, peak memory and file size.
std::optional<PublishRun> analyseAndWriteInChild(const FCPXMLParser::AudioClip& clip, const std::string& name) {
    const auto file = scratch() / (name + ".qvsg");
    const auto child = bench::runInChild([&] { analyzeFresh(clip).spectrogram.write(file, 0); });
    if (!child) {
        return std::nullopt;
    }
    PublishRun run{*child, double(std::filesystem::file_size(file)) / (1024.0 * 1024.0)};
    std::filesystem::remove(file);
    return run;
}

void BM_SpectrogramAnalysisLateClip(benchmark::State& state) {
    const auto late = cueAt(double(state.range(0)));
    const auto atZero = cueAt(0);
    bench::SideBySide pair;
    PublishRun lateRun;
    PublishRun zeroRun;
    for (auto _ : state) {
        bool failed = false;
        const bool ran = pair.round(
            state,
            [&] {
                const auto run = analyseAndWriteInChild(late, "late");
                failed = !run;
                lateRun = run.value_or(PublishRun{});
            },
            [&] {
                const auto run = analyseAndWriteInChild(atZero, "zero");
                zeroRun = run.value_or(PublishRun{});
                return run.has_value() && !failed;
            },
            "an analysis process failed");
        if (!ran) {
            return;
        }
    }
    pair.report(state);
    state.counters["late_peak_MB"] = lateRun.child.peakMB;
    state.counters["zero_peak_MB"] = zeroRun.child.peakMB;
    state.counters["late_file_MB"] = lateRun.fileMB;
    state.counters["zero_file_MB"] = zeroRun.fileMB;
}

}  // namespace

BENCHMARK(BM_SpectrogramAnalysisLateClip)
    ->Arg(720)
    ->Arg(7200)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_SpectrogramAnalysis10Minutes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_SpectrogramAnalysisPeakMemory)->Arg(1)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
