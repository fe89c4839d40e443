// The Edit stage with one long transcript: bench-edit-stage builds, shows and draws the stage for
// one clip of 2,000 and of 20,000 sentences, as imported SRT cues and as stored words, beside the
// same program reading that transcript and building its rows without the view. Each runs as a
// whole process: time and peak memory of each, and their ratio, so the growth shows.
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"
#include "bench/ProcessPeak.hpp"
#include "bench/SideBySide.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace vantrel;

namespace {

enum class Source { cues, words };

// A state folder whose store holds `sentences` sentences for the program's clip.
std::filesystem::path preparedState(Source source, int sentences) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("vq-edit-bench-" + std::to_string(getpid()) + "-" + std::to_string(sentences));
    std::filesystem::create_directories(folder);
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    FCPXMLParser::AudioClip clip;
    clip.name = "Interview";
    clip.url = "file:///media/interview.wav";
    clip.sourceDuration = 200000;
    clip.end = 200000;
    TranscriptionStore store;
    if (source == Source::cues) {
        std::vector<SRTCue> cues;
        for (int i = 0; i < sentences; ++i) {
            cues.push_back({2.0 * i, 2.0 * i + 1, "Line number " + std::to_string(i + 1) + " of the long file"});
        }
        store.setSRTCues(cues, clip);
    } else {
        // Five words a sentence, sentences 4 s apart: the pause between them ends each one.
        std::vector<TranscriptionStore::WordResult> words;
        for (int i = 0; i < sentences; ++i) {
            for (int k = 0; k < 5; ++k) {
                const float start = 4.0f * float(i) + 0.3f * float(k);
                words.push_back({k == 4 ? "sentence." : "word", start, start + 0.25f});
            }
        }
        store.setWords(words, clip);
    }
    return folder;
}

void BM_EditStage(benchmark::State& state, Source source) {
    const int sentences = static_cast<int>(state.range(0));
    const auto folder = preparedState(source, sentences);
    const auto program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "bench-edit-stage").string();
    bench::SideBySide measured;
    long stagePeak = 0;
    long rowsPeak = 0;
    for (auto _ : state) {
        bool stageRan = true;
        const bool ran = measured.round(
            state,
            [&] {
                const auto run = bench::runMeasuringPeak({program, folder.string()});
                stageRan = run.succeeded;
                stagePeak = std::max(stagePeak, run.peakKilobytes);
            },
            [&] {
                const auto run = bench::runMeasuringPeak({program, "--rows-only", folder.string()});
                rowsPeak = std::max(rowsPeak, run.peakKilobytes);
                return run.succeeded;
            },
            "building the rows failed");
        if (!ran) {
            break;
        }
        if (!stageRan) {
            state.SkipWithError("bench-edit-stage failed");
            break;
        }
    }
    measured.report(state);
    state.counters["sentences"] = sentences;
    state.counters["product_peak_MB"] = double(stagePeak) / 1024;
    state.counters["baseline_peak_MB"] = double(rowsPeak) / 1024;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK_CAPTURE(BM_EditStage, ImportedCues, Source::cues)
    ->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_EditStage, StoredWords, Source::words)
    ->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
