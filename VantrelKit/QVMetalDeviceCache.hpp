#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "Platform/FxPlug/FxImageTile.hpp"
#include "Platform/GPU/GPUCommandBuffer.hpp"

namespace vantrel {

// The bundle the kit's own shaders are registered under.
inline constexpr const char* kKitShaderBundle = "com.vantrel.VantrelKit";

// The kit's process-wide GPU cache: devices by registry ID, pooled command queues, and a registry
// of render pipeline states keyed by (plug-in key, device registry ID, pixel format) that keeps
// every registered state for the life of the process. Pipelines are also built here from the
// kit's shader library, whose functions are found by name.
//
// Threads: every method may be called from any thread. Lookup and registration are separate
// calls, so two threads that miss on one key may both build; the later registration wins and each
// caller keeps the state it built.
class QVMetalDeviceCache {
public:
    struct Statistics {
        std::size_t pipelineHits = 0;
        std::size_t pipelineMisses = 0;
        std::size_t pipelineBuilds = 0;
    };

    static QVMetalDeviceCache& sharedCache();

    std::shared_ptr<GPUDevice> deviceWithRegistryID(std::uint64_t registryID) const;
    // The pixel format of the tile's texture; for a tile without one, the format its surface
    // stands for (RGBA 8-bit for 8-bit surfaces, RGBA 16-bit float otherwise).
    static GPUPixelFormat pixelFormatForImageTile(const FxImageTile& tile);

    // A command queue for the device, from the pool when one was returned; nullptr when no device
    // has that ID. Give it back with returnCommandQueueToCache when the frame is done.
    std::shared_ptr<GPUCommandQueue> commandQueueWithRegistryID(std::uint64_t registryID, GPUPixelFormat pixelFormat);
    void returnCommandQueueToCache(std::shared_ptr<GPUCommandQueue> queue);

    // The registered state, or nullptr.
    std::shared_ptr<GPURenderPipelineState> pipelineStateForPluginID(const std::string& pluginID,
                                                                     std::uint64_t registryID,
                                                                     GPUPixelFormat pixelFormat);
    void registerPipelineState(std::shared_ptr<GPURenderPipelineState> state, const std::string& pluginID,
                               std::uint64_t registryID, GPUPixelFormat pixelFormat);

    // The state registered under the key, or a new one built from the named vertex and fragment
    // functions of the shader library (the bundle's own functions first, then the kit's), one
    // colour attachment of the pixel format and the blend mode (0 none, 1 alpha, 2 premultiplied
    // alpha, 3 additive), registered before it is returned. nullptr when the device, a function
    // or the build is missing; nothing is registered then, so the next call tries again.
    std::shared_ptr<GPURenderPipelineState> buildAndRegisterPipelineStateForPluginID(
        const std::string& pluginID, std::uint64_t registryID, GPUPixelFormat pixelFormat, const std::string& bundleID,
        const std::string& vertexShader, const std::string& fragmentShader, std::uint32_t blendMode);

    // Adds a named function to a bundle's shader library.
    void registerShaderFunction(const std::string& bundleID, const std::string& name, GPUShaderFunction function);
    // The function of that name, or nullptr.
    std::shared_ptr<const GPUShaderFunction> shaderFunction(const std::string& bundleID, const std::string& name) const;

    Statistics statistics() const;

private:
    QVMetalDeviceCache();

    using PipelineKey = std::tuple<std::string, std::uint64_t, GPUPixelFormat>;
    mutable std::mutex mutex_;
    std::map<PipelineKey, std::shared_ptr<GPURenderPipelineState>> pipelines_;
    std::map<std::uint64_t, std::vector<std::shared_ptr<GPUCommandQueue>>> queues_;
    std::map<std::pair<std::string, std::string>, std::shared_ptr<const GPUShaderFunction>> functions_;
    Statistics statistics_;
};

}  // namespace vantrel
