/*
 * Draws a frame with motion blur by treating the layers one at a time. The clip goes into the
 * destination first; each layer is then drawn alone, given a velocity picture, blurred and laid
 * over what is already there. The three working textures are shared by all layers and by
 * successive frames, so a lock covers the whole render and each command buffer is waited for
 * before the next is recorded. A failure stops the loop, and the borrowed command queue is still
 * handed back.
 */
#include "Skorra/Plugin/Core/SkorraVelocityBlur.hpp"

#include <algorithm>
#include <cmath>

#include "Skorra/Plugin/Core/SkorraMotionVelocity.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVMetalDeviceCache.hpp"
#include "VantrelKit/QVMotionBlurReconstruct.hpp"

namespace vantrel {
namespace {

// Pixels the velocity reaches beyond a layer's content, so the blur can spread past its edge.
constexpr float kVelocityMargin = 64.0f;

// Keeps a texture whose size and format already match, and otherwise replaces it. After a failure
// the slot is null, so the next render tries again. Both usages are needed because each texture is
// drawn into and later sampled.
bool reuseOrMake(std::shared_ptr<GPUTexture>& texture, GPUDevice& device, std::uint32_t width, std::uint32_t height,
                 GPUPixelFormat format) {
    if (texture && texture->width() == width && texture->height() == height && texture->pixelFormat() == format) {
        return true;
    }
    try {
        texture = device.makeTexture(
            {width, height, format, GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
    } catch (const GPUError& e) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__,
                                     "[Skorra] motion-blur texture could not be made: " + e.detail());
        texture = nullptr;
    }
    return texture != nullptr;
}

// Submits the commands and blocks until the GPU is done; true only if they ran to completion.
bool finished(GPUCommandBuffer& commands) {
    commands.commit();
    commands.waitUntilCompleted();
    return commands.status() == GPUCommandBuffer::Status::completed;
}

}  // namespace

bool SkorraRenderVelocityBlur(SkorraVelocityBlurTextures& textures, const std::shared_ptr<GPUTexture>& destination,
                              const std::shared_ptr<GPUTexture>& source, GPUDevice& device, std::uint64_t registryID,
                              const SkorraRenderPipelines& pipelines, const SkorraLayerPassInput& input) {
    if (!destination || input.order.empty() || destination->width() == 0 || destination->height() == 0) return false;
    const SkorraVelocityPipelines velocity = SkorraBuildVelocityPipelines(registryID);
    const auto& composite = pipelines.fills.composite;  // the resolved picture over the target
    if (!velocity.velocity || !composite) return false;

    // Held until the function returns, GPU waits included, so another render of this instance
    // cannot overwrite the textures midway.
    std::lock_guard lock(textures.mutex);
    const std::uint32_t width = destination->width();
    const std::uint32_t height = destination->height();
    if (!reuseOrMake(textures.colour, device, width, height, destination->pixelFormat()) ||
        !reuseOrMake(textures.velocity, device, width, height, GPUPixelFormat::rg16Float) ||
        !reuseOrMake(textures.blurred, device, width, height, destination->pixelFormat())) {
        return false;
    }
    auto& cache = QVMetalDeviceCache::sharedCache();
    // From here on the queue is on loan. The code below leaves the loop with break instead of
    // returning, so that it reaches the hand-back at the end.
    const auto queue = cache.commandQueueWithRegistryID(registryID, destination->pixelFormat());
    if (!queue) return false;
    bool drawn = false;
    try {
        // The clip first.
        auto commands = queue->commandBuffer();
        SkorraLayerPassInput clipOnly = input;
        // With an empty order the pass draws no layer, which leaves the destination ready for the
        // layers to be composited on.
        clipOnly.order = {};
        SkorraEncodeLayerPass(*commands, destination, device, source, pipelines, clipOnly);
        drawn = finished(*commands);
        for (const std::int64_t index : input.order) {
            if (!drawn) break;
            // An index outside the layer list is skipped and does not count as a failure.
            if (index < 0 || static_cast<std::size_t>(index) >= input.layers.size()) continue;
            const auto layer = static_cast<std::size_t>(index);
            const float largest = SkorraLayerMaxVelocityPx(input.layers, layer, input.timelineOverride, input.fraction,
                                                           input.previousFraction, input.image);
            // NaN is replaced before clamping, because it would pass through the clamp and make
            // the integer cast undefined. A largest motion of 99.3 pixels gives a tile of 100.
            const int tile = static_cast<int>(std::clamp(std::ceil(std::isnan(largest) ? 0.0f : largest), 16.0f, 256.0f));
            // One sample for about every six pixels of tile, rounded up, within 9 to 25: a tile of
            // 16 gives 3, raised to 9; 100 gives 17; 256 gives 43, lowered to 25.
            const int samples = std::clamp((tile + 5) / 6, 9, 25);

            commands = queue->commandBuffer();
            SkorraLayerPassInput alone = input;
            // The span points at the loop variable, so it is valid only during this iteration.
            alone.order = std::span(&index, 1);
            // No source is passed, which keeps the clip out of the picture that gets blurred.
            SkorraEncodeLayerPass(*commands, textures.colour, device, nullptr, pipelines, alone);

            GPURenderPassDescriptor motionPass;
            motionPass.colorAttachments[0].texture = textures.velocity;
            // Clearing removes the motion left by the previous layer or frame.
            motionPass.colorAttachments[0].loadAction = GPULoadAction::clear;
            auto encoder = commands->renderCommandEncoder(motionPass);
            encoder->setViewport(0, 0, width, height, 0, 1);
            const std::uint32_t targetSize[2] = {width, height};
            encoder->setVertexBytes(targetSize, sizeof(targetSize), 1);
            encoder->setRenderPipelineState(velocity.velocity);
            SkorraEncodeLayerVelocityQuad(input.layers, *encoder, layer, velocity.morph, input.timelineOverride,
                                          input.fraction, input.previousFraction, input.image, kVelocityMargin);
            SkorraEncodeStrokeWidthVelocity(input.layers, *encoder, layer, velocity.morph, input.timelineOverride,
                                            input.fraction, input.previousFraction, input.image);
            SkorraEncodeCornerFilletVelocity(input.layers, *encoder, layer, velocity.morph, input.timelineOverride,
                                             input.fraction, input.previousFraction, input.image);
            SkorraEncodeMarkerVelocity(input.layers, *encoder, layer, velocity.morph, input.timelineOverride,
                                       input.fraction, input.previousFraction, input.image);
            encoder->endEncoding();

            if (!QVMotionBlurReconstruct::encodeReconstructionToTexture(textures.blurred, textures.colour,
                                                                        textures.velocity, tile, samples, registryID,
                                                                        device, *commands)) {
                // The commands recorded so far are still submitted and waited for, but the render
                // counts as failed whatever their outcome.
                finished(*commands);
                drawn = false;
                break;
            }
            GPURenderPassDescriptor over;
            over.colorAttachments[0].texture = destination;
            // Loading keeps the clip and the layers already composited; a clear here would leave
            // only the last layer.
            over.colorAttachments[0].loadAction = GPULoadAction::load;
            encoder = commands->renderCommandEncoder(over);
            encoder->setViewport(0, 0, width, height, 0, 1);
            encoder->setRenderPipelineState(composite);
            encoder->setFragmentTexture(textures.blurred, 0);
            encoder->drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
            encoder->endEncoding();
            // The next layer reuses the same three textures, so this one is completed first. The
            // result also decides whether the loop goes on.
            drawn = finished(*commands);
        }
    } catch (const GPUError& e) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "[Skorra] motion blur failed: " + e.detail());
        drawn = false;
    }
    cache.returnCommandQueueToCache(queue);
    return drawn;
}

}  // namespace vantrel
