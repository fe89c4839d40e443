/*
 * Turns a layer list into GPU commands: it builds the pipelines, works out the drawing order, then
 * encodes the source tile and each layer's picture, fill and stroke. Pipelines and order must
 * exist before the pass, which takes both as input, and the order's entries index the very list
 * passed with them. All steps draw into one target that is cleared once and loaded afterwards, so
 * what is encoded later covers what came earlier. If the layers cannot be drawn, the source tile
 * can be drawn alone by a separate path.
 */
#include "Skorra/Plugin/Core/SkorraLayerRenderPass.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Skorra/Plugin/Geometry/SkorraDrawOrder.hpp"
#include "Skorra/Plugin/Geometry/SkorraFillLanes.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerTransform.hpp"
#include "VantrelKit/QVMetalDeviceCache.hpp"
#include "VantrelKit/QVRenderEncoding.hpp"

namespace vantrel {
namespace {

// The kit's bundle, whose shader library holds the drawing functions.
constexpr const char* kKitBundle = "com.vantrel.VantrelKit";
// Applies to the pipelines made by the `build` lambda; the fill pipelines come from a function of
// their own that does not take it.
constexpr std::uint32_t kPremultipliedBlend = 2;

}  // namespace

SkorraRenderPipelines SkorraBuildRenderPipelines(std::uint64_t registryID, GPUPixelFormat pixelFormat) {
    auto& cache = QVMetalDeviceCache::sharedCache();
    // Device, pixel format, bundle and blending are fixed here, so one set of pipelines fits one
    // target format; a target of another format needs its own set. Each pipeline is registered
    // under its own id.
    auto build = [&](const char* id, const char* vertex, const char* fragment) {
        return cache.buildAndRegisterPipelineStateForPluginID(id, registryID, pixelFormat, kKitBundle, vertex, fragment,
                                                              kPremultipliedBlend);
    };
    SkorraRenderPipelines pipelines;
    pipelines.image = build("com.vantrel.Skorra.image", "QVTransformVertexShader", "QVTextureOpacityFragment");
    pipelines.imageTint = build("com.vantrel.Skorra.imageTint", "QVTransformVertexShader", "QVTextureTintFragment");
    pipelines.imageGradientTint =
        build("com.vantrel.Skorra.imageGradTint", "QVTransformVertexShader", "QVTextureGradientTintFragment");
    pipelines.strokes.stroke = build("com.vantrel.Skorra.stroke", "QVTransformVertexShader", "QVLineFragment");
    pipelines.strokes.strokeGradient =
        build("com.vantrel.Skorra.strokeGradient", "QVTransformVertexShader", "QVGradientLineFragment");
    pipelines.strokes.strokeDash =
        build("com.vantrel.Skorra.strokeDash", "QVStrokeDashVertexShader", "QVStrokeDashFragment");
    pipelines.fills = SkorraFillBuildPipelines(registryID, pixelFormat);
    return pipelines;
}

std::vector<std::int64_t> SkorraOrderedDrawables(std::span<const QVBezierPath> layers, double fraction,
                                                 const SkorraImageGeometry& image,
                                                 const SkorraTimelineOverride* timelineOverride) {
    std::vector<std::int64_t> indices;
    std::vector<SkorraDrawKey> keys;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        // `indices` and `keys` grow together, entry for entry. With a group at 0, a hidden layer
        // at 2 and visible ones at 1 and 3, `indices` becomes 1, 3 and `keys` holds their two
        // keys.
        if (layers[i].isGroup || layers[i].hidden)
            continue;
        indices.push_back(static_cast<std::int64_t>(i));
        keys.push_back(SkorraLayerComposedDrawKey(layers, i, timelineOverride, fraction, {image.width, image.height},
                                                  {image.offsetX, image.offsetY}));
    }
    // Sized rather than reserved: the ordering call writes its result into these slots, one for
    // each drawable.
    std::vector<std::int64_t> order(indices.size());
    // std::max returns its first argument when a comparison with NaN fails, so a NaN width would
    // win over a good height; a NaN height already loses. At 1920 by 1080 the last argument below
    // is 0.02 * 1920 = 38.4.
    const float larger = std::isnan(image.width) ? image.height : std::max(image.width, image.height);
    SkorraOrderDrawablesBackToFront(indices, keys, order, 0.02f * larger);
    return order;
}

