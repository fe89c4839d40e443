/*
 * Draws one layer's stroke by resolving its look at a timeline fraction, turning its path into
 * triangles and binding them with the matching pipeline. The drawn path is settled first, since
 * draw-on, vertex capacity, transform centre and cache key are all taken from it. Values that
 * shape vertices go into the key, and a miss builds buffers that later draws with an equal key
 * reuse. Values that only colour or move the result are bound afresh on each draw. The source
 * picture is a plain quad outside the cache.
 */
#include "Skorra/Plugin/Core/SkorraStrokeRender.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "Skorra/Plugin/Geometry/SkorraGradientFill.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerTransform.hpp"
#include "Skorra/Plugin/Geometry/SkorraMarkers.hpp"
#include "Skorra/Plugin/Geometry/SkorraPathEdits.hpp"
#include "Skorra/Plugin/Geometry/SkorraRoundedCorners.hpp"
#include "Skorra/Plugin/Geometry/SkorraSketch.hpp"
#include "Skorra/Plugin/Geometry/SkorraStrokeDrawOn.hpp"
#include "Skorra/Plugin/Geometry/SkorraStrokeLanes.hpp"
#include "Skorra/Plugin/Geometry/SkorraStrokeTessellation.hpp"

namespace vantrel {
namespace {

// The dash block the dash fragment stage reads (std140, 48 bytes).
struct DashUniforms {
    // Sixteen bytes of colour and eight scalars of 4 bytes leave no padding; the order has to stay
    // that of the shader block.
    float colour[4];
    float period;
    float length;
    float phase;
    float opacity;
    std::uint32_t gradient;
    float visibleLength;
    float endTrail;
    float startTrail;
};
static_assert(sizeof(DashUniforms) == 48, "the dash block is 48 bytes");

// Returns null for no bytes or a device error, and each use copes in its own way: without stroke
// vertices the draw ends, without arc distances the stroke uses the plain pipelines, without
// marker vertices the markers are left out.
std::shared_ptr<GPUBuffer> bufferWith(GPUDevice& device, const void* bytes, std::size_t lengthBytes) {
    if (lengthBytes == 0)
        return nullptr;
    try {
        auto buffer = device.makeBuffer(lengthBytes);
        std::memcpy(buffer->contents(), bytes, lengthBytes);
        return buffer;
    } catch (const GPUError&) {
        return nullptr;  // an unmade buffer binds nothing; the stroke is simply not drawn
    }
}

}  // namespace

// Packs raw bytes, so keys match only on equal bit patterns; 0.0 and -0.0 differ, which costs a
// second entry but not a wrong drawing. Counts come before their lists, so one list cannot run
// into the next unnoticed.
std::string SkorraStrokeCacheKey(const QVBezierPath& geometry, const SkorraStrokeKeyFields& fields) {
    // Only the geometry: the layer's style, name and timeline travel as uniforms or are already in
    // the fields, so a recoloured or moved layer keeps its tessellation.
    std::string key;
    auto append = [&key](const auto& value) { key.append(reinterpret_cast<const char*>(&value), sizeof(value)); };
    append(static_cast<std::uint64_t>(geometry.count()));
    append(static_cast<std::uint8_t>(geometry.closed() ? 1 : 0));
    append(static_cast<std::uint64_t>(geometry.contourStarts().size()));
    for (const std::uint32_t start : geometry.contourStarts())
        append(start);
    for (const QVBezierPoint& point : geometry.points())
        append(point);
    append(fields);
    return key;
}

SkorraStrokeTessCache& SkorraStrokeTessCache::shared() {
    // Destroyed with the module, so its GPU buffers go back to the device when a host unloads the
    // plug-in.
    static SkorraStrokeTessCache cache;
    return cache;
}

// Encoder state is first touched after the last early exit, so a stroke that is not drawn leaves
// the encoder as it was.
void SkorraEncodeVectorLayers(std::span<const QVBezierPath> layers, std::size_t index, GPURenderCommandEncoder& encoder,
                              GPUDevice& device, const SkorraTimelineOverride* timelineOverride,
                              const SkorraStrokePipelines& pipelines, const SkorraImageGeometry& image, double fraction,
                              float strokeScale, double timeSeconds, double previousFraction,
                              SkorraStrokeTessCache& cache) {
    if (index >= layers.size() || !pipelines.stroke)
        return;
    const QVBezierPath& layer = layers[index];
    // A negative fraction stands for no animation time: style lookups then use 0, while the raw
    // value still selects the layer's own path and rests the ants.
    const double f = std::max(fraction, 0.0);
    if (layer.isImage || layer.isGroup || layer.hidden)
        return;
    if (!SkorraStrokeEnabledAtFraction(layer, timelineOverride, f))
        return;
    const float scale = strokeScale > 0.0f ? strokeScale : 1.0f;
    const float W = image.width;
    const float H = image.height;
    const float aspect = H > 0.0f ? W / H : 1.0f;

    const SkorraStrokeWidths widths = SkorraStrokeWidthAtFraction(layer, timelineOverride, f);
    // One positive width is enough, so a stroke may taper to 0 at one end. The negated comparisons
    // also treat a width that is not a number as not positive.
    if (layer.count() < 2 || (!(widths.start > 0.0f) && !(widths.end > 0.0f)))
        return;

    // The drawn geometry: the shape at the fraction, corners expanded, then the hand-drawn look.
    QVBezierPath geometry = fraction >= 0.0 ? SkorraPathDrawnAtFraction(layer, fraction) : layer;
    if (geometry.count() < 2)
        return;
    if (geometry.hasCornerRadii())
        geometry = SkorraPathByExpandingCorners(geometry, aspect);
    if (SkorraSketchEnabledAtFraction(layer, timelineOverride, f)) {
        const SkorraSketchParams sketch = SkorraSketchParamsAtFraction(layer, timelineOverride, f);
        if (sketch.roughness > 0.0001f) {
            // std::max returns its first argument when either one is not a number. So only a start
            // width of that kind needs the test; a bad end width already yields the start width.
            const float larger = std::isnan(widths.start) ? widths.end : std::max(widths.start, widths.end);
            geometry =
                SkorraSketchPath(geometry, sketch.seed, sketch.strokes, sketch.roughness, sketch.bowing, larger, W, H);
        }
    }
    if (geometry.count() < 2)
        return;

    const SkorraStrokeCapJoin capJoin = SkorraStrokeCapJoinAtFraction(layer, timelineOverride, f);
    // Resolved on the final path, because the trim ends and pullbacks are applied to that path
    // below. The widths go in unscaled beside the scale, whereas the tessellators take the
    // product.
    const SkorraStrokeDrawOn drawOn =
        SkorraResolveStrokeDrawOn(layer, geometry, timelineOverride, f, widths.start, widths.end, scale, W, H);
    if (drawOn.empty)
        return;

    const SkorraStrokeStyle style = SkorraStrokeStyleAtFraction(layer, timelineOverride, f);
    const bool dashed = style.style == kSkorraStrokeStyleDashed && pipelines.strokeDash;
    const bool dotted = style.style == kSkorraStrokeStyleDotted;
    const float dashLength = style.dashLength * scale;
    const float dashGap = style.dashGap * scale;
    const float dotGap = style.dotGap * scale;

    // Motion-blur trail: how far the draw-on ends moved since the previous shutter position.
    float visibleLength = 0.0f;
    float startTrail = 0.0f;
    float endTrail = 0.0f;
    if (pipelines.strokeDash && previousFraction >= 0.0 && drawOn.trimmed && !dotted && drawOn.offset <= 0.0001f) {
        // Only the fraction differs from the call above; path and widths stay those of the current
        // moment, so the differences below measure draw-on movement alone.
        const SkorraStrokeDrawOn before = SkorraResolveStrokeDrawOn(layer, geometry, timelineOverride, previousFraction,
                                                                    widths.start, widths.end, scale, W, H);
        if (!before.empty) {
            const float total = SkorraContourTotalArc(geometry, W, H);
            // The visible stretch is the trimmed share of the total arc less the pullbacks. With
            // an arc of 200, ends 0 and 0.5 and an end pullback of 10 it is 100 - 10 = 90. If the
            // end was at 0.4 before, it moved 20, so the end trail is 20; no trail exceeds the
            // visible stretch.
            visibleLength = std::max(
                0.0f, std::max(0.0f, (drawOn.end - drawOn.start) * total) - drawOn.startPullback - drawOn.endPullback);
            const float startMoved = std::abs(drawOn.start - before.start) * total;
            const float endMoved = std::abs(drawOn.end - before.end) * total;
            startTrail = std::isnan(startMoved) ? visibleLength : std::min(visibleLength, startMoved);
            endTrail = std::isnan(endMoved) ? visibleLength : std::min(visibleLength, endMoved);
            // Movement of at most half a unit at both ends drops the trail, and the zero visible
            // length lets an undashed stroke use the plain pipelines.
            if (!(startTrail > 0.5f) && !(endTrail > 0.5f))
                visibleLength = startTrail = endTrail = 0.0f;
        }
    }
    const bool hasTrail = visibleLength > 0.0f;
    const bool needsDistances = hasTrail || dashed;

    // Room for the vertices written on a cache miss. A trimmed stroke gets 128 more per contour,
    // so 384 for three contours.
    std::size_t capacity =
        dotted ? SkorraDottedStrokeVertexCapacity(geometry, dotGap, W, H)
               : SkorraStrokeVertexCapacity(geometry) + (drawOn.trimmed ? 128 * geometry.contourCount() : 0);
    if (capacity == 0)
        return;

    const SkorraLayerDrawTransform draw =
        SkorraLayerDrawTransformAtFraction(layers, index, timelineOverride, SkorraLayerObjectCenter(&geometry),
                                           fraction, {W, H}, {image.offsetX, image.offsetY});
    const simd::float4x4& model = draw.model;
    const float opacity = draw.opacity;
    const QVColorRecord colour = SkorraStrokeColorAtFraction(layer, timelineOverride, f);
    const bool gradient = colour.mode == 1 && pipelines.strokeGradient;
    const float colourUniform[4] = {SkorraSurfaceChannel(colour.r, image.encoding),
                                    SkorraSurfaceChannel(colour.g, image.encoding),
                                    SkorraSurfaceChannel(colour.b, image.encoding), opacity};
    // The ramp is bound as bytes, so new ramp colours keep the tessellation. Angle and kind do
    // enter the key, because the gradient fill is applied to the vertices.
    const auto ramp = SkorraSurfaceRamp(colour, image.encoding);

    // Marching ants count periods per second of render time; without animation time they rest.
    const float ants = fraction >= 0.0 ? static_cast<float>(style.marchingAntsSpeed * timeSeconds) : 0.0f;
    // The floor of 1 keeps the period above zero when dash and gap are both 0. With dash 12, gap
    // 8, speed 0.5 and 3 seconds, the ants have moved 1.5 periods of 20, a phase of 30.
    const float dashPeriod = std::max(1.0f, dashLength + dashGap);
    const float dashPhase = ants * dashPeriod;
    // One dot period is the scaled start width plus the gap. This phase moves the vertices
    // themselves, so it is part of the key and marching dots are tessellated anew as time runs,
    // while marching dashes only change a uniform.
    const float dotPhase = ants * (widths.start * scale + dotGap);

    // Each input that shapes the stroke, marker or gradient vertices has to appear here or in the
    // path bytes; one left out would let a changed stroke draw stale vertices.
    SkorraStrokeKeyFields fields;
    fields.startWidth = widths.start;
    fields.endWidth = widths.end;
    fields.strokeScale = scale;
    fields.imageWidth = W;
    fields.imageHeight = H;
    fields.lineCap = capJoin.cap;
    fields.lineJoin = capJoin.join;
    fields.dotted = dotted ? 1 : 0;
    fields.dashed = dashed ? 1 : 0;
    fields.gradient = gradient ? 1 : 0;
    fields.contourCount = static_cast<std::uint32_t>(geometry.contourCount());
    fields.drawOnStart = drawOn.start;
    fields.drawOnEnd = drawOn.end;
    fields.drawOnOffset = drawOn.offset;
    fields.startPullback = drawOn.startPullback;
    fields.endPullback = drawOn.endPullback;
    fields.startMarkerKind = drawOn.startMarkerKind;
    fields.endMarkerKind = drawOn.endMarkerKind;
    fields.startMarkerSize = drawOn.startMarkerSize;
    fields.endMarkerSize = drawOn.endMarkerSize;
    fields.startLength = drawOn.startLength;
    fields.endLength = drawOn.endLength;
    fields.scaledDotGap = dotGap;
    // Phase and gradient values are 0 when unused, so running time or an idle angle does not split
    // the entries of a stroke they cannot change.
    fields.dotPhase = dotted ? dotPhase : 0.0f;
    fields.gradientAngle = gradient ? colour.gradientAngle : 0.0f;
    fields.gradientKind = gradient ? colour.gradientKind : 0;
    fields.arcDistances = needsDistances ? 1 : 0;
    const std::string key = SkorraStrokeCacheKey(geometry, fields);

    std::shared_ptr<const SkorraStrokeTess> tessellation = cache.find(key);
    if (!tessellation) {
        std::vector<SkorraStrokeVertex> vertices(capacity);
        std::vector<float> distances(needsDistances ? capacity : 0);
        const std::size_t n =
            dotted ? SkorraTessellateDottedStroke(geometry, vertices, widths.start * scale, widths.end * scale, W, H,
                                                  dotGap, dotPhase, drawOn.start, drawOn.end, drawOn.offset)
                   : SkorraTessellateStrokeDrawOn(geometry, capJoin.cap, capJoin.join, vertices, distances,
                                                  widths.start * scale, widths.end * scale, W, H, drawOn.start,
                                                  drawOn.end, drawOn.offset, drawOn.startPullback, drawOn.endPullback);
        // Nothing is stored for fewer than 4 vertices, so the next call with the same values
        // tessellates again.
        if (n < 4)
            return;
        std::vector<SkorraStrokeVertex> markers;
        std::size_t m = 0;
        if ((drawOn.startMarkerKind != 0 || drawOn.endMarkerKind != 0) && geometry.contourCount() == 1) {
            markers.resize(SkorraMarkerVertexCapacity());
            m = SkorraTessellateMarkers(geometry, drawOn.startMarkerKind, drawOn.endMarkerKind, markers, W, H,
                                        drawOn.startMarkerSize, drawOn.endMarkerSize, widths.start * scale,
                                        widths.end * scale, drawOn.startLength, drawOn.endLength);
        }
        // One fill is computed from path and markers together and applied to both, so the gradient
        // carries on from the stroke into its markers.
        if (gradient) {
            const SkorraGradientFill fill = SkorraComputeGradientFill(geometry, std::span(markers).first(m), W, H,
                                                                      widths.start, widths.end, scale, colour);
            SkorraApplyGradientFill(std::span(vertices).first(n), fill);
            if (m >= 3)
                SkorraApplyGradientFill(std::span(markers).first(m), fill);
        }
        auto made = std::make_shared<SkorraStrokeTess>();
        made->vc = n;
        made->vbuf = bufferWith(device, vertices.data(), n * sizeof(SkorraStrokeVertex));
        if (needsDistances)
            made->arcBuf = bufferWith(device, distances.data(), n * sizeof(float));
        if (m >= 3) {
            made->mvc = m;
            made->mbuf = bufferWith(device, markers.data(), m * sizeof(SkorraStrokeVertex));
        }
        tessellation = made;
        cache.insert(key, tessellation);
    }
    if (!tessellation->vbuf)
        return;

    // The plain pipelines: the ramp and opacity for gradients, else the colour.
    auto bindColour = [&] {
        // Fragment slot 0 holds the ramp for one pipeline and the colour, with opacity as its
        // fourth component, for the other. Pipeline and bytes therefore have to change together.
        if (gradient) {
            encoder.setRenderPipelineState(pipelines.strokeGradient);
            encoder.setFragmentBytes(ramp.data(), sizeof(ramp), 0);
            encoder.setFragmentBytes(&opacity, sizeof(opacity), 1);
        } else {
            encoder.setRenderPipelineState(pipelines.stroke);
            encoder.setFragmentBytes(colourUniform, sizeof(colourUniform), 0);
        }
    };
    encoder.setVertexBytes(&model, sizeof(model), 2);
    encoder.setVertexBuffer(tessellation->vbuf, 0, 0);
    if (needsDistances && tessellation->arcBuf) {
        encoder.setRenderPipelineState(pipelines.strokeDash);
        encoder.setVertexBuffer(tessellation->arcBuf, 0, 3);
        DashUniforms dash{};
        std::copy(std::begin(colourUniform), std::end(colourUniform), dash.colour);
        // A solid stroke that comes here only for its trail gets a dash as long as its period,
        // which leaves no gap.
        dash.period = dashed ? dashPeriod : 1e9f;
        dash.length = dashed ? dashLength : 1e9f;
        dash.phase = dashed ? dashPhase : 0.0f;
        dash.opacity = opacity;
        dash.gradient = gradient ? 1 : 0;
        dash.visibleLength = visibleLength;
        dash.endTrail = endTrail;
        dash.startTrail = startTrail;
        encoder.setFragmentBytes(&dash, sizeof(dash), 0);
        encoder.setFragmentBytes(ramp.data(), sizeof(ramp), 1);
    } else {
        bindColour();
    }
    encoder.drawPrimitives(dotted ? GPUPrimitiveType::triangle : GPUPrimitiveType::triangleStrip, 0,
                           static_cast<std::uint32_t>(tessellation->vc));

    if (tessellation->mvc >= 3 && tessellation->mbuf) {
        // Marker vertices replace the stroke's in slot 0 while the matrix in slot 2 stays bound.
        // The colour is bound again because fragment slot 0 may still hold the dash block.
        encoder.setVertexBuffer(tessellation->mbuf, 0, 0);
        bindColour();  // markers are never dashed
        encoder.drawPrimitives(GPUPrimitiveType::triangle, 0, static_cast<std::uint32_t>(tessellation->mvc));
    }
}

void SkorraEncodeSourceTile(GPURenderCommandEncoder& encoder, const std::shared_ptr<GPUTexture>& source,
                            const SkorraImageGeometry& image) {
    if (!source)
        return;
    const simd::float4x4 matrix = SkorraLayerTiltMatrix({0.0f, 0.0f}, image.width, image.height,
                                                        {image.offsetX, image.offsetY}, SkorraLayerTransformIdentity());
    const float hw = image.width / 2.0f;
    const float hh = image.height / 2.0f;
    // Each vertex is x, y, u, v, centred on the origin. For a 200 by 100 image the first is (100,
    // -50) with texture coordinates (1, 1); v falls as y rises.
    const float quad[16] = {hw, -hh, 1, 1, -hw, -hh, 0, 1, hw, hh, 1, 0, -hw, hh, 0, 0};
    const float opacity = 1.0f;
    encoder.setVertexBytes(&matrix, sizeof(matrix), 2);
    encoder.setVertexBytes(quad, sizeof(quad), 0);
    encoder.setFragmentBytes(&opacity, sizeof(opacity), 0);
    encoder.setFragmentTexture(source, 0);
    encoder.drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
}

}  // namespace vantrel
