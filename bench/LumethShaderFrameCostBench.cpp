// What a frame of a user shader costs through the shader plug-in and its headless host, beside the
// same shader drawn straight on Vulkan by a small program with no layer of ours (RawVulkanFrame),
// alternately in one run so both see the same machine. Full HD, RGBA 8-bit, Mesa's shader cache
// off for both. Goals (ratio of medians):
//   host frame without read-back (fxrender's per-frame work: state, clip, upload, render)  <= 1.3
//   the plug-in's render call alone                                                        <= 1.15
//   host frame with read-back into host memory, beside a copy into a host-cached buffer    <= 1.3
//   the same two for a value-noise shader                                                   <= 1.3
//   one frame as a whole process: fxrender --frames 1 beside raw-vulkan-frame --frames 1    <= 1.5
// Plasma (the plug-in's default) and the noise shader draw over the host's test pattern; neither
// reads it, and the baseline has no clip.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "Hosts/FxHost/FxEffectHost.hpp"
#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVTimeline.hpp"
#include "bench/RawVulkanFrame.hpp"
#include "bench/SideBySide.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"

namespace {

using namespace vantrel;

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;

// Five octaves of value noise drifting with time: the kind of generator users write.
constexpr const char* kNoiseShader = R"glsl(// Value-noise clouds.
// #float label="Zoom" min=1 max=8 default=3
uniform float uZoom;

float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

float noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), u.x), mix(hash(i + vec2(0.0, 1.0)), hash(i + vec2(1.0, 1.0)), u.x), u.y);
}

float fbm(vec2 p) {
    float value = 0.0;
    float amplitude = 0.5;
    for (int octave = 0; octave < 5; octave++) {
        value += amplitude * noise(p);
        p = p * 2.0 + 3.1;
        amplitude *= 0.5;
    }
    return value;
}

void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.y * uZoom;
    float n = fbm(uv + vec2(iTime * 0.1, 0.0));
    fragColor = vec4(vec3(0.2, 0.4, 0.8) * n + 0.3 * n * n, 1.0);
}
)glsl";

struct Shader {
    std::string code;
    // The values the plug-in's defaults give the controls, as the baseline's uniforms take them.
    std::vector<std::pair<std::string, std::vector<float>>> values;
};

Shader plasma() {
    return {std::string(LumethCustomDefaultShaderSource()), {{"uCenter", {kWidth * 0.5f, kHeight * 0.5f}}, {"uScale", {1.0f}}}};
}
Shader noise() { return {kNoiseShader, {{"uZoom", {3.0f}}}}; }

std::filesystem::path buildFolder() {
    // Benchmarks live in bin/, plug-in modules in lib/ beside it.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
}

std::filesystem::path lumethPlugin() {
    if (const char* given = std::getenv("VANTREL_LUMETH_PLUGIN")) return given;
    return buildFolder() / "lib" / "Lumeth.so";
}

// Mesa's on-disk shader cache would let later runs skip the pipeline compile the first run paid;
// both sides compile afresh. Set before any device exists, and inherited by the programs run.
const bool kShaderCacheOff = setenv("MESA_SHADER_CACHE_DISABLE", "true", 1) == 0;

// The plug-in with `shader` applied in a host, its first frame drawn (which compiles the shader
// and builds its pipelines), and the baseline likewise; nothing (the benchmark skipped) on failure.
struct Pair {
    std::unique_ptr<FxEffectHost> host;
    std::unique_ptr<bench::RawVulkanFrame> baseline;
};

