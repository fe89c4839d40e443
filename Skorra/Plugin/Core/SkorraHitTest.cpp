/*
 * Finds the frontmost layer that covers a point. Layers that can be hit are collected with their
 * draw keys, ordered back to front, and tried from the front until one covers the point. A picture
 * is tested by mapping the point back into its projected rectangle and, on request, reading the
 * alpha there. A vector layer is tessellated again into stroke, markers and fill, and the point is
 * compared with the projected triangles, so the layer's transforms count in both cases. The
 * tessellation buffers are kept per thread.
 */
#include "Skorra/Plugin/Core/SkorraHitTest.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Skorra/Plugin/Core/SkorraImageTexture.hpp"
#include "Skorra/Plugin/Geometry/SkorraDrawOrder.hpp"
#include "Skorra/Plugin/Geometry/SkorraFillLanes.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerProjection.hpp"
#include "Skorra/Plugin/Geometry/SkorraMarkers.hpp"
#include "Skorra/Plugin/Geometry/SkorraRoundedCorners.hpp"
#include "Skorra/Plugin/Geometry/SkorraStrokeLanes.hpp"
#include "Skorra/Plugin/Geometry/SkorraStrokeTessellation.hpp"
#include "VantrelKit/QVProcessState.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {
namespace {

using simd::float2;

// Thin strokes are tested at least this share of the reference height wide.
constexpr float kMinimumHitWidth = 0.024f;
// The comparison is strict, so a picture point with an alpha of 0.04 or less lets the search go on
// to the layers behind.
constexpr float kImageAlphaThreshold = 0.04f;

// Tessellation buffers kept between hit tests; they grow to the largest request and stay.
struct HitScratch {
    std::vector<SkorraStrokeVertex> stroke;
    std::vector<SkorraStrokeVertex> markers;
    SkorraStrokeScratch tessellation;
};

// Each thread has its own set. The next hit test on the thread overwrites the contents, so nothing
// may hold on to them.
HitScratch& scratch() {
    thread_local HitScratch buffers;
    return buffers;
}

// Accepts either winding: p is inside when the three cross products do not differ in sign. For (0,
// 0), (1, 0), (0, 1) and p (0.25, 0.25) they are 0.25, 0.5 and 0.25. Edges count as inside, so a
// point on a shared edge hits both triangles; that is harmless where one hit is enough, but the
// even-odd count needs coversOnce.
bool inTriangle(float2 p, float2 a, float2 b, float2 c) {
    auto cross = [](float2 o, float2 u, float2 v) { return (u.x - o.x) * (v.y - o.y) - (u.y - o.y) * (v.x - o.x); };
    // A triangle collapsed to one point gives three zeros below and would contain every p. The
    // negated comparison rejects a NaN area as well.
    if (!(std::fabs(cross(a, b, c)) > 1e-9f)) return false;  // degenerate
    const float d0 = cross(a, b, p), d1 = cross(b, c, p), d2 = cross(c, a, p);
    return (d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0);
}

// The side of the line from u to v that p lies on, computed the same way whichever way the edge
// runs, so the two triangles that share an edge see exactly opposite values.
float edgeSide(float2 u, float2 v, float2 p) {
    // The end with the lower x, or the lower y when x is equal, is the start, since rounding could
    // differ between the two directions. For p (0.5, 1), the edge (0, 0) to (1, 0) gives 1 and the
    // reverse gives exactly -1.
    const bool ordered = u.x < v.x || (u.x == v.x && u.y < v.y);
    const float2 from = ordered ? u : v;
    const float2 to = ordered ? v : u;
    const float side = (to.x - from.x) * (p.y - from.y) - (to.y - from.y) * (p.x - from.x);
    return ordered ? side : -side;
}

// Whether the triangle covers p as a rasteriser does: inside, or on an edge the triangle owns, so a
// point on an edge two fan triangles share is counted once and the even-odd count stays right.
bool coversOnce(float2 p, float2 a, float2 b, float2 c) {
    const float area = edgeSide(a, b, c);
    if (!(std::fabs(area) > 1e-9f)) return false;  // degenerate
    // Swapping two corners makes the area positive, so inside means a side of zero or more for all
    // three edges, and the ownership rule below can rely on one winding.
    if (area < 0) std::swap(b, c);
    for (const auto& [u, v] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) {
        const float side = edgeSide(u, v, p);
        if (side < 0) return false;
        const float2 d = v - u;
        // A triangle owns the edges that run towards lower y, and level edges that run towards
        // higher x. Neighbours on opposite sides run their shared edge in opposite directions, so
        // one accepts it: (0, 1) to (0, 0) is owned, (0, 0) to (0, 1) is not.
        if (side == 0 && !(d.y < 0 || (d.y == 0 && d.x > 0))) return false;  // an edge of the neighbour
    }
    return true;
}

bool takesPart(const QVBezierPath& layer, const std::set<std::string>* excluded, bool filter,
               std::span<const QVLane> laneSchema, double fraction) {
    if (layer.hidden || layer.isGroup || layer.locked) return false;
    if (excluded && excluded->contains(layer.layerID)) return false;
    // The filter skips layers without animation text, layers for which SkorraLayerHasConstant is
    // true, and negative fractions. For the rest, one enabled lane visible at the fraction is
    // enough; text that yields no timeline, or no enabled lane, drops the layer.
    if (filter && fraction >= 0.0 && !SkorraLayerHasConstant(&layer, laneSchema) && !layer.animationJSON.empty()) {
        const auto timeline = QVTimeline::timelineFromJSON(layer.animationJSON);
        const double frame = QVProcessFrameDurationSeconds();
        const bool visible = timeline && std::any_of(timeline->lanes.begin(), timeline->lanes.end(), [&](const QVLane& lane) {
                                 return lane.enabled && QVLaneVisibleAtFraction(lane, fraction, frame);
                             });
        if (!visible) return false;
    }
    // imageHit dereferences rectShape() on the strength of this check.
    if (layer.isImage) return !layer.imagePath.empty() && layer.rectShape().has_value();
    const double f = std::max(fraction, 0.0);
    return layer.count() >= 2 &&
           (SkorraStrokeEnabledAtFraction(layer, nullptr, f) || SkorraFillEnabledAtFraction(layer, nullptr, f));
}

bool imageHit(std::span<const QVBezierPath> layers, const QVBezierPath& layer, bool alphaTest, double fraction,
              float aspect, float2 point) {
    const QVShape rect = *layer.rectShape();
    // The context pivots about the layer's centre, which for a picture is its rectangle's.
    const SkorraProjCtx context = SkorraProjCtxMake(layers, &layer, fraction, aspect);
    // The corners go round the rectangle from (min x, max y). Their order decides which way uv
    // runs, and the alpha is read at that uv, so another order would sample the wrong part of the
    // picture.
    const float2 a = SkorraProjectWithCtx(&context, {rect.min.x, rect.max.y});
    const float2 b = SkorraProjectWithCtx(&context, {rect.max.x, rect.max.y});
    const float2 c = SkorraProjectWithCtx(&context, {rect.max.x, rect.min.y});
    const float2 d = SkorraProjectWithCtx(&context, {rect.min.x, rect.min.y});
    float2 uv;
    if (!SkorraInvBilinear(uv, point, a, b, c, d)) return false;
    // Without alphaTest the whole projected rectangle counts, transparent parts included, and the
    // picture is not sampled.
    return !alphaTest || SkorraSampleImageAlpha(layer.imagePath, uv.x, uv.y) > kImageAlphaThreshold;
}

bool vectorHit(std::span<const QVBezierPath> layers, const QVBezierPath& layer, double fraction, float aspect,
               float2 point, float referenceHeight) {
    // Rounded corners are expanded for tessellation only; the projection below still takes the
    // layer itself, so its pivot does not depend on the expansion.
    const QVBezierPath path = layer.hasCornerRadii() ? SkorraPathByExpandingCorners(layer, aspect) : layer;
    if (path.count() < 2) return false;
    const double f = std::max(fraction, 0.0);
    const SkorraProjCtx context = SkorraProjCtxMake(layers, &layer, fraction, aspect);
    // A height of 1 or less, or NaN, falls back to 1000; with an aspect of 1.5 the frame is then
    // 1500 wide.
    const float P = referenceHeight > 1.0f ? referenceHeight : 1000.0f;
    const float frameWidth = aspect * P;
    // Tessellated pixels (origin at the centre) to drawing-area coordinates, shown through the
    // layer's transforms, x stretched by the aspect so triangles keep their shape.
    auto shown = [&](float vx, float vy) {
        const float2 q = SkorraProjectWithCtx(&context, {vx / frameWidth + 0.5f, vy / P + 0.5f});
        return float2{q.x * aspect, q.y};
    };
    // The point gets the same stretch as the vertices. In a 1500 by 1000 frame and without
    // transforms, the vertex (375, 0) is shown at (1.125, 0.5), which is where the point (0.75,
    // 0.5) lands too.
    const float2 target{point.x * aspect, point.y};
    HitScratch& buffers = scratch();

    if (SkorraStrokeEnabledAtFraction(layer, nullptr, f)) {
        const SkorraStrokeWidths widths = SkorraStrokeWidthAtFraction(layer, nullptr, f);
        const SkorraStrokeCapJoin capJoin = SkorraStrokeCapJoinAtFraction(layer, nullptr, f);
        const float least = kMinimumHitWidth * P;
        // At a height of 1000 the least width is 24, so a stroke 4 wide is tested as 24 wide. NaN
        // is handled apart because std::max(w, least) would return it.
        auto raised = [least](float w) { return std::isnan(w) ? least : std::max(w, least); };
        const std::size_t capacity = SkorraStrokeVertexCapacity(path);
        if (capacity >= 3) {
            if (buffers.stroke.size() < capacity) buffers.stroke.resize(capacity);
            const std::size_t n = SkorraTessellateStrokeScratch(
                path, capJoin.cap, capJoin.join, std::span(buffers.stroke).first(capacity), &buffers.tessellation,
                raised(widths.start), raised(widths.end), frameWidth, P);
            // The stroke is a triangle strip: each vertex from the third on forms a triangle with
            // the two before it. The winding alternates along a strip, which inTriangle allows.
            for (std::size_t k = 2; n >= 3 && k < n; ++k) {
                const SkorraStrokeVertex& v0 = buffers.stroke[k - 2];
                const SkorraStrokeVertex& v1 = buffers.stroke[k - 1];
                const SkorraStrokeVertex& v2 = buffers.stroke[k];
                if (inTriangle(target, shown(v0.x, v0.y), shown(v1.x, v1.y), shown(v2.x, v2.y))) return true;
            }
        }
        const SkorraStrokeMarkers markers = SkorraStrokeMarkersAtFraction(layer, nullptr, f);
        if (markers.startKind != kSkorraMarkerNone || markers.endKind != kSkorraMarkerNone) {
            const std::size_t markerCapacity = SkorraMarkerVertexCapacity();
            if (buffers.markers.size() < markerCapacity) buffers.markers.resize(markerCapacity);
            // A marker's size is a multiple of the stroke width at its end. The true widths are
            // used, not the raised ones, so size 3 on a width of 4 is tested at 12, not 72.
            const std::size_t m = SkorraTessellateMarkers(
                path, markers.startKind, markers.endKind, std::span(buffers.markers).first(markerCapacity), frameWidth,
                P, markers.startSize * widths.start, markers.endSize * widths.end, widths.start, widths.end, 0, 0);
            // Markers are separate triangles, three vertices each. Adding 2 to k avoids m - 2,
            // which would wrap round for an m below 2.
            for (std::size_t k = 0; k + 2 < m; k += 3) {
                const SkorraStrokeVertex& v0 = buffers.markers[k];
                const SkorraStrokeVertex& v1 = buffers.markers[k + 1];
                const SkorraStrokeVertex& v2 = buffers.markers[k + 2];
                if (inTriangle(target, shown(v0.x, v0.y), shown(v1.x, v1.y), shown(v2.x, v2.y))) return true;
            }
        }
    }
    if (SkorraFillEnabledAtFraction(layer, nullptr, f)) {
        // A fan's triangles can overlap and reach outside a concave outline, so one covering
        // triangle proves nothing and all are counted: a point under two is in a hole, a point
        // under three is inside.
        const std::vector<SkorraFillVertex> fan = SkorraBuildFillFan(path, frameWidth, P);
        std::size_t covering = 0;
        for (std::size_t k = 0; k + 2 < fan.size(); k += 3) {
            if (coversOnce(target, shown(fan[k].x, fan[k].y), shown(fan[k + 1].x, fan[k + 1].y),
                           shown(fan[k + 2].x, fan[k + 2].y))) {
                ++covering;
            }
        }
        if (covering % 2 == 1) return true;  // even-odd, as the fill is drawn
    }
    return false;
}

}  // namespace

