/*
 * Measures and draws how far a layer's parts move on the image between two timeline fractions. The
 * common inputs and both drawn shapes are gathered first; then either the largest movement in
 * pixels is estimated, or geometry is encoded with a current and a previous model matrix. Where
 * the shape itself changes, two vertex lists of equal length are drawn together, so a vertex is
 * paired with its earlier place by index. Fillets, stroke edges and draw-on tips have their own
 * encoders because the layer's transform alone does not describe their movement.
 */
#include "Skorra/Plugin/Core/SkorraMotionVelocity.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "Skorra/Plugin/Geometry/SkorraLayerTransform.hpp"
#include "Skorra/Plugin/Geometry/SkorraPathEdits.hpp"
#include "Skorra/Plugin/Geometry/SkorraRoundedCorners.hpp"
#include "Skorra/Plugin/Geometry/SkorraStrokeDrawOn.hpp"
#include "Skorra/Plugin/Geometry/SkorraStrokeLanes.hpp"
#include "Skorra/Plugin/Geometry/SkorraStrokeTessellation.hpp"
#include "VantrelKit/QVMetalDeviceCache.hpp"

namespace vantrel {
namespace {

using simd::float2;
using simd::float4;
using simd::float4x4;

// 84 outline samples make at most 252 fan vertices and 128 width samples at most 256 strip
// vertices, which bounds the inline data drawPaired passes through setVertexBytes.
constexpr std::size_t kMaxOutlineSamples = 84;
constexpr std::size_t kMaxWidthSamples = 128;
constexpr std::size_t kFilletSamples = 10;
constexpr std::size_t kMaxFilletArcs = 64;
// Vertex buffer indices of the velocity shaders.
constexpr std::uint32_t kCurrentVertices = 0;
// The quad path and drawPaired use the same slots for both matrices and the current vertices; the
// previous vertices are bound by drawPaired alone.
constexpr std::uint32_t kCurrentModel = 2;
constexpr std::uint32_t kPreviousModel = 4;
constexpr std::uint32_t kPreviousVertices = 5;

float length(float2 v) { return std::hypot(v.x, v.y); }

// Layer coordinates to the working space of the image.
float2 working(float2 p, float2 size) { return (p - float2{0.5f, 0.5f}) * size; }

float2 position(const QVBezierPath& path, std::size_t index) {
    const QVFloat2 p = path.pointAtIndex(index).position;
    return {p.x, p.y};
}

// Where a working-space point lands on the image through a model matrix (pixels from the image's
// corner); (0, 0) where the projection has no finite w.
float2 projected(const float4x4& model, float2 q, float2 size) {
    const float4 r = model * float4{q.x, q.y, 0.0f, 1.0f};
    if (std::fabs(r.w) < 0.00001f) return {0.0f, 0.0f};
    // Working space has its origin at the image's middle, hence the shift by half the size: (20,
    // 10) with w = 2 on a 100 x 50 image gives (10, 5) and lands on (60, 30).
    return float2{r.x / r.w, r.y / r.w} + size * 0.5f;
}

// What every velocity function reads of one layer at the two fractions.
struct Motion {
    // Points into the caller's layers, as the span and the override pointer also refer to the
    // caller's data, so a Motion must not outlive them.
    const QVBezierPath* layer = nullptr;
    float2 size;
    float2 offset;
    double fraction = 0.0;
    double previousFraction = 0.0;
    const SkorraTimelineOverride* timelineOverride = nullptr;
    std::span<const QVBezierPath> layers;
    std::size_t index = 0;
    // The drawn shapes at both fractions; `morphs` when either is not the layer's own.
    QVBezierPath current;
    // Both shapes are copies owned by the Motion, so they can be passed on by reference while it
    // lives.
    QVBezierPath previous;
    bool morphs = false;

