// The shader plug-in's built-in Plasma shader at full HD through the headless effect host that
// fxrender runs: frames per second of the whole frame (state request, clip upload, render,
// read-back), and the time spent inside the plug-in's render call alone; beside it the built-in
// multipass "Frame" (Image, Common, Buffers B to D) and a rack of three entries in the same run.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "Hosts/FxHost/FxEffectHost.hpp"
#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVSlots.hpp"
#include "VantrelKit/QVTimeline.hpp"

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

// Frames per second of the host's whole frame with read-back: Plasma without a timeline, else the
// timeline's code after a first frame that builds its pipelines.
void measureFullHDFrames(benchmark::State& state, const std::optional<vantrel::QVTimeline>& timeline) {
    using namespace vantrel;
    FxTestPatternSource clip(1920, 1080);
    auto host = warmedPlasmaHost(state, clip);
    if (!host) return;
    if (timeline) {
        host->parameters().hostSetValue(kQVTimelineParameterID, QVTimeline::jsonFromTimeline(*timeline));
        host->renderFrame(FxTime{0, 30000}, clip);
    }
    std::int64_t frame = 1;
    for (auto _ : state) {
        auto image = host->renderFrame(FxTime{frame++ * 1000, 30000}, clip, FxReadBack::read);
        benchmark::DoNotOptimize(image.rgba.data());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void plasmaFullHDFrame(benchmark::State& state) { measureFullHDFrames(state, std::nullopt); }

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

void frameShaderFullHDFrame(benchmark::State& state) {
    using namespace vantrel;
    QVLane lane;
    lane.key = "Lumeth";
    lane.codeString = std::string(LumethFrameShaderSource());
    lane.codeTabs = {{"Common", std::string(LumethFrameCommonSource())},
                     {"Buffer B", std::string(LumethFrameBufferBSource())},
                     {"Buffer C", std::string(LumethFrameBufferCSource())},
                     {"Buffer D", std::string(LumethFrameBufferDSource())}};
    QVTimeline timeline;
    timeline.lanes = {lane};
    measureFullHDFrames(state, timeline);
}

// Plasma, then two entries that tint what the one before drew.
void threeEntryRackFullHDFrame(benchmark::State& state) {
    using namespace vantrel;
    const std::pair<const char*, std::string> entries[] = {
        {"a", std::string(LumethCustomDefaultShaderSource())},
        {"b", "void mainImage(out vec4 c, in vec2 p) { c = texture(iChannel0, p / iResolution.xy) * vec4(1.0, 0.8, 0.9, 1.0); }"},
        {"c", "void mainImage(out vec4 c, in vec2 p) { c = texture(iChannel0, p / iResolution.xy).bgra; }"},
    };
    QVTimeline timeline;
    for (const auto& [id, code] : entries) {
        timeline.slotGroups["~Rack"].push_back(id);
        QVLane lane;
        lane.key = QVSlotLaneKey("~Rack", id, "Lumeth");
        lane.codeString = code;
        timeline.lanes.push_back(lane);
    }
    measureFullHDFrames(state, timeline);
}

}  // namespace

BENCHMARK(threeEntryRackFullHDFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(frameShaderFullHDFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plasmaFullHDFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(plasmaFullHDInsidePlugin)->Unit(benchmark::kMillisecond)->UseManualTime();
