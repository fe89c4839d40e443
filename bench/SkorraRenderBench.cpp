// The drawing plug-in at full HD through the headless effect host that fxrender runs: frames per
// second of a 20-layer drawing (state request, clip upload, the render of every stroke, read-back),
// beside the shader plug-in's Plasma frame measured the same way in the same run. Wall-clock time:
// most of a frame's work runs on the GPU (or the software rasteriser's threads), not this thread.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "Hosts/FxHost/FxEffectHost.hpp"
#include "Skorra/Plugin/Core/SkorraLayerDescription.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"

namespace {

std::filesystem::path pluginModule(const char* variable, const char* name) {
    if (const char* given = std::getenv(variable))
        return given;
    // The build puts plug-in modules in lib/ beside bin/.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "lib" / name;
}

// Twenty strokes of every kind: solid with round joins and arrows, dashed with marching ants,
// dotted, sketched, tapered, drawing on over the clip.
nlohmann::json twentyLayers() {
    nlohmann::json layers = nlohmann::json::array();
    for (int i = 0; i < 20; ++i) {
        const double y = 0.05 + 0.045 * i;
        nlohmann::json points = nlohmann::json::array();
        for (int k = 0; k < 12; ++k)
            points.push_back({0.05 + 0.08 * k, y + ((k + i) % 2 ? 0.02 : -0.02)});
        nlohmann::json stroke = {{"width", 6 + i % 5 * 3},
                                 {"color", {0.2 + 0.04 * i, 0.9 - 0.03 * i, 0.5}},
                                 {"cap", i % 3 == 0 ? "round" : "butt"},
                                 {"join", i % 2 == 0 ? "round" : "miter"},
                                 {"style", i % 4 == 1   ? "dashed"
                                           : i % 4 == 3 ? "dotted"
                                                        : "solid"},
                                 {"marchingAntsSpeed", 1.0},
                                 {"endMarker", i % 4 == 0 ? "arrow" : "none"}};
        nlohmann::json layer = {
            {"points", points}, {"stroke", stroke}, {"lanes", {{"Draw On End", {{0, 20}, {1, 100}}}}}};
        if (i % 5 == 2)
            layer["sketch"] = {{"roughness", 1.0}, {"seed", i}};
        layers.push_back(layer);
    }
    return {{"layers", layers}};
}

void frames(benchmark::State& state, vantrel::FxEffectHost& host) {
    using namespace vantrel;
    FxTestPatternSource clip(1920, 1080);
    host.renderFrame(FxTime{0, 30000}, clip);  // builds pipelines and caches
    std::int64_t frame = 1;
    for (auto _ : state) {
        auto image = host.renderFrame(FxTime{frame++ * 1000, 30000}, clip, FxReadBack::read);
        benchmark::DoNotOptimize(image.rgba.data());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void SkorraTwentyLayersFullHD(benchmark::State& state) {
    using namespace vantrel;
    try {
        auto library = FxPlugInLibrary::load(pluginModule("VANTREL_SKORRA_PLUGIN", "Skorra.so"));
        FxEffectHost host(library, "SkorraPlugin",
                          FxEffectHost::Settings{1920, 1080, FxSurfacePixelFormat::bgra8, 30, 3600});
        host.setParameterFromText("211",
                                  SkorraParameterTextFromLayerPaths(SkorraLayersFromDescription(twentyLayers())));
        host.setParameterFromText("9932", R"({"enabled":false})");  // one pass per frame, as Plasma
        frames(state, host);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(SkorraTwentyLayersFullHD)->Unit(benchmark::kMillisecond)->UseRealTime();

void BaselineLumethPlasmaFullHD(benchmark::State& state) {
    using namespace vantrel;
    try {
        auto library = FxPlugInLibrary::load(pluginModule("VANTREL_LUMETH_PLUGIN", "Lumeth.so"));
        FxEffectHost host(library, "LumethPlugin",
                          FxEffectHost::Settings{1920, 1080, FxSurfacePixelFormat::bgra8, 30, 3600});
        frames(state, host);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BaselineLumethPlasmaFullHD)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