    // The caller picks the centre, since a morphing shape may have a different one at each
    // fraction while an unmorphed layer uses one for both.
    float4x4 model(float2 centre, double at) const {
        return SkorraLayerModelMatrixAtFraction(layers, index, *layer, timelineOverride, centre, at, size, offset);
    }
    // A height of zero would divide by zero, so the aspect then counts as 1.
    float aspect() const { return size.y > 0.0f ? size.x / size.y : 1.0f; }
};

std::optional<Motion> motionOf(std::span<const QVBezierPath> layers, std::size_t index,
                               const SkorraTimelineOverride* timelineOverride, double fraction,
                               double previousFraction, const SkorraImageGeometry& image) {
    // The comparisons are negated so that a NaN fraction is refused along with a negative one.
    if (index >= layers.size() || !(fraction >= 0.0) || !(previousFraction >= 0.0)) return std::nullopt;
    const QVBezierPath& layer = layers[index];
    if (layer.isGroup || layer.hidden) return std::nullopt;
    Motion motion;
    motion.layer = &layer;
    motion.size = {image.width, image.height};
    motion.offset = {image.offsetX, image.offsetY};
    motion.fraction = fraction;
    motion.previousFraction = previousFraction;
    motion.timelineOverride = timelineOverride;
    motion.layers = layers;
    motion.index = index;
    auto current = SkorraPathMorphedAtFraction(layer, fraction);
    auto previous = SkorraPathMorphedAtFraction(layer, previousFraction);
    // One changed side is enough. The side without a morph falls back to the layer's own shape, so
    // both shapes are filled in either case.
    motion.morphs = current || previous;
    motion.current = current ? std::move(*current) : layer;
    motion.previous = previous ? std::move(*previous) : layer;
    return motion;
}

// The motion of a vector layer, for the encoders that draw paired geometry with the morph pipeline.
std::optional<Motion> vectorMotionOf(std::span<const QVBezierPath> layers, std::size_t index,
                                     const std::shared_ptr<GPURenderPipelineState>& morphPipeline,
                                     const SkorraTimelineOverride* timelineOverride, double fraction,
                                     double previousFraction, const SkorraImageGeometry& image) {
    // Without the morph pipeline nothing paired can be drawn, so the shapes are not even computed.
    if (!morphPipeline) return std::nullopt;
    auto motion = motionOf(layers, index, timelineOverride, fraction, previousFraction, image);
    if (motion && motion->layer->isImage) return std::nullopt;
    return motion;
}

// The model matrices about each morphed shape's own centre.
std::pair<float4x4, float4x4> morphedModels(const Motion& m) {
    // Each matrix takes the centre and the fraction of its own shape. Using one centre for both
    // would misplace the previous shape when morphing shifts its middle.
    return {m.model(SkorraLayerObjectCenter(&m.current), m.fraction),
            m.model(SkorraLayerObjectCenter(&m.previous), m.previousFraction)};
}

// The fillet arcs of both shapes when the layer morphs, its shape has rounded corners and both
// give the same number of arcs.
std::pair<std::vector<SkorraFilletArc>, std::vector<SkorraFilletArc>> morphingFillets(const Motion& m) {
    if (!m.morphs || !m.current.hasCornerRadii()) return {};
    std::vector<SkorraFilletArc> now(kMaxFilletArcs);
    std::vector<SkorraFilletArc> before(kMaxFilletArcs);
    // The arrays start at the full cap to give the call room to write, then shrink to the number
    // of arcs it returns.
    now.resize(SkorraPathFilletArcs(m.current, now, m.aspect()));
    before.resize(SkorraPathFilletArcs(m.previous, before, m.aspect()));
    // Arcs are paired by index later, so differing counts leave nothing to pair and both lists
    // come back empty.
    if (now.empty() || now.size() != before.size()) return {};
    return {std::move(now), std::move(before)};
}

// Evaluates the cubic Bézier curve of the four control points. At t = 0.5 the weights are 0.125,
// 0.375, 0.375 and 0.125, which is the middle the velocity estimate uses.
float2 cubicAt(const SkorraFilletArc& arc, float t) {
    const float s = 1.0f - t;
    const float a = s * s * s, b = 3.0f * s * s * t, c = 3.0f * s * t * t, d = t * t * t;
    return {a * arc[0].x + b * arc[1].x + c * arc[2].x + d * arc[3].x,
            a * arc[0].y + b * arc[1].y + c * arc[2].y + d * arc[3].y};
}

// The unit normal of a direction; (0, 1) for a direction too short to have one.
float2 normalOf(float2 direction) {
    // The direction (3, 4) has length 5, so its tangent is (0.6, 0.8) and its normal (-0.8, 0.6).
    const float l = length(direction);
    const float2 tangent = l < 0.00001f ? float2{1.0f, 0.0f} : direction * (1.0f / l);
    return {-tangent.y, tangent.x};
}

// Vertex i of one list is the earlier or later place of vertex i of the other. The draw count
// comes from `current`, so `previous` must hold at least as many vertices. The morph pipeline
// stays set on the encoder afterwards, and a caller that goes on with another one must set it
// again.
void drawPaired(GPURenderCommandEncoder& encoder, const std::shared_ptr<GPURenderPipelineState>& morphPipeline,
                const std::pair<float4x4, float4x4>& models, std::span<const SkorraVelocityVertex> current,
                std::span<const SkorraVelocityVertex> previous, GPUPrimitiveType primitive) {
    encoder.setRenderPipelineState(morphPipeline);
    encoder.setVertexBytes(&models.first, sizeof(float4x4), kCurrentModel);
    encoder.setVertexBytes(&models.second, sizeof(float4x4), kPreviousModel);
    encoder.setVertexBytes(current.data(), current.size_bytes(), kCurrentVertices);
    encoder.setVertexBytes(previous.data(), previous.size_bytes(), kPreviousVertices);
    encoder.drawPrimitives(primitive, 0, static_cast<std::uint32_t>(current.size()));
}

// Contour 0 of a path flattened to working-space pixels, with its cumulative lengths.
struct Polyline {
    std::vector<float2> points;
    // The length from the start up to the point of the same index. A closed line has one more
    // entry for the way back to the first point: a unit square gives 0, 1, 2, 3, 4. Empty when
    // there are fewer than two points.
    std::vector<float> cumulative;
    bool closed = false;
    float total() const { return cumulative.empty() ? 0.0f : cumulative.back(); }
};

Polyline flattenFirstContour(const QVBezierPath& path, float2 size, bool closed) {
    Polyline line;
    line.closed = closed;
    const QVIndexRange range = path.contourRangeAtIndex(0);
    // Sized for the largest possible result first, because the builder writes into the span it is
    // given; the second resize keeps what was written.
    line.points.resize(SkorraMaxContourPolyCap(path, closed));
    line.points.resize(SkorraBuildContourPolyline(path, range.location, range.length, closed, line.points, size.x,
                                                  size.y));
    // The lengths stay empty here, so total() is 0 and callers that test it or the point count
    // stop.
    if (line.points.size() < 2) return line;
    line.cumulative.reserve(line.points.size() + 1);
    line.cumulative.push_back(0.0f);
    for (std::size_t i = 1; i < line.points.size(); ++i) {
        line.cumulative.push_back(line.cumulative.back() + length(line.points[i] - line.points[i - 1]));
    }
    if (closed) line.cumulative.push_back(line.cumulative.back() + length(line.points.front() - line.points.back()));
    return line;
}

// Wraps a position along the path into 0 up to 1: 1.25 becomes 0.25 and -0.25 becomes 0.75.
float fractionalPart(float x) { return x - std::floor(x); }

}  // namespace

// Both pipelines share the fragment function and the two-channel half-float target; they differ in
// the ID they are registered under and in the vertex function. Either may be requested again
// through the shared cache for the same device.
SkorraVelocityPipelines SkorraBuildVelocityPipelines(std::uint64_t registryID) {
    auto& cache = QVMetalDeviceCache::sharedCache();
    auto build = [&](const char* id, const char* vertex) {
        return cache.buildAndRegisterPipelineStateForPluginID(id, registryID, GPUPixelFormat::rg16Float,
                                                              "com.vantrel.VantrelKit", vertex, "QVVelocityFragment", 0);
    };
    return {build("com.vantrel.Skorra.velocity", "QVVelocityVertexShader"),
            build("com.vantrel.Skorra.velocity.morph", "QVVelocityMorphVertexShader")};
}

// Walks the segments until one ends at or beyond the distance and interpolates inside it.
// Distances outside the line are clamped to its ends, and the end of a closed line is its first
// point.
simd::float2 SkorraPolylinePointAtArc(std::span<const simd::float2> polyline, std::span<const float> cumulative,
                                      bool closed, float distance) {
    if (polyline.empty()) return {};
    // Zero, negative and NaN distances all take the first point, as does a line without lengths.
    if (!(distance > 0.0f) || cumulative.size() < 2) return polyline.front();
    if (distance >= cumulative.back()) return closed ? polyline.front() : polyline.back();
    // A closed line has as many segments as points and an open one has one fewer. The minimum
    // keeps cumulative[i + 1] in range if the caller passes a shorter list of lengths.
    const std::size_t segments = std::min(cumulative.size() - 1, closed ? polyline.size() : polyline.size() - 1);
    for (std::size_t i = 0; i < segments; ++i) {
        if (distance > cumulative[i + 1]) continue;
        const float2 a = polyline[i];
        // The modulo joins the last point to the first for the closing segment.
        const float2 b = polyline[(i + 1) % polyline.size()];
        const float span = cumulative[i + 1] - cumulative[i];
        // Points that coincide would make the division below blow up, so the segment's start is
        // returned.
        if (span < 0.000001f) return a;
        // In a segment that runs from length 10 to 30, distance 15 lies a quarter of the way from
        // a to b.
        return a + (b - a) * ((distance - cumulative[i]) / span);
    }
    return closed ? polyline.front() : polyline.back();
}

// Compares where the start and end markers of the draw-on window sit at the two fractions and
// writes a pair for each tip that moved. Both places are found on the path as drawn at the current
// fraction, so the pairs hold the movement along the path and leave the layer's transform to the
// caller's matrices. Returns the number written, which is at most two and never more than `out`
// holds.
std::size_t SkorraDrawOnTipMotion(std::span<const QVBezierPath> layers, std::size_t index,
                                  const SkorraTimelineOverride* timelineOverride, std::span<SkorraTipPair> out,
                                  double fraction, double previousFraction, float width, float height) {
    if (out.empty() || index >= layers.size() || !(fraction >= 0.0) || !(previousFraction >= 0.0)) return 0;
    const QVBezierPath& layer = layers[index];
    if (layer.isGroup || layer.hidden || layer.isImage) return 0;
    if (!SkorraStrokeEnabledAtFraction(layer, timelineOverride, fraction)) return 0;
    const QVBezierPath path = SkorraPathDrawnAtFraction(layer, fraction);
    // One distance along one line has to locate a tip, so paths of several contours are left out.
    if (path.count() < 2 || path.contourCount() != 1) return 0;
    const float2 size{width, height};
    const Polyline line = flattenFirstContour(path, size, SkorraContourClosed(path));
    const float total = line.total();
    if (line.points.size() < 2 || !(total >= 0.001f)) return 0;

    const SkorraStrokeWidths widths = SkorraStrokeWidthAtFraction(layer, timelineOverride, fraction);
    const SkorraStrokeDrawOn now = SkorraResolveStrokeDrawOn(layer, path, timelineOverride, fraction, widths.start,
                                                             widths.end, 1.0f, width, height);
    if (now.empty) return 0;
    // The current widths are passed again on purpose: a change of stroke width then does not enter
    // the comparison of the two windows.
    const SkorraStrokeDrawOn before = SkorraResolveStrokeDrawOn(layer, path, timelineOverride, previousFraction,
                                                                widths.start, widths.end, 1.0f, width, height);
    std::size_t written = 0;
    auto tip = [&](std::uint8_t kind, float size, float at, float wasAt) {
        // Kind 0 means no marker, so its size counts as zero and the test below drops the tip.
        const float markerSize = kind != 0 ? size : 0.0f;
        if (!(markerSize > 0.5f) || written >= out.size()) return;
        const float here = fractionalPart(at) * total;
        const float there = fractionalPart(wasAt) * total;
        const float moved = std::fabs(here - there);
        // A jump beyond 40 % of the length is the window wrapping around, not the tip moving.
        if (!(moved >= 0.25f && moved <= 0.4f * total)) return;
        // The last value is used as half the side of the drawn square, so a marker of size 10 gets
        // a square 24 pixels wide.
        out[written++] = {SkorraPolylinePointAtArc(line.points, line.cumulative, line.closed, here),
                          SkorraPolylinePointAtArc(line.points, line.cumulative, line.closed, there), markerSize + 2.0f};
    };
    tip(now.startMarkerKind, now.startMarkerSize, now.start + now.offset, before.start + before.offset);
    tip(now.endMarkerKind, now.endMarkerSize, now.end + now.offset, before.end + before.offset);
    return written;
}

// Joins the point positions with straight edges and fills them as triangles around their average,
// in the same way for both shapes so that the vertices match by index. `margin` is in layer units,
// and the vertices come out in working-space pixels. Returns the vertex count, or 0 with both
// lists emptied when the shapes have too few points or differ in their number.
std::size_t SkorraMorphOutlineFan(const QVBezierPath& current, const QVBezierPath& previous,
                                  std::vector<SkorraVelocityVertex>& outCurrent,
                                  std::vector<SkorraVelocityVertex>& outPrevious, simd::float2 size,
                                  simd::float2 margin) {
    outCurrent.clear();
    outPrevious.clear();
    const std::size_t count = current.count();
    if (count <= 2 || previous.count() != count) return 0;
    // The smallest step that keeps the samples within the limit: 200 points give 200 at step 1,
    // 100 at step 2 and 67 at step 3, which is used and makes 201 vertices.
    std::size_t stride = 1;
    while ((count + stride - 1) / stride > kMaxOutlineSamples) ++stride;
    // Rounded up, since the sampling loop also takes the point that starts a last, shorter step.
    const std::size_t n = (count + stride - 1) / stride;
    if (n < 3) return 0;
    auto fan = [&](const QVBezierPath& path, std::vector<SkorraVelocityVertex>& out) {
        std::vector<float2> samples;
        samples.reserve(n);
        float2 centroid;
        for (std::size_t i = 0; i < count; i += stride) {
            samples.push_back(position(path, i));
            centroid = centroid + samples.back();
        }
        centroid = centroid * (1.0f / static_cast<float>(samples.size()));
        for (float2& sample : samples) {
            const float2 outward = sample - centroid;
            const float l = length(outward);
            // A sample on the centroid has no outward direction and stays where it is.
            if (l > 0.000001f) sample = sample + outward * (1.0f / l) * margin;
        }
        const float2 c = working(centroid, size);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const float2 a = working(samples[i], size);
            // The modulo closes the outline with a triangle from the last sample to the first.
            const float2 b = working(samples[(i + 1) % samples.size()], size);
            out.push_back({c.x, c.y, 0.0f, 0.0f});
            out.push_back({a.x, a.y, 0.0f, 0.0f});
            out.push_back({b.x, b.y, 0.0f, 0.0f});
        }
    };
    fan(current, outCurrent);
    fan(previous, outPrevious);
    return outCurrent.size();
}

