/*
 * Renders a scene, or one chosen layer with its surroundings, into an offscreen texture and
 * returns it as a JPEG. The layers are picked first, then a device, a background and pipelines are
 * set up, the layer pass is encoded, and the pixels are read back once the GPU has finished. An
 * empty result covers a zero size, an unknown layer and GPU failures alike.
 */
#include "Skorra/Plugin/Core/SkorraThumbnail.hpp"

#include <algorithm>

#include "Platform/Media/ImageEncoder.hpp"
#include "Skorra/Plugin/Core/SkorraLayerRenderPass.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerTree.hpp"
#include "VantrelKit/QVLog.hpp"

namespace vantrel {
namespace {

// The picture shows the middle of the timeline, whatever the scene is doing at the time.
constexpr double kThumbnailFraction = 0.5;
constexpr double kJPEGQuality = 0.85;

// The layers of the picture: all of them, or the one asked for (shown even when hidden) with the
// groups around it; a group brings its whole subtree. Nothing for an unknown layer.
std::optional<std::vector<QVBezierPath>> layersFor(const std::vector<QVBezierPath>& layers,
                                                   const std::optional<std::string>& layerID) {
    // An empty ID counts as no ID and gives the whole scene.
    if (!layerID || layerID->empty()) return layers;
    const auto found = std::find_if(layers.begin(), layers.end(),
                                    [&](const QVBezierPath& layer) { return layer.layerID == *layerID; });
    if (found == layers.end()) return std::nullopt;
    const auto index = static_cast<std::size_t>(found - layers.begin());
    std::vector<QVBezierPath> picked;
    if (found->isGroup) {
        std::vector<std::size_t> indices = SkorraLayerAncestorIndices(index, layers);
        indices.push_back(index);
        const std::vector<std::size_t> descendants = SkorraLayerDescendantIndices(index, layers);
        indices.insert(indices.end(), descendants.begin(), descendants.end());
        // Ancestors, the group and its descendants are gathered in separate runs; sorting by index
        // puts them back in the scene's order, and unique drops an index listed twice. Runs of 1,
        // then 4, then 2 and 5 become 1, 2, 4, 5.
        std::sort(indices.begin(), indices.end());
        indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
        for (const std::size_t i : indices) picked.push_back(layers[i]);
    } else {
        for (const QVBezierPath* layer : SkorraLayerPathWithAncestors(&*found, layers)) picked.push_back(*layer);
    }
    for (QVBezierPath& layer : picked) {
        // Only the requested layer is made visible, and only in the copy; groups around it and
        // layers below it keep their own hidden flags.
        if (layer.layerID == *layerID) layer.hidden = false;
    }
    return picked;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> SkorraRenderThumbnailJPEG(const SkorraThumbnailScene& scene,
                                                                  std::uint32_t width, std::uint32_t height,
                                                                  const std::shared_ptr<GPUTexture>& source,
                                                                  const std::optional<std::string>& layerID) {
    if (width == 0 || height == 0) return std::nullopt;
    const auto layers = layersFor(scene.layers, layerID);
    if (!layers) return std::nullopt;
    try {
        // A given source texture belongs to one device, so the rendering has to use that same
        // device; without a source the system default will do.
        const std::shared_ptr<GPUDevice> device =
            source ? GPUDevice::deviceWithRegistryID(source->deviceRegistryID()) : GPUDevice::systemDefault();
        if (!device) return std::nullopt;
        std::shared_ptr<GPUTexture> background = source;
        if (!background) {
            background = device->makeTexture({16, 16, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead, 1});
            std::vector<std::uint8_t> black(16 * 16 * 4, 0);
            // The buffer starts as zeros, so setting each fourth byte to 255 makes the black
            // opaque.
            for (std::size_t i = 3; i < black.size(); i += 4) black[i] = 255;
            background->replaceRegion({0, 0, 16, 16}, black.data(), 16 * 4);
        }
        const auto target = device->makeTexture(
            {width, height, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
        // Built for the target's own pixel format, which the pipelines have to match to draw into
        // it.
        const SkorraRenderPipelines pipelines = SkorraBuildRenderPipelines(device->registryID(), target->pixelFormat());
        if (!pipelines.image) return std::nullopt;

        // Stands in when the scene brings no picture cache; it is declared here because the input
        // keeps a pointer to it until encoding is done.
        SkorraImageTextureCache ownPictures;
        SkorraLayerPassInput input;
        input.layers = *layers;
        input.image = {static_cast<float>(width), static_cast<float>(height), 0.0f, 0.0f};
        input.fraction = kThumbnailFraction;
        input.pixelScale = scene.strokeScaleOverride > 0.0f ? scene.strokeScaleOverride : 1.0f;
        // A source wider than 63 pixels overrides the scene's scale, so strokes shrink with the
        // picture: a 480 wide thumbnail of a 1920 wide source gets 0.25.
        if (source && source->width() > 63) input.pixelScale = static_cast<float>(width) / source->width();
        input.imageTextures = scene.imageTextures ? scene.imageTextures : &ownPictures;
        input.timelineOverride = scene.timelineOverride.timeline ? &scene.timelineOverride : nullptr;
        // Needs the fraction, image and override set above, since the drawing order is worked out
        // from them.
        const std::vector<std::int64_t> order =
            SkorraOrderedDrawables(*layers, input.fraction, input.image, input.timelineOverride);
        input.order = order;

        auto queue = device->makeCommandQueue();
        auto commands = queue->commandBuffer();
        SkorraEncodeLayerPass(*commands, target, *device, background, pipelines, input);
        commands->commit();
        // Blocks the calling thread until the GPU is done; reading the target earlier could return
        // unfinished pixels.
        commands->waitUntilCompleted();
        if (commands->status() != GPUCommandBuffer::Status::completed) return std::nullopt;
        // Tiles hold their bottom row first; the picture is read top row first.
        std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
        target->getBytes(pixels.data(), std::size_t{width} * 4, {0, 0, width, height}, GPURowOrder::reversed);
        return encodeJPEG(pixels, width, height, kJPEGQuality);
    } catch (const GPUError& e) {
        // GPU errors end here as a log entry and an empty result; exceptions of other types pass
        // on to the caller.
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "[Skorra] thumbnail failed: " + e.detail());
        return std::nullopt;
    }
}

}  // namespace vantrel
