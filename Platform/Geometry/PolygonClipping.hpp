#pragma once

#include <span>
#include <vector>

namespace vantrel {

// Boolean operations and outlines of polygons, over the Clipper library. Coordinates are
// doubles; the library works on integers, so they are rounded to a grid of 1e-6 units (exact for
// drawing-area coordinates and for pixels alike). Pure functions; any thread.

struct PolygonPoint {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const PolygonPoint&, const PolygonPoint&) = default;
};
// A closed ring (the last point joins the first) or, for outlines, an open polyline.
using Polygon = std::vector<PolygonPoint>;

enum class PolygonFillRule { evenOdd, nonZero };
enum class PolygonBooleanOperation { unite, subtract, intersect, exclude };

// The rings bounding the area that `subject` and `clip` combine into, each set read by its fill
// rule: outer rings run one way and holes the other, so the result reads the same by either rule.
std::vector<Polygon> polygonBoolean(std::span<const Polygon> subject, std::span<const Polygon> clip,
                                    PolygonBooleanOperation operation, PolygonFillRule rule);

// The rings covering the polygons (read by `rule`) without overlaps or self-crossings.
std::vector<Polygon> polygonSimplified(std::span<const Polygon> polygons, PolygonFillRule rule);

enum class OutlineJoin { miter, round, bevel };
enum class OutlineEnd { closed, butt, round, square };

// The rings that a line of `width` drawn along each polyline covers; `closed` lines join their
// last point to their first. Miters longer than `miterLimit` x half the width are cut; round
// joins and ends deviate from the true arc by at most `arcTolerance`.
std::vector<Polygon> polylineOutline(std::span<const Polygon> polylines, double width, OutlineJoin join,
                                     OutlineEnd end, double miterLimit, double arcTolerance);

// The ring's signed area (positive when it runs counter-clockwise with y up).
double polygonSignedArea(const Polygon& polygon);

}  // namespace vantrel
