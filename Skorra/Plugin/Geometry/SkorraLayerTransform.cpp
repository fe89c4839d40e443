/*
 * Resolves animation lanes into transforms and multiplies a layer's transform with those of its
 * enclosing groups and a perspective into one model matrix. The group records are gathered nearest
 * first, and the composition relies on that order as it multiplies outward. Drawing also takes the
 * product of the opacities along the same chain. Beside this stand the measures of centre and
 * extent, the arithmetic that moves a pivot without moving content, and the homography helpers.
 * Lane values count y upward while the matrices count it downward, so the sign flips where the two
 * meet.
 */
#include "Skorra/Plugin/Geometry/SkorraLayerTransform.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Skorra/Plugin/Geometry/SkorraLayerTree.hpp"

namespace vantrel {
namespace {

using simd::float2;
using simd::float3x3;
using simd::float4;
using simd::float4x4;

constexpr double kRadiansPerDegree = 0.017453292519943295;

float4x4 translation(float x, float y, float z = 0.0f) {
    float4x4 m = float4x4::identity();
    m.columns[3] = {x, y, z, 1.0f};
    return m;
}

float4x4 scale(float x, float y, float z) {
    float4x4 m = float4x4::identity();
    m.columns[0].x = x;
    m.columns[1].y = y;
    m.columns[2].z = z;
    return m;
}

// x' = F x, y' = F y, z' = z, w' = z + F w: a flat point keeps its place after the divide, a point
// with depth shrinks toward the origin.
float4x4 perspective(float focalLength) {
    // With a focal length of 100, (50, 0, 0) gives w = 100 and stays at 50, while (50, 0, 100)
    // gives w = 200 and moves to 25.
    float4x4 m;
    m.columns[0] = {focalLength, 0, 0, 0};
    m.columns[1] = {0, focalLength, 0, 0};
    m.columns[2] = {0, 0, 1, 1};
    m.columns[3] = {0, 0, 0, focalLength};
    return m;
}

// The geometric mean stands for an uneven scale where one number is needed: 4 and 1 give 2. With 0
// as its first argument, std::max also turns a NaN product into 0.
float uniformScale(float scaleX, float scaleY) { return std::sqrt(std::max(0.0f, scaleX * scaleY)); }

// L(a, b, c, t): scales and rotates about the pivot a + c, then moves by b.
float4x4 localMatrix(float2 a, float2 b, float2 c, const SkorraLayerTransform& t) {
    // Read the product from the right: the pivot goes to the origin, the scale acts in the layer's
    // own axes, then come the rotations about z, x and y, and last the pivot goes to its moved
    // place. The pivot itself therefore shifts by exactly b, whatever the scale or angle.
    const float2 pivot = a + c;
    const float2 moved = a + b + c;
    return translation(moved.x, moved.y) * SkorraRotationY(t.tiltY) * SkorraRotationX(t.tiltX) *
           SkorraRotationZ(t.rotation) * scale(t.scaleX, t.scaleY, uniformScale(t.scaleX, t.scaleY)) *
           translation(-pivot.x, -pivot.y);
}

// A Position or Anchor value as a working-space offset (y counts upward in lane values).
float2 laneOffset(float x, float y, float2 size) { return {(x - 0.5f) * size.x, -(y - 0.5f) * size.y}; }

// std::max returns its first argument when the comparison fails, so a NaN height already yields
// the width; only a NaN width needs the test.
float focalBase(float width, float height) { return std::isnan(width) ? height : std::max(width, height); }

std::optional<std::size_t> indexByIdentity(std::span<const QVBezierPath> layers, const QVBezierPath& layer) {
    if (layers.empty() || &layer < layers.data() || &layer >= layers.data() + layers.size()) return std::nullopt;
    return static_cast<std::size_t>(&layer - layers.data());
}

std::optional<std::size_t> indexByIdentityOrID(std::span<const QVBezierPath> layers, const QVBezierPath& layer) {
    if (auto index = indexByIdentity(layers, layer)) return index;
    if (layer.layerID.empty()) return std::nullopt;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (layers[i].layerID == layer.layerID) return i;
    }
    return std::nullopt;
}

// A box that grows by points, skipping coordinates that are not numbers.
struct Bounds {
    // The infinities let the first number set both ends of an axis. An axis that got no number
    // keeps them, and its half size is then negative infinity, which
    // SkorraLayerContentHalfExtentObj replaces.
    float minX = std::numeric_limits<float>::infinity();
    float minY = std::numeric_limits<float>::infinity();
    float maxX = -std::numeric_limits<float>::infinity();
    float maxY = -std::numeric_limits<float>::infinity();
    bool any = false;

