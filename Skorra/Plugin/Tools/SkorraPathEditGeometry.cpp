/*
 * Measures, splits and smooths path segments for anchor edits, keeping no state between calls.
 * Handles are stored as offsets from their anchor, so curve work first adds them to the anchor to
 * get control points and subtracts again before storing. Insertion works on a copy, while
 * smoothing changes the path it is given.
 */
#include "Skorra/Plugin/Tools/SkorraPathEditGeometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace vantrel {
namespace {

QVFloat2 lerp(QVFloat2 a, QVFloat2 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
QVFloat2 minus(QVFloat2 a, QVFloat2 b) { return {a.x - b.x, a.y - b.y}; }
QVFloat2 plus(QVFloat2 a, QVFloat2 b) { return {a.x + b.x, a.y + b.y}; }

}  // namespace

double SkorraDistPtToSeg(double* outS, double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax;
    const double dy = by - ay;
    const double lengthSquared = dx * dx + dy * dy;
    // Projects P onto the line through A and B as a fraction of its length. For A (0,0), B (10,0),
    // P (3,4) this is 30 / 100 = 0.3, and the result is 16. The clamp makes points beyond an end
    // measure to that end.
    double s = lengthSquared <= 1e-9 ? 0.0 : ((px - ax) * dx + (py - ay) * dy) / lengthSquared;
    s = std::clamp(s, 0.0, 1.0);
    if (outS) *outS = s;
    const double nx = ax + dx * s - px;
    const double ny = ay + dy * s - py;
    return nx * nx + ny * ny;
}

QVBezierPath SkorraPathByInsertingAnchor(const QVBezierPath& geometry, std::size_t segment, double t) {
    QVBezierPath result = geometry;
    const std::size_t n = geometry.count();
    if (n < 2 || segment >= n) return result;
    // std::clamp would let NaN through, so a non-finite `t` is replaced by 0 first.
    const float u = static_cast<float>(std::clamp(std::isfinite(t) ? t : 0.0, 0.0, 1.0));
    const std::size_t next = (segment + 1) % n;
    const QVBezierPoint start = geometry.pointAtIndex(segment);
    const QVBezierPoint end = geometry.pointAtIndex(next);
    if (start.type == kQVPointTypeCorner && end.type == kQVPointTypeCorner) {
        result.insertAtIndex(segment + 1, lerp(start.position, end.position, u));
        return result;
    }
    // A corner's handles are not drawn, so its control point is the anchor itself; splitting with
    // the drawn control points keeps the curve exactly where it was.
    const QVFloat2 p0 = start.position;
    const QVFloat2 p1 = start.type == kQVPointTypeSmooth ? plus(p0, start.outHandle) : p0;
    const QVFloat2 p3 = end.position;
    const QVFloat2 p2 = end.type == kQVPointTypeSmooth ? plus(p3, end.inHandle) : p3;
    // De Casteljau's construction: the first part is p0, q0, s0, m and the second m, s1, r2, p3.
    // With x values 0, 0, 12, 12 and u = 0.5, s0 = 3, m = 6 and s1 = 9, so the new handles are -3
    // and +3.
    const QVFloat2 q0 = lerp(p0, p1, u);
    const QVFloat2 q1 = lerp(p1, p2, u);
    const QVFloat2 r2 = lerp(p2, p3, u);
    const QVFloat2 s0 = lerp(q0, q1, u);
    const QVFloat2 s1 = lerp(q1, r2, u);
    const QVFloat2 m = lerp(s0, s1, u);

    result.setOutHandle(minus(q0, p0), segment);
    result.insertAtIndex(segment + 1, m);
    result.setType(kQVPointTypeSmooth, segment + 1);
    result.setInHandle(minus(s0, m), segment + 1);
    result.setOutHandle(minus(s1, m), segment + 1);
    // The insertion moved every anchor after `segment` up by one, so the old end is now at
    // `segment` + 2. On the wrapping segment the end is anchor 0, which did not move.
    const std::size_t following = next == 0 ? 0 : segment + 2;
    result.setInHandle(minus(r2, p3), following);
    return result;
}

void SkorraPathAutoSmoothAnchor(QVBezierPath& geometry, std::size_t index, double aspect) {
    const std::size_t n = geometry.count();
    if (n < 2 || index >= n) return;
    const double a = aspect > 0 ? aspect : 1.0;
    auto screen = [&](std::size_t i) {
        const QVFloat2 p = geometry.pointAtIndex(i).position;
        return std::array<double, 2>{p.x * a, p.y};
    };
    const bool closed = geometry.closed();
    const bool hasPrevious = index > 0 || closed;
    const bool hasNext = index + 1 < n || closed;
    const auto p = screen(index);
    // On an open path's end this wraps to the far end, but hasPrevious and hasNext keep that value
    // out of the result.
    const auto previous = screen(index > 0 ? index - 1 : n - 1);
    const auto next = screen(index + 1 < n ? index + 1 : 0);

    std::array<double, 2> direction{};
    if (hasPrevious && hasNext) {
        direction = {next[0] - previous[0], next[1] - previous[1]};
    } else if (hasNext) {
        direction = {next[0] - p[0], next[1] - p[1]};
    } else {
        direction = {p[0] - previous[0], p[1] - previous[1]};
    }
    const double length = std::hypot(direction[0], direction[1]);
    // Written as a negation so that a NaN length also returns, before anything is changed.
    if (!(length >= 1e-5)) return;
    const double ux = direction[0] / length;
    const double uy = direction[1] / length;
    const double outLength = hasNext ? std::hypot(next[0] - p[0], next[1] - p[1]) / 3.0 : 0.0;
    const double inLength = hasPrevious ? std::hypot(p[0] - previous[0], p[1] - previous[1]) / 3.0 : 0.0;
    geometry.setType(kQVPointTypeSmooth, index);
    // Dividing x by `a` returns from screen to path units: with aspect 2, a screen offset of 0.2
    // is stored as 0.1.
    geometry.setOutHandle({static_cast<float>(ux * outLength / a), static_cast<float>(uy * outLength)}, index);
    geometry.setInHandle({static_cast<float>(-ux * inLength / a), static_cast<float>(-uy * inLength)}, index);
}

}  // namespace vantrel