// Takes the largest of several sampled movements: the content box, morphing points, fillet
// middles, draw-on tips and stroke edges. It is an estimate from samples, not a bound for every
// pixel. A layer that is hidden, a group or out of range gives 0, as does an invalid fraction.
float SkorraLayerMaxVelocityPx(std::span<const QVBezierPath> layers, std::size_t index,
                               const SkorraTimelineOverride* timelineOverride, double fraction,
                               double previousFraction, const SkorraImageGeometry& image) {
    const auto found = motionOf(layers, index, timelineOverride, fraction, previousFraction, image);
    if (!found) return 0.0f;
    const Motion& m = *found;
    const QVBezierPath& layer = *m.layer;
    float largest = 0.0f;
    auto motion = [&](const float4x4& now, const float4x4& before, float2 q, float2 wasQ) {
        const float moved = length(projected(now, q, m.size) - projected(before, wasQ, m.size));
        if (moved > largest) largest = moved;  // NaN never wins
    };

    // The content box through the layer's whole transform.
    const float2 centre = SkorraLayerObjectCenter(&layer);
    // Without a known extent the box reaches half a unit to each side, which is the size of the
    // whole image.
    const float2 half = SkorraLayerContentHalfExtentObj(layers, layer).value_or(float2{0.5f, 0.5f});
    const float4x4 now = m.model(centre, m.fraction);
    const float4x4 before = m.model(centre, m.previousFraction);
    // The centre shows plain shifts, while the corners also show rotation and scaling, which can
    // leave the centre still.
    for (const float2 corner : {float2{0, 0}, float2{1, 1}, float2{-1, 1}, float2{1, -1}, float2{-1, -1}}) {
        const float2 q = working(centre + half * corner, m.size);
        motion(now, before, q, q);
    }
    // Morphing points, up to 64 of them.
    if (m.morphs && m.current.count() > 2 && m.current.count() == m.previous.count()) {
        const auto models = morphedModels(m);
        // 63 points are all tested; 200 points give step 4 and 50 tests.
        const std::size_t step = m.current.count() / 64 + 1;
        for (std::size_t i = 0; i < m.current.count(); i += step) {
            motion(models.first, models.second, working(position(m.current, i), m.size),
                   working(position(m.previous, i), m.size));
        }
    }
    // The middles of changing fillets.
    if (const auto [arcsNow, arcsBefore] = morphingFillets(m); !arcsNow.empty()) {
        // The plain matrices above turn about the layer's own centre, whereas morphed points need
        // the centre of the shape they belong to.
        const auto models = morphedModels(m);
        for (std::size_t i = 0; i < arcsNow.size(); ++i) {
            motion(models.first, models.second, working(cubicAt(arcsNow[i], 0.5f), m.size),
                   working(cubicAt(arcsBefore[i], 0.5f), m.size));
        }
    }
    // Draw-on tips, through the layer's own matrices.
    std::array<SkorraTipPair, 2> tips;
    const std::size_t tipCount = SkorraDrawOnTipMotion(layers, index, timelineOverride, tips, m.fraction,
                                                       m.previousFraction, m.size.x, m.size.y);
    for (std::size_t i = 0; i < tipCount; ++i) motion(now, before, tips[i].current, tips[i].previous);
    // Stroke edges moving as the width changes.
    if (SkorraStrokeEnabledAtFraction(layer, timelineOverride, m.fraction)) {
        const SkorraStrokeWidths w = SkorraStrokeWidthAtFraction(layer, timelineOverride, m.fraction);
        const SkorraStrokeWidths wasW = SkorraStrokeWidthAtFraction(layer, timelineOverride, m.previousFraction);
        // A stroke grows to both sides of its path, so an edge moves half the change: from width 4
        // to 10 it moves 3 pixels. The end that changes more counts.
        const float change = 0.5f * std::max(std::fabs(w.start - wasW.start), std::fabs(w.end - wasW.end));
        if (change > largest) largest = change;
    }
    return largest;
}