    void add(float x, float y) {
        if (!std::isnan(x)) {
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            any = true;
        }
        if (!std::isnan(y)) {
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
            any = true;
        }
    }
    float2 centre() const { return {(minX + maxX) * 0.5f, (minY + maxY) * 0.5f}; }
    float2 half() const { return {(maxX - minX) * 0.5f, (maxY - minY) * 0.5f}; }
};

// The points a group's content centre and extent are measured over: each rectangle or image member's
// centre moved by its Position at fraction 0.
Bounds groupContentBounds(std::span<const QVBezierPath> layers, std::size_t groupIndex) {
    Bounds bounds;
    for (std::size_t i : SkorraLayerDescendantIndices(groupIndex, layers)) {
        const QVBezierPath& member = layers[i];
        const auto rect = member.rectShape();
        if (member.isGroup || !rect) continue;
        const float cx = (rect->min.x + rect->max.x) * 0.5f;
        const float cy = (rect->min.y + rect->max.y) * 0.5f;
        const SkorraLayerTransform t = SkorraLayerTransformAtFraction(member, 0.0);
        // Position counts y upward and the box downward: a positionY of 0.6 lifts the centre by
        // 0.1. Only centres are added, so unmoved members centred at x 0.2 and 0.6 give a centre
        // of 0.4 and a half width of 0.2, however wide they are.
        bounds.add(cx + t.positionX - 0.5f, cy - (t.positionY - 0.5f));
    }
    return bounds;
}

std::size_t buildGroupXforms(std::span<const QVBezierPath> layers, const std::vector<std::size_t>& ancestors,
                             const SkorraTimelineOverride* timelineOverride, SkorraGroupXform* out,
                             std::size_t capacity, double fraction) {
    // Stopping at the capacity drops the groups farthest from the layer in the list, and the
    // nearest ones stay. `out` must have room for `capacity` records.
    std::size_t written = 0;
    // The group nearest the layer in the list comes first.
    for (auto it = ancestors.rbegin(); it != ancestors.rend() && written < capacity; ++it) {
        const QVBezierPath& group = layers[*it];
        SkorraGroupXform& record = out[written++];
        // A negative fraction is tested before the override, so an overridden group also gets the
        // identity.
        if (fraction < 0.0) {
            record.transform = SkorraLayerTransformIdentity();
        } else if (timelineOverride && timelineOverride->timeline && !timelineOverride->layerID.empty() &&
                   timelineOverride->layerID == group.layerID) {
            record.transform = SkorraLayerTransformFromTimeline(timelineOverride->timeline.get(), fraction);
        } else {
            record.transform = SkorraLayerTransformAtFraction(group, fraction);
        }
        record.centre = {0.5f, 0.5f};
        record.rest = SkorraLayerGroupRest(group);
    }
    return written;
}

}  // namespace

SkorraLayerTransform SkorraLayerTransformIdentity() { return {}; }

