// What a frame of a light user shader costs through the shader plug-in, beside a minimal draw of the
// same user code on the same device through the GPU layer alone (no wrapper, no plug-in, no host).
//
// Both sides draw the built-in Plasma at full HD into an RGBA 8-bit texture, once without and once
// with reading the picture back. Each iteration draws one baseline frame and one plug-in frame, so
// both see the same load on a shared machine; the counters give each side's mean and their ratio.
// The plug-in's frame is its own calls for the frame (state, input schedule, render); the host's
// clip upload is not counted, as the baseline has no clip. Read-back is the same copy on both
// sides: the whole picture into memory, top row first.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "Hosts/FxHost/FxEffectHost.hpp"
#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"
#include "Platform/GPU/GPUBuiltinShaders.hpp"
#include "Platform/GPU/GPUCommandBuffer.hpp"
#include "Platform/ShaderCompiler/ShaderCompiler.hpp"

namespace {

using namespace vantrel;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;

std::filesystem::path lumethPlugin() {
    if (const char* given = std::getenv("VANTREL_LUMETH_PLUGIN")) return given;
    // The build puts plug-in modules in lib/ beside bin/.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "lib" / "Lumeth.so";
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The user's code as a bare program would run it: its `uniform` lines gathered into one block
// after the three inputs it reads, and a `main` that calls `mainImage`. Plasma's controls are a
// point and a percentage, given the values the plug-in's defaults give them.
std::string minimalProgram(std::string_view userCode) {
    static const std::regex uniformLine(R"(^[ \t]*uniform[ \t]+(\w+)[ \t]+(\w+)[ \t]*;.*$)");
    std::string members, body, line;
    std::istringstream lines{std::string(userCode)};
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_match(line, match, uniformLine)) {
            members += "  " + match[1].str() + " " + match[2].str() + ";\n";
            body += "\n";
        } else {
            body += line + "\n";
        }
    }
    return "layout(location = 0) out vec4 outColor;\n"
           "layout(std140, binding = 0) uniform Inputs {\n"
           "  vec3 iResolution;\n"
           "  float iTime;\n" +
           members + "};\n" + body +
           "void main() {\n"
           "  vec4 color = vec4(0.0);\n"
           "  mainImage(color, gl_FragCoord.xy);\n"
           "  outColor = color;\n"
           "}\n";
}

// One full-screen draw of the user's code per frame, committed and waited for, the way a small
// program on the GPU layer would do it.
class MinimalDraw {
public:
    explicit MinimalDraw(std::string_view userCode) : device_(GPUDevice::systemDefault()) {
        const auto compiled = compileFragmentGLSLToSPIRV(minimalProgram(userCode));
        if (!compiled.succeeded()) throw std::runtime_error("baseline shader: " + compiled.errorLog);
        GPURenderPipelineDescriptor descriptor;
        descriptor.label = "baseline";
        descriptor.vertex = gpuBuiltinShader(GPUBuiltinShader::fullScreenVertex);
        descriptor.fragment = GPUShaderFunction{compiled.words, "main"};
        descriptor.colorFormats = {GPUPixelFormat::rgba8Unorm};
        pipeline_ = device_->makeRenderPipelineState(descriptor);
        queue_ = device_->makeCommandQueue();
        target_ = device_->makeTexture({kWidth, kHeight, GPUPixelFormat::rgba8Unorm,
                                        GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
        picture_.resize(std::size_t{kWidth} * kHeight * 4);
    }

    void frame(float time, bool readBack) {
        struct {
            float resolution[3];
            float time;
            float center[2];
            float scale;
            float pad;
        } inputs{{float(kWidth), float(kHeight), 1.0f}, time, {kWidth * 0.5f, kHeight * 0.5f}, 1.0f, 0.0f};
        auto commandBuffer = queue_->commandBuffer();
        GPURenderPassDescriptor pass;
        pass.colorAttachments[0] = {target_, nullptr, GPULoadAction::dontCare, GPUStoreAction::store, {}};
        auto encoder = commandBuffer->renderCommandEncoder(pass);
        encoder->setRenderPipelineState(pipeline_);
        encoder->setFragmentBytes(&inputs, sizeof inputs, 0);
        encoder->drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
        encoder->endEncoding();
        commandBuffer->commit();
        commandBuffer->waitUntilCompleted();
        if (readBack) readPicture(*target_, picture_);
    }

    static void readPicture(const GPUTexture& texture, std::vector<std::uint8_t>& picture) {
        texture.getBytes(picture.data(), texture.width() * 4, {0, 0, texture.width(), texture.height()},
                         GPURowOrder::reversed);
    }

private:
    std::shared_ptr<GPUDevice> device_;
    std::shared_ptr<GPURenderPipelineState> pipeline_;
    std::shared_ptr<GPUCommandQueue> queue_;
    std::shared_ptr<GPUTexture> target_;
    std::vector<std::uint8_t> picture_;
};

void plasmaFrameAgainstMinimalDraw(benchmark::State& state, bool readBack) {
    std::unique_ptr<MinimalDraw> baseline;
    std::unique_ptr<FxEffectHost> host;
    FxTestPatternSource clip(kWidth, kHeight);
    try {
        baseline = std::make_unique<MinimalDraw>(LumethCustomDefaultShaderSource());
        auto library = FxPlugInLibrary::load(lumethPlugin());
        // No timeline yet: the plug-in renders its default shader, Plasma.
        host = std::make_unique<FxEffectHost>(library, "LumethPlugin",
                                              FxEffectHost::Settings{kWidth, kHeight, FxSurfacePixelFormat::bgra8, 30, 3600});
        // The first frames compile the shaders and build their pipelines; later ones find them.
        host->renderFrame(FxTime{0, 30000}, clip, FxReadBack::skip);
        baseline->frame(0, readBack);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    std::vector<std::uint8_t> picture(std::size_t{kWidth} * kHeight * 4);
    double baselineSeconds = 0, pluginSeconds = 0;
    std::int64_t frame = 1;
    for (auto _ : state) {
        const float time = static_cast<float>(frame) / 30.0f;
        auto start = Clock::now();
        baseline->frame(time, readBack);
        const double baselineFrame = secondsSince(start);

        host->renderFrame(FxTime{frame * 1000, 30000}, clip, FxReadBack::skip);
        double pluginFrame = host->lastPluginSeconds();
        if (readBack) {
            start = Clock::now();
            MinimalDraw::readPicture(*host->renderedTexture(), picture);
            pluginFrame += secondsSince(start);
        }
        baselineSeconds += baselineFrame;
        pluginSeconds += pluginFrame;
        state.SetIterationTime(pluginFrame);
        ++frame;
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["baseline_ms"] = baselineSeconds / frames * 1e3;
    state.counters["plugin_ms"] = pluginSeconds / frames * 1e3;
    state.counters["ratio"] = baselineSeconds > 0 ? pluginSeconds / baselineSeconds : 0;
}

}  // namespace

BENCHMARK_CAPTURE(plasmaFrameAgainstMinimalDraw, renderOnly, false)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(plasmaFrameAgainstMinimalDraw, withReadBack, true)->Unit(benchmark::kMillisecond)->UseManualTime();