// Draws the layer's body: a paired fan when the shape morphs and its points can be matched,
// otherwise one quad around the content box moved by the two matrices. The quad sets no pipeline,
// so the encoder must already have a fitting one, also after an earlier call has switched it to
// the morph pipeline.
void SkorraEncodeLayerVelocityQuad(std::span<const QVBezierPath> layers, GPURenderCommandEncoder& encoder,
                                   std::size_t index, const std::shared_ptr<GPURenderPipelineState>& morphPipeline,
                                   const SkorraTimelineOverride* timelineOverride, double fraction,
                                   double previousFraction, const SkorraImageGeometry& image, float margin) {
    const auto found = motionOf(layers, index, timelineOverride, fraction, previousFraction, image);
    if (!found) return;
    const Motion& m = *found;
    // Turns the margin from pixels into layer units: 8 pixels on an image 1600 wide are 0.005. The
    // lower limit of 1 prevents a division by zero.
    const float2 marginUnits{margin / std::max(1.0f, m.size.x), margin / std::max(1.0f, m.size.y)};
    if (morphPipeline && !m.layer->isImage && m.morphs && m.current.count() >= 3 &&
        m.current.count() == m.previous.count()) {
        std::vector<SkorraVelocityVertex> now;
        std::vector<SkorraVelocityVertex> before;
        // Fewer than three vertices make no triangle, and the quad below takes over.
        if (SkorraMorphOutlineFan(m.current, m.previous, now, before, m.size, marginUnits) >= 3) {
            drawPaired(encoder, morphPipeline, morphedModels(m), now, before, GPUPrimitiveType::triangle);
            return;
        }
    }
    // From here the layer's own shape is used for both fractions, so the movement comes from the
    // matrices alone.
    const float2 c = SkorraLayerObjectCenter(m.layer);
    const float2 half = SkorraLayerContentHalfExtentObj(layers, *m.layer).value_or(float2{0.5f, 0.5f}) + marginUnits;
    auto X = [&](float t) { return (t - 0.5f) * m.size.x; };
    auto Y = [&](float t) { return (t - 0.5f) * m.size.y; };
    // Four vertices of x, y and two texture values, ordered for a triangle strip. The second
    // texture value runs against y: it is 1 at the lower y and 0 at the higher.
    const float quad[16] = {X(c.x + half.x), Y(c.y - half.y), 1, 1, X(c.x - half.x), Y(c.y - half.y), 0, 1,
                            X(c.x + half.x), Y(c.y + half.y), 1, 0, X(c.x - half.x), Y(c.y + half.y), 0, 0};
    const float4x4 now = m.model(c, m.fraction);
    const float4x4 before = m.model(c, m.previousFraction);
    encoder.setVertexBytes(&now, sizeof(now), kCurrentModel);
    encoder.setVertexBytes(&before, sizeof(before), kPreviousModel);
    encoder.setVertexBytes(quad, sizeof(quad), kCurrentVertices);
    encoder.drawPrimitives(GPUPrimitiveType::triangleStrip, 0, 4);
}