// A lane that is absent, or too short for a component, leaves that component at its default, so
// Scale {150} gives scaleX 1.5 and scaleY 1. When two lanes share a key, the later one overwrites
// the earlier.
SkorraLayerTransform SkorraLayerTransformFromTimeline(const QVTimeline* timeline, double fraction) {
    SkorraLayerTransform t;
    if (!timeline) return t;
    std::vector<double> v;
    auto degrees = [](double value) { return static_cast<float>(value * kRadiansPerDegree); };
    for (const QVLane& lane : timeline->lanes) {
        const std::string& key = lane.key;
        if (key == "Scale") {
            v = SkorraResolvedLaneValue(lane, fraction);
            if (v.size() > 0) t.scaleX = static_cast<float>(std::max(v[0], 0.0) / 100.0);
            if (v.size() > 1) t.scaleY = static_cast<float>(std::max(v[1], 0.0) / 100.0);
        } else if (key == "Position") {
            v = SkorraResolvedLaneValue(lane, fraction);
            if (v.size() > 0) t.positionX = static_cast<float>(v[0]);
            if (v.size() > 1) t.positionY = static_cast<float>(v[1]);
        } else if (key == "Rotation") {
            v = SkorraResolvedLaneValue(lane, fraction);
            // The order is x, y, z: {0, 0, 90} leaves both tilts at 0 and turns the layer by about
            // 1.5708 radians.
            if (v.size() > 0) t.tiltX = degrees(v[0]);
            if (v.size() > 1) t.tiltY = degrees(v[1]);
            if (v.size() > 2) t.rotation = degrees(v[2]);
        } else if (key == "Opacity") {
            v = SkorraResolvedLaneValue(lane, fraction);
            // A NaN opacity counts as opaque, since it would otherwise spread through the product
            // of opacities.
            if (v.size() > 0) t.opacity = std::isnan(v[0]) ? 1.0f : static_cast<float>(std::clamp(v[0], 0.0, 100.0) / 100.0);
        } else if (key == "Anchor" && !lane.keyposes.empty()) {
            // The Anchor lane is read only when it has a key; without one the anchor keeps its
            // default, (0.5, 0.5).
            v = SkorraResolvedLaneValue(lane, fraction);
            if (v.size() > 0) t.anchorX = static_cast<float>(v[0]);
            if (v.size() > 1) t.anchorY = static_cast<float>(v[1]);
        }
    }
    return t;
}

SkorraLayerTransform SkorraLayerTransformAtFraction(const QVBezierPath& layer, double fraction) {
    if (layer.animationJSON.empty()) return SkorraLayerTransformIdentity();
    return SkorraLayerTransformFromTimeline(SkorraCachedLayerTimeline(layer.animationJSON).get(), fraction);
}

std::size_t SkorraBuildGroupXforms(std::span<const QVBezierPath> layers, std::size_t index,
                                   const SkorraTimelineOverride* timelineOverride, SkorraGroupXform* out,
                                   std::size_t capacity, double fraction) {
    if (!out) return 0;
    return buildGroupXforms(layers, SkorraLayerAncestorIndices(index, layers), timelineOverride, out, capacity,
                            fraction);
}

std::size_t SkorraBuildGroupXformsForParentID(std::span<const QVBezierPath> layers, std::string_view parentGroupID,
                                              const SkorraTimelineOverride* timelineOverride, SkorraGroupXform* out,
                                              std::size_t capacity, double fraction) {
    if (!out) return 0;
    return buildGroupXforms(layers, SkorraLayerAncestorIndicesForParentID(parentGroupID, layers), timelineOverride,
                            out, capacity, fraction);
}

// A translation of (0, 0) reads as unset, so a group cannot rest at exactly that place. One
// non-zero part is enough for both to count: (0.3, 0) is returned as it is.
simd::float2 SkorraLayerGroupRest(const QVBezierPath& layer) {
    // NaN compares unequal to 0, so a translation that is not a number counts as set.
    if (layer.isGroup && (layer.translateX != 0.0f || layer.translateY != 0.0f)) {
        return {layer.translateX, layer.translateY};
    }
    return {0.5f, 0.5f};
}

