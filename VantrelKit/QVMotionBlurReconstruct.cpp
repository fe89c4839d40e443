/*
 * Encodes motion blur as three dependent passes: velocity into a small tile texture, that into a
 * neighbour texture of the same size, and both pictures with the neighbour result into the output.
 * Sizes, pipelines and textures are all settled before the first pass is encoded, so each early
 * false return leaves the command buffer untouched. A new step that can fail belongs before the
 * passes too.
 */
#include "VantrelKit/QVMotionBlurReconstruct.hpp"

#include <algorithm>

#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVMetalDeviceCache.hpp"

namespace vantrel {
namespace {

constexpr std::uint32_t kNoBlending = 0;

// The target's pixel format is part of the request because a render pipeline is built for one
// attachment format. Blending is off, so a pass replaces what its target held.
std::shared_ptr<GPURenderPipelineState> pipeline(const char* id, std::uint64_t registryID, GPUPixelFormat format,
                                                 const char* fragment) {
    return QVMetalDeviceCache::sharedCache().buildAndRegisterPipelineStateForPluginID(
        id, registryID, format, kKitShaderBundle, "QVVertexShader", fragment, kNoBlending);
}

// One full-picture pass into `target` with the fragment stage's textures and parameters.
void encodePass(GPUCommandBuffer& commandBuffer, const std::shared_ptr<GPUTexture>& target,
                const std::shared_ptr<GPURenderPipelineState>& state,
                std::initializer_list<std::shared_ptr<GPUTexture>> textures, const void* params, std::size_t paramsSize) {
    GPURenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    // The old contents are not loaded and count as undefined, so the draw has to cover the whole
    // target.
    pass.colorAttachments[0].loadAction = GPULoadAction::dontCare;
    auto encoder = commandBuffer.renderCommandEncoder(pass);
    encoder->setViewport(0, 0, target->width(), target->height(), 0, 1);
    encoder->setRenderPipelineState(state);
    std::uint32_t index = 0;
    // Textures take indices 0, 1, 2 in list order, so the order at each call has to match what the
    // fragment function expects.
    for (const auto& texture : textures) encoder->setFragmentTexture(texture, index++);
    if (params) encoder->setFragmentBytes(params, paramsSize, 0);
    encoder->drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
    encoder->endEncoding();
}

}  // namespace

bool QVMotionBlurReconstruct::encodeReconstructionToTexture(const std::shared_ptr<GPUTexture>& output,
                                                            const std::shared_ptr<GPUTexture>& colorTexture,
                                                            const std::shared_ptr<GPUTexture>& velocityTexture,
                                                            int tileSize, int sampleCount, std::uint64_t registryID,
                                                            GPUDevice& device, GPUCommandBuffer& commandBuffer) {
    if (!output || !colorTexture || !velocityTexture) return false;
    const std::uint32_t width = colorTexture->width();
    const std::uint32_t height = colorTexture->height();
    if (width == 0 || height == 0 || output->width() != width || output->height() != height ||
        velocityTexture->width() != width || velocityTexture->height() != height) {
        return false;
    }
    // The lower limit of 1 also keeps the tile division below from dividing by zero.
    const int tile = std::clamp(tileSize, 1, 256);
    // The gather pass receives both fields as raw bytes and the tile pass only the first, so their
    // order and 32-bit types are part of the agreement with the shaders.
    const struct {
        std::int32_t tileSize;
        std::int32_t sampleCount;
    } params{tile, std::clamp(sampleCount, 1, 64)};

    const auto tileMax = pipeline("com.vantrel.VantrelKit.motionBlurTileMax", registryID, GPUPixelFormat::rg16Float,
                                  "QVVelocityTileMaxFragment");
    const auto neighborMax = pipeline("com.vantrel.VantrelKit.motionBlurNeighborMax", registryID,
                                      GPUPixelFormat::rg16Float, "QVVelocityNeighborMaxFragment");
    // Only this pass draws into the caller's texture, so its format comes from `output`; the other
    // two draw into the rg16Float textures made below.
    const auto gather = pipeline("com.vantrel.VantrelKit.motionBlurGather", registryID, output->pixelFormat(),
                                 "QVMotionBlurGatherFragment");
    if (!tileMax || !neighborMax || !gather) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "[QVMotionBlur] reconstruction pipelines missing");
        return false;
    }
    const auto tiles = static_cast<std::uint32_t>(tile);
    // Rounds up so that a partial tile at the edge is kept: 1920 x 1080 with tiles of 32 gives 60
    // x 34. Rounding down would give 33 rows and leave the last 24 pixel rows without a tile.
    const GPUTextureDescriptor tileDescriptor{(width + tiles - 1) / tiles, (height + tiles - 1) / tiles,
                                              GPUPixelFormat::rg16Float,
                                              GPUTextureUsage::renderTarget | GPUTextureUsage::shaderRead, 1};
    std::shared_ptr<GPUTexture> tileTexture;
    // A second texture is needed because the neighbour pass reads the tile texture while it draws.
    std::shared_ptr<GPUTexture> neighborTexture;
    try {
        tileTexture = device.makeTexture(tileDescriptor);
        neighborTexture = device.makeTexture(tileDescriptor);
    } catch (const GPUError& e) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__,
                                     "[QVMotionBlur] tile textures could not be made: " + e.detail());
        return false;
    }
    encodePass(commandBuffer, tileTexture, tileMax, {velocityTexture}, &params.tileSize, sizeof(params.tileSize));
    encodePass(commandBuffer, neighborTexture, neighborMax, {tileTexture}, nullptr, 0);
    encodePass(commandBuffer, output, gather, {colorTexture, velocityTexture, neighborTexture}, &params,
               sizeof(params));
    return true;
}

}  // namespace vantrel