void SkorraEncodeLayerPass(GPUCommandBuffer& commandBuffer, const std::shared_ptr<GPUTexture>& target,
                           GPUDevice& device, const std::shared_ptr<GPUTexture>& source,
                           const SkorraRenderPipelines& pipelines, const SkorraLayerPassInput& input) {
    // Without the picture pipeline or a target nothing is encoded, and the target is not even
    // cleared.
    if (!pipelines.image || !target)
        return;
    // Every layer is drawn in the colours the target holds.
    SkorraImageGeometry image = input.image;
    // Replaces whatever encoding the caller put in `input.image`, so pictures, fills and strokes
    // all convert their colours for this target.
    image.encoding = SkorraSurfaceEncodingForFormat(target->pixelFormat());
    bool cleared = false;
    // Each encoder clears the target the first time and loads it afterwards.
    auto open = [&] {
        GPURenderPassDescriptor pass;
        pass.colorAttachments[0].texture = target;
        pass.colorAttachments[0].loadAction = cleared ? GPULoadAction::load : GPULoadAction::clear;
        cleared = true;
        auto encoder = commandBuffer.renderCommandEncoder(pass);
        // Encoder state does not carry over to the next encoder, so the viewport and the target
        // size in vertex slot 1 are set each time.
        encoder->setViewport(0, 0, target->width(), target->height(), 0, 1);
        const std::uint32_t targetSize[2] = {target->width(), target->height()};
        encoder->setVertexBytes(targetSize, sizeof(targetSize), 1);
        return encoder;
    };
    {
        // Opened even without a source, because opening it is what clears the target. The fill
        // step is given the target but not the `cleared` flag, so the clear has to be done before
        // the loop.
        auto encoder = open();
        if (source) {
            encoder->setRenderPipelineState(pipelines.image);
            SkorraEncodeSourceTile(*encoder, source, image);
        }
        // A command buffer can have only one open encoder at a time, and the fill step is handed
        // the command buffer itself. Each encoder is therefore ended before the next step.
        encoder->endEncoding();
    }
    for (const std::int64_t index : input.order) {
        // The order comes from the caller; an entry outside the list is skipped and the rest still
        // draw.
        if (index < 0 || static_cast<std::size_t>(index) >= input.layers.size())
            continue;
        const auto layer = static_cast<std::size_t>(index);
        // A layer's picture, then its fill, then its stroke; the next layer covers all three.
        const bool picture = input.layers[layer].isImage;
        if (picture && input.imageTextures) {
            auto encoder = open();
            SkorraEncodeImageLayers(input.layers, layer, *encoder, device, *input.imageTextures, input.timelineOverride,
                                    pipelines, image, input.fraction);
            encoder->endEncoding();
        }
        // Runs for pictures too: one whose fill has a line style is passed over by
        // SkorraEncodeImageLayers and gets its hatching here.
        SkorraEncodeFilledLayers(input.layers, layer, device, input.imageTextures, commandBuffer, target,
                                 pipelines.fills, image, input.fraction, input.timelineOverride, input.fillArea);
        if (picture)
            continue;
        // Opened after the fill so that it loads the finished fill and the stroke lands on top.
        auto encoder = open();
        SkorraEncodeVectorLayers(input.layers, layer, *encoder, device, input.timelineOverride, pipelines.strokes,
                                 image, input.fraction, input.pixelScale, input.timeSeconds,
                                 input.previousFraction);
        encoder->endEncoding();
    }
}

