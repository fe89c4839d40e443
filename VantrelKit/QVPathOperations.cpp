/*
 * Turns layers of Bezier paths into new layers of straight-edged rings, either by combining filled
 * shapes or by outlining strokes. Both take the same route: contours are sampled into polylines,
 * the polygon library does the geometry, and the rings are put into a copy of a source layer that
 * supplies the style. The scales used for sampling and for building the layer must be equal, since
 * the second step divides out what the first multiplied in.
 */
#include "VantrelKit/QVPathOperations.hpp"

#include <algorithm>
#include <cmath>

#include "Platform/Geometry/PolygonClipping.hpp"

namespace vantrel {
namespace {

constexpr int kCurveSteps = 16;
constexpr double kMiterLimit = 4.0;
// Round joins and caps stay within a quarter pixel of the true arc.
constexpr double kArcTolerancePixels = 0.25;

// A segment bends when either end has a nonzero handle reaching into it. Handles on points that
// are not smooth are ignored, so such a segment stays one straight edge.
bool curved(const QVBezierPoint& from, const QVBezierPoint& to) {
    const bool outHandle = from.type == kQVPointTypeSmooth && (from.outHandle.x != 0.0f || from.outHandle.y != 0.0f);
    const bool inHandle = to.type == kQVPointTypeSmooth && (to.inHandle.x != 0.0f || to.inHandle.y != 0.0f);
    return outHandle || inHandle;
}

// Each contour as a polyline (closed ones without repeating their first point), coordinates scaled.
std::vector<Polygon> flattened(const QVBezierPath& path, bool closed, double scaleX, double scaleY) {
    std::vector<Polygon> contours;
    for (std::size_t c = 0; c < path.contourCount(); ++c) {
        const QVIndexRange range = path.contourRangeAtIndex(c);
        Polygon polygon;
        // A closed contour has one more segment than an open one, from its last point back to its
        // first: 4 points give 4 segments closed and 3 open.
        const std::size_t segments = closed ? range.length : (range.length > 0 ? range.length - 1 : 0);
        for (std::size_t i = 0; i < range.length; ++i) {
            const std::size_t index = range.location + i;
            const QVFloat2 p = path.pointAtIndex(index).position;
            polygon.push_back({p.x * scaleX, p.y * scaleY});
            if (i >= segments) continue;
            const std::size_t next = range.location + (i + 1) % range.length;
            if (!curved(path.pointAtIndex(index), path.pointAtIndex(next))) continue;
            // Only inner samples are added, since both ends are contour points themselves. A
            // closed contour of 4 points with one curved segment becomes 4 + 15 = 19 points.
            for (int step = 1; step < kCurveSteps; ++step) {
                const QVFloat2 q = path.evaluatePointAtIndex(index, next, static_cast<float>(step) / kCurveSteps);
                polygon.push_back({q.x * scaleX, q.y * scaleY});
            }
        }
        if (polygon.size() >= 2) contours.push_back(std::move(polygon));
    }
    return contours;
}

// A new layer with `style`'s look and frame, holding the rings as closed straight contours.
QVBezierPath layerFromRings(const QVBezierPath& style, const std::vector<Polygon>& rings, double scaleX,
                            double scaleY) {
    QVBezierPath result = style;
    // The copy brings along the source layer's identity and data tied to its old geometry, so
    // these are dropped before the new points go in.
    result.layerID = QVBezierPath().layerID;
    result.animationJSON.clear();
    result.geometrySnapshot = nullptr;
    result.morphTargets.clear();
    result.shape.reset();
    std::vector<QVBezierPoint> points;
    std::vector<std::uint32_t> starts;
    for (const Polygon& ring : rings) {
        // The first contour's start at 0 is left out: rings of 4, 3 and 5 points give starts 4 and
        // 7.
        if (!points.empty()) starts.push_back(static_cast<std::uint32_t>(points.size()));
        for (const PolygonPoint& p : ring) {
            points.push_back(QVBezierPoint{{static_cast<float>(p.x / scaleX), static_cast<float>(p.y / scaleY)},
                                           {},
                                           {},
                                           kQVPointTypeCorner});
        }
    }
    result.setBezierPoints(points, true);
    result.setContourStarts(starts);
    return result;
}

}  // namespace

std::optional<QVBezierPath> QVPathBooleanApply(std::span<const QVBezierPath> paths, int operation) {
    if (paths.size() < 2 || operation < kQVPathBooleanUnion || operation > kQVPathBooleanExclude) return std::nullopt;
    const auto kind = static_cast<PolygonBooleanOperation>(operation);
    // Each shape by itself, as it fills; then combined one after another.
    std::vector<Polygon> combined = polygonSimplified(flattened(paths[0], true, 1.0, 1.0), PolygonFillRule::evenOdd);
    for (std::size_t i = 1; i < paths.size(); ++i) {
        const std::vector<Polygon> next = polygonSimplified(flattened(paths[i], true, 1.0, 1.0), PolygonFillRule::evenOdd);
        // Each result feeds the next step, so Subtract on three shapes gives (first - second) -
        // third, and Exclude keeps an area that all three cover.
        combined = polygonBoolean(combined, next, kind, PolygonFillRule::nonZero);
    }
    if (combined.empty()) return std::nullopt;
    const QVBezierPath& style = operation == kQVPathBooleanSubtract ? paths.front() : paths.back();
    return layerFromRings(style, combined, 1.0, 1.0);
}

std::vector<std::optional<QVBezierPath>> QVPathStrokeToOutline(std::span<const QVBezierPath> paths, float width,
                                                               float height) {
    std::vector<std::optional<QVBezierPath>> outlines;
    outlines.reserve(paths.size());
    // Outlining happens in pixels, the unit of strokeWidth: x 0.5 at width 1920 is outlined at 960
    // and divided back to 0.5. A size that is not positive falls back to 1, so that division is
    // never by zero.
    const double scaleX = width > 0.0f ? width : 1.0;
    const double scaleY = height > 0.0f ? height : 1.0;
    for (const QVBezierPath& path : paths) {
        // Several contours are closed shapes, as the stroke draws them.
        const bool closed = path.closed() || path.contourCount() > 1;
        const OutlineJoin join = path.lineJoin == 0 ? OutlineJoin::miter
                                 : path.lineJoin == 1 ? OutlineJoin::round
                                                      : OutlineJoin::bevel;
        const OutlineEnd end = closed              ? OutlineEnd::closed
                               : path.lineCap == 1 ? OutlineEnd::round
                               : path.lineCap == 2 ? OutlineEnd::square
                                                   : OutlineEnd::butt;
        const std::vector<Polygon> rings = polylineOutline(flattened(path, closed, scaleX, scaleY), path.strokeWidth,
                                                           join, end, kMiterLimit, kArcTolerancePixels);
        if (rings.empty()) {
            // The empty entry keeps each outline at the index of its path.
            outlines.emplace_back(std::nullopt);
            continue;
        }
        QVBezierPath outline = layerFromRings(path, rings, scaleX, scaleY);
        // The copied style still has its stroke; left on, it would draw another stroke around the
        // area that now stands for the stroke.
        outline.strokeEnabled = false;
        outline.fillEnabled = true;
        outline.fillR = path.strokeR;
        outline.fillG = path.strokeG;
        outline.fillB = path.strokeB;
        outline.fillColorMode = path.strokeColorMode;
        outline.fillTint = 1.0f;
        outline.sketchFillStyle = 0;
        outlines.emplace_back(std::move(outline));
    }
    return outlines;
}

}  // namespace vantrel
