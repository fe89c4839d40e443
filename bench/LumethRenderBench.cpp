// The shader plug-in's built-in Plasma shader at full HD through the headless effect host that
// fxrender runs: frames per second of the whole frame (state request, clip upload, render,
// read-back), and the time spent inside the plug-in's render call alone.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "Hosts/FxHost/FxEffectHost.hpp"

namespace {

std::filesystem::path lumethPlugin() {
    if (const char* given = std::getenv("VANTREL_LUMETH_PLUGIN")) return given;
    // The build puts plug-in modules in lib/ beside bin/.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "lib" / "Lumeth.so";
}

// A host with the plug-in applied and its first frame rendered, which compiles the shader and
// builds its pipeline; later frames find them cached. Null (the benchmark skipped) on failure.
std::unique_ptr<vantrel::FxEffectHost> warmedPlasmaHost(benchmark::State& state, vantrel::FxFrameSource& clip) {
    using namespace vantrel;
    try {
        auto library = FxPlugInLibrary::load(lumethPlugin());
        // No timeline yet: the plug-in renders its default shader, Plasma.
        auto host = std::make_unique<FxEffectHost>(library, "LumethPlugin",
                                                   FxEffectHost::Settings{1920, 1080, FxSurfacePixelFormat::bgra8, 30, 3600});
        host->renderFrame(FxTime{0, 30000}, clip);
        return host;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
}

void plasmaFullHDFrame(benchmark::State& state) {
    using namespace vantrel;
    FxTestPatternSource clip(1920, 1080);
    auto host = warmedPlasmaHost(state, clip);
    if (!host) return;
    std::int64_t frame = 1;
    for (auto _ : state) {
        auto image = host->renderFrame(FxTime{frame++ * 1000, 30000}, clip, FxReadBack::read);
        benchmark::DoNotOptimize(image.rgba.data());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void plasmaFullHDInsidePlugin(benchmark::State& state) {
    using namespace vantrel;
    FxTestPatternSource clip(1920, 1080);
    auto host = warmedPlasmaHost(state, clip);
    if (!host) return;
    std::int64_t frame = 1;
    for (auto _ : state) {
        host->renderFrame(FxTime{frame++ * 1000, 30000}, clip, FxReadBack::skip);
        state.SetIterationTime(host->lastRenderSeconds());
    }
}

}  // namespace

BENCHMARK(plasmaFullHDFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plasmaFullHDInsidePlugin)->Unit(benchmark::kMillisecond)->UseManualTime();