void SkorraEncodeImageLayers(std::span<const QVBezierPath> layers, std::size_t index, GPURenderCommandEncoder& encoder,
                             GPUDevice& device, SkorraImageTextureCache& imageTextures,
                             const SkorraTimelineOverride* timelineOverride, const SkorraRenderPipelines& pipelines,
                             const SkorraImageGeometry& image, double fraction) {
    if (index >= layers.size() || !pipelines.image)
        return;
    const QVBezierPath& layer = layers[index];
    if (!layer.isImage || layer.hidden || layer.isGroup || layer.imagePath.empty())
        return;
    const std::optional<QVShape> rect = layer.rectShape();
    if (!rect)
        return;

    // The tint: a "Solid" fill mixes its colour or gradient into the picture by the fill amount.
    enum class Mode { plain, tint, gradientTint };
    Mode mode = Mode::plain;
    // A negative fraction means no animation time. Fill properties are then read at 0, while the
    // transform further down still gets the raw value: -1 gives the fill at 0 and an identity
    // transform.
    const double f = std::max(fraction, 0.0);
    QVColorRecord colour;
    float amount = 0.0f;
    if (SkorraFillEnabledAtFraction(layer, timelineOverride, f)) {
        // A fill style other than 0 belongs to the fill pass. Returning before the texture lookup
        // also avoids fetching a picture that is not drawn here.
        if (SkorraFillStyleAtFraction(layer, timelineOverride, f).style != 0)
            return;
        amount = SkorraFillTintAtFraction(layer, timelineOverride, f);
        // At 0.001 or less the tint would not show, so the colour is not read and the plain
        // pipeline is used.
        if (amount > 0.001f) {
            colour = SkorraFillColorAtFraction(layer, timelineOverride, f);
            mode = colour.mode == 1 ? Mode::gradientTint : Mode::tint;
        }
    }
    // Requested in the target's encoding, the same one used for the tint colours below.
    const std::shared_ptr<GPUTexture> texture =
        SkorraImageTextureForPath(layer.imagePath, device, imageTextures, image.encoding);
    if (!texture)
        return;

    const simd::float2 low{rect->min.x, rect->min.y};
    const simd::float2 high{rect->max.x, rect->max.y};
    const simd::float2 centre = (low + high) * 0.5f;
    const SkorraLayerDrawTransform draw = SkorraLayerDrawTransformAtFraction(
        layers, index, timelineOverride, centre, fraction, {image.width, image.height}, {image.offsetX, image.offsetY});
    // The picture fades with its transform and groups; the layer's own opacity property is the
    // outline's.
    const float opacity = draw.transformOpacity;
    // Maps layer coordinates, where 0 to 1 spans the image, to lengths around its centre: with a
    // width of 1920, 0 gives -960, 0.5 gives 0 and 1 gives 960.
    auto X = [&](float t) { return (t - 0.5f) * image.width; };
    auto Y = [&](float t) { return (t - 0.5f) * image.height; };
    // Texture v counts from the picture's bottom row.
    const float quad[16] = {X(high.x), Y(low.y),  1, 1, X(low.x), Y(low.y),  0, 1,
                            X(high.x), Y(high.y), 1, 0, X(low.x), Y(high.y), 0, 0};

    // Mode and pipeline are tested together, so a gradient tint without its pipeline fails this
    // test and the next one, and ends in the plain branch rather than as a flat tint.
    if (mode == Mode::gradientTint && pipelines.imageGradientTint) {
        const float s = std::sin(colour.gradientAngle);
        const float c = std::cos(colour.gradientAngle);
        struct GradientTint {
            float sinAngle, cosAngle, halfExtent;
            std::int32_t type;
            float amount, opacity;
        };
        // The struct's bytes go to the shader as they are: six 4-byte fields without padding. A
        // change of field order or size here needs the same change in the shader.
        static_assert(sizeof(GradientTint) == 24);
        // The half extent is half the length of a unit square measured along the gradient's
        // direction: 0.5 at an angle of 0, about 0.707 at 45 degrees. With it the ramp can reach
        // the corners at any angle.
        const GradientTint block{s, c, std::max(0.001f, 0.5f * std::abs(s) + 0.5f * std::abs(c)),
                                 colour.gradientKind, amount, opacity};
        encoder.setRenderPipelineState(pipelines.imageGradientTint);
        const auto ramp = SkorraSurfaceRamp(colour, image.encoding);
        encoder.setFragmentBytes(ramp.data(), sizeof(ramp), 0);
        encoder.setFragmentBytes(&block, sizeof(block), 1);
    } else if (mode == Mode::tint && pipelines.imageTint) {
        // Only the three colour channels are converted to the target's encoding; the fourth value
        // is the mix amount, not an alpha.
        const float tint[4] = {SkorraSurfaceChannel(colour.r, image.encoding),
                               SkorraSurfaceChannel(colour.g, image.encoding),
                               SkorraSurfaceChannel(colour.b, image.encoding), amount};
        encoder.setRenderPipelineState(pipelines.imageTint);
        encoder.setFragmentBytes(tint, sizeof(tint), 0);
        encoder.setFragmentBytes(&opacity, sizeof(opacity), 1);
    } else {
        encoder.setRenderPipelineState(pipelines.image);
        // Opacity sits in fragment slot 0 here but in slot 1 for the flat tint, and inside the
        // block for the gradient. Each fragment function has its own slot layout, so pipeline and
        // bytes must be changed together.
        encoder.setFragmentBytes(&opacity, sizeof(opacity), 0);
    }
    encoder.setVertexBytes(&draw.model, sizeof(draw.model), 2);
    encoder.setVertexBytes(quad, sizeof(quad), 0);
    encoder.setFragmentTexture(texture, 0);
    // The quad's vertices hold x, y, u, v in the order right-low, left-low, right-high, left-high.
    // A strip makes two triangles of them that share the diagonal and cover the rectangle; another
    // order would leave part of it uncovered.
    encoder.drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
}

bool SkorraRenderSourceTileAlone(const FxImageTile& destination, const std::vector<FxImageTile>& sources,
                                 const SkorraRenderPipelines& pipelines, const SkorraImageGeometry& image) {
    if (sources.empty() || !pipelines.image)
        return false;
    bool drawn = false;
    const bool encoded = QVEncodeRenderCommands(
        destination, sources, nullptr, [&](GPURenderCommandEncoder& encoder, const QVSourceTextures& textures) {
            // Leaves `drawn` false, so the function reports failure even if the encoding itself
            // went through with nothing drawn.
            if (textures.empty() || !textures[0])
                return;
            // Clamped before the cast, since a negative side would turn into a huge unsigned
            // number: -1 would become 4294967295.
            const std::uint32_t size[2] = {static_cast<std::uint32_t>(std::max(destination.tilePixelBounds.width(), 0)),
                                           static_cast<std::uint32_t>(std::max(destination.tilePixelBounds.height(), 0))};
            encoder.setViewport(0, 0, size[0], size[1], 0, 1);
            encoder.setVertexBytes(size, sizeof(size), 1);
            encoder.setRenderPipelineState(pipelines.image);
            // `image` is used just as the caller filled it in, encoding included; unlike the layer
            // pass, nothing here derives the encoding from the destination.
            SkorraEncodeSourceTile(encoder, textures[0], image);
            drawn = true;
        });
    return encoded && drawn;
}

}  // namespace vantrel
