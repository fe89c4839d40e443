#include "Lumeth/Plugin/Render/LumethCustomPipeline.hpp"

#include "Lumeth/Plugin/Render/QVGLSLTranspiler.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVMetalDeviceCache.hpp"

#include <algorithm>
#include <deque>
#include <mutex>
#include <set>

namespace vantrel {

namespace {

const char* kPluginBundleID = "com.vantrel.Lumeth";
// The sections read gl_FragCoord and nothing the vertex stage passes on, so they are drawn over one
// triangle that covers the target: each pixel is shaded once, where a quad's two triangles would
// both shade the blocks along their diagonal. The passes still draw a 4-vertex strip, as the Metal
// text's own `qvVertex` does; its fourth vertex adds nothing.
const char* kQuadVertexFunction = "QVFullScreenTriangleVertexShader";

// Whether this failure is new to the process: every frame asks again for a section that fails, and
// the user needs to read its message once. The memory is bounded; an old failure may come again.
bool firstReportOf(const std::string& key) {
    static std::mutex lock;
    static std::set<std::string> reported;
    static std::deque<std::string> order;
    std::lock_guard guard(lock);
    if (!reported.insert(key).second) return false;
    order.push_back(key);
    if (order.size() > 64) {
        reported.erase(order.front());
        order.pop_front();
    }
    return true;
}

}  // namespace

std::int64_t LumethCommonLineCount(std::string_view commonCode) {
    if (commonCode.empty()) return 0;
    return static_cast<std::int64_t>(std::count(commonCode.begin(), commonCode.end(), '\n')) + 1;
}

std::optional<std::string> LumethPassCompileError(const QVGLSLTranspileResult& result, const LumethPassOrigin& origin) {
    if (result.succeeded()) return std::nullopt;
    std::string message;
    std::int64_t line = 0;
    if (!result.firstError(&message, &line) || message.empty()) message = "the section failed to compile";
    const std::string section(origin.section);
    if (line < 1) return section + ": " + message;
    if (line <= origin.commonLineCount) return "Common, line " + std::to_string(line) + ": " + message;
    return section + ", line " + std::to_string(line - origin.commonLineCount) + ": " + message;
}

std::shared_ptr<GPURenderPipelineState> LumethCustomPipelineForSource(std::string_view source,
                                                                      GPUPixelFormat pixelFormat,
                                                                      std::uint64_t registryID, int passKind,
                                                                      const QVGLSLOutputVariant* variant,
                                                                      const LumethPassOrigin& origin) {
    const auto result = passKind == 1 ? QVTranspileGLSLBuffer(source) : QVTranspileGLSL(source, variant);
    if (!result->msl() || !result->mslDigest()) {
        const std::string error = LumethPassCompileError(*result, origin).value_or("");
        if (firstReportOf(error + '\n' + std::string(source))) {
            QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "[Custom] GLSL transpile failed: " + error);
            QVLog::shared().logFlagValue(8, __FILE__, __func__, __LINE__,
                                         "[Custom] compiler log: " + result->errorLog().value_or(""));
        }
        return nullptr;
    }
    const std::string key = std::string(kPluginBundleID) + ".custom." + *result->mslDigest();
    auto& cache = QVMetalDeviceCache::sharedCache();
    if (auto hit = cache.pipelineStateForPluginID(key, registryID, pixelFormat)) return hit;

    auto device = cache.deviceWithRegistryID(registryID);
    if (!device) return nullptr;
    auto vertex = cache.shaderFunction(kPluginBundleID, kQuadVertexFunction);
    if (!vertex || result->spirv().empty()) return nullptr;

    GPURenderPipelineDescriptor descriptor;
    descriptor.label = key;
    descriptor.vertex = *vertex;
    descriptor.fragment = GPUShaderFunction{result->spirv(), "main"};
    descriptor.colorFormats = {pixelFormat};
    // The passes draw one full-frame quad whose output is the picture: it replaces what the
    // attachment holds rather than blending over it.
    descriptor.blendMode = GPUBlendMode::none;
    descriptor.topology = GPUPrimitiveType::triangleStrip;
    std::shared_ptr<GPURenderPipelineState> state;
    try {
        state = device->makeRenderPipelineState(descriptor);
    } catch (const GPUError& e) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "[Custom] pipeline build failed: %s",
                                     e.detail().c_str());
        return nullptr;
    }
    cache.registerPipelineState(state, key, registryID, pixelFormat);
    return state;
}

std::shared_ptr<GPURenderPipelineState> LumethCustomPipelineForSource(std::string_view source,
                                                                      const FxImageTile& destination) {
    return LumethCustomPipelineForSource(source, QVMetalDeviceCache::pixelFormatForImageTile(destination),
                                         destination.deviceRegistryID, 0);
}

}  // namespace vantrel
