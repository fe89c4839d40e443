/*
 * Runs a caller's drawing callbacks inside render passes, either on a command buffer made here or
 * on one the caller owns, and averages several rendered samples for motion blur. The two functions
 * that render into a destination tile find its device and texture, borrow a command queue from the
 * shared device cache, encode, then commit and block until the GPU is done. GPU errors raised
 * while encoding are logged and become a false result.
 */
#include "VantrelKit/QVRenderEncoding.hpp"

#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVMetalDeviceCache.hpp"

namespace vantrel {

namespace {


// Keeps one entry per tile, null ones included, so that an index into the result is also an index
// into `sources`.
QVSourceTextures sourceTexturesFor(const GPUDevice& device, const std::vector<FxImageTile>& sources) {
    QVSourceTextures textures;
    for (const auto& tile : sources) textures.push_back(tile.metalTextureForDevice(device));
    return textures;
}

// The clear colour is transparent black and matters only when `load` is `clear`. The result is
// stored whichever load action is chosen, so a later pass can go on from it.
GPURenderPassDescriptor clearingPass(const std::shared_ptr<GPUTexture>& texture, GPULoadAction load = GPULoadAction::clear) {
    GPURenderPassDescriptor pass;
    pass.colorAttachments[0] = {texture, nullptr, load, GPUStoreAction::store, {0, 0, 0, 0}};
    return pass;
}

// Commits, waits and hands the queue back.
bool finish(QVMetalDeviceCache& cache, std::shared_ptr<GPUCommandQueue> queue, GPUCommandBuffer& commandBuffer) {
    commandBuffer.commit();
    commandBuffer.waitUntilCompleted();
    // The queue goes back only after the wait, so its next user does not find this work still
    // running.
    cache.returnCommandQueueToCache(std::move(queue));
    return commandBuffer.status() == GPUCommandBuffer::Status::completed;
}

void logFailure(const char* what, const GPUError& e) {
    QVLog::shared().logFlagValue(1, __FILE__, what, __LINE__, std::string(what) + ": " + e.detail());
}

}  // namespace

bool QVPixelFormatHoldsDisplayEncodedColour(GPUPixelFormat format) {
    return format == GPUPixelFormat::rgba8Unorm || format == GPUPixelFormat::bgra8Unorm;
}

const FxImageTile* QVImageTileForParameterID(const std::vector<FxImageTile>& tiles, FxParameterID parameterID) {
    return fxImageTileForParameterID(tiles, parameterID);
}

bool QVEncodeRenderCommands(const FxImageTile& destination, const std::vector<FxImageTile>& sources,
                            const QVRenderSetup& setup, const QVRenderCommands& commands, GPULoadAction load) {
    auto& cache = QVMetalDeviceCache::sharedCache();
    auto device = cache.deviceWithRegistryID(destination.deviceRegistryID);
    if (!device) return false;
    auto target = destination.metalTextureForDevice(*device);
    if (!target) return false;
    // The queue is asked for by device and pixel format, so the target texture has to be known
    // first.
    auto queue = cache.commandQueueWithRegistryID(device->registryID(), target->pixelFormat());
    if (!queue) return false;
    try {
        auto commandBuffer = queue->commandBuffer();
        // Setup runs before the render encoder is opened, so it can encode passes of its own whose
        // results the commands then read.
        if (setup) setup(*commandBuffer);
        auto encoder = commandBuffer->renderCommandEncoder(clearingPass(target, load));
        if (commands) commands(*encoder, sourceTexturesFor(*device, sources));
        encoder->endEncoding();
        return finish(cache, std::move(queue), *commandBuffer);
    } catch (const GPUError& e) {
        logFailure("QVEncodeRenderCommands", e);
        return false;
    }
}

bool QVEncodeFullScreenQuadIntoTexture(const std::shared_ptr<GPUTexture>& texture, const FxImageTile&,
                                       GPUCommandBuffer& commandBuffer, const QVSourceTextures& sourceTextures,
                                       const QVRenderCommands& commands) {
    if (!texture) return false;
    try {
        auto encoder = commandBuffer.renderCommandEncoder(clearingPass(texture));
        if (commands) commands(*encoder, sourceTextures);
        encoder->endEncoding();
        // True means only that the pass was encoded; whether the GPU carried it out is known after
        // the caller has committed the buffer.
        return true;
    } catch (const GPUError& e) {
        logFailure("QVEncodeFullScreenQuadIntoTexture", e);
        return false;
    }
}

bool QVMotionBlurApplyToDestinationImage(const FxImageTile& destination, const std::vector<FxImageTile>& sources,
                                         const QVMotionBlurSnapshot& state, FxTime renderTime,
                                         const QVMotionBlurRenderBlock& renderBlock, QVMotionBlurAverage average) {
    auto& cache = QVMetalDeviceCache::sharedCache();
    auto device = cache.deviceWithRegistryID(destination.deviceRegistryID);
    if (!device || !renderBlock) return false;
    auto target = destination.metalTextureForDevice(*device);
    if (!target) return false;
    // Only the number of samples is used here. The block is given an index, not a time, so it has
    // to work out the matching sample time itself.
    const std::size_t sampleCount = QVMotionBlur::sampleTimesForState(state, renderTime).size();
    const auto textures = sourceTexturesFor(*device, sources);
    auto queue = cache.commandQueueWithRegistryID(device->registryID(), target->pixelFormat());
    if (!queue) return false;
    try {
        auto commandBuffer = queue->commandBuffer();
        if (sampleCount == 1) {
            // Nothing clears the target here, so the block has to do that or cover every pixel. It
            // also draws in the destination's own pixel format here but in rgba16Float when there
            // are several samples, so its pipeline must follow the format of the texture it is
            // given.
            const bool drawn = renderBlock(0, target, *commandBuffer, textures);
            // `finish` stands first so that the buffer is committed and the queue handed back even
            // when the block reported failure.
            return finish(cache, std::move(queue), *commandBuffer) && drawn;
        }
        // Samples are summed in float with a weight each, so 8-bit destinations lose nothing
        // until the final write.
        const auto id = device->registryID();
        // Decoding applies only if the caller asked for linear light and the destination holds
        // encoded values. The same flag picks both pipelines below, because a sum of decoded
        // samples must be encoded again on the way out.
        const bool encoded = average == QVMotionBlurAverage::linearLight &&
                             QVPixelFormatHoldsDisplayEncodedColour(target->pixelFormat());
        // This pipeline adds into the float sum, while the resolve pipeline below writes the
        // destination's format without blending. The decoded and plain variants are registered
        // under different names so that one is not mistaken for the other.
        auto accumulate = cache.buildAndRegisterPipelineStateForPluginID(
            encoded ? "com.vantrel.VantrelKit.motionBlur.accumulateDecoded"
                    : "com.vantrel.VantrelKit.motionBlur.accumulate",
            id, GPUPixelFormat::rgba16Float, kKitShaderBundle, "QVVertexShader",
            encoded ? "QVScaledDecodedTextureFragment" : "QVScaledTextureFragment",
            static_cast<std::uint32_t>(GPUBlendMode::additive));
        auto resolve = cache.buildAndRegisterPipelineStateForPluginID(
            encoded ? "com.vantrel.VantrelKit.motionBlur.resolveEncoded" : "com.vantrel.VantrelKit.motionBlur.resolve",
            id, target->pixelFormat(), kKitShaderBundle, "QVVertexShader",
            encoded ? "qvGammaFS" : "QVTexturePassthroughFragment", static_cast<std::uint32_t>(GPUBlendMode::none));
        if (!accumulate || !resolve) return false;
        // Both textures are drawn into and later read by a shader, hence the two usages.
        const GPUTextureDescriptor floatTarget{target->width(), target->height(), GPUPixelFormat::rgba16Float,
                                               GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1};
        auto sample = device->makeTexture(floatTarget);
        auto sum = device->makeTexture(floatTarget);
        // An empty pass that only clears the sum. The passes in the loop load what is there and
        // add to it, so without this they would start from undefined contents.
        commandBuffer->renderCommandEncoder(clearingPass(sum))->endEncoding();
        // The weights add up to 1: with 4 samples each counts 0.25, and four equal samples give
        // back their own value.
        const float weight = 1.0f / static_cast<float>(sampleCount);
        for (std::size_t i = 0; i < sampleCount; ++i) {
            // The same `sample` texture serves each round and is not cleared here, so the block
            // has to clear or cover it, or the previous sample would show through.
            if (!renderBlock(i, sample, *commandBuffer, textures)) {
                // The passes encoded so far are still committed so that the queue can be returned.
                // The resolve pass has not been encoded yet, so the average is not written to the
                // destination.
                finish(cache, std::move(queue), *commandBuffer);
                return false;
            }
            // Loading instead of clearing keeps the sum of the earlier samples. This pass must be
            // encoded before the next round draws over `sample`.
            auto encoder = commandBuffer->renderCommandEncoder(clearingPass(sum, GPULoadAction::load));
            encoder->setRenderPipelineState(accumulate);
            encoder->setFragmentTexture(sample, 0);
            encoder->setFragmentBytes(&weight, sizeof weight, 1);
            encoder->drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
            encoder->endEncoding();
        }
        // The resolve pipeline does not blend, so the target's old pixels are not needed and
        // neither loading nor clearing them is worth the cost.
        auto encoder = commandBuffer->renderCommandEncoder(clearingPass(target, GPULoadAction::dontCare));
        encoder->setRenderPipelineState(resolve);
        encoder->setFragmentTexture(sum, 0);
        encoder->drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
        encoder->endEncoding();
        return finish(cache, std::move(queue), *commandBuffer);
    } catch (const GPUError& e) {
        logFailure("QVMotionBlurApplyToDestinationImage", e);
        return false;
    }
}

}  // namespace vantrel