simd::float4x4 SkorraComposedModelMatrix(std::span<const SkorraGroupXform> groups, simd::float2 centre,
                                         simd::float2 size, simd::float2 offset,
                                         const SkorraLayerTransform& transform) {
    const float2 h = (centre - float2{0.5f, 0.5f}) * size;
    const float2 p = laneOffset(transform.positionX, transform.positionY, size);
    const float2 k = laneOffset(transform.anchorX, transform.anchorY, size);
    float4x4 model = localMatrix(h, p, k, transform);
    float2 vanishing = h + p;
    float sigma = uniformScale(transform.scaleX, transform.scaleY);
    for (const SkorraGroupXform& group : groups) {
        const SkorraLayerTransform& g = group.transform;
        const float2 gh = (group.centre - float2{0.5f, 0.5f}) * size;
        // Position counts from the rest: on an image 1000 wide, rest x 0.3 and Position x 0.4 are
        // -200 and -100, a move of 100.
        const float2 gp = laneOffset(g.positionX, g.positionY, size) - laneOffset(group.rest.x, group.rest.y, size);
        const float2 gk = laneOffset(g.anchorX, g.anchorY, size);
        const float4x4 local = localMatrix(gh, gp, gk, g);
        model = local * model;
        // A tilted group recedes about its own pivot; a flat one carries the vanishing point along.
        if (g.tiltX != 0.0f || g.tiltY != 0.0f) {
            vanishing = gh + gp + gk;
        } else {
            const float4 moved = local * float4{vanishing.x, vanishing.y, 0.0f, 1.0f};
            vanishing = {moved.x, moved.y};
        }
        sigma *= uniformScale(g.scaleX, g.scaleY);
    }
    // The focal length shrinks with the accumulated scale, so a tilted layer at half size keeps
    // the same foreshortening: 1920 by 1080 at 0.5 gives 960. The floor keeps it above zero,
    // because a flat point's w equals the focal length and a scale of 0 would leave nothing to
    // divide by.
    const float focal = focalBase(size.x, size.y) * (std::isnan(sigma) ? 0.001f : std::max(0.001f, sigma));
    // The perspective shrinks toward the origin, so the vanishing point is moved there and back.
    // The translations to its left add their offset times w, which the caller's divide turns back
    // into the plain offset.
    return translation(offset.x, offset.y) * translation(vanishing.x, vanishing.y) * perspective(focal) *
           translation(-vanishing.x, -vanishing.y) * model;
}

simd::float4x4 SkorraLayerModelMatrixAtFraction(std::span<const QVBezierPath> layers, std::size_t index,
                                                const QVBezierPath& layer,
                                                const SkorraTimelineOverride* timelineOverride, simd::float2 centre,
                                                double fraction, simd::float2 size, simd::float2 offset) {
    // The layer's own transform comes from `layer` and its groups from `index`, so the two need
    // not be the same element.
    SkorraLayerTransform transform;
    if (timelineOverride && timelineOverride->timeline && !timelineOverride->layerID.empty() &&
        timelineOverride->layerID == layer.layerID) {
        transform = SkorraLayerTransformFromTimeline(timelineOverride->timeline.get(), fraction);
    } else {
        transform = SkorraLayerTransformAtFraction(layer, fraction);
    }
    std::array<SkorraGroupXform, kSkorraMaxGroupXforms> groups;
    const std::size_t count =
        SkorraBuildGroupXforms(layers, index, timelineOverride, groups.data(), groups.size(), fraction);
    return SkorraComposedModelMatrix(std::span(groups.data(), count), centre, size, offset, transform);
}