// Covers a stroke whose width changes with two bands along the path, one per fraction. Their edges
// are paired vertex by vertex, so the outward or inward movement of the stroke shows even when the
// path stands still.
void SkorraEncodeStrokeWidthVelocity(std::span<const QVBezierPath> layers, GPURenderCommandEncoder& encoder,
                                     std::size_t index, const std::shared_ptr<GPURenderPipelineState>& morphPipeline,
                                     const SkorraTimelineOverride* timelineOverride, double fraction,
                                     double previousFraction, const SkorraImageGeometry& image) {
    const auto found = vectorMotionOf(layers, index, morphPipeline, timelineOverride, fraction, previousFraction, image);
    if (!found) return;
    const Motion& m = *found;
    if (!SkorraStrokeEnabledAtFraction(*m.layer, timelineOverride, fraction)) return;
    const SkorraStrokeWidths now = SkorraStrokeWidthAtFraction(*m.layer, timelineOverride, fraction);
    const SkorraStrokeWidths before = SkorraStrokeWidthAtFraction(*m.layer, timelineOverride, previousFraction);
    // Nothing is drawn unless one end changes by at least 0.05 pixels; a NaN difference counts as
    // no change.
    if (!(std::fabs(now.start - before.start) >= 0.05f) && !(std::fabs(now.end - before.end) >= 0.05f)) return;
    if (m.current.count() < 2 || m.current.contourCount() != 1) return;
    // The current shape decides for both lines, so they are flattened and sampled in the same way.
    const bool closed = SkorraContourClosed(m.current);
    const Polyline lineNow = flattenFirstContour(m.current, m.size, closed);
    const Polyline lineBefore = flattenFirstContour(m.previous, m.size, closed);
    if (lineNow.points.size() < 2 || lineBefore.points.size() < 2 || !(lineNow.total() >= 0.001f) ||
        !(lineBefore.total() >= 0.001f)) {
        return;
    }
    // One count serves both bands, which gives them equal vertex numbers even if the lines have
    // different ones. It is at least 2 after the test above, so k - 1 is not zero.
    const std::size_t k = std::min(lineNow.points.size(), kMaxWidthSamples);
    auto band = [&](const Polyline& line, SkorraStrokeWidths widths) {
        std::vector<SkorraVelocityVertex> strip;
        strip.reserve(2 * k);
        const float total = line.total();
        for (std::size_t i = 0; i < k; ++i) {
            // Samples are matched by their share of the length, not by point index, since
            // flattening may split the two shapes differently.
            const float u = static_cast<float>(i) / static_cast<float>(k - 1);
            const float2 p = SkorraPolylinePointAtArc(line.points, line.cumulative, line.closed, u * total);
            // The direction comes from a second point slightly further on, total / (4k) away,
            // which is less than the distance between samples.
            const float2 ahead = SkorraPolylinePointAtArc(line.points, line.cumulative, line.closed,
                                                          std::min(total, u * total + total / (4.0f * k)));
            const float2 normal = normalOf(ahead - p);
            // The width runs evenly from start to end, with 0.75 pixels added on each side: widths
            // 4 and 8 give 3 + 0.75 = 3.75 halfway along.
            const float halfWidth = (widths.start + (widths.end - widths.start) * u) * 0.5f + 0.75f;
            const float2 left = p + normal * halfWidth;
            const float2 right = p - normal * halfWidth;
            strip.push_back({left.x, left.y, 0.0f, 0.0f});
            strip.push_back({right.x, right.y, 0.0f, 0.0f});
        }
        return strip;
    };
    drawPaired(encoder, morphPipeline, morphedModels(m), band(lineNow, now), band(lineBefore, before),
               GPUPrimitiveType::triangleStrip);
}

