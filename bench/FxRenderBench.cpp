// Frames per second of a full-HD pass-through in the headless effect host: each frame makes the
// source picture, uploads it, renders the test plug-in's pass-through on the GPU and (or not)
// reads the result back.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "Hosts/FxHost/FxEffectHost.hpp"

namespace {

std::filesystem::path testPlugin() {
    if (const char* given = std::getenv("VANTREL_FX_TEST_PLUGIN")) return given;
    // The build puts plug-in modules in lib/ beside bin/.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "lib" / "VantrelFxTestPlugin.so";
}

void passThroughFullHD(benchmark::State& state, vantrel::FxReadBack readBack) {
    using namespace vantrel;
    std::shared_ptr<FxPlugInLibrary> library;
    try {
        library = FxPlugInLibrary::load(testPlugin());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    FxEffectHost host(library, "VantrelFxTestPlugin", FxEffectHost::Settings{1920, 1080, FxSurfacePixelFormat::bgra8, 30, 3600});
    host.setParameter("Mode", "Pass Through");
    FxTestPatternSource clip(1920, 1080);
    std::int64_t frame = 0;
    for (auto _ : state) {
        auto image = host.renderFrame(FxTime{frame++ * 1000, 30000}, clip, readBack);
        benchmark::DoNotOptimize(image.rgba.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(passThroughFullHD, readBack, vantrel::FxReadBack::read)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(passThroughFullHD, noReadBack, vantrel::FxReadBack::skip)->Unit(benchmark::kMillisecond)->UseRealTime();
