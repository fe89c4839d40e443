#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Platform/FxPlug/FxImageTile.hpp"
#include "Platform/GPU/GPUCommandBuffer.hpp"
#include "VantrelKit/QVMotionBlur.hpp"

namespace vantrel {

// The kit's render plumbing for plug-ins: a render pass into the host's destination tile, a
// full-screen pass into a texture on a caller's command buffer, and sampled motion blur that
// renders one picture per shutter sample and averages them into the destination. Pipelines and
// command queues come from QVMetalDeviceCache. Any render thread; each call uses its own command
// buffer and waits for it before returning.

// Source textures for the commands: one per source tile, in order, nullptr where a tile has no
// texture on the destination's device. Element 0 is the clip's.
using QVSourceTextures = std::vector<std::shared_ptr<GPUTexture>>;
using QVRenderSetup = std::function<void(GPUCommandBuffer& commandBuffer)>;
using QVRenderCommands = std::function<void(GPURenderCommandEncoder& encoder, const QVSourceTextures& sourceTextures)>;
// Renders sample `sampleIndex` into `target` on `commandBuffer`; false fails the whole blur.
using QVMotionBlurRenderBlock =
    std::function<bool(std::size_t sampleIndex, const std::shared_ptr<GPUTexture>& target,
                       GPUCommandBuffer& commandBuffer, const QVSourceTextures& sourceTextures)>;

// A well's tile among the source tiles, or nullptr.
const FxImageTile* QVImageTileForParameterID(const std::vector<FxImageTile>& tiles, FxParameterID parameterID);

// Opens one render pass that clears the destination tile's texture to transparent black, calls
// `setup` (when given) with the command buffer before the pass, then `commands` once with the
// encoder, submits and waits. False when the destination has no texture or device, or the GPU
// refused the work. Commands that replace every pixel may pass `dontCare` for `load` and save
// the clear.
bool QVEncodeRenderCommands(const FxImageTile& destination, const std::vector<FxImageTile>& sources,
                            const QVRenderSetup& setup, const QVRenderCommands& commands,
                            GPULoadAction load = GPULoadAction::clear);

// Encodes one render pass on `commandBuffer` that clears `texture` and calls `commands`; the caller
// commits. False when the texture is missing or the pass cannot be made.
bool QVEncodeFullScreenQuadIntoTexture(const std::shared_ptr<GPUTexture>& texture, const FxImageTile& destination,
                                       GPUCommandBuffer& commandBuffer, const QVSourceTextures& sourceTextures,
                                       const QVRenderCommands& commands);

// How accumulated motion blur averages its samples on a destination that holds display-encoded
// colour (QVPixelFormatHoldsDisplayEncodedColour), whose renders write encoded samples too: as the
// samples were written, or in linear light (each decoded before it is summed, the sum encoded as it
// is written), which gives what a float destination shows. Float destinations average linear
// samples either way.
enum class QVMotionBlurAverage { asWritten, linearLight };

// Calls `renderBlock` once per sample time of the snapshot (QVMotionBlur::sampleTimesForState), in
// time order, each into a float texture of the destination's size, and writes their average into
// the destination. With one sample the block renders straight into the destination.
// Whether the plug-ins' renders write display-encoded (sRGB) values into textures of this format:
// the 8-bit ones without the format's own sRGB conversion; float textures hold linear light.
bool QVPixelFormatHoldsDisplayEncodedColour(GPUPixelFormat format);

bool QVMotionBlurApplyToDestinationImage(const FxImageTile& destination, const std::vector<FxImageTile>& sources,
                                         const QVMotionBlurSnapshot& state, FxTime renderTime,
                                         const QVMotionBlurRenderBlock& renderBlock,
                                         QVMotionBlurAverage average = QVMotionBlurAverage::asWritten);

}  // namespace vantrel
