#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "Lumeth/Plugin/Render/LumethRenderTextureCache.hpp"
#include "Lumeth/Plugin/Render/QVGLSLUniforms.hpp"
#include "Lumeth/Plugin/Shell/LumethStateBlob.hpp"
#include "Platform/FxPlug/FxImageTile.hpp"
#include "VantrelKit/QVRenderEncoding.hpp"

namespace vantrel {

// One full-screen draw of a compiled Image section: the values that change per draw (per
// motion-blur sample). `targetFormat` is the pixel format of the texture the pass draws into when
// it is not the destination's (the kit's motion-blur sample textures); `invalid` means the
// destination's.
struct LumethDrawArguments {
    QVGLSLUniforms uniforms{};
    const LumethPoolEntry* pool = nullptr;
    std::int32_t poolCount = 0;
    GPUPixelFormat targetFormat = GPUPixelFormat::invalid;
    // Channels that replace the prepared ones (a multipass shader's buffers); null keeps them.
    std::array<std::shared_ptr<GPUTexture>, 4> channels{};
};

// Binds the prepared pipeline, channels, neighbours and uniforms and draws the quad. Prepared once
// per render and called once per draw; an empty function means nothing could be prepared.
using LumethDrawFunction =
    std::function<void(GPURenderCommandEncoder& encoder, const QVSourceTextures& sourceTextures,
                       const LumethDrawArguments& arguments)>;

// What a draw of one Image section needs besides the shader text.
struct LumethSinglePassInputs {
    bool transitionShader = false;   // channel 0 is the "From" well when it holds an image
    std::int32_t transitionMode = 0;  // 1 from an empty picture, 2 to an empty picture, else 0
    bool linearDestination = false;
    FxTime renderTime;
    double frameDurationSeconds = 0;  // 0 or less while the host has not told it
    // In a rack chain: the previous entry's output (display-encoded), which replaces channel 0.
    std::shared_ptr<GPUTexture> chainInput;
    // Lines of Common code before the Image section's own text, so a compile error names the
    // user's line.
    std::int64_t commonLineCount = 0;
};

// Prepares the draw of `source` into `destination`: its pipeline (the error shader's when the
// section does not build), channel 0 (the current clip frame, or the "From" well for a transition
// shader), channel 1 (the "To" well), the neighbour frames of its `#frames` directive and, where the
// inputs' encoding differs from what the shader expects, gamma-converted copies of them from
// `textures`. `setup`, when given, receives the function that encodes those conversions on the
// render's first command buffer, or an empty one when there is nothing to convert. `channels`,
// when given, receives channels 0 and 1 as the draw binds them (converted, and emptied by a
// transition mode). Empty when not even the error shader can be built.
LumethDrawFunction LumethPrepareSinglePassDraw(std::string_view source, const FxImageTile& destination,
                                               const std::vector<FxImageTile>& sources,
                                               const LumethSinglePassInputs& inputs,
                                               LumethRenderTextureCache& textures, QVRenderSetup* setup,
                                               std::array<std::shared_ptr<GPUTexture>, 2>* channels = nullptr);

// Draws one pass into the destination through the kit with the uniform block and the base record's
// pool. The kit's answer is returned.
bool LumethRenderSinglePassDraw(const LumethDrawFunction& draw, const QVRenderSetup& setup,
                                const QVGLSLUniforms& uniforms, const LumethPluginState& base,
                                const FxImageTile& destination, const std::vector<FxImageTile>& sources,
                                const std::array<std::shared_ptr<GPUTexture>, 4>& channels = {});

// Accumulated motion blur: the kit draws sample i with record i (clamped to the records held),
// each with its own uniform block, and averages them into the destination. `setup` runs once, on
// the command buffer of the first sample drawn.
bool LumethRenderAccumulatedSamples(const LumethDrawFunction& draw, const QVRenderSetup& setup,
                                    const LumethPluginState* records, std::int64_t count,
                                    const QVMotionBlurSnapshot& snapshot, FxTime renderTime, double mediaWidth,
                                    double mediaHeight, float encodeSRGB, const FxImageTile& destination,
                                    const std::vector<FxImageTile>& sources,
                                    const std::array<std::shared_ptr<GPUTexture>, 4>& channels = {});

}  // namespace vantrel