SkorraLayerDrawTransform SkorraLayerDrawTransformAtFraction(std::span<const QVBezierPath> layers, std::size_t index,
                                                            const SkorraTimelineOverride* timelineOverride,
                                                            simd::float2 centre, double fraction, simd::float2 size,
                                                            simd::float2 offset) {
    SkorraLayerDrawTransform draw;
    if (index >= layers.size()) return draw;
    const QVBezierPath& layer = layers[index];
    SkorraLayerTransform transform = SkorraLayerTransformIdentity();
    if (fraction >= 0.0) {
        const bool overridden = timelineOverride && timelineOverride->timeline && !timelineOverride->layerID.empty() &&
                                timelineOverride->layerID == layer.layerID;
        transform = overridden ? SkorraLayerTransformFromTimeline(timelineOverride->timeline.get(), fraction)
                               : SkorraLayerTransformAtFraction(layer, fraction);
    }
    std::array<SkorraGroupXform, kSkorraMaxGroupXforms> groups;
    const std::size_t count =
        SkorraBuildGroupXforms(layers, index, timelineOverride, groups.data(), groups.size(), fraction);
    draw.model = SkorraComposedModelMatrix(std::span(groups.data(), count), centre, size, offset, transform);
    draw.transformOpacity = transform.opacity;
    for (std::size_t g = 0; g < count; ++g) draw.transformOpacity *= groups[g].transform.opacity;
    // A transform opacity of 0.5 in a group at 0.8 gives 0.4; a layer property of 0.5 then gives
    // 0.2.
    draw.opacity = draw.transformOpacity * layer.opacity;
    return draw;
}

simd::float4x4 SkorraLayerTiltMatrix(simd::float2 pivot, float width, float height, simd::float2 offset,
                                     const SkorraLayerTransform& transform) {
    const float4x4 projection = perspective(focalBase(width, height));
    // Without a tilt the pivot cancels out: a flat point has z 0, and the perspective keeps it in
    // place whatever centre it shrinks toward.
    if (transform.tiltX == 0.0f && transform.tiltY == 0.0f) return translation(offset.x, offset.y) * projection;
    return translation(offset.x, offset.y) * translation(pivot.x, pivot.y) * projection *
           SkorraRotationY(transform.tiltY) * SkorraRotationX(transform.tiltX) * translation(-pivot.x, -pivot.y);
}

