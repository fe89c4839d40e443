#include "Skorra/Plugin/Core/SkorraLayerRenderPass.hpp"

#include <algorithm>
#include <cmath>

#include "Skorra/Plugin/Geometry/SkorraDrawOrder.hpp"
#include "VantrelKit/QVMetalDeviceCache.hpp"

namespace vantrel {
namespace {

// The kit's bundle, whose shader library holds the drawing functions.
constexpr const char* kKitBundle = "com.vantrel.VantrelKit";
constexpr std::uint32_t kPremultipliedBlend = 2;

}  // namespace

SkorraRenderPipelines SkorraBuildRenderPipelines(std::uint64_t registryID, GPUPixelFormat pixelFormat) {
    auto& cache = QVMetalDeviceCache::sharedCache();
    auto build = [&](const char* id, const char* vertex, const char* fragment) {
        return cache.buildAndRegisterPipelineStateForPluginID(id, registryID, pixelFormat, kKitBundle, vertex, fragment,
                                                              kPremultipliedBlend);
    };
    SkorraRenderPipelines pipelines;
    pipelines.image = build("com.vantrel.Skorra.image", "QVTransformVertexShader", "QVTextureOpacityFragment");
    pipelines.strokes.stroke = build("com.vantrel.Skorra.stroke", "QVTransformVertexShader", "QVLineFragment");
    pipelines.strokes.strokeGradient =
        build("com.vantrel.Skorra.strokeGradient", "QVTransformVertexShader", "QVGradientLineFragment");
    pipelines.strokes.strokeDash =
        build("com.vantrel.Skorra.strokeDash", "QVStrokeDashVertexShader", "QVStrokeDashFragment");
    return pipelines;
}

std::vector<std::int64_t> SkorraOrderedDrawables(std::span<const QVBezierPath> layers, double fraction,
                                                 const SkorraImageGeometry& image) {
    std::vector<std::int64_t> indices;
    std::vector<SkorraDrawKey> keys;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (layers[i].isGroup || layers[i].hidden)
            continue;
        indices.push_back(static_cast<std::int64_t>(i));
        keys.push_back(SkorraLayerComposedDrawKey(layers, i, nullptr, fraction, {image.width, image.height},
                                                  {image.offsetX, image.offsetY}));
    }
    std::vector<std::int64_t> order(indices.size());
    const float larger = std::isnan(image.width) ? image.height : std::max(image.width, image.height);
    SkorraOrderDrawablesBackToFront(indices, keys, order, 0.02f * larger);
    return order;
}

void SkorraEncodeLayerPass(GPURenderCommandEncoder& encoder, GPUDevice& device, std::uint32_t targetWidth,
                           std::uint32_t targetHeight, const std::shared_ptr<GPUTexture>& source,
                           const SkorraRenderPipelines& pipelines, const SkorraLayerPassInput& input) {
    if (!pipelines.image)
        return;
    encoder.setViewport(0, 0, targetWidth, targetHeight, 0, 1);
    const std::uint32_t targetSize[2] = {targetWidth, targetHeight};
    encoder.setVertexBytes(targetSize, sizeof(targetSize), 1);
    if (source) {
        encoder.setRenderPipelineState(pipelines.image);
        SkorraEncodeSourceTile(encoder, source, input.image);
    }
    for (const std::int64_t index : input.order) {
        if (index < 0 || static_cast<std::size_t>(index) >= input.layers.size())
            continue;
        SkorraEncodeVectorLayers(input.layers, static_cast<std::size_t>(index), encoder, device, nullptr,
                                 pipelines.strokes, input.image, input.fraction, input.pixelScale, input.timeSeconds,
                                 input.previousFraction);
    }
}

}  // namespace vantrel
