/*
 * Turns corner radii into cubic fillets and places the on-screen handle that adjusts a radius.
 * Positions are first scaled by the aspect so that x and y share one unit, worked on there, and
 * scaled back on output. The expanded path and the arc list get their fillets from the same
 * helper, so they agree on which corners are rounded and how far. The handle uses the same corner
 * measurements, but on projected points, and reports a scale that leads from shown radii back to
 * stored ones.
 */
#include "Skorra/Plugin/Geometry/SkorraRoundedCorners.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace vantrel {
namespace {

using simd::float2;

// Angles are measured between the directions to the two neighbours, so a straight run is pi, where
// the two directions cancel and leave no bisector.
constexpr double kStraightLimit = std::numbers::pi - 0.001;
// An unrounded anchor this close to straight (about 160 degrees) offers no radius handle.
constexpr double kWidgetStraightLimit = 2.7925926466756543;
// Keeps the handle off the anchor: at radius zero it sits this far along the bisector.
constexpr float kWidgetOffset = 0.05f;

float dot(float2 a, float2 b) {
    return a.x * b.x + a.y * b.y;
}
float length(float2 v) {
    return std::sqrt(dot(v, v));
}

// A corner seen from its anchor: the directions and distances to both neighbours, the direction
// halfway between them, and the angle they enclose in radians. For a corner at (0, 0) with
// neighbours at (1, 0) and (0, 2), the angle is pi / 2, the distances are 1 and 2, and the
// bisector is about (0.707, 0.707).
struct CornerGeometry {
    float2 toPrevious;  // unit
    float2 toNext;      // unit
    float2 bisector;    // unit
    float distancePrevious = 0.0f;
    float distanceNext = 0.0f;
    double angle = 0.0;
};

std::optional<CornerGeometry> cornerGeometry(float2 previous, float2 corner, float2 next) {
    const float2 d1 = previous - corner;
    const float2 d2 = next - corner;
    const float l1 = length(d1);
    const float l2 = length(d2);
    // Written as negated comparisons so that NaN lengths are rejected too, along with neighbours
    // that lie on the corner.
    if (!(l1 >= 1e-6f) || !(l2 >= 1e-6f))
        return std::nullopt;
    CornerGeometry g;
    g.toPrevious = d1 * (1.0f / l1);
    g.toNext = d2 * (1.0f / l2);
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos would give
    // NaN.
    g.angle = std::acos(std::clamp(static_cast<double>(dot(g.toPrevious, g.toNext)), -1.0, 1.0));
    const float2 sum = g.toPrevious + g.toNext;
    const float sumLength = length(sum);
    // Edges folded onto each other and edges in one line both have no usable fillet; the length
    // test guards the division below.
    if (g.angle < 0.001 || g.angle > kStraightLimit || sumLength < 1e-6f)
        return std::nullopt;
    g.bisector = sum * (1.0f / sumLength);
    g.distancePrevious = l1;
    g.distanceNext = l2;
    return g;
}

// The result is later divided by, so zero, negative and NaN aspects become 1.
float positiveAspect(float aspect) {
    return aspect > 0.0f ? aspect : 1.0f;
}

// In plain layer coordinates a unit of x and a unit of y differ in shown length, and a round
// fillet would come out as an ellipse.
float2 toAspect(QVFloat2 point, float aspect) {
    return {point.x * aspect, point.y};
}

// Indices of an anchor's neighbours inside its contour, wrapping at the contour's ends.
struct Neighbours {
    std::size_t previous;
    std::size_t next;
};

// Expects a contour with at least one point. In a contour at 3 with length 4, anchor 3 has
// neighbours 6 and 4, and anchor 6 has 5 and 3.
Neighbours neighboursIn(QVIndexRange contour, std::size_t index) {
    const std::size_t first = contour.location;
    const std::size_t last = contour.location + contour.length - 1;
    return {index == first ? last : index - 1, index == last ? first : index + 1};
}

// With several contours each one counts as closed, whatever the path's own flag says.
bool contourTreatedClosed(const QVBezierPath& path) {
    return path.closed() || path.contourCount() > 1;
}

// One rounded corner: its fillet's two end points and handle length, aspect space.
struct Fillet {
    CornerGeometry geometry;
    float2 start;  // on the edge toward the previous point
    float2 end;    // on the edge toward the next point
    float handle = 0.0f;
};

std::optional<Fillet> filletAt(const QVBezierPath& path, QVIndexRange contour, std::size_t index, bool closedContour,
                               float aspect) {
    if (contour.length <= 2)
        return std::nullopt;
    const float radius = path.cornerRadiusAtIndex(index);
    if (!(radius > 0.0f))
        return std::nullopt;
    // The ends of an open contour have an edge on one side only, so there is no corner to round.
    if (!closedContour && (index == contour.location || index == contour.location + contour.length - 1)) {
        return std::nullopt;
    }
    const Neighbours n = neighboursIn(contour, index);
    const float2 corner = toAspect(path.pointAtIndex(index).position, aspect);
    const auto geometry = cornerGeometry(toAspect(path.pointAtIndex(n.previous).position, aspect), corner,
                                         toAspect(path.pointAtIndex(n.next).position, aspect));
    if (!geometry)
        return std::nullopt;
    // A fillet of radius r touches the edges at r / tan(angle / 2) from the corner. That distance
    // is capped at half the shorter edge, so that fillets on neighbouring corners cannot overlap.
    // At a right angle with edges 1 and 2 and radius 0.8, the tangent is 1 and the cap gives 0.5.
    const double halfTangent = std::tan(geometry->angle / 2.0);
    const double tangentDistance =
        halfTangent < 1e-6
            ? 0.0
            : std::min(std::min(geometry->distancePrevious, geometry->distanceNext) / 2.0, radius / halfTangent);
    // Worked out again from the capped distance, so in that example the radius really drawn is 0.5
    // and not 0.8.
    const double filletRadius = tangentDistance * halfTangent;
    Fillet fillet;
    fillet.geometry = *geometry;
    fillet.start = corner + geometry->toPrevious * static_cast<float>(tangentDistance);
    fillet.end = corner + geometry->toNext * static_cast<float>(tangentDistance);
    // The usual cubic approximation of a circular arc, which turns through pi minus the corner
    // angle. For the right angle, 4/3 * tan(pi / 8) is about 0.552, and times 0.5 gives a handle
    // of about 0.276.
    fillet.handle = static_cast<float>(4.0 / 3.0 * std::tan((std::numbers::pi - geometry->angle) / 4.0) * filletRadius);
    return fillet;
}

QVFloat2 fromAspect(float2 point, float aspect) {
    return {point.x / aspect, point.y};
}

}  // namespace