simd::float2 SkorraLayerObjectCenter(const QVBezierPath* layer) {
    if (!layer || layer->isGroup) return {0.5f, 0.5f};
    if (layer->shape) {
        return {(layer->shape->min.x + layer->shape->max.x) * 0.5f, (layer->shape->min.y + layer->shape->max.y) * 0.5f};
    }
    if (layer->count() == 0) return {0.5f, 0.5f};
    const auto& points = layer->points();
    // The first point starts the box as it is; later coordinates that are not numbers are skipped.
    float minX = points[0].position.x, maxX = minX;
    float minY = points[0].position.y, maxY = minY;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const float x = points[i].position.x;
        const float y = points[i].position.y;
        if (!std::isnan(x)) {
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
        }
        if (!std::isnan(y)) {
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    return {(minX + maxX) * 0.5f, (minY + maxY) * 0.5f};
}

std::optional<simd::float2> SkorraGroupContentCenterObj(std::span<const QVBezierPath> layers,
                                                        const QVBezierPath& group) {
    if (!group.isGroup) return std::nullopt;
    const auto index = indexByIdentityOrID(layers, group);
    if (!index) return std::nullopt;
    const Bounds bounds = groupContentBounds(layers, *index);
    if (!bounds.any) return std::nullopt;
    return bounds.centre();
}

std::optional<simd::float2> SkorraLayerContentHalfExtentObj(std::span<const QVBezierPath> layers,
                                                            const QVBezierPath& layer) {
    float2 half{0.5f, 0.5f};
    if (layer.isGroup) {
        const auto index = indexByIdentity(layers, layer);
        if (!index) return std::nullopt;
        const Bounds bounds = groupContentBounds(layers, *index);
        if (!bounds.any) return std::nullopt;
        half = bounds.half();
    } else if (layer.isImage) {
        // The image test comes before the shape, so an image counts as filling the whole area even
        // when it has a smaller rectangle. A path of one point keeps the starting 0.5.
        half = {0.5f, 0.5f};
    } else if (layer.shape) {
        half = {(layer.shape->max.x - layer.shape->min.x) * 0.5f, (layer.shape->max.y - layer.shape->min.y) * 0.5f};
    } else if (layer.count() >= 2) {
        Bounds bounds;
        for (const QVBezierPoint& point : layer.points()) bounds.add(point.position.x, point.position.y);
        half = bounds.half();
    }
    // A flat or empty extent would divide by zero wherever it scales a handle.
    if (!(half.x >= 0.0001f)) half.x = 0.5f;
    // The negated comparison also catches NaN and negative infinity. Each axis is replaced alone:
    // a level line with half size (0.3, 0) becomes (0.3, 0.5).
    if (!(half.y >= 0.0001f)) half.y = 0.5f;
    return half;
}

void SkorraSeedGroupAnchor(QVBezierPath& group, std::span<const QVBezierPath> layers,
                           std::span<const QVLane> templates) {
    const auto centre = SkorraGroupContentCenterObj(layers, group);
    if (!centre) return;
    const double cx = centre->x;
    const double cy = centre->y;
    QVTimeline timeline = SkorraLayerTimelineForPath(&group, templates);
    for (QVLane& lane : timeline.lanes) {
        if (lane.key == "Anchor" || lane.key == "Position") {
            // Earlier keys of these two lanes give way to a single one at time 0, and other lanes
            // stay. A content centre of (0.3, 0.4), y down, gives (0.3, 0.6) for the anchor, the
            // position and the rest; with position and rest equal, the group is not displaced.
            lane.keyposes = {QVKeyPose::keyposeAtTime(0.0, {cx, 1.0 - cy})};
        }
    }
    // `group` may live in `layers`: the centre and the timeline are taken before it changes.
    group.translateX = static_cast<float>(cx);
    group.translateY = static_cast<float>(1.0 - cy);
    SkorraApplyTimelineToPath(&timeline, &group);
}

std::array<double, 2> SkorraAnchorDeltaKeepingContent(const SkorraLayerTransform& transform, double aspect, double dx,
                                                      double dy) {
    // The layer maps a point x to pivot + R S (x - pivot at rest), in the frame's pixels with y down
    // (here in frame heights). Moving the anchor by k and the position by R S k - k moves the pivot
    // by R S k and leaves every other point where it was; so k = (R S)^-1 of the pivot's move.
    if (!(aspect > 0)) aspect = 1;
    const double sx = transform.scaleX;
    const double sy = transform.scaleY;
    // Written so that NaN takes this branch as well; below, both scales are divisors.
    if (!(std::fabs(sx) > 1e-6) || !(std::fabs(sy) > 1e-6)) return {dx, dy};
    const double px = dx * aspect;
    const double py = -dy;
    const double c = std::cos(transform.rotation);
    const double s = std::sin(transform.rotation);
    const double rx = c * px + s * py;  // R^-1 = R^T
    const double ry = -s * px + c * py;
    // Unrotated at scale 2, a pivot move of 0.1 gives 0.05, and Position takes the other 0.05.
    // Turned by 90 degrees at scale 1 and aspect 1, a move of (0.1, 0) gives (0, 0.1).
    return {rx / sx / aspect, -(ry / sy)};
}

simd::float3x3 SkorraSquareToQuadHomography(double x0, double y0, double x1, double y1, double x2, double y2,
                                            double x3, double y3) {
    auto column = [](double x, double y, double z) {
        return simd::float3{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    };
    // Both sums are 0 when the diagonals share a midpoint, that is for a parallelogram. The map is
    // then affine, and its bottom row (0, 0, 1) needs no solving.
    const double sx = x0 - x1 + x2 - x3;
    const double sy = y0 - y1 + y2 - y3;
    if (std::fabs(sx) < 1e-9 && std::fabs(sy) < 1e-9) {
        return {{column(x1 - x0, y1 - y0, 0), column(x2 - x1, y2 - y1, 0), column(x0, y0, 1)}};
    }
    const double den = (x1 - x2) * (y3 - y2) - (x3 - x2) * (y1 - y2);
    if (std::fabs(den) < 1e-12) return float3x3::identity();
    // g and h belong to the bottom row, fitted so that (1, 1) lands on the third corner. For (0,
    // 0), (1, 0), (2, 2), (0, 1) both are -1/3: at (1, 1) w is 1/3, x and y are 2/3, and the
    // divide gives 2.
    const double g = (sx * (y3 - y2) - (x3 - x2) * sy) / den;
    const double h = ((x1 - x2) * sy - sx * (y1 - y2)) / den;
    return {{column(x1 - x0 + g * x1, y1 - y0 + g * y1, g), column(x3 - x0 + h * x3, y3 - y0 + h * y3, h),
             column(x0, y0, 1)}};
}

std::optional<SkorraHomogeneousPoint> SkorraHomographyInverseApply(const simd::float3x3& h, double x, double y) {
    // Through the adjugate: the inverse is adj / det.
    auto at = [&](int row, int col) -> double {
        const simd::float3& column = h.columns[col];
        return row == 0 ? column.x : row == 1 ? column.y : column.z;
    };
    double adj[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // The cyclic indices carry the cofactor signs, so no alternating sign is written; rows
            // follow c and columns follow r, which makes the transpose.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            adj[r][c] = at(r1, c1) * at(r2, c2) - at(r1, c2) * at(r2, c1);
        }
    }
    const double det = at(0, 0) * adj[0][0] + at(0, 1) * adj[1][0] + at(0, 2) * adj[2][0];
    if (det == 0.0 || !std::isfinite(det)) return std::nullopt;
    // The divide by det cancels in x / z but fixes the size of z, which
    // SkorraUnprojectLayerPointObj compares with a limit: an affine map gives z = 1.
    return SkorraHomogeneousPoint{(adj[0][0] * x + adj[0][1] * y + adj[0][2]) / det,
                                  (adj[1][0] * x + adj[1][1] * y + adj[1][2]) / det,
                                  (adj[2][0] * x + adj[2][1] * y + adj[2][2]) / det};
}

// A positive angle sends +y toward +z. With y down and points shrinking as z grows, the lower half
// recedes.
simd::float4x4 SkorraRotationX(float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    float4x4 m = float4x4::identity();
    m.columns[1] = {0, c, s, 0};
    m.columns[2] = {0, -s, c, 0};
    return m;
}

// A positive angle sends +x toward -z, so the right half comes nearer.
simd::float4x4 SkorraRotationY(float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    float4x4 m = float4x4::identity();
    m.columns[0] = {c, 0, -s, 0};
    m.columns[2] = {s, 0, c, 0};
    return m;
}

// A positive angle sends +x toward +y, which is clockwise on screen because y points down.
simd::float4x4 SkorraRotationZ(float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    float4x4 m = float4x4::identity();
    m.columns[0] = {c, s, 0, 0};
    m.columns[1] = {-s, c, 0, 0};
    return m;
}

// Only the static placement is written: the animation, shape, opacity and ID of `to` stay its own.
void SkorraCopyLayerPlacement(const QVBezierPath& from, QVBezierPath& to) {
    to.parentGroupID = from.parentGroupID;
    to.transformEnabled = from.transformEnabled;
    to.translateX = from.translateX;
    to.translateY = from.translateY;
    to.scaleX = from.scaleX;
    to.scaleY = from.scaleY;
    to.rotationZ = from.rotationZ;
    to.anchorX = from.anchorX;
    to.anchorY = from.anchorY;
}

}  // namespace vantrel
