/*
 * Draws one layer's fill on the GPU by marking its outline in a stencil and then colouring what is
 * marked. SkorraFillBuildPipelines supplies the pipeline states, and SkorraEncodeFilledLayers
 * works out the layer's outline, style, transform and colour at a fraction of the clip before it
 * encodes three passes: stencil, cover and composite. The passes hand their results on through
 * scratch textures kept per thread, so they must stay in this order in one command buffer. Each
 * early return comes before the first pass, so a fill that cannot be drawn leaves the target as it
 * was.
 */
#include "Skorra/Plugin/Core/SkorraFillRender.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "Skorra/Plugin/Geometry/SkorraFillLanes.hpp"
#include "Skorra/Plugin/Geometry/SkorraGradientFill.hpp"
#include "Skorra/Plugin/Geometry/SkorraHachure.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerTransform.hpp"
#include "Skorra/Plugin/Geometry/SkorraPathEdits.hpp"
#include "Skorra/Plugin/Geometry/SkorraRoundedCorners.hpp"
#include "Skorra/Plugin/Geometry/SkorraSketch.hpp"
#include "Skorra/Plugin/Geometry/SkorraStrokeLanes.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVMetalDeviceCache.hpp"

namespace vantrel {
namespace {

// Both the pipelines and the scratch attachments take their sample count from here, because a
// pipeline must match the pass it is used in. SkorraEncodeFilledLayers returns early on a device
// that does not support this count.
constexpr std::uint32_t kSamples = 4;

// The multisample colour and stencil textures one fill is drawn into, and the texture they
// resolve to, for one device, size and format.
struct ScratchSet {
    // The device, size and format below form the key under which the three textures may be reused.
    std::uint64_t registryID = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    GPUPixelFormat format = GPUPixelFormat::invalid;
    std::shared_ptr<GPUTexture> colour;
    std::shared_ptr<GPUTexture> stencil;
    std::shared_ptr<GPUTexture> resolve;
};

// Keeps one set per thread and rebuilds it when the device, size or format differs, so alternating
// between a 1920x1080 and a 1280x720 target on one thread makes new textures at each switch. The
// pointer refers to thread-local storage: the caller does not own it, and a later call on the same
// thread may replace the textures behind it. Null means the textures could not be made.
ScratchSet* scratchFor(GPUDevice& device, std::uint32_t width, std::uint32_t height, GPUPixelFormat format) {
    thread_local ScratchSet set;
    if (set.colour && set.stencil && set.resolve && set.registryID == device.registryID() && set.width == width &&
        set.height == height && set.format == format) {
        return &set;
    }
    try {
        set.colour = device.makeTexture({width, height, format, GPUTextureUsage::renderTarget, kSamples});
        set.stencil =
            device.makeTexture({width, height, GPUPixelFormat::stencil8, GPUTextureUsage::renderTarget, kSamples});
        // Single-sampled and readable by shaders, because the composite pass samples it as an
        // ordinary texture.
        set.resolve =
            device.makeTexture({width, height, format, GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
    } catch (const GPUError& e) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__,
                                     "Skorra fill: scratch textures failed (" + e.detail() + ")");
        // Without this reset, a failure after the colour texture was replaced would leave it
        // beside a stencil of the old size under the old key, and a later call for the old size
        // would accept that mix. Clearing the set makes the next call build all three again.
        set = {};
        return nullptr;
    }
    set.registryID = device.registryID();
    set.width = width;
    set.height = height;
    set.format = format;
    return &set;
}

}  // namespace

// Returns the cached pipeline states for this device and format, or builds the whole set when even
// one is missing. On failure the result is empty, which SkorraEncodeFilledLayers detects and
// answers by drawing nothing.
SkorraFillPipelines SkorraFillBuildPipelines(std::uint64_t registryID, GPUPixelFormat pixelFormat) {
    auto& cache = QVMetalDeviceCache::sharedCache();
    auto lookup = [&](const char* id) { return cache.pipelineStateForPluginID(id, registryID, pixelFormat); };
    // These ids must equal the descriptor labels further down, since registration uses the label
    // as the id. If one differed, its lookup would keep missing and each call would rebuild the
    // set.
    SkorraFillPipelines found{lookup("com.vantrel.Skorra.fillStencil"),  lookup("com.vantrel.Skorra.fillColor"),
                              lookup("com.vantrel.Skorra.fillGradient"), lookup("com.vantrel.Skorra.fillComposite"),
                              lookup("com.vantrel.Skorra.fillColorMask"), lookup("com.vantrel.Skorra.fillGradientMask")};
    if (found.stencil && found.colour && found.gradient && found.composite && found.colourMask && found.gradientMask)
        return found;

    const std::string kit = "com.vantrel.VantrelKit";
    const auto transformVertex = cache.shaderFunction(kit, "QVTransformVertexShader");
    const auto fillFragment = cache.shaderFunction(kit, "QVFillColorFragment");
    const auto gradientFragment = cache.shaderFunction(kit, "QVGradientFillFragment");
    const auto colourMaskFragment = cache.shaderFunction(kit, "QVHachureMaskSolidFragment");
    const auto gradientMaskFragment = cache.shaderFunction(kit, "QVHachureMaskGradientFragment");
    const auto quadVertex = cache.shaderFunction(kit, "QVVertexShader");
    const auto passthrough = cache.shaderFunction(kit, "QVTexturePassthroughFragment");
    const auto device = cache.deviceWithRegistryID(registryID);
    if (!transformVertex || !fillFragment || !gradientFragment || !colourMaskFragment || !gradientMaskFragment ||
        !quadVertex || !passthrough || !device) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "Skorra fill: missing kit shader functions");
        return {};
    }
    GPURenderPipelineDescriptor stencil;
    stencil.label = "com.vantrel.Skorra.fillStencil";
    stencil.vertex = *transformVertex;
    stencil.fragment = *fillFragment;
    stencil.colorFormats = {pixelFormat};
    stencil.depthStencilFormat = GPUPixelFormat::stencil8;
    stencil.stencilTest = true;
    // Every triangle flips the stencil where it lies: pixels covered an odd number of times end set.
    stencil.stencil.compare = GPUCompareFunction::always;
    // Starting from 0, a sample under two triangles is flipped back to 0, while one under three
    // ends up nonzero. This gives the even-odd rule without splitting concave or self-crossing
    // outlines into separate pieces.
    stencil.stencil.depthStencilPass = GPUStencilOperation::invert;
    stencil.sampleCount = kSamples;
    stencil.topology = GPUPrimitiveType::triangle;
    // Copying the stencil descriptor keeps the vertex function, attachment formats and sample
    // count equal, so the cover pass can use the same scratch textures and place its geometry in
    // the same way.
    GPURenderPipelineDescriptor colour = stencil;
    colour.label = "com.vantrel.Skorra.fillColor";
    colour.blendMode = GPUBlendMode::premultipliedAlpha;
    // A fresh stencil state drops the copied invert operation; otherwise overlapping hatch
    // triangles would flip the stencil while it is being tested. Compared with the reference value
    // 0, notEqual lets through just the samples the first pass left set.
    colour.stencil = GPUStencilDescriptor{};
    colour.stencil.compare = GPUCompareFunction::notEqual;
    auto withFragment = [&](const char* label, const GPUShaderFunction& fragment) {
        GPURenderPipelineDescriptor descriptor = colour;
        descriptor.label = label;
        descriptor.fragment = fragment;
        return descriptor;
    };
    const GPURenderPipelineDescriptor gradient = withFragment("com.vantrel.Skorra.fillGradient", *gradientFragment);
    const GPURenderPipelineDescriptor colourMask =
        withFragment("com.vantrel.Skorra.fillColorMask", *colourMaskFragment);
    const GPURenderPipelineDescriptor gradientMask =
        withFragment("com.vantrel.Skorra.fillGradientMask", *gradientMaskFragment);
    // Starts from a new descriptor instead of a copy, because this pipeline draws straight into
    // the target, in a pass that has no stencil attachment.
    GPURenderPipelineDescriptor composite;
    composite.label = "com.vantrel.Skorra.fillComposite";
    composite.vertex = *quadVertex;
    composite.fragment = *passthrough;
    composite.colorFormats = {pixelFormat};
    composite.blendMode = GPUBlendMode::premultipliedAlpha;
    SkorraFillPipelines built;
    // Pairs each result slot with its descriptor, so that building and registering run over the
    // same list.
    const std::pair<std::shared_ptr<GPURenderPipelineState>*, const GPURenderPipelineDescriptor*> all[] = {
        {&built.stencil, &stencil},       {&built.colour, &colour},         {&built.gradient, &gradient},
        {&built.composite, &composite},   {&built.colourMask, &colourMask}, {&built.gradientMask, &gradientMask}};
    try {
        for (const auto& [pipeline, descriptor] : all) *pipeline = device->makeRenderPipelineState(*descriptor);
    } catch (const GPUError& e) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__,
                                     "Skorra fill: pipeline build failed (" + e.detail() + ")");
        return {};
    }
    // Registration waits until all the builds have succeeded. If the fourth one throws, the first
    // three are released with `built` and the cache holds no partial set from this call.
    for (const auto& [pipeline, descriptor] : all)
        cache.registerPipelineState(*pipeline, descriptor->label, registryID, pixelFormat);
    return built;
}