// Draws a band along each rounded corner that changes while the layer morphs. The arc of the
// current shape is paired with the arc of the same index in the previous one, and both are sampled
// at the same curve parameters so that their vertices correspond.
void SkorraEncodeCornerFilletVelocity(std::span<const QVBezierPath> layers, GPURenderCommandEncoder& encoder,
                                      std::size_t index, const std::shared_ptr<GPURenderPipelineState>& morphPipeline,
                                      const SkorraTimelineOverride* timelineOverride, double fraction,
                                      double previousFraction, const SkorraImageGeometry& image) {
    const auto found = vectorMotionOf(layers, index, morphPipeline, timelineOverride, fraction, previousFraction, image);
    if (!found) return;
    const Motion& m = *found;
    const auto [arcsNow, arcsBefore] = morphingFillets(m);
    if (arcsNow.empty()) return;
    float strokeWidth = m.layer->strokeWidth;
    if (SkorraStrokeEnabledAtFraction(*m.layer, timelineOverride, fraction)) {
        const SkorraStrokeWidths widths = SkorraStrokeWidthAtFraction(*m.layer, timelineOverride, fraction);
        // The wider end is used for all arcs, so the band is wide enough wherever along the stroke
        // a corner lies.
        strokeWidth = std::max(widths.start, widths.end);
    }
    // A band reaches at least 8 pixels to each side; a stroke 20 wide raises that to 12.
    const float band = std::max(6.0f, strokeWidth * 0.5f) + 2.0f;
    auto strip = [&](const SkorraFilletArc& arc) {
        std::array<float2, kFilletSamples> samples;
        for (std::size_t i = 0; i < kFilletSamples; ++i) {
            // Ten samples lie at 0, 1/9, 2/9 and so on to 1, so both ends of the arc are included.
            samples[i] = working(cubicAt(arc, static_cast<float>(i) / (kFilletSamples - 1)), m.size);
        }
        std::vector<SkorraVelocityVertex> out;
        out.reserve(2 * kFilletSamples);
        for (std::size_t j = 0; j < kFilletSamples; ++j) {
            // The direction is taken between the neighbours on both sides; at the first and last
            // sample the missing neighbour is replaced by the sample itself.
            const float2 normal = normalOf(samples[std::min(j + 1, kFilletSamples - 1)] - samples[j > 0 ? j - 1 : 0]);
            const float2 left = samples[j] + normal * band;
            const float2 right = samples[j] - normal * band;
            out.push_back({left.x, left.y, 0.0f, 0.0f});
            out.push_back({right.x, right.y, 0.0f, 0.0f});
        }
        return out;
    };
    const auto models = morphedModels(m);
    for (std::size_t i = 0; i < arcsNow.size(); ++i) {
        drawPaired(encoder, morphPipeline, models, strip(arcsNow[i]), strip(arcsBefore[i]),
                   GPUPrimitiveType::triangleStrip);
    }
}

