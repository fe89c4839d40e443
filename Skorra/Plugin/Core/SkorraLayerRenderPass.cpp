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
    pipelines.fills = SkorraFillBuildPipelines(registryID, pixelFormat);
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

void SkorraEncodeLayerPass(GPUCommandBuffer& commandBuffer, const std::shared_ptr<GPUTexture>& target,
                           GPUDevice& device, const std::shared_ptr<GPUTexture>& source,
                           const SkorraRenderPipelines& pipelines, const SkorraLayerPassInput& input) {
    if (!pipelines.image || !target)
        return;
    bool cleared = false;
    // Each encoder clears the target the first time and loads it afterwards.
    auto open = [&] {
        GPURenderPassDescriptor pass;
        pass.colorAttachments[0].texture = target;
        pass.colorAttachments[0].loadAction = cleared ? GPULoadAction::load : GPULoadAction::clear;
        cleared = true;
        auto encoder = commandBuffer.renderCommandEncoder(pass);
        encoder->setViewport(0, 0, target->width(), target->height(), 0, 1);
        const std::uint32_t targetSize[2] = {target->width(), target->height()};
        encoder->setVertexBytes(targetSize, sizeof(targetSize), 1);
        return encoder;
    };
    {
        auto encoder = open();
        if (source) {
            encoder->setRenderPipelineState(pipelines.image);
            SkorraEncodeSourceTile(*encoder, source, input.image);
        }
        encoder->endEncoding();
    }
    for (const std::int64_t index : input.order) {
        if (index < 0 || static_cast<std::size_t>(index) >= input.layers.size())
            continue;
        const auto layer = static_cast<std::size_t>(index);
        SkorraEncodeFilledLayers(input.layers, layer, device, commandBuffer, target, pipelines.fills, input.image,
                                 input.fraction);
        auto encoder = open();
        SkorraEncodeVectorLayers(input.layers, layer, *encoder, device, nullptr, pipelines.strokes, input.image,
                                 input.fraction, input.pixelScale, input.timeSeconds, input.previousFraction);
        encoder->endEncoding();
    }
}

}  // namespace vantrel