std::optional<Pair> warmedPair(benchmark::State& state, const Shader& shader, bool plasmaDefault, bool readBack,
                               FxFrameSource& clip) {
    (void)kShaderCacheOff;
    try {
        Pair pair;
        pair.host = std::make_unique<FxEffectHost>(FxPlugInLibrary::load(lumethPlugin()), "LumethPlugin",
                                                   FxEffectHost::Settings{kWidth, kHeight, FxSurfacePixelFormat::bgra8, 30, 3600});
        if (!plasmaDefault) {
            // Without a timeline the plug-in draws Plasma; any other shader comes as a lane's code.
            QVLane lane;
            lane.key = "Lumeth";
            lane.codeString = shader.code;
            QVTimeline timeline;
            timeline.lanes = {lane};
            pair.host->parameters().hostSetValue(kQVTimelineParameterID, QVTimeline::jsonFromTimeline(timeline));
        }
        pair.host->renderFrame(FxTime{0, 30000}, clip, readBack ? FxReadBack::read : FxReadBack::skip);
        bench::RawVulkanFrame::Settings settings;
        settings.width = kWidth;
        settings.height = kHeight;
        settings.userCode = shader.code;
        settings.values = shader.values;
        settings.readBack = readBack ? bench::RawVulkanFrame::ReadBack::copyToHost : bench::RawVulkanFrame::ReadBack::skip;
        pair.baseline = std::make_unique<bench::RawVulkanFrame>(settings);
        pair.baseline->frame(0);
        return pair;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return std::nullopt;
    }
}

// Host frames beside baseline frames; without read-back, the plug-in's render call alone is also
// reported against the same baseline frames (counters "call_...").
void hostFrameBesideRawVulkan(benchmark::State& state, const Shader& shader, bool plasmaDefault, bool readBack) {
    FxTestPatternSource clip(kWidth, kHeight);
    auto pair = warmedPair(state, shader, plasmaDefault, readBack, clip);
    if (!pair) return;
    bench::SideBySide frames;
    bench::SideBySide calls;
    std::int64_t frame = 1;
    for (auto _ : state) {
        const FxTime time{frame * 1000, 30000};
        const auto product = bench::costOf([&] {
            auto image = pair->host->renderFrame(time, clip, readBack ? FxReadBack::read : FxReadBack::skip);
            benchmark::DoNotOptimize(image.rgba.data());
        });
        const double renderCall = pair->host->lastRenderSeconds();
        const auto baseline = bench::costOf([&] { pair->baseline->frame(float(frame) / 30.0f); });
        frames.record(state, product, baseline);
        calls.record(state, {renderCall, renderCall}, baseline);
        state.SetIterationTime(product.wall);
        ++frame;
    }
    frames.report(state);
    if (!readBack) calls.report(state, "call_");
}

void plasmaHostFrame(benchmark::State& state) { hostFrameBesideRawVulkan(state, plasma(), true, false); }
void plasmaHostFrameWithReadBack(benchmark::State& state) { hostFrameBesideRawVulkan(state, plasma(), true, true); }
void noiseHostFrame(benchmark::State& state) { hostFrameBesideRawVulkan(state, noise(), false, false); }
void noiseHostFrameWithReadBack(benchmark::State& state) { hostFrameBesideRawVulkan(state, noise(), false, true); }

// One Plasma frame as a whole process each: fxrender (which reads its frame back) beside the raw
// program reading its frame back, each started afresh, alternately.
void plasmaOneFrameProcess(benchmark::State& state) {
    const auto shaderFile = std::filesystem::temp_directory_path() / ("plasma-" + std::to_string(getpid()) + ".glsl");
    std::ofstream(shaderFile) << plasma().code;
    const auto bin = buildFolder() / "bin";
    const std::vector<std::string> product{(bin / "fxrender").string(), "--plugin", lumethPlugin().string(), "--frames", "1"};
    const std::vector<std::string> baseline{(bin / "raw-vulkan-frame").string(), "--shader", shaderFile.string(),
                                            "--frames", "1", "--read-back", "--set",
                                            "uCenter=960,540", "--set", "uScale=1"};
    bench::SideBySide measured;
    for (auto _ : state) {
        bool productRan = true;
        const bool ran = measured.round(
            state, [&] { productRan = testing::runTool(product); }, [&] { return testing::runTool(baseline); },
            "raw-vulkan-frame failed");
        if (!ran) break;
        if (!productRan) {
            state.SkipWithError("fxrender failed");
            break;
        }
    }
    measured.report(state);
    std::filesystem::remove(shaderFile);
}

}  // namespace

BENCHMARK(plasmaHostFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);
BENCHMARK(plasmaHostFrameWithReadBack)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);
BENCHMARK(noiseHostFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);
BENCHMARK(noiseHostFrameWithReadBack)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);
BENCHMARK(plasmaOneFrameProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);
