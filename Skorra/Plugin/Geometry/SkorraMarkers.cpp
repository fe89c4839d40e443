/*
 * Works out which markers sit at the ends of a stroke and turns them into triangles.
 * SkorraStrokeMarkersAtFraction starts from the layer's fixed settings and lets timeline lanes
 * replace them; its sizes are factors, so a caller has to turn them into pixels before
 * tessellating. SkorraTessellateMarkers flattens the path to a polyline, finds a tip and an
 * outward direction at each end, and emits the shape there. Both markers go through one writer
 * over the caller's buffer, start first, so a short buffer cuts the end marker before the start
 * marker.
 */
#include "Skorra/Plugin/Geometry/SkorraMarkers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace vantrel {
namespace {

using simd::float2;

constexpr float kFringe = 0.75f;
// The largest marker is a disc of 96 segments, 288 vertices; two of them take 576, which fits.
// With more than 106 segments in disc, two would no longer fit.
constexpr std::size_t kMarkerVertexCapacity = 640;

float lengthSquared(float2 v) {
    return v.x * v.x + v.y * v.y;
}
float length(float2 v) {
    return std::sqrt(lengthSquared(v));
}

// Appends to a span owned by the caller. Only whole triangles are written, so the count is a
// multiple of three, and a triangle that does not fit is dropped without touching the buffer.
class TriangleWriter {
public:
    explicit TriangleWriter(std::span<SkorraStrokeVertex> vertices) : vertices_(vertices) {}
    std::size_t count() const { return count_; }

