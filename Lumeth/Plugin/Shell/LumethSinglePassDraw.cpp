/*
 * Draws one shader section as a full-screen quad, either straight into the host's destination or
 * once per motion-blur sample. Preparation picks the input textures, plans the colour conversions
 * they need, builds the likeliest pipeline and returns a draw closure together with a setup step.
 * The setup has to be encoded ahead of the draw, because the draw samples copies that only the
 * setup fills. Copies of the closure share one prepared state, to which a draw adds a pipeline
 * when it meets a new pixel format or output variant. That state has no lock, so draws from one
 * preparation must not run at the same time.
 */
#include "Lumeth/Plugin/Shell/LumethSinglePassDraw.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"
#include "Lumeth/Plugin/Core/QVGLSLShims.hpp"
#include "Lumeth/Plugin/Render/LumethCustomPipeline.hpp"
#include "Lumeth/Plugin/Render/QVGLSLMetalResources.hpp"
#include "Lumeth/Plugin/Render/QVGLSLTranspiler.hpp"
#include "Lumeth/Plugin/Shell/LumethInputScheduling.hpp"
#include "Lumeth/Plugin/Shell/LumethRenderUniforms.hpp"
#include "Platform/FxPlug/FxPlugIn.hpp"
#include "VantrelKit/QVMetalDeviceCache.hpp"

namespace vantrel {

namespace {

// Whether every value a texture of the format holds lies in 0 ... 1.
bool normalizedFormat(GPUPixelFormat format) {
    switch (format) {
    case GPUPixelFormat::r8Unorm:
    case GPUPixelFormat::rgba8Unorm:
    case GPUPixelFormat::rgba8UnormSRGB:
    case GPUPixelFormat::bgra8Unorm:
    case GPUPixelFormat::bgra8UnormSRGB: return true;
    // A normalised format missing from the list only loses the promise that alpha stays at most 1;
    // a float format added to it by mistake would make that promise false.
    default: return false;
    }
}

// The output variant a draw is compiled for: its encoding, grain and flip from its uniform head,
// and whether the clip's alpha stays at most 1 from what channel 0 holds (an empty channel reads an
// 8-bit stand-in).
QVGLSLOutputVariant outputVariantFor(const QVGLSLUniforms& head, const std::shared_ptr<GPUTexture>& channel0) {
    // Called with guessed uniforms during preparation and with the real ones in each draw. Its
    // four flags and the pixel format form the key of PreparedDraw::pipelines, so a flag added
    // here must be added to that key too, or two variants would share one pipeline.
    QVGLSLOutputVariant variant;
    variant.displayEncoded = head.qvExtra[3] != 0.0f;
    variant.grain = head.qvGrain[0] > 0.0f;
    variant.clipAlphaAtMostOne = !channel0 || normalizedFormat(channel0->pixelFormat());
    variant.flipsY = head.qvExtra[2] != 0.0f;
    return variant;
}

// A pipeline of one output variant and pixel format, with the transpile result whose indices its
// textures are bound at.
struct VariantPipeline {
    std::shared_ptr<GPURenderPipelineState> pipeline;
    std::shared_ptr<const QVGLSLTranspileResult> result;
};

// Everything a prepared draw holds for the life of one render.
struct PreparedDraw {
    // Replaced by the error shader when preparation cannot build a pipeline.
    std::string source;
    std::uint64_t registryID = 0;
    GPUPixelFormat destinationFormat = GPUPixelFormat::invalid;
    // By pixel format (the destination's, or a motion-blur sample texture's) and output variant.
    std::map<std::tuple<GPUPixelFormat, bool, bool, bool, bool>, VariantPipeline> pipelines;
    // Null when there is no input; the draw then tries the first source texture the host passes.
    std::shared_ptr<GPUTexture> channel0;
    std::shared_ptr<GPUTexture> channel1;
    // Stands in for the missing side of a transition: channel 0 in mode 1, channel 1 in mode 2.
    // Set only for a nonzero mode and a section that declares channels.
    std::shared_ptr<GPUTexture> transparent;
    std::shared_ptr<GPUTexture> noise;
    std::shared_ptr<GPUSamplerState> channelSampler;
    std::shared_ptr<GPUSamplerState> sourceSampler;
    QVTextureList neighbors;
    std::shared_ptr<GPUTexture> neighborFallback;
    std::int32_t transitionMode = 0;
    std::int64_t commonLineCount = 0;