std::optional<std::string> SkorraHitTestLayerID(std::span<const QVBezierPath> layers, bool alphaTest,
                                                const std::set<std::string>* excluded, bool animatedVisibilityFilter,
                                                std::span<const QVLane> laneSchema, double fraction, float aspect,
                                                float x, float y, float referenceHeight) {
    std::vector<std::int64_t> candidates;
    std::vector<SkorraDrawKey> keys;
    const float width = aspect > 0.0f ? aspect : 1.0f;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (!takesPart(layers[i], excluded, animatedVisibilityFilter, laneSchema, fraction)) continue;
        // Both lists grow together, so a key and its layer share a position; skipped layers appear
        // in neither.
        candidates.push_back(static_cast<std::int64_t>(i));
        keys.push_back(SkorraLayerComposedDrawKey(layers, i, nullptr, fraction, {width, 1.0f}, {0.0f, 0.0f}));
    }
    if (candidates.empty()) return std::nullopt;
    std::vector<std::int64_t> order(candidates.size());
    // The order receives indices into layers, not positions in candidates. The last argument grows
    // with a wide frame: 0.02 up to an aspect of 1, and 0.03 at 1.5.
    SkorraOrderDrawablesBackToFront(candidates, keys, order, aspect > 0.0f ? 0.02f * std::max(aspect, 1.0f) : 0.02f);
    const float2 point{x, y};
    // The front is the end of the order.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const QVBezierPath& layer = layers[static_cast<std::size_t>(*it)];
        const bool hit = layer.isImage ? imageHit(layers, layer, alphaTest, fraction, aspect, point)
                                       : vectorHit(layers, layer, fraction, aspect, point, referenceHeight);
        if (hit) return layer.layerID;
    }
    return std::nullopt;
}

}  // namespace vantrel
