#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace vantrel {

// The geometry of SVG documents as the SVG parser reads it: points, affine transforms, subpaths of
// cubic segments made from path data and the basic shapes, their exact bounds and their outlines
// as polygons. User units throughout; the parser maps them to the canvas. Pure; any thread.

struct QVSVGPoint {
    double x = 0.0;
    double y = 0.0;
};

// x' = a x + c y + e, y' = b x + d y + f.
struct QVSVGAffine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    QVSVGPoint apply(QVSVGPoint p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    QVSVGPoint applyLinear(QVSVGPoint p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }
    // This transform after `inner`.
    QVSVGAffine operator*(const QVSVGAffine& inner) const {
        return {a * inner.a + c * inner.b, b * inner.a + d * inner.b,     a * inner.c + c * inner.d,
                b * inner.c + d * inner.d, a * inner.e + c * inner.f + e, b * inner.e + d * inner.f + f};
    }
    // The scale of areas, square-rooted: what a length becomes on average.
    double meanScale() const;
    // The longest and shortest a unit length becomes (the singular values of the linear part).
    std::pair<double, double> scaleRange() const;
    // Nothing for a transform that flattens the plane.
    std::optional<QVSVGAffine> inverse() const;

    static QVSVGAffine translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static QVSVGAffine scaling(double x, double y) { return {x, 0, 0, y, 0, 0}; }
};

// A subpath: a start point and cubic segments (control 1, control 2, end), closed or open.
struct QVSVGSubpath {
    QVSVGPoint start;
    std::vector<std::array<QVSVGPoint, 3>> cubics;
    bool closed = false;
};

// The numbers of a list ("1 2,3e2 -4"), up to the first text that is not one.
std::vector<double> QVSVGNumbers(std::string_view text);

// A "transform" attribute: translate, scale, rotate (about a point), skewX, skewY and matrix, in
// order; a malformed list keeps what came before.
QVSVGAffine QVSVGParseTransform(std::string_view text);

// The subpaths of path data; reading stops at the first malformed command, keeping what came
// before. Arcs and quadratic curves become cubics; subpaths without segments are dropped.
std::vector<QVSVGSubpath> QVSVGParsePathData(std::string_view data);

// A polyline through the points, closed back to the first when asked.
QVSVGSubpath QVSVGPolyline(const std::vector<QVSVGPoint>& points, bool closed);
// An ellipse as four cubic quarter arcs.
QVSVGSubpath QVSVGEllipse(double cx, double cy, double rx, double ry);
// A rectangle, its corners rounded by the radii (already limited to half the sides) when given.
QVSVGSubpath QVSVGRectangle(double x, double y, double width, double height, double rx, double ry);

struct QVSVGBox {
    QVSVGPoint min{1e300, 1e300};
    QVSVGPoint max{-1e300, -1e300};
    bool empty() const { return min.x > max.x || min.y > max.y; }
    void add(QVSVGPoint p);
};
// The exact bounds of the subpaths under the transform (curve extremes, not control points).
QVSVGBox QVSVGBoundsOf(const std::vector<QVSVGSubpath>& subpaths, const QVSVGAffine& transform = {});

// Each subpath under the transform as a closed polygon, curves cut into straight pieces at most
// about `tolerance` units from the curve (after the transform). Nothing when more than
// `maxPoints` points would be needed, which bounds the work a hostile document can ask for.
std::optional<std::vector<std::vector<QVSVGPoint>>> QVSVGFlatten(const std::vector<QVSVGSubpath>& subpaths,
                                                                 const QVSVGAffine& transform, double tolerance,
                                                                 std::size_t maxPoints);

}  // namespace vantrel