    // Writes the triangle when three vertices fit; false when they did not.
    bool triangle(float2 a, float edgeA, float2 b, float edgeB, float2 c, float edgeC) {
        if (count_ + 3 > vertices_.size())
            return false;
        vertices_[count_++] = {a.x, a.y, 0.0f, edgeA};
        vertices_[count_++] = {b.x, b.y, 0.0f, edgeB};
        vertices_[count_++] = {c.x, c.y, 0.0f, edgeC};
        return true;
    }

private:
    std::span<SkorraStrokeVertex> vertices_;
    std::size_t count_ = 0;
};

// A fan from the centroid; every corner is pushed out by the fringe.
void filledPolygon(TriangleWriter& out, std::span<float2> corners) {
    float2 centre;
    for (const float2& corner : corners)
        centre = centre + corner;
    centre = centre * (1.0f / static_cast<float>(corners.size()));
    for (float2& corner : corners) {
        const float2 away = corner - centre;
        const float distance = length(away);
        if (distance > 1e-4f)
            corner = corner + away * (kFringe / distance);
    }
    // The modulo closes the fan: for three corners, k = 3 joins corner 2 to corner 0.
    for (std::size_t k = 1; k <= corners.size(); ++k) {
        out.triangle(centre, 0.0f, corners[k - 1], 1.0f, corners[k % corners.size()], 1.0f);
    }
}

void linePiece(TriangleWriter& out, float2 from, float2 to, float halfWidth) {
    const float2 along = to - from;
    if (lengthSquared(along) < 1e-10f)
        return;
    const float2 unit = along * (1.0f / length(along));
    const float2 n = float2{-unit.y, unit.x} * (halfWidth + kFringe);
    if (!out.triangle(from + n, 1.0f, from - n, -1.0f, to + n, 1.0f))
        return;
    out.triangle(from - n, -1.0f, to - n, -1.0f, to + n, 1.0f);
}

void disc(TriangleWriter& out, float2 centre, float radius) {
    // Picks enough segments to keep each chord within a quarter pixel of the circle, until the
    // limit of 96 is reached: radius 50 gives pi / acos(0.995), about 31.4, so 32. Radius 10 would
    // need 15 and is raised to 16.
    const int segments =
        radius < 1.0f
            ? 16
            : std::clamp(static_cast<int>(std::ceil(std::numbers::pi / std::acos(std::max(-1.0, 1.0 - 0.25 / radius)))),
                         16, 96);
    for (int j = 0; j < segments; ++j) {
        const float a0 = static_cast<float>(j) / static_cast<float>(segments) * 2.0f * std::numbers::pi_v<float>;
        const float a1 = static_cast<float>(j + 1) / static_cast<float>(segments) * 2.0f * std::numbers::pi_v<float>;
        out.triangle(centre, 0.0f, centre + float2{std::cos(a0), std::sin(a0)} * radius, 1.0f,
                     centre + float2{std::cos(a1), std::sin(a1)} * radius, 1.0f);
    }
}

// The point `distance` along the polyline from one of its ends (the far end beyond it).
float2 pointFromEnd(std::span<const float2> points, bool fromEnd, float distance) {
    const std::size_t n = points.size();
    // Counts from the chosen end, so one loop walks the path in either direction.
    auto at = [&](std::size_t k) { return fromEnd ? points[n - 1 - k] : points[k]; };
    if (distance <= 0.0f)
        return at(0);
    float walked = 0.0f;
    for (std::size_t k = 1; k < n; ++k) {
        const float segment = length(at(k) - at(k - 1));
        if (walked + segment >= distance) {
            // For a path 10 right then 10 up and a distance of 15, the second segment starts with
            // 10 walked and t is 0.5. A zero-length segment takes its start point instead of
            // dividing by zero.
            const float t = segment < 1e-6f ? 0.0f : (distance - walked) / segment;
            return at(k - 1) + (at(k) - at(k - 1)) * t;
        }
        walked += segment;
    }
    return at(n - 1);
}

struct Placement {
    float2 tip;
    float2 direction;  // out of the path
    float2 perpendicular;
};

std::optional<Placement> place(std::span<const float2> points, bool fromEnd, float offset, float probe) {
    const float tipDistance = std::max(offset, 0.0f);
    const float2 tip = pointFromEnd(points, fromEnd, tipDistance);
    // The direction is the chord over the probe length, not the last polyline segment, so a tiny
    // last segment does not decide where the marker points.
    const float2 back = pointFromEnd(points, fromEnd, tipDistance + probe);
    const float2 along = tip - back;
    // Written as a negated test so that NaN is refused as well. An offset at or past the far end
    // puts both points on that end, and the zero chord is refused here.
    if (!(lengthSquared(along) >= 1e-10f))
        return std::nullopt;
    const float2 direction = along * (1.0f / length(along));
    return Placement{tip, direction, {-direction.y, direction.x}};
}

void emitMarker(TriangleWriter& out, std::uint8_t kind, const Placement& at, float size, float width) {
    if (!(size > 0.0f))
        return;
    const float halfWidth = 0.5f * width;
    // Arrow and arrowhead reach back from the tip: size 10 is 10 long and 11 wide before the
    // fringe. Circle, square and line are centred on the tip.
    const float2 base = at.tip - at.direction * size;
    const float2 wing = at.perpendicular * (0.55f * size);
    switch (kind) {
        case kSkorraMarkerArrow: {
            std::array<float2, 3> corners{base + wing, at.tip, base - wing};
            filledPolygon(out, corners);
            break;
        }
        case kSkorraMarkerCircle:
            // disc adds no fringe of its own, unlike filledPolygon.
            disc(out, at.tip, 0.5f * size + kFringe);
            break;
        case kSkorraMarkerSquare: {
            const float2 d = at.direction * (size / 2.0f);
            const float2 q = at.perpendicular * (size / 2.0f);
            std::array<float2, 4> corners{at.tip - d + q, at.tip + d + q, at.tip + d - q, at.tip - d - q};
            filledPolygon(out, corners);
            break;
        }
        case kSkorraMarkerArrowhead:
            linePiece(out, base + wing, at.tip, halfWidth);
            linePiece(out, base - wing, at.tip, halfWidth);
            break;
        case kSkorraMarkerLine: {
            const float2 q = at.perpendicular * (size / 2.0f);
            linePiece(out, at.tip + q, at.tip - q, halfWidth);
            break;
        }
        default:
            break;
    }
}

}  // namespace