// Draws a square over each draw-on marker that moved along the path, paired with a square at its
// earlier place. The tips carry the movement along the path and the two matrices add that of the
// layer.
void SkorraEncodeMarkerVelocity(std::span<const QVBezierPath> layers, GPURenderCommandEncoder& encoder,
                                std::size_t index, const std::shared_ptr<GPURenderPipelineState>& morphPipeline,
                                const SkorraTimelineOverride* timelineOverride, double fraction,
                                double previousFraction, const SkorraImageGeometry& image) {
    if (!morphPipeline || index >= layers.size()) return;
    std::array<SkorraTipPair, 2> tips;
    const std::size_t count =
        SkorraDrawOnTipMotion(layers, index, timelineOverride, tips, fraction, previousFraction, image.width, image.height);
    if (count == 0) return;
    // The tips were measured on this shape, so its centre serves both matrices, and not the centre
    // of the earlier shape.
    const QVBezierPath drawn = SkorraPathDrawnAtFraction(layers[index], fraction);
    auto model = [&](double at) {
        return SkorraLayerModelMatrixAtFraction(layers, index, layers[index], timelineOverride,
                                                SkorraLayerObjectCenter(&drawn), at, {image.width, image.height},
                                                {image.offsetX, image.offsetY});
    };
    const std::pair<float4x4, float4x4> models{model(fraction), model(previousFraction)};
    // Corners in strip order, so four vertices make two triangles.
    auto square = [](float2 p, float s) {
        return std::array<SkorraVelocityVertex, 4>{{{p.x + s, p.y - s, 0, 0},
                                                    {p.x - s, p.y - s, 0, 0},
                                                    {p.x + s, p.y + s, 0, 0},
                                                    {p.x - s, p.y + s, 0, 0}}};
    };
    for (std::size_t i = 0; i < count; ++i) {
        const auto now = square(tips[i].current, tips[i].halfSize);
        // The same half size is used as for the current square, so the pair describes a shift
        // without any scaling.
        const auto before = square(tips[i].previous, tips[i].halfSize);
        drawPaired(encoder, morphPipeline, models, now, before, GPUPrimitiveType::triangleStrip);
    }
}

}  // namespace vantrel
