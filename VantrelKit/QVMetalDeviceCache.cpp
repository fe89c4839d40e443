/*
 * Holds the GPU objects that renders share: idle command queues per device, built pipeline states,
 * and shader functions by bundle and name. A render borrows a queue and gives it back, and asks
 * for its pipeline by plug-in ID, device and pixel format; on a miss the build method looks up
 * both shaders, makes the pipeline and stores it for later calls. Shaders the kit does not supply
 * must be registered before a build that names them. One mutex guards the maps and counters, but
 * queue creation and pipeline builds run outside it.
 */
#include "VantrelKit/QVMetalDeviceCache.hpp"

#include "Platform/GPU/GPUBuiltinShaders.hpp"
#include "VantrelKit/QVLog.hpp"

namespace vantrel {

namespace {
// The bundle that holds the kit's own shader library.
}  // namespace

// The function-local static is constructed once, even when several threads make the first call
// together.
QVMetalDeviceCache& QVMetalDeviceCache::sharedCache() {
    static QVMetalDeviceCache cache;
    return cache;
}

QVMetalDeviceCache::QVMetalDeviceCache() {
    const std::pair<const char*, GPUBuiltinShader> builtins[] = {
        {"QVVertexShader", GPUBuiltinShader::fullScreenVertex},
        {"QVFullScreenTriangleVertexShader", GPUBuiltinShader::fullScreenTriangleVertex},
        {"QVTexturePassthroughFragment", GPUBuiltinShader::texturePassthroughFragment},
        {"QVSolidColorFragment", GPUBuiltinShader::solidColorFragment},
        {"QVInvertFragment", GPUBuiltinShader::invertFragment},
        {"QVScaledTextureFragment", GPUBuiltinShader::scaledTextureFragment},
        {"QVScaledDecodedTextureFragment", GPUBuiltinShader::scaledDecodedTextureFragment},
        {"qvGammaVS", GPUBuiltinShader::fullScreenVertex},
        {"qvGammaFS", GPUBuiltinShader::gammaEncodeFragment},
        {"qvGammaDecodeFS", GPUBuiltinShader::gammaDecodeFragment},
        {"QVTransformVertexShader", GPUBuiltinShader::transformVertex},
        {"QVStrokeDashVertexShader", GPUBuiltinShader::strokeDashVertex},
        {"QVLineFragment", GPUBuiltinShader::lineFragment},
        {"QVGradientLineFragment", GPUBuiltinShader::gradientLineFragment},
        {"QVStrokeDashFragment", GPUBuiltinShader::strokeDashFragment},
        {"QVTextureOpacityFragment", GPUBuiltinShader::textureOpacityFragment},
        {"QVFillColorFragment", GPUBuiltinShader::fillColorFragment},
        {"QVGradientFillFragment", GPUBuiltinShader::gradientFillFragment},
        {"QVHachureMaskSolidFragment", GPUBuiltinShader::hachureMaskSolidFragment},
        {"QVHachureMaskGradientFragment", GPUBuiltinShader::hachureMaskGradientFragment},
        {"QVTextureTintFragment", GPUBuiltinShader::textureTintFragment},
        {"QVTextureGradientTintFragment", GPUBuiltinShader::textureGradientTintFragment},
        {"QVVelocityVertexShader", GPUBuiltinShader::velocityVertex},
        {"QVVelocityMorphVertexShader", GPUBuiltinShader::velocityMorphVertex},
        {"QVVelocityFragment", GPUBuiltinShader::velocityFragment},
        {"QVVelocityTileMaxFragment", GPUBuiltinShader::velocityTileMaxFragment},
        {"QVVelocityNeighborMaxFragment", GPUBuiltinShader::velocityNeighborMaxFragment},
        {"QVMotionBlurGatherFragment", GPUBuiltinShader::motionBlurGatherFragment},
    };
    // No lock is needed, since no other thread can reach the object before its constructor ends.
    // Filed under the kit's bundle, these are the fallback that shaderFunction finds for any
    // bundle.
    for (const auto& [name, shader] : builtins) {
        functions_[{kKitShaderBundle, name}] = std::make_shared<const GPUShaderFunction>(gpuBuiltinShader(shader));
    }
}

// Turns a GPUError into null, so callers test the pointer instead of catching.
std::shared_ptr<GPUDevice> QVMetalDeviceCache::deviceWithRegistryID(std::uint64_t registryID) const {
    try {
        return GPUDevice::deviceWithRegistryID(registryID);
    } catch (const GPUError&) {
        return nullptr;
    }
}

GPUPixelFormat QVMetalDeviceCache::pixelFormatForImageTile(const FxImageTile& tile) {
    // An existing texture decides by its own format. Without one there are two outcomes: a bgra8
    // surface maps to an 8-bit format, any other to half float.
    if (tile.texture) return tile.texture->pixelFormat();
    return tile.surfacePixelFormat == FxSurfacePixelFormat::bgra8 ? GPUPixelFormat::rgba8Unorm
                                                                  : GPUPixelFormat::rgba16Float;
}

std::shared_ptr<GPUCommandQueue> QVMetalDeviceCache::commandQueueWithRegistryID(std::uint64_t registryID,
                                                                               GPUPixelFormat) {
    {
        std::lock_guard lock(mutex_);
        auto& pool = queues_[registryID];
        if (!pool.empty()) {
            // The queue leaves the pool, so the cache hands it to no other caller until it is
            // returned. The pixel format passed in has no effect on the choice.
            auto queue = std::move(pool.back());
            pool.pop_back();
            return queue;
        }
    }
    auto device = deviceWithRegistryID(registryID);
    return device ? device->makeCommandQueue() : nullptr;
}

// Files the queue under its device's registry ID, the key by which commandQueueWithRegistryID
// looks. The caller must be done with it, since the next request for that device may hand it out.
// With eight already pooled, a ninth is not kept.
void QVMetalDeviceCache::returnCommandQueueToCache(std::shared_ptr<GPUCommandQueue> queue) {
    if (!queue) return;
    std::lock_guard lock(mutex_);
    auto& pool = queues_[queue->device()->registryID()];
    // A few queues serve any number of render threads; more would only hold memory.
    if (pool.size() < 8) pool.push_back(std::move(queue));
}

std::shared_ptr<GPURenderPipelineState> QVMetalDeviceCache::pipelineStateForPluginID(const std::string& pluginID,
                                                                                    std::uint64_t registryID,
                                                                                    GPUPixelFormat pixelFormat) {
    std::lock_guard lock(mutex_);
    // The key leaves out shaders and blend mode, so each combination needs its own plug-in ID;
    // under a shared ID a build call gets whatever state is already stored.
    auto found = pipelines_.find({pluginID, registryID, pixelFormat});
    if (found == pipelines_.end()) {
        ++statistics_.pipelineMisses;
        return nullptr;
    }
    ++statistics_.pipelineHits;
    return found->second;
}

void QVMetalDeviceCache::registerPipelineState(std::shared_ptr<GPURenderPipelineState> state,
                                               const std::string& pluginID, std::uint64_t registryID,
                                               GPUPixelFormat pixelFormat) {
    if (!state) return;
    std::lock_guard lock(mutex_);
    // Replaces a state already stored under the key; holders of the old one keep it alive through
    // their shared pointer.
    pipelines_[{pluginID, registryID, pixelFormat}] = std::move(state);
}

std::shared_ptr<GPURenderPipelineState> QVMetalDeviceCache::buildAndRegisterPipelineStateForPluginID(
    const std::string& pluginID, std::uint64_t registryID, GPUPixelFormat pixelFormat, const std::string& bundleID,
    const std::string& vertexShader, const std::string& fragmentShader, std::uint32_t blendMode) {
    if (auto cached = pipelineStateForPluginID(pluginID, registryID, pixelFormat)) return cached;
    auto device = deviceWithRegistryID(registryID);
    auto vertex = shaderFunction(bundleID, vertexShader);
    auto fragment = shaderFunction(bundleID, fragmentShader);
    // The range check comes before the cast to GPUBlendMode: 0 to 3 pass, while 4 and above yield
    // null, as a missing device or shader does.
    if (!device || !vertex || !fragment || blendMode > 3) return nullptr;
    GPURenderPipelineDescriptor descriptor;
    descriptor.label = pluginID;
    descriptor.vertex = *vertex;
    descriptor.fragment = *fragment;
    descriptor.colorFormats = {pixelFormat};
    descriptor.blendMode = static_cast<GPUBlendMode>(blendMode);
    std::shared_ptr<GPURenderPipelineState> state;
    try {
        // Two threads that miss together both build; the later registration stays in the cache,
        // and each thread still gets the state it built.
        state = device->makeRenderPipelineState(descriptor);
    } catch (const GPUError& e) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__,
                                     "pipeline build failed for " + pluginID + ": " + e.detail());
        // The failure is not remembered, so the next call tries, and logs, again.
        return nullptr;
    }
    {
        std::lock_guard lock(mutex_);
        ++statistics_.pipelineBuilds;
    }
    registerPipelineState(state, pluginID, registryID, pixelFormat);
    return state;
}

// Registering a name again replaces the function for later builds only; pipelines already cached
// stay as they are.
void QVMetalDeviceCache::registerShaderFunction(const std::string& bundleID, const std::string& name,
                                                GPUShaderFunction function) {
    std::lock_guard lock(mutex_);
    functions_[{bundleID, name}] = std::make_shared<const GPUShaderFunction>(std::move(function));
}

std::shared_ptr<const GPUShaderFunction> QVMetalDeviceCache::shaderFunction(const std::string& bundleID,
                                                                            const std::string& name) const {
    std::lock_guard lock(mutex_);
    // A bundle's own function wins over the kit's of the same name. Asking bundle "A" for
    // QVLineFragment gives the kit's version when A registered none.
    if (auto found = functions_.find({bundleID, name}); found != functions_.end()) return found->second;
    if (auto found = functions_.find({kKitShaderBundle, name}); found != functions_.end()) return found->second;
    return nullptr;
}

// Returns a copy made under the lock, which later counting does not change.
QVMetalDeviceCache::Statistics QVMetalDeviceCache::statistics() const {
    std::lock_guard lock(mutex_);
    return statistics_;
}

}  // namespace vantrel
