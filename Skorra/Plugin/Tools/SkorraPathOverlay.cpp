/*
 * Turns path geometry into drawing calls on a surface, projecting each position through the
 * enclosing layers on the way. Curves are sampled in the path's own coordinates and projected
 * point by point afterwards. The path-edit overlay builds on the outline and then adds handles,
 * anchors, widgets and marquee, in that order. Nothing is kept between calls.
 */
#include "Skorra/Plugin/Tools/SkorraPathOverlay.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Skorra/Plugin/Geometry/SkorraLayerProjection.hpp"
#include "Skorra/Plugin/Geometry/SkorraRoundedCorners.hpp"
#include "Skorra/Plugin/Tools/SkorraPathEditGeometry.hpp"

namespace vantrel {
namespace {

using simd::float2;

float2 toFloat2(QVFloat2 p) { return {p.x, p.y}; }

// Enough samples for a smooth outline without flooding the surface for long paths.
std::size_t samplesPerSegment(std::size_t pointCount) {
    // The sample count falls as the path grows: 10 points give the cap of 16 per segment, 100 give
    // 12, 250 give 5, and anything longer gives 2. The count must not be 0, which the caller's
    // check for two points ensures.
    if (pointCount > 250) return 2;
    return static_cast<std::size_t>(std::clamp(std::lround(1200.0 / static_cast<double>(pointCount)), 3L, 16L));
}

}  // namespace

void SkorraDrawPathOutline(SkorraPenSurface& surface, std::span<const QVBezierPath> layers,
                           const QVBezierPath& geometry, bool colored, double fraction, float aspect,
                           SkorraPenColor color) {
    // Expansion can change the number of points, so from here on counts, contour ranges and the
    // projection context all refer to `expanded`, not to `geometry`.
    const QVBezierPath expanded = SkorraPathByExpandingCorners(geometry, aspect);
    const std::size_t n = expanded.count();
    if (n < 2) return;
    const SkorraProjCtx context = SkorraProjCtxMake(layers, &expanded, fraction, aspect);
    const std::size_t samples = samplesPerSegment(n);
    std::vector<float2> points;
    for (std::size_t c = 0; c < expanded.contourCount(); ++c) {
        const QVIndexRange range = expanded.contourRangeAtIndex(c);
        if (range.length < 2) continue;
        const std::size_t segments = expanded.closed() ? range.length : range.length - 1;
        points.clear();
        points.reserve(segments * samples + 2);
        // Drops a sample closer than about 3e-5 to the last one kept, so coincident anchors don't
        // produce zero-length pieces. The distance is taken before projection.
        auto keep = [&](QVFloat2 p) {
            const float2 q = toFloat2(p);
            if (!points.empty()) {
                const float dx = q.x - points.back().x;
                const float dy = q.y - points.back().y;
                if (dx * dx + dy * dy < 1e-9f) return;
            }
            points.push_back(q);
        };
        for (std::size_t s = 0; s < segments; ++s) {
            const std::size_t from = range.location + s;
            // The modulo leads the last segment of a closed contour back to that contour's own
            // first point, not to the path's.
            const std::size_t to = range.location + (s + 1) % range.length;
            for (std::size_t j = 0; j < samples; ++j) {
                keep(expanded.evaluatePointAtIndex(from, to, static_cast<float>(j) / static_cast<float>(samples)));
            }
        }
        // Each segment stops short of its end, because the next segment's first sample supplies
        // it. The last one has no successor, so a closed contour repeats its first point and an
        // open one evaluates its final segment at 1.
        if (expanded.closed()) {
            if (!points.empty()) points.push_back(points.front());
        } else {
            const std::size_t last = range.location + range.length - 2;
            points.push_back(toFloat2(expanded.evaluatePointAtIndex(last, last + 1, 1.0f)));
        }
        for (float2& p : points) p = SkorraProjectWithCtx(&context, p);
        if (points.size() < 2) continue;
        if (colored) {
            surface.penDrawColoredCurve(points, color);
        } else {
            surface.penDrawCurve(points);
        }
    }
}

void SkorraDrawPathEditOSC(SkorraPenSurface& surface, std::span<const QVBezierPath> layers,
                           const QVBezierPath& geometry, const SkorraPathEditOverlay& overlay, double fraction,
                           float aspect) {
    SkorraDrawPathOutline(surface, layers, geometry, false, fraction, aspect, {});
    // Built on the unexpanded geometry, because the loops below use its anchor indices, which are
    // also the ones in `selectedAnchors`.
    const SkorraProjCtx context = SkorraProjCtxMake(layers, &geometry, fraction, aspect);
    for (std::size_t i = 0; i < geometry.count(); ++i) {
        if (geometry.cornerRadiusAtIndex(i) > 0) continue;  // a rounded corner shows its widget instead
        const QVBezierPoint point = geometry.pointAtIndex(i);
        const float2 anchor = SkorraProjectWithCtx(&context, toFloat2(point.position));
        for (const QVFloat2 handle : {point.inHandle, point.outHandle}) {
            if (!SkorraHandleExists(handle)) continue;
            surface.penDrawHandle(anchor, SkorraProjectWithCtx(&context, {point.position.x + handle.x,
                                                                          point.position.y + handle.y}));
        }
    }
    // A separate loop after the handles, so that every dot is issued after all handle lines.
    for (std::size_t i = 0; i < geometry.count(); ++i) {
        const bool active = overlay.selectedAnchors && overlay.selectedAnchors->contains(i);
        surface.penDrawDot(SkorraProjectWithCtx(&context, toFloat2(geometry.pointAtIndex(i).position)), overlay.ghost,
                           false, active);
    }
    if (!overlay.ghost && overlay.cornerWidgets) {
        for (std::size_t i = 0; i < geometry.count(); ++i) {
            const SkorraCornerWidget widget = SkorraCornerWidgetObjCtx(geometry, i, &context);
            if (widget.valid) surface.penDrawRing(widget.position, widget.maxed);
        }
    }
    if (overlay.showMarquee) surface.penDrawMarqueeRect(overlay.marqueeRect);
}

void SkorraDrawLayerBoxOSC(SkorraPenSurface& surface, std::span<const QVBezierPath> layers, const QVBezierPath* layer,
                           double fraction, float aspect) {
    if (!layer) return;
    const auto box = layer->rectShape();
    const float2 low = box ? toFloat2(box->min) : float2{0, 0};
    const float2 high = box ? toFloat2(box->max) : float2{1, 1};
    // Listed around the perimeter rather than row by row, so joining them in order gives a box and
    // not a crossed shape.
    const float2 corners[4] = {low, {high.x, low.y}, high, {low.x, high.y}};
    float2 loop[5];
    SkorraProjectLayerPointsObj(layers, layer, corners, loop, 4, fraction, aspect);
    // Only four corners are projected; the fifth entry repeats the first to close the loop.
    loop[4] = loop[0];
    surface.penDrawSnappedLoop(loop, SkorraPenColor{1, 1, 1, 0.5f});
}

}  // namespace vantrel