namespace {

// The outline a layer's fill covers and the picture rectangle its hatch is masked by; nothing
// when the layer has no fill to draw here.
struct FillShape {
    QVBezierPath path;
    // Set for picture layers only. Other layers keep this unit range, which never reaches a shader
    // because masking requires a picture.
    simd::float2 maskMin{0.0f, 0.0f};
    simd::float2 maskMax{1.0f, 1.0f};
};

// Takes the caller's unclamped fraction, since a negative value has a meaning here: it selects the
// rest pose. The aspect is width over height and is needed to expand rounded corners.
std::optional<FillShape> fillShapeOf(const QVBezierPath& layer, const SkorraFillStyle& style, double fraction,
                                     float aspect) {
    FillShape shape;
    if (layer.isImage) {
        // A picture's "Solid" fill tints the picture itself; a line style hatches its rectangle.
        const std::optional<QVShape> rect = layer.rectShape();
        if (style.style == 0 || !rect)
            return std::nullopt;
        shape.path.setLinearPositions(
            std::vector<QVFloat2>{{rect->min.x, rect->min.y}, {rect->max.x, rect->min.y}, {rect->max.x, rect->max.y},
                                  {rect->min.x, rect->max.y}},
            true);
        shape.maskMin = {rect->min.x, rect->min.y};
        shape.maskMax = {rect->max.x, rect->max.y};
        return shape;
    }
    // Fewer than three points enclose no area. The check is repeated after morphing because the
    // path drawn at the fraction is a new one with its own point count.
    if (layer.count() < 3)
        return std::nullopt;
    // The outline as it is drawn at the frame (morphed between shape keyposes); the rest pose
    // without animation time.
    shape.path = fraction >= 0.0 ? SkorraPathDrawnAtFraction(layer, fraction) : layer;
    if (shape.path.count() < 3)
        return std::nullopt;
    // Corners are expanded after morphing, so the rounding follows the outline as it stands at
    // this fraction.
    if (shape.path.hasCornerRadii())
        shape.path = SkorraPathByExpandingCorners(shape.path, aspect);
    return shape;
}

// The target's pixels (rows from its first, as render passes count them) that the cover quad from
// `low` to `high` (object space) covers through the model matrix, grown by a pixel for the
// antialiased edge; nothing when it lies outside the target. The whole target when a corner lies
// behind the eye, where the projection bounds nothing.
std::optional<GPURegion> pixelBounds(const simd::float4x4& model, simd::float2 low, simd::float2 high,
                                     std::uint32_t width, std::uint32_t height) {
    const GPURegion whole{0, 0, width, height};
    float left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
    // Four corners are enough: while all of them lie in front of the eye, a flat quad projects
    // inside the hull of its projected corners.
    for (const simd::float2 corner : {low, simd::float2{high.x, low.y}, high, simd::float2{low.x, high.y}}) {
        const simd::float4 q = model * simd::float4{corner.x, corner.y, 0.0f, 1.0f};
        // Written as a negated comparison so that a NaN w also takes the whole target.
        if (!(q.w > 1e-6f)) return whole;
        // As the vertex stage maps it: clip x, y over w, then the viewport (row 0 at clip y = 1).
        const float x = (q.x / q.w / (width * 0.5f) + 1.0f) * 0.5f * width;
        // For a target 1080 pixels high, a projected y of 540 gives row 0, 0 gives row 540 and
        // -540 gives row 1080. In x, at a width of 1920, -960 gives column 0 and 480 gives column
        // 1440.
        const float y = (1.0f - q.y / q.w / (height * 0.5f)) * 0.5f * height;
        // std::min and std::max, called in this argument order, would silently skip a NaN and give
        // bounds that are too small, so such values are caught first.
        if (!std::isfinite(x) || !std::isfinite(y)) return whole;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    // A span from 10.3 to 20.6 becomes 9 to 22, a region 13 pixels wide. Clamping to the target
    // keeps the unsigned conversions below in range.
    const float x0 = std::max(std::floor(left) - 1.0f, 0.0f), x1 = std::min(std::ceil(right) + 1.0f, float(width));
    const float y0 = std::max(std::floor(top) - 1.0f, 0.0f), y1 = std::min(std::ceil(bottom) + 1.0f, float(height));
    // A quad wholly to the left, say with its right edge at -5, gives x0 = 0 and x1 = -4 and is
    // rejected here, before the subtraction could go negative.
    if (!(x1 > x0) || !(y1 > y0)) return std::nullopt;
    return GPURegion{std::uint32_t(x0), std::uint32_t(y0), std::uint32_t(x1 - x0), std::uint32_t(y1 - y0)};
}

}  // namespace

// Encodes the fill of layers[index] alone; the full list is passed because the layer's draw
// transform is worked out from it. The target's content is loaded and blended over, so the order
// of calls is the stacking order. The pipelines must have been built for the target's device and
// pixel format. `imageTextures` may be null, in which case hatches over a picture are drawn
// without its mask.
void SkorraEncodeFilledLayers(std::span<const QVBezierPath> layers, std::size_t index, GPUDevice& device,
                              SkorraImageTextureCache* imageTextures, GPUCommandBuffer& commandBuffer,
                              const std::shared_ptr<GPUTexture>& target, const SkorraFillPipelines& pipelines,
                              const SkorraImageGeometry& image, double fraction,
                              const SkorraTimelineOverride* timelineOverride, SkorraFillArea area) {
    // The gradient and mask pipelines are not required here, because the code below falls back to
    // the plain colour or to unmasked hatches when they are absent.
    if (!target || !pipelines.stencil || !pipelines.colour || !pipelines.composite || index >= layers.size())
        return;
    const QVBezierPath& layer = layers[index];
    // Style, colour and sketch lookups use this clamped value. The outline and the transform get
    // the original fraction, as a negative one must still reach fillShapeOf.
    const double f = std::max(fraction, 0.0);
    if (layer.isGroup || layer.hidden || !SkorraFillEnabledAtFraction(layer, timelineOverride, f))
        return;
    const std::uint32_t width = target->width();
    const std::uint32_t height = target->height();
    if (width == 0 || height == 0 || !device.supportsTextureSampleCount(kSamples))
        return;

    const float W = image.width;
    const float H = image.height;
    const SkorraFillStyle style = SkorraFillStyleAtFraction(layer, timelineOverride, f);
    std::optional<FillShape> shape = fillShapeOf(layer, style, fraction, H > 0.0f ? W / H : 1.0f);
    if (!shape)
        return;
    // A reference, so the sketching below changes the outline that the fan, the gradient and the
    // hatch lines are then built from.
    QVBezierPath& path = shape->path;
    const bool sketched = SkorraSketchEnabledAtFraction(layer, timelineOverride, f);
    const SkorraSketchParams sketch =
        sketched ? SkorraSketchParamsAtFraction(layer, timelineOverride, f) : SkorraSketchParams{};
    const bool rough = sketched && sketch.roughness > 1e-4f;
    // A picture's rectangle stays straight, and roughness affects only its hatch lines.
    if (rough && !layer.isImage) {
        const SkorraStrokeWidths widths = SkorraStrokeWidthAtFraction(layer, timelineOverride, f);
        // A NaN start width means that the end width alone counts. It has to be tested first,
        // because std::max(NaN, 5) returns NaN; with widths of 4 and 12 the result is 12.
        const float width = std::isnan(widths.start) ? widths.end : std::max(widths.start, widths.end);
        path = SkorraSketchPath(path, sketch.seed, 1, sketch.roughness, sketch.bowing, width, W, H);
    }
    simd::float2 low;
    simd::float2 high;
    // Built after sketching so that `low` and `high` bound the distorted outline. They later size
    // both the cover quad and the pixel region.
    const std::vector<SkorraFillVertex> fan = SkorraBuildFillFan(path, W, H, &low, &high);
    if (fan.empty())
        return;
    ScratchSet* scratch = scratchFor(device, width, height, target->pixelFormat());
    if (!scratch)
        return;

    const SkorraLayerDrawTransform draw =
        SkorraLayerDrawTransformAtFraction(layers, index, timelineOverride, SkorraLayerObjectCenter(&path), fraction,
                                           {W, H}, {image.offsetX, image.offsetY});
    // The three passes touch only the pixels the shape can cover, so a frame of many small shapes
    // costs what they cover, not their number times the frame.
    const simd::float2 coverLow{low.x - 1.0f, low.y - 1.0f}, coverHigh{high.x + 1.0f, high.y + 1.0f};
    // The cover corners are already one object-space unit larger than the fan on each side;
    // pixelBounds adds its own margin in target pixels, which still holds when the model matrix
    // scales the layer down.
    const std::optional<GPURegion> region = area == SkorraFillArea::wholeTarget
                                                ? GPURegion{0, 0, width, height}
                                                : pixelBounds(draw.model, coverLow, coverHigh, width, height);
    if (!region) return;
    const QVColorRecord colour = SkorraFillColorAtFraction(layer, timelineOverride, f);
    const float o = draw.opacity;
    const bool gradient = colour.mode == 1 && pipelines.gradient;
    // Channels are converted for the surface encoding first and multiplied by the opacity
    // afterwards, as premultiplied blending expects. A converted channel of 0.8 at opacity 0.5 is
    // sent as 0.4 with an alpha of 0.5.
    const float premultiplied[4] = {SkorraSurfaceChannel(colour.r, image.encoding) * o,
                                    SkorraSurfaceChannel(colour.g, image.encoding) * o,
                                    SkorraSurfaceChannel(colour.b, image.encoding) * o, o};
    const auto ramp = SkorraSurfaceRamp(colour, image.encoding);
    // The gradient block the fragment shaders read: centre, direction, half length, span, type,
    // then the opacity.
    struct GradientUniforms {
        simd::float2 centre;
        simd::float2 direction;
        float halfLength;
        float span;
        std::int32_t type;
        float opacity;
    };
    // Two 8-byte vectors and four 4-byte scalars fill 32 bytes without padding. The struct is sent
    // as raw bytes, so a change in its layout needs the same change in the shaders.
    static_assert(sizeof(GradientUniforms) == 32);
    GradientUniforms gradientUniforms{};
    if (gradient) {
        const SkorraGradientFill g = SkorraComputeGradientFill(path, {}, W, H, 0.0f, 0.0f, 1.0f, colour);
        gradientUniforms = {g.centre, g.direction, g.halfLength, g.span, g.type, o};
    }

    std::vector<SkorraHatchVertex> hatch;
    // Style 0 leaves `hatch` empty, which makes the cover pass draw a plain quad. Other styles go
    // from outline to line segments to triangles, with any roughness applied while they are still
    // lines.
    if (style.style != 0) {
        std::vector<SkorraHatchSegment> lines =
            SkorraGenerateHachureLines(path, style.style, W, H, style.gap, style.angle);
        if (rough)
            SkorraSketchifyHachureLines(lines, sketch.seed, sketch.roughness, sketch.bowing);
        hatch = SkorraHachureTriangles(lines, style.style, style.gap, style.weight);
        // Returning matters here: going on with an empty hatch would fill the shape solid, as if
        // the style were 0.
        if (hatch.size() < 3)
            return;
    }
    // Hatches over a picture show only where the picture does.
    std::shared_ptr<GPUTexture> maskTexture;
    if (layer.isImage && imageTextures && !layer.imagePath.empty())
        maskTexture = SkorraImageTextureForPath(layer.imagePath, device, *imageTextures, image.encoding);
    const auto& maskPipeline = gradient ? pipelines.gradientMask : pipelines.colourMask;
    // Masking needs both the picture's texture and a matching pipeline. Without either, the hatch
    // covers the picture's whole rectangle.
    const bool masked = maskTexture && maskPipeline;
    const float maskParameters[6] = {W, H, shape->maskMin.x, shape->maskMin.y, shape->maskMax.x, shape->maskMax.y};

    std::shared_ptr<GPUBuffer> fanBuffer;
    std::shared_ptr<GPUBuffer> hatchBuffer;
    // Both buffers are made before a pass is encoded, so a failed allocation leaves the command
    // buffer untouched.
    try {
        fanBuffer = device.makeBuffer(fan.size() * sizeof(SkorraFillVertex));
        std::memcpy(fanBuffer->contents(), fan.data(), fan.size() * sizeof(SkorraFillVertex));
        if (!hatch.empty()) {
            hatchBuffer = device.makeBuffer(hatch.size() * sizeof(SkorraHatchVertex));
            std::memcpy(hatchBuffer->contents(), hatch.data(), hatch.size() * sizeof(SkorraHatchVertex));
        }
    } catch (const GPUError&) {
        return;
    }
    const std::uint32_t size[2] = {width, height};
    // Shared by the stencil and cover passes so that both place their geometry identically. Vertex
    // slot 0 is left for the vertices; slot 1 holds the target size and slot 2 the model matrix.
    // pixelBounds mirrors this mapping, so a change to one must be made in the other.
    auto begin = [&](GPURenderPassDescriptor& pass) {
        auto encoder = commandBuffer.renderCommandEncoder(pass);
        encoder->setViewport(0, 0, width, height, 0, 1);
        encoder->setVertexBytes(size, sizeof(size), 1);
        encoder->setVertexBytes(&draw.model, sizeof(draw.model), 2);
        return encoder;
    };

    // Stencil: odd coverage of the fan sets it.
    GPURenderPassDescriptor stencilPass;
    stencilPass.colorAttachments[0].texture = scratch->colour;
    stencilPass.colorAttachments[0].loadAction = GPULoadAction::clear;
    stencilPass.depthStencilAttachment = GPURenderPassDepthStencilAttachment{};
    stencilPass.depthStencilAttachment->texture = scratch->stencil;
    stencilPass.depthStencilAttachment->stencilLoadAction = GPULoadAction::clear;
    // The stencil is stored because the cover pass is a separate pass that loads it again.
    stencilPass.depthStencilAttachment->stencilStoreAction = GPUStoreAction::store;
    stencilPass.renderArea = region;
    {
        auto encoder = begin(stencilPass);
        encoder->setRenderPipelineState(pipelines.stencil);
        encoder->setStencilReferenceValue(0);
        encoder->setVertexBuffer(fanBuffer, 0, 0);
        // The fan is drawn in transparent black, so this pass leaves no visible colour and the
        // cover pass starts from an empty texture.
        const float none[4] = {0, 0, 0, 0};
        encoder->setFragmentBytes(none, sizeof(none), 0);
        encoder->drawPrimitives(GPUPrimitiveType::triangle, 0, static_cast<std::uint32_t>(fan.size()));
        encoder->endEncoding();
    }
    // Cover: the interior (or the hatch lines) where the stencil is set, resolved.
    GPURenderPassDescriptor coverPass;
    coverPass.colorAttachments[0].texture = scratch->colour;
    coverPass.colorAttachments[0].resolveTexture = scratch->resolve;
    // Loading keeps the cleared colour from the stencil pass; the resolve then averages the
    // samples into the single-sampled texture, which gives the fill its smooth edge.
    coverPass.colorAttachments[0].loadAction = GPULoadAction::load;
    coverPass.colorAttachments[0].storeAction = GPUStoreAction::multisampleResolve;
    coverPass.depthStencilAttachment = GPURenderPassDepthStencilAttachment{};
    coverPass.depthStencilAttachment->texture = scratch->stencil;
    coverPass.depthStencilAttachment->stencilLoadAction = GPULoadAction::load;
    // No later pass reads the stencil, and the next fill clears it before use.
    coverPass.depthStencilAttachment->stencilStoreAction = GPUStoreAction::dontCare;
    coverPass.renderArea = region;
    {
        auto encoder = begin(coverPass);
        const bool maskThis = masked && hatchBuffer;
        encoder->setRenderPipelineState(maskThis ? maskPipeline : gradient ? pipelines.gradient : pipelines.colour);
        encoder->setStencilReferenceValue(0);
        // Fragment slots are filled in sequence. A solid fill puts its colour in slot 0 and the
        // mask parameters in slot 1; a gradient takes slot 0 for the ramp and slot 1 for its
        // uniforms, which moves the mask parameters to slot 2.
        std::uint32_t nextFragmentIndex = 1;
        if (gradient) {
            encoder->setFragmentBytes(ramp.data(), sizeof(ramp), 0);
            encoder->setFragmentBytes(&gradientUniforms, sizeof(gradientUniforms), 1);
            nextFragmentIndex = 2;
        } else {
            encoder->setFragmentBytes(premultiplied, sizeof(premultiplied), 0);
        }
        if (maskThis) {
            encoder->setFragmentBytes(maskParameters, sizeof(maskParameters), nextFragmentIndex);
            encoder->setFragmentTexture(maskTexture, 0);
        }
        // Hatch triangles and the quad may both reach past the outline, since the stencil test
        // trims them to it.
        if (hatchBuffer) {
            encoder->setVertexBuffer(hatchBuffer, 0, 0);
            encoder->drawPrimitives(GPUPrimitiveType::triangle, 0, static_cast<std::uint32_t>(hatch.size()));
        } else {
            // The fan's bounds grown by a pixel; each vertex carries its position for gradients.
            const float x0 = coverLow.x, y0 = coverLow.y, x1 = coverHigh.x, y1 = coverHigh.y;
            // Two triangles of three vertices, each vertex with its x and y written twice: 6 x 4 =
            // 24 floats.
            const float quad[24] = {x0, y0, x0, y0, x1, y0, x1, y0, x0, y1, x0, y1,
                                    x1, y0, x1, y0, x1, y1, x1, y1, x0, y1, x0, y1};
            encoder->setVertexBytes(quad, sizeof(quad), 0);
            encoder->drawPrimitives(GPUPrimitiveType::triangle, 0, 6);
        }
        encoder->endEncoding();
    }
    // Composite the resolved fill over the target.
    GPURenderPassDescriptor compositePass;
    compositePass.colorAttachments[0].texture = target;
    compositePass.colorAttachments[0].loadAction = GPULoadAction::load;
    // The region must be the one used by the earlier passes. Outside it, the resolve texture can
    // still hold an earlier fill, which would otherwise be blended in again.
    compositePass.renderArea = region;
    {
        auto encoder = commandBuffer.renderCommandEncoder(compositePass);
        encoder->setViewport(0, 0, width, height, 0, 1);
        encoder->setRenderPipelineState(pipelines.composite);
        encoder->setFragmentTexture(scratch->resolve, 0);
        // No vertex buffer is bound, so the vertex function has to produce the four corners of the
        // strip from the vertex index.
        encoder->drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
        encoder->endEncoding();
    }
}

}  // namespace vantrel
