// Opening a big project in the window: quen-window, as a whole process on the offscreen platform,
// takes a flat project of one-frame clips on one recording and draws its first frame into a
// screenshot, beside bench-load-project reading and loading the same file without a window. Run at
// 5,000 and 50,000 clips, so the growth shows: time and peak memory of each, and their ratio.
#include "bench/ProcessPeak.hpp"
#include "bench/SideBySide.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace vantrel;

namespace {

std::filesystem::path scratch() {
    const auto folder = std::filesystem::temp_directory_path() / ("vq-window-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

// A project of `clips` one-frame clips, one after the other, all on one 10-minute recording.
std::filesystem::path flatProject(int clips) {
    const auto media = scratch() / "speech.wav";
    if (!std::filesystem::exists(media)) {
        testing::writeWav(media, {16000, 1}, 16000 * 600,
                          [](std::uint32_t, std::int64_t f) { return testing::sine(220.0, 16000.0, f, 0.3); });
    }
    const auto file = scratch() / ("speech-" + std::to_string(clips) + ".fcpxml");
    std::ofstream out(file);
    out << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE fcpxml>
<fcpxml version="1.11"><resources>
<format id="r1" frameDuration="1/30s" width="1920" height="1080"/>
<asset id="a1" name="speech" start="0s" duration="600s" hasAudio="1" audioSources="1" audioChannels="1"><media-rep kind="original-media" src="file://)"
        << media.string() << R"("/></asset>
</resources><project name="speech )" << clips << R"("><sequence format="r1" duration=")" << clips
        << R"(/30s" tcStart="0s"><spine>
)";
    for (int i = 0; i < clips; ++i) {
        out << "<asset-clip ref=\"a1\" name=\"speech " << i << "\" offset=\"" << i << "/30s\" start=\"" << i % 18000
            << "/30s\" duration=\"1/30s\" audioRole=\"dialogue\"/>\n";
    }
    out << "</spine></sequence></project></fcpxml>\n";
    return file;
}

void BM_WindowOpensProject(benchmark::State& state) {
    const int clips = static_cast<int>(state.range(0));
    const auto project = flatProject(clips);
    const auto programs = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    bench::SideBySide measured;
    long windowPeak = 0;
    long loadPeak = 0;
    int round = 0;
    for (auto _ : state) {
        // A fresh state folder each time: the window restores the project it saved last otherwise.
        const auto stateFolder = scratch() / ("state-" + std::to_string(round++));
        bool windowRan = true;
        const bool ran = measured.round(
            state,
            [&] {
                const auto run = bench::runMeasuringPeak({(programs / "quen-window").string(), "--project",
                                                          project.string(), "--state", stateFolder.string(),
                                                          "--screenshot", (scratch() / "window.png").string()});
                windowRan = run.succeeded;
                windowPeak = std::max(windowPeak, run.peakKilobytes);
            },
            [&] {
                const auto run = bench::runMeasuringPeak({(programs / "bench-load-project").string(), project.string()});
                loadPeak = std::max(loadPeak, run.peakKilobytes);
                return run.succeeded;
            },
            "bench-load-project failed");
        std::error_code ignored;
        std::filesystem::remove_all(stateFolder, ignored);
        if (!ran) {
            break;
        }
        if (!windowRan) {
            state.SkipWithError("quen-window failed");
            break;
        }
    }
    measured.report(state);
    state.counters["clips"] = clips;
    state.counters["product_peak_MB"] = double(windowPeak) / 1024;
    state.counters["baseline_peak_MB"] = double(loadPeak) / 1024;
    std::error_code ignored;
    std::filesystem::remove_all(scratch(), ignored);
}
BENCHMARK(BM_WindowOpensProject)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
