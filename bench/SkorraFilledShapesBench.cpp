// One full-HD frame of the drawing plug-in with many small filled shapes (a dropped SVG of 200 and
// of 2,000 6 x 6 squares) beside a frame of the clip alone, rendered in the same run by the
// headless host that fxrender runs: the frame's wall time, and the peak memory of fxrender
// rendering that frame as a process of its own. Sizes ten times apart show how the cost grows with
// the number of shapes.

#include <benchmark/benchmark.h>

#include <fstream>

#include "Hosts/FxHost/FxEffectHost.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "bench/BenchScratch.hpp"
#include "bench/ProcessPeak.hpp"
#include "bench/SideBySide.hpp"
#include "bench/SkorraSquares.hpp"

namespace {

using namespace vantrel;

std::unique_ptr<FxEffectHost> drawingHost(const std::string& layerText) {
    auto host = std::make_unique<FxEffectHost>(FxPlugInLibrary::load(bench::builtModule("Skorra.so")), "SkorraPlugin",
                                               FxEffectHost::Settings{1920, 1080, FxSurfacePixelFormat::bgra8, 30, 10});
    host->setParameterFromText("9932", R"({"enabled":false})");  // one pass per frame
    if (!layerText.empty())
        host->setParameterFromText("211", layerText);
    return host;
}

// Peak resident memory (MB) of fxrender drawing one frame of the layers in `layerFile` (none when
// empty); 0 when it could not be measured.
double fxrenderPeakMegabytes(const std::filesystem::path& layerFile) {
    std::vector<std::string> arguments{bench::builtProgram("fxrender").string(),
                                       "--plugin",
                                       bench::builtModule("Skorra.so").string(),
                                       "--size",
                                       "1920x1080",
                                       "--frames",
                                       "1",
                                       "--param",
                                       R"(9932={"enabled":false})",
                                       "--no-readback"};
    if (!layerFile.empty()) {
        arguments.push_back("--param");
        arguments.push_back("211=@" + layerFile.string());
    }
    const bench::ProcessRun run = bench::runMeasuringPeak(arguments);
    return run.succeeded ? double(run.peakKilobytes) / 1024.0 : 0.0;
}

void SkorraSmallFilledSquaresFullHDFrame(benchmark::State& state) {
    try {
        bench::BenchScratch scratch("skorra-squares");
        const std::string text =
            SkorraParameterTextFromLayerPaths(bench::droppedSquares(scratch / "", static_cast<int>(state.range(0))));
        const auto layerFile = scratch / "layers.txt";
        std::ofstream(layerFile) << text;
        auto product = drawingHost(text);
        auto baseline = drawingHost("");
        FxTestPatternSource clip(1920, 1080);
        // Pipelines, scratch textures and tessellations are made by a first frame of each.
        product->renderFrame(FxTime{0, 30000}, clip);
        baseline->renderFrame(FxTime{0, 30000}, clip);
        bench::SideBySide sideBySide;
        std::int64_t frame = 1;
        for (auto _ : state) {
            const FxTime time{frame++ * 1000, 30000};
            sideBySide.round(
                state, [&] { benchmark::DoNotOptimize(product->renderFrame(time, clip).rgba.data()); },
                [&] {
                    benchmark::DoNotOptimize(baseline->renderFrame(time, clip).rgba.data());
                    return true;
                });
        }
        sideBySide.report(state);
        const double productPeak = fxrenderPeakMegabytes(layerFile);
        const double baselinePeak = fxrenderPeakMegabytes({});
        state.counters["product_peak_mb"] = productPeak;
        state.counters["baseline_peak_mb"] = baselinePeak;
        state.counters["peak_ratio"] = baselinePeak > 0 ? productPeak / baselinePeak : 0;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(SkorraSmallFilledSquaresFullHDFrame)
    ->Arg(200)
    ->Arg(2000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