QVBezierPath SkorraPathByExpandingCorners(const QVBezierPath& path, float aspect) {
    QVBezierPath expanded = path;
    if (!path.hasCornerRadii() || path.count() <= 2)
        return expanded;
    aspect = positiveAspect(aspect);
    const bool closedContour = contourTreatedClosed(path);
    std::vector<QVBezierPoint> points;
    std::vector<std::uint32_t> starts;
    points.reserve(path.count() * 2);
    for (std::size_t c = 0; c < path.contourCount(); ++c) {
        const QVIndexRange contour = path.contourRangeAtIndex(c);
        // The first contour begins at 0 without an entry. Later starts are taken from the new
        // list, since each fillet before them has added a point.
        if (c > 0)
            starts.push_back(static_cast<std::uint32_t>(points.size()));
        for (std::size_t index = contour.location; index < contour.location + contour.length; ++index) {
            const auto fillet = filletAt(path, contour, index, closedContour, aspect);
            if (!fillet) {
                points.push_back(path.pointAtIndex(index));
                continue;
            }
            // Both handles point from the fillet's ends toward the old corner, against the
            // directions to the neighbours. The outer handles stay empty, which leaves the edges
            // beside the fillet straight.
            const float2 startHandle = fillet->geometry.toPrevious * -fillet->handle;
            const float2 endHandle = fillet->geometry.toNext * -fillet->handle;
            points.push_back(
                {fromAspect(fillet->start, aspect), {}, fromAspect(startHandle, aspect), kQVPointTypeSmooth});
            points.push_back({fromAspect(fillet->end, aspect), fromAspect(endHandle, aspect), {}, kQVPointTypeSmooth});
        }
    }
    expanded.setBezierPoints(points, path.closed());
    if (!starts.empty())
        expanded.setContourStarts(starts);
    return expanded;
}

std::size_t SkorraPathFilletArcs(const QVBezierPath& path, std::span<SkorraFilletArc> arcs, float aspect) {
    if (!path.hasCornerRadii() || path.count() <= 2)
        return 0;
    aspect = positiveAspect(aspect);
    const bool closedContour = contourTreatedClosed(path);
    std::size_t written = 0;
    for (std::size_t c = 0; c < path.contourCount(); ++c) {
        const QVIndexRange contour = path.contourRangeAtIndex(c);
        for (std::size_t index = contour.location; index < contour.location + contour.length; ++index) {
            // A full span ends the walk, so the return value never exceeds its size and further
            // fillets are left out.
            if (written >= arcs.size())
                return written;
            const auto fillet = filletAt(path, contour, index, closedContour, aspect);
            if (!fillet)
                continue;
            // Unlike the handles of the expanded path, these are absolute control points.
            const float2 control1 = fillet->start - fillet->geometry.toPrevious * fillet->handle;
            const float2 control2 = fillet->end - fillet->geometry.toNext * fillet->handle;
            auto layerPoint = [aspect](float2 p) { return float2{p.x / aspect, p.y}; };
            arcs[written++] = {layerPoint(fillet->start), layerPoint(control1), layerPoint(control2),
                               layerPoint(fillet->end)};
        }
    }
    return written;
}