SkorraStrokeMarkers SkorraStrokeMarkersAtFraction(const QVBezierPath& layer,
                                                  const SkorraTimelineOverride* timelineOverride, double fraction) {
    SkorraStrokeMarkers markers{layer.startMarker, layer.endMarker, layer.startMarkerSize, layer.endMarkerSize};
    const auto timeline = SkorraLayerEffectiveTimeline(layer, timelineOverride);
    if (!timeline)
        return markers;
    for (const QVLane& lane : timeline->lanes) {
        if (!SkorraLaneOverridesStatic(lane, SkorraLaneLinks::count))
            continue;
        const bool startKind = lane.key == "Start Marker";
        const bool endKind = lane.key == "End Marker";
        const bool startSize = lane.key == "Start Marker Width";
        const bool endSize = lane.key == "End Marker Width";
        if (startKind || endKind) {
            // Kinds go through the discrete resolver, since a blend would name another shape:
            // halfway between 1 and 5 is 3, a square. A lane without a value keeps the layer's
            // setting.
            if (const auto value = SkorraLaneComponent(SkorraResolvedDiscreteLaneValue(lane, fraction))) {
                (startKind ? markers.startKind : markers.endKind) =
                    static_cast<std::uint8_t>(std::llround(std::max(*value, 0.0)));
            }
        } else if (startSize || endSize) {
            if (const auto value = SkorraLaneComponent(SkorraResolvedLaneValue(lane, fraction))) {
                (startSize ? markers.startSize : markers.endSize) = static_cast<float>(std::max(*value, 0.0) / 100.0);
            }
        }
    }
    return markers;
}

float SkorraMarkerPullback(std::uint8_t kind, float size) {
    // Less than the full size, so the stroke ends inside the arrow: at size 10 it stops 8.8 behind
    // the tip, while the base lies at 10.
    return kind == kSkorraMarkerArrow ? 0.88f * size : 0.0f;
}

std::size_t SkorraMarkerVertexCapacity() {
    return kMarkerVertexCapacity;
}

std::size_t SkorraTessellateMarkers(const QVBezierPath& path, std::uint8_t startKind, std::uint8_t endKind,
                                    std::span<SkorraStrokeVertex> vertices, float scaleX, float scaleY, float startSize,
                                    float endSize, float startWidth, float endWidth, float startOffset,
                                    float endOffset) {
    if (vertices.size() < 3 || (startKind == 0 && endKind == 0) || path.count() < 2 || path.contourCount() != 1 ||
        path.closed()) {
        return 0;
    }
    std::vector<float2> points(SkorraMaxContourPolyCap(path, false));
    const std::size_t m = SkorraBuildContourPolyline(path, 0, path.count(), false, points, scaleX, scaleY);
    if (m < 2)
        return 0;
    const std::span<const float2> polyline = std::span(points).first(m);
    TriangleWriter out(vertices);
    auto probeLength = [](std::uint8_t kind, float size, float width) {
        // For an arrow of 4 pixels or more the probe is its own length, so on a curve its axis
        // runs through the path near its base. The other kinds go by the stroke width.
        return kind == kSkorraMarkerArrow ? std::max(size, 4.0f) : std::max(width, 6.0f);
    };
    if (startKind != 0) {
        if (const auto at = place(polyline, false, startOffset, probeLength(startKind, startSize, startWidth))) {
            emitMarker(out, startKind, *at, startSize, startWidth);
        }
    }
    if (endKind != 0) {
        if (const auto at = place(polyline, true, endOffset, probeLength(endKind, endSize, endWidth))) {
            emitMarker(out, endKind, *at, endSize, endWidth);
        }
    }
    return out.count();
}

}  // namespace vantrel
