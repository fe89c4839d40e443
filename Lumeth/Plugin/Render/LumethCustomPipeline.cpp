#include "Lumeth/Plugin/Render/LumethCustomPipeline.hpp"

#include "Lumeth/Plugin/Render/QVGLSLTranspiler.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVMetalDeviceCache.hpp"

namespace vantrel {

namespace {

const char* kPluginBundleID = "com.vantrel.Lumeth";
// The sections read gl_FragCoord and nothing the vertex stage passes on, so they are drawn over one
// triangle that covers the target: each pixel is shaded once, where a quad's two triangles would
// both shade the blocks along their diagonal. The passes still draw a 4-vertex strip, as the Metal
// text's own `qvVertex` does; its fourth vertex adds nothing.
const char* kQuadVertexFunction = "QVFullScreenTriangleVertexShader";

}  // namespace

std::shared_ptr<GPURenderPipelineState> LumethCustomPipelineForSource(std::string_view source,
                                                                      GPUPixelFormat pixelFormat,
                                                                      std::uint64_t registryID, int passKind,
                                                                      const QVGLSLOutputVariant* variant) {
    const auto result = passKind == 1 ? QVTranspileGLSLBuffer(source) : QVTranspileGLSL(source, variant);
    if (!result->msl() || !result->mslDigest()) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "[Custom] GLSL transpile failed: %s",
                                     result->errorLog().value_or("").c_str());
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