SkorraCornerWidget SkorraCornerWidgetObj(std::span<const QVBezierPath> layers, const QVBezierPath& layer,
                                         std::size_t anchorIndex, double fraction, float aspect) {
    const SkorraProjCtx context = SkorraProjCtxMake(layers, &layer, fraction, aspect);
    return SkorraCornerWidgetObjCtx(layer, anchorIndex, &context);
}

SkorraCornerWidget SkorraCornerWidgetObjCtx(const QVBezierPath& layer, std::size_t anchorIndex,
                                            const SkorraProjCtx* context) {
    SkorraCornerWidget widget;
    if (layer.count() <= 2 || !context || anchorIndex >= layer.count())
        return widget;
    const float aspect = positiveAspect(context->aspect);

    // Starts as the whole path, and is narrowed to the contour that holds the anchor.
    QVIndexRange contour{0, layer.count()};
    for (std::size_t c = 0; c < layer.contourCount(); ++c) {
        const QVIndexRange range = layer.contourRangeAtIndex(c);
        if (anchorIndex >= range.location && anchorIndex < range.location + range.length)
            contour = range;
    }
    const bool singleOpen = layer.contourCount() == 1 && !layer.closed();
    if (singleOpen && (anchorIndex == contour.location || anchorIndex == contour.location + contour.length - 1)) {
        return widget;
    }
    if (contour.length <= 2)
        return widget;

    const Neighbours n = neighboursIn(contour, anchorIndex);
    const QVBezierPoint anchor = layer.pointAtIndex(anchorIndex);
    const float2 corner = toAspect(anchor.position, aspect);
    const float2 previous = toAspect(layer.pointAtIndex(n.previous).position, aspect);
    const float2 next = toAspect(layer.pointAtIndex(n.next).position, aspect);
    // Both lengths are divisors in the scale further down.
    if (length(previous - corner) < 1e-6f || length(next - corner) < 1e-6f)
        return widget;

    // The handle is placed where the layer is shown, so the corner is measured on projected
    // points, again with x scaled by the aspect.
    auto projected = [&](QVFloat2 point) {
        const float2 shown = SkorraProjectWithCtx(context, {point.x, point.y});
        return float2{shown.x * aspect, shown.y};
    };
    const float2 shownCorner = projected(anchor.position);
    const float2 shownPrevious = projected(layer.pointAtIndex(n.previous).position);
    const float2 shownNext = projected(layer.pointAtIndex(n.next).position);
    const auto geometry = cornerGeometry(shownPrevious, shownCorner, shownNext);
    if (!geometry)
        return widget;

    const float radius = layer.cornerRadiusAtIndex(anchorIndex);
    // The tests in this block apply to unrounded anchors only; one that already has a radius keeps
    // its handle, so the radius can still be changed.
    if (radius <= 1e-5f) {
        if (geometry->angle > kWidgetStraightLimit)
            return widget;
        const float2 in{anchor.inHandle.x, anchor.inHandle.y};
        const float2 out{anchor.outHandle.x, anchor.outHandle.y};
        const float inLength = length(in);
        const float outLength = length(out);
        // A smooth anchor (handles pointing apart) has no corner to round.
        if (inLength > 1e-5f && outLength > 1e-5f && dot(in, out) / (inLength * outLength) < -0.95f)
            return widget;
    }

    // The same cap as for the fillet, here in shown lengths: at a right angle with shown edges of
    // 0.4 and 0.6 it is 0.2.
    const float maxRadius = static_cast<float>(std::tan(geometry->angle / 2.0)) *
                            std::min(geometry->distancePrevious, geometry->distanceNext) / 2.0f;
    // Shown length per layer length along each edge. The two can differ under a transform, and the
    // smaller is used. With a scale of 2, a stored radius of 0.1 is shown as 0.2.
    float scale = std::min(geometry->distancePrevious / length(previous - corner),
                           geometry->distanceNext / length(next - corner));
    if (!(scale >= 1e-6f))
        scale = 1.0f;
    const float shownRadius = radius * scale;
    const float2 position = shownCorner + geometry->bisector * (std::min(shownRadius, maxRadius) + kWidgetOffset);

    widget.valid = true;
    widget.position = {position.x / aspect, position.y};
    // Corner and bisector stay in aspect space, while the position above is returned with its x
    // divided by the aspect.
    widget.corner = shownCorner;
    widget.bisector = geometry->bisector;
    widget.offset = kWidgetOffset;
    widget.maxRadius = maxRadius;
    widget.inverseScale = 1.0f / scale;
    // The tolerance absorbs rounding at the cap; the second test keeps an unrounded corner from
    // counting as maxed when its cap is close to zero.
    widget.maxed = shownRadius >= maxRadius - 1e-4f && shownRadius > 1e-5f;
    return widget;
}

}  // namespace vantrel
