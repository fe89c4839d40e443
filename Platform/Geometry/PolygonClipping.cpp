/*
 * Turns rings and polylines of doubles into the integer paths Clipper works on, runs a boolean
 * operation or an offset on them, and scales the result back. Boolean and outline calls take the
 * same route: toClipper, one Clipper object local to the call, then fromClipper, while
 * polygonSimplified is a union that goes through polygonBoolean. No state outlives a call.
 * Failures come back as an empty list, which callers can't tell from a result that is truly empty.
 * The signed area is worked out directly on the doubles, without Clipper.
 */
#include "Platform/Geometry/PolygonClipping.hpp"

#include <cmath>

#include <clipper.hpp>

namespace vantrel {
namespace {

// Grid steps per unit: 1.5 becomes 1500000 on the way in and is divided back on the way out. Both
// directions must use the same factor.
constexpr double kScale = 1e6;

// Polygons left without points are dropped, so positions in the result may not match those in the
// input.
ClipperLib::Paths toClipper(std::span<const Polygon> polygons) {
    ClipperLib::Paths paths;
    paths.reserve(polygons.size());
    for (const Polygon& polygon : polygons) {
        ClipperLib::Path path;
        path.reserve(polygon.size());
        for (const PolygonPoint& p : polygon) {
            // Points that are not finite would turn into arbitrary integers; leave them out.
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
            path.emplace_back(static_cast<ClipperLib::cInt>(std::llround(p.x * kScale)),
                              static_cast<ClipperLib::cInt>(std::llround(p.y * kScale)));
        }
        if (!path.empty()) paths.push_back(std::move(path));
    }
    return paths;
}

std::vector<Polygon> fromClipper(const ClipperLib::Paths& paths) {
    std::vector<Polygon> polygons;
    polygons.reserve(paths.size());
    for (const ClipperLib::Path& path : paths) {
        // Fewer than three points enclose no area, so such paths are not passed on as rings.
        if (path.size() < 3) continue;
        Polygon polygon;
        polygon.reserve(path.size());
        for (const ClipperLib::IntPoint& p : path) {
            polygon.push_back({static_cast<double>(p.X) / kScale, static_cast<double>(p.Y) / kScale});
        }
        polygons.push_back(std::move(polygon));
    }
    return polygons;
}

ClipperLib::PolyFillType fillType(PolygonFillRule rule) {
    return rule == PolygonFillRule::evenOdd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
}

ClipperLib::ClipType clipType(PolygonBooleanOperation operation) {
    switch (operation) {
    case PolygonBooleanOperation::unite: return ClipperLib::ctUnion;
    case PolygonBooleanOperation::subtract: return ClipperLib::ctDifference;
    case PolygonBooleanOperation::intersect: return ClipperLib::ctIntersection;
    case PolygonBooleanOperation::exclude: return ClipperLib::ctXor;
    }
    // Reached only by a value outside the four enumerators; it falls back to a union.
    return ClipperLib::ctUnion;
}

}  // namespace

std::vector<Polygon> polygonBoolean(std::span<const Polygon> subject, std::span<const Polygon> clip,
                                    PolygonBooleanOperation operation, PolygonFillRule rule) {
    ClipperLib::Clipper clipper;
    try {
        clipper.AddPaths(toClipper(subject), ClipperLib::ptSubject, true);
        clipper.AddPaths(toClipper(clip), ClipperLib::ptClip, true);
        ClipperLib::Paths solution;
        if (!clipper.Execute(clipType(operation), solution, fillType(rule), fillType(rule))) return {};
        return fromClipper(solution);
    } catch (const ClipperLib::clipperException&) {
        return {};  // coordinates beyond the library's range
    }
}

std::vector<Polygon> polygonSimplified(std::span<const Polygon> polygons, PolygonFillRule rule) {
    // With no clip paths, the union merges the subject with itself, which is what removes overlaps
    // and crossings.
    return polygonBoolean(polygons, {}, PolygonBooleanOperation::unite, rule);
}

std::vector<Polygon> polylineOutline(std::span<const Polygon> polylines, double width, OutlineJoin join,
                                     OutlineEnd end, double miterLimit, double arcTolerance) {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // widths.
    if (!(width > 0.0) || !std::isfinite(width)) return {};
    const ClipperLib::JoinType joinType = join == OutlineJoin::miter   ? ClipperLib::jtMiter
                                          : join == OutlineJoin::round ? ClipperLib::jtRound
                                                                       : ClipperLib::jtSquare;
    const ClipperLib::EndType endType = end == OutlineEnd::closed  ? ClipperLib::etClosedLine
                                        : end == OutlineEnd::round ? ClipperLib::etOpenRound
                                        : end == OutlineEnd::square ? ClipperLib::etOpenSquare
                                                                    : ClipperLib::etOpenButt;
    try {
        // The miter limit is a ratio and stays unscaled, while the arc tolerance is a length and
        // must be brought to grid units: 0.25 becomes 250000. Its lower bound of 1e-6 is one grid
        // step.
        ClipperLib::ClipperOffset offset(std::max(miterLimit, 1.0), std::max(arcTolerance, 1e-6) * kScale);
        offset.AddPaths(toClipper(polylines), joinType, endType);
        ClipperLib::Paths solution;
        // The offset is the distance to each side of the line, hence half the width: a width of 4
        // gives 2, or 2000000 grid units.
        offset.Execute(solution, width * 0.5 * kScale);
        return fromClipper(solution);
    } catch (const ClipperLib::clipperException&) {
        return {};
    }
}

double polygonSignedArea(const Polygon& polygon) {
    double twice = 0.0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const PolygonPoint& a = polygon[i];
        // The remainder joins the last point back to the first; an empty ring never enters the
        // loop, so there is no division by zero. For (0,0), (1,0), (1,1), (0,1) the terms are 0,
        // 1, 1 and 0, which sum to 2 and give an area of 1.
        const PolygonPoint& b = polygon[(i + 1) % polygon.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice * 0.5;
}

}  // namespace vantrel