    // Returns the cached pipeline for this format and variant, or builds and stores it. The caller
    // gets shared pointers by value, so its pair stays valid when the map changes.
    VariantPipeline pipelineFor(GPUPixelFormat format, const QVGLSLOutputVariant& variant) {
        // Invalid means the destination's own format. It is resolved before the key is made, so
        // both ways of asking find the same entry.
        if (format == GPUPixelFormat::invalid) format = destinationFormat;
        const auto key = std::make_tuple(format, variant.displayEncoded, variant.grain, variant.clipAlphaAtMostOne,
                                         variant.flipsY);
        auto found = pipelines.find(key);
        if (found != pipelines.end()) return found->second;
        VariantPipeline built{LumethCustomPipelineForSource(source, format, registryID, 0, &variant,
                                                            LumethPassOrigin{"Image", commonLineCount}),
                              QVTranspileGLSL(source, &variant)};
        if (!built.pipeline) {
            // The driver refused this variant alone: the error stripes, rather than no picture.
            const std::string_view error = LumethCustomErrorShaderSource();
            // The stripes are built for the same format and variant, since they are drawn into the
            // same target. Their own transpile result goes with them, because the binding indices
            // of the refused shader would not fit.
            built = {LumethCustomPipelineForSource(error, format, registryID, 0, &variant),
                     QVTranspileGLSL(error, &variant)};
        }
        // The stripes are stored under the key of the refused variant, so that a failing compile
        // is not repeated in each draw.
        pipelines.emplace(key, built);
        return built;
    }
};

std::shared_ptr<GPUTexture> tileTexture(const FxImageTile* tile, const std::shared_ptr<GPUDevice>& device) {
    return tile && device ? tile->metalTextureForDevice(*device) : nullptr;
}

// The texture must not be null; the draw checks this before the call. A 1920 x 1080 texture gives
// 1920, 1080, 1, 0.
void setChannelResolution(float (&out)[4], const std::shared_ptr<GPUTexture>& texture) {
    out[0] = static_cast<float>(texture->width());
    out[1] = static_cast<float>(texture->height());
    out[2] = 1.0f;
    out[3] = 0.0f;
}

}  // namespace

LumethDrawFunction LumethPrepareSinglePassDraw(std::string_view source, const FxImageTile& destination,
                                               const std::vector<FxImageTile>& sources,
                                               const LumethSinglePassInputs& inputs,
                                               LumethRenderTextureCache& textures, QVRenderSetup* setup,
                                               std::array<std::shared_ptr<GPUTexture>, 2>* channels) {
    // Cleared first, so that the caller finds an empty setup when no input needs converting.
    if (setup) *setup = nullptr;
    auto prepared = std::make_shared<PreparedDraw>();
    prepared->source = std::string(source);
    prepared->registryID = destination.deviceRegistryID;
    prepared->destinationFormat = QVMetalDeviceCache::pixelFormatForImageTile(destination);
    prepared->transitionMode = inputs.transitionMode;
    prepared->commonLineCount = inputs.commonLineCount;
    const auto device = QVMetalDeviceCache::sharedCache().deviceWithRegistryID(destination.deviceRegistryID);

    auto current = tileTexture(LumethCurrentFrameTile(sources, inputs.renderTime), device);
    auto from = tileTexture(QVImageTileForParameterID(sources, 205), device);
    auto to = tileTexture(QVImageTileForParameterID(sources, 204), device);
    // The order of preference is the chain input, then the "from" picture of a transition shader,
    // then the current frame. A transition shader without a "from" picture shows the current frame
    // here.
    prepared->channel0 = inputs.transitionShader && from ? from : current;
    if (inputs.chainInput) prepared->channel0 = inputs.chainInput;
    prepared->channel1 = to;

    // Ordinary shaders are written for display-encoded inputs, colour transforms for linear ones;
    // inputs that arrive the other way are converted into reusable copies before the draw.
    const bool colorTransform = QVLooksLikeColorTransformShader(prepared->source);
    const bool decode = !inputs.linearDestination && colorTransform;
    // Two of the four cases convert: an ordinary shader on a linear destination has its inputs
    // encoded, and a colour transform on a display-encoded destination has them decoded. In the
    // other two the inputs already arrive as the shader expects.
    const bool needsMatching = inputs.linearDestination != colorTransform;
    struct Conversion {
        std::shared_ptr<GPUTexture> unconverted, copy;
        bool decode;
    };
    std::vector<Conversion> conversions;
    // Returns the copy at once, though it stays unfilled until the setup runs. Where no conversion
    // pipeline or copy texture can be had, the original is returned and the shader reads it
    // unconverted. The key names the reusable texture, so channels 0 and 1 need different ones, or
    // the second conversion would overwrite the first.
    const auto copyOf = [&](const std::shared_ptr<GPUTexture>& texture, std::int64_t key, bool decodeIt) {
        if (!texture || !QVGammaPipelineAvailable(device, decodeIt)) return texture;
        auto copy = textures.reusableGammaDestinationForKey(key, device, texture->width(), texture->height());
        if (!copy) return texture;
        conversions.push_back({texture, copy, decodeIt});
        return copy;
    };
    // A previous rack entry's output is display-encoded whatever the destination: only a colour
    // transform needs it decoded.
    if (inputs.chainInput ? colorTransform : needsMatching) {
        // With a linear destination and a colour transform nothing else needs matching, yet a
        // chain input is still decoded. With a linear destination and an ordinary shader the chain
        // input is left alone, while the host's pictures are encoded.
        prepared->channel0 = copyOf(prepared->channel0, 0, inputs.chainInput ? true : decode);
    }
    // Channel 1 comes from the host even inside a rack, so it follows the destination's encoding
    // and not that of the chain input.
    if (needsMatching) prepared->channel1 = copyOf(prepared->channel1, 1, decode);

    prepared->neighbors = LumethNeighborFrameTextures(prepared->source, sources, inputs.renderTime, device, nullptr,
                                                      nullptr, inputs.frameDurationSeconds);
    LumethNeighborEncode neighborEncode;
    if (needsMatching && !prepared->neighbors.empty()) {
        // Replaces the list by the textures the shader will read and hands back the work that
        // fills them, which joins the channel conversions in the setup below.
        prepared->neighbors = textures.gammaMatchNeighbors(prepared->neighbors, decode, device, &neighborEncode);
    }

    // The setup is assigned only when there is work for it, and callers test it before the call.
    // It owns its texture references, so it can run after this function has returned.
    if (setup && (neighborEncode || !conversions.empty())) {
        *setup = [conversions = std::move(conversions),
                  neighborEncode = std::move(neighborEncode)](GPUCommandBuffer& commandBuffer) {
            for (const auto& conversion : conversions) {
                QVGammaConvertOnBufferInto(&commandBuffer, conversion.unconverted, conversion.copy, conversion.decode);
            }
            if (neighborEncode) neighborEncode(commandBuffer);
        };
    }

    // The pipeline the first draw most likely uses is built now, so that a section that does not
    // build shows the error stripes rather than nothing. An empty "from" picture is drawn from the
    // transparent stand-in, an 8-bit texture as an empty channel is, so both choose one variant.
    QVGLSLUniforms expected{};
    // The other fields stay zero, which means no grain and no flip. A draw that uses either gets
    // its pipeline built on first use.
    expected.qvExtra[3] = inputs.linearDestination ? 0.0f : 1.0f;
    const QVGLSLOutputVariant variant =
        outputVariantFor(expected, inputs.transitionMode == 1 ? nullptr : prepared->channel0);
    // pipelineFor turns to the error stripes by itself, so a null pipeline here means that neither
    // the section nor the stripes could be built.
    const bool built = prepared->pipelineFor(GPUPixelFormat::invalid, variant).pipeline != nullptr;
    // The channels the section declares come from its text, which that compile has read (cached).
    if (QVTranspileGLSL(source, &variant)->declaredChannelMask() != 0) {
        prepared->noise = QVCustomChannelNoiseTexture(device);
        prepared->channelSampler = QVCustomChannelSampler(device);
        prepared->sourceSampler = QVCustomSourceSampler(device);
        if (inputs.transitionMode != 0) prepared->transparent = QVCustomTransparentTexture(device);
    }
    // Bound where a neighbour frame is missing. It can be null too, when there is no input and the
    // section declares no channels.
    prepared->neighborFallback = prepared->channel0 ? prepared->channel0 : prepared->noise;
    if (!built) {
        prepared->source = std::string(LumethCustomErrorShaderSource());
        // The failed attempt is cached under the same key and would be returned again without
        // this.
        prepared->pipelines.clear();
        if (!prepared->pipelineFor(GPUPixelFormat::invalid, variant).pipeline) {
            return nullptr;
        }
    }
    // Tells the caller which pictures the channels start from. Channel 0 may be null here even
    // where the draw later finds a source texture for it.
    const auto channel0 = inputs.transitionMode == 1 ? prepared->transparent : prepared->channel0;
    if (channels) {
        *channels = {channel0, inputs.transitionMode == 2 ? prepared->transparent : prepared->channel1};
    }

    // Capturing the shared pointer keeps the textures and pipelines alive for as long as a copy of
    // the function exists.
    return [prepared](GPURenderCommandEncoder& encoder, const QVSourceTextures& sourceTextures,
                      const LumethDrawArguments& arguments) {
        auto channel0 = prepared->channel0;
        if (!channel0 && !sourceTextures.empty()) channel0 = sourceTextures[0];
        // Comes after the fallback to the host's texture, so that an empty "from" side stays
        // transparent and is not filled with the clip.
        if (prepared->transitionMode == 1) channel0 = prepared->transparent;
        auto channel1 = prepared->transitionMode == 2 ? prepared->transparent : prepared->channel1;
        std::array<std::shared_ptr<GPUTexture>, 4> bound{channel0, channel1, nullptr, nullptr};
        for (std::size_t j = 0; j < 4; ++j) {
            if (arguments.channels[j]) bound[j] = arguments.channels[j];
        }
        // The variant has to be judged by the texture really bound: a float texture passed for
        // channel 0 rules out the assumption that alpha is at most 1.
        channel0 = bound[0];
        const auto [pipeline, result] =
            prepared->pipelineFor(arguments.targetFormat, outputVariantFor(arguments.uniforms, channel0));
        if (!pipeline) return;
        encoder.setRenderPipelineState(pipeline);

        // Copied because the channel sizes depend on the textures bound in this draw. A channel
        // with no texture keeps the size it came with, and the sizes must be set before the block
        // is bound below.
        QVGLSLUniforms uniforms = arguments.uniforms;
        for (std::size_t j = 0; j < 4; ++j) {
            if (bound[j]) setChannelResolution(uniforms.qvChanRes[j], bound[j]);
        }
        QVBindGLSLUniforms(encoder, &uniforms, arguments.pool, arguments.poolCount);
        // The result must be the one returned with the pipeline, since it holds the indices that
        // this variant's textures are bound at.
        QVBindCustomChannelTextures(encoder, *result, {bound[0], bound[1], bound[2], bound[3]},
                                    prepared->sourceSampler, prepared->noise, prepared->channelSampler);
        QVBindCustomNeighborTextures(encoder, *result, prepared->neighbors, prepared->sourceSampler,
                                     prepared->neighborFallback);
        // Four vertices of a strip make the two triangles that cover the target.
        encoder.drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
    };
}

bool LumethRenderSinglePassDraw(const LumethDrawFunction& draw, const QVRenderSetup& setup,
                                const QVGLSLUniforms& uniforms, const LumethPluginState& base,
                                const FxImageTile& destination, const std::vector<FxImageTile>& sources,
                                const std::array<std::shared_ptr<GPUTexture>, 4>& channels) {
    if (!draw) return false;
    // The callback reads the record through this shared copy and not through `base`, whose
    // lifetime is up to the caller.
    auto record = std::make_shared<LumethPluginState>(base);
    // The quad replaces every pixel of the destination, so clearing it first would be wasted.
    return QVEncodeRenderCommands(
        destination, sources, setup,
        [draw, record, uniforms, channels](GPURenderCommandEncoder& encoder, const QVSourceTextures& sourceTextures) {
            // The invalid format selects the pipeline for the destination's own format.
            draw(encoder, sourceTextures,
                 LumethDrawArguments{uniforms, record->pool, record->poolCount, GPUPixelFormat::invalid, channels});
        },
        GPULoadAction::dontCare);
}

// Draws each motion-blur sample with its own record and leaves the averaging to
// QVMotionBlurApplyToDestinationImage. The callbacks capture by reference, so they have to run
// before this function returns.
bool LumethRenderAccumulatedSamples(const LumethDrawFunction& draw, const QVRenderSetup& setup,
                                    const LumethPluginState* records, std::int64_t count,
                                    const QVMotionBlurSnapshot& snapshot, FxTime renderTime, double mediaWidth,
                                    double mediaHeight, float encodeSRGB, const FxImageTile& destination,
                                    const std::vector<FxImageTile>& sources,
                                    const std::array<std::shared_ptr<GPUTexture>, 4>& channels) {
    // A count below 1 must stop here, because the clamp below would otherwise give index -1.
    if (!draw || !records || count < 1) return false;
    bool setupDone = false;
    return QVMotionBlurApplyToDestinationImage(
        destination, sources, snapshot, renderTime,
        [&](std::size_t sampleIndex, const std::shared_ptr<GPUTexture>& target, GPUCommandBuffer& commandBuffer,
            const QVSourceTextures& sourceTextures) {
            // More samples than records repeat the last record: with 8 records, sample 9 reads
            // record 7.
            const std::int64_t index = std::min<std::int64_t>(static_cast<std::int64_t>(sampleIndex), count - 1);
            const LumethPluginState& record = records[index];
            const QVGLSLUniforms uniforms = LumethBuildUniforms(record, mediaWidth, mediaHeight, encodeSRGB);
            // The input conversions are the same for all samples, so they are encoded once, in the
            // command buffer of the first sample and ahead of its quad.
            if (setup && !setupDone) {
                setupDone = true;
                setup(commandBuffer);
            }
            // A pipeline is tied to the format it renders into, and a sample texture may differ
            // from the destination. Without a target the invalid format stands for the
            // destination's.
            const GPUPixelFormat format = target ? target->pixelFormat() : GPUPixelFormat::invalid;
            return QVEncodeFullScreenQuadIntoTexture(
                target, destination, commandBuffer, sourceTextures,
                [&](GPURenderCommandEncoder& encoder, const QVSourceTextures& textures) {
                    draw(encoder, textures, LumethDrawArguments{uniforms, record.pool, record.poolCount, format, channels});
                });
        },
        // A frame looks the same on an 8-bit surface as on a float one.
        QVMotionBlurAverage::linearLight);
}

}  // namespace vantrel
