#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "Skorra/Plugin/Geometry/SkorraSIMD.hpp"
#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

// Layer transforms and groups. A layer is drawn through its animated transform (the "Scale",
// "Position", "Rotation", "Opacity" and "Anchor" lanes), the transforms of every group enclosing
// it, and a perspective that makes tilted layers recede.
//
// Spaces: layer coordinates run 0..1 across the image, y down. The working space is the image in
// pixels with its origin at the centre: a layer point p is ((p.x - 0.5) W, (p.y - 0.5) H). Position
// and Anchor values count y upward: (x, y) enters as ((x - 0.5) W, -(y - 0.5) H). The model matrix
// takes working-space points (x, y, 0, 1) to homogeneous coordinates about the centre of the tile
// being drawn; callers divide by w. Matrices are column-major.
//
// Pure functions apart from the timeline cache; any thread.

// The transform of one layer at one fraction. Angles in radians; scale 1 is 100 %.
struct SkorraLayerTransform {
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float rotation = 0.0f;  // about z
    float positionX = 0.5f;
    float positionY = 0.5f;
    float tiltX = 0.0f;  // about x
    float tiltY = 0.0f;  // about y
    float opacity = 1.0f;
    float anchorX = 0.5f;
    float anchorY = 0.5f;
};
static_assert(sizeof(SkorraLayerTransform) == 40, "the transform record is ten floats");

// One enclosing group: its transform, its centre (always (0.5, 0.5)) and its rest position.
struct SkorraGroupXform {
    SkorraLayerTransform transform;
    simd::float2 centre{0.5f, 0.5f};
    simd::float2 rest{0.5f, 0.5f};
};

// The most enclosing groups a layer is drawn through.
inline constexpr std::size_t kSkorraMaxGroupXforms = 32;

SkorraLayerTransform SkorraLayerTransformIdentity();
// The transform that the timeline's lanes give at the fraction; a null timeline gives the identity.
SkorraLayerTransform SkorraLayerTransformFromTimeline(const QVTimeline* timeline, double fraction);
// The transform of the layer's own timeline; the identity when it has none or it does not parse.
SkorraLayerTransform SkorraLayerTransformAtFraction(const QVBezierPath& layer, double fraction);

// The transforms of the groups enclosing the layer at `index` (or a layer whose parent is
// `parentGroupID`), the group nearest the layer in the list first, at most `capacity` of them.
// A negative fraction gives identity transforms. Returns how many records were written to `out`.
std::size_t SkorraBuildGroupXforms(std::span<const QVBezierPath> layers, std::size_t index,
                                   const SkorraTimelineOverride* timelineOverride, SkorraGroupXform* out,
                                   std::size_t capacity, double fraction);
std::size_t SkorraBuildGroupXformsForParentID(std::span<const QVBezierPath> layers, std::string_view parentGroupID,
                                              const SkorraTimelineOverride* timelineOverride, SkorraGroupXform* out,
                                              std::size_t capacity, double fraction);

// A group's rest position: its static translation when either part is non-zero, else (0.5, 0.5),
// which is also every other layer's.
simd::float2 SkorraLayerGroupRest(const QVBezierPath& layer);

// The model matrix of a layer whose content centre is `centre` (layer coordinates), drawn through
// `groups` on an image of `size` pixels, relative to a tile whose centre is `offset` pixels away.
simd::float4x4 SkorraComposedModelMatrix(std::span<const SkorraGroupXform> groups, simd::float2 centre,
                                         simd::float2 size, simd::float2 offset, const SkorraLayerTransform& transform);
// The same with the layer's transform and groups at the fraction (the override pair applied).
simd::float4x4 SkorraLayerModelMatrixAtFraction(std::span<const QVBezierPath> layers, std::size_t index,
                                                const QVBezierPath& layer,
                                                const SkorraTimelineOverride* timelineOverride, simd::float2 centre,
                                                double fraction, simd::float2 size, simd::float2 offset);
// What a layer is drawn with: its model matrix about `centre`, and its opacity (its transform's
// times its own `opacity` property times every enclosing group's). The override pair applies as
// for the model matrix; a negative fraction draws identity transforms.
struct SkorraLayerDrawTransform {
    simd::float4x4 model;
    float opacity = 1.0f;
    // The transform's opacity times the groups', without the layer's own property (pictures are
    // drawn with this one).
    float transformOpacity = 1.0f;
};
SkorraLayerDrawTransform SkorraLayerDrawTransformAtFraction(std::span<const QVBezierPath> layers, std::size_t index,
                                                            const SkorraTimelineOverride* timelineOverride,
                                                            simd::float2 centre, double fraction, simd::float2 size,
                                                            simd::float2 offset);
// The perspective of the source tile tilted about `pivot` (working space).
simd::float4x4 SkorraLayerTiltMatrix(simd::float2 pivot, float width, float height, simd::float2 offset,
                                     const SkorraLayerTransform& transform);

// The layer's centre: its shape's, else its points' bounding box's, else (0.5, 0.5); (0.5, 0.5)
// for a null layer and for groups.
simd::float2 SkorraLayerObjectCenter(const QVBezierPath* layer);
// The centre of a group's rectangles and images as they sit at fraction 0; nothing for a layer that
// is not a group, is not in the list, or has no such member.
std::optional<simd::float2> SkorraGroupContentCenterObj(std::span<const QVBezierPath> layers, const QVBezierPath& group);
// Half the width and height of the layer's content (0.5 where it has none); nothing for a group
// (found by identity in the list) without rectangle members.
std::optional<simd::float2> SkorraLayerContentHalfExtentObj(std::span<const QVBezierPath> layers,
                                                            const QVBezierPath& layer);
// Moves a group's rest and its "Anchor" and "Position" lanes to its content centre, so that it
// pivots about its content without moving. A group without a content centre is left unchanged.
// `group` may be an element of `layers`.
void SkorraSeedGroupAnchor(QVBezierPath& group, std::span<const QVBezierPath> layers,
                           std::span<const QVLane> templates);

// The change of a layer's "Anchor" that moves its pivot by (dx, dy) while its content stays where it
// is, for a layer drawn with `transform` on a drawing area `aspect` wide per unit of height. Both are
// in Position/Anchor units (y up); the pivot's own move is made up by "Position" += delta - result.
// A layer scaled to nothing has no content to keep in place: the anchor then simply follows.
std::array<double, 2> SkorraAnchorDeltaKeepingContent(const SkorraLayerTransform& transform, double aspect, double dx,
                                                      double dy);

// The homography that takes the unit square's corners (0,0), (1,0), (1,1), (0,1) to the four
// points; the identity for a degenerate quad.
simd::float3x3 SkorraSquareToQuadHomography(double x0, double y0, double x1, double y1, double x2, double y2,
                                            double x3, double y3);
// The inverse of a homography applied to (x, y, 1), in double; nothing when it has no inverse. The
// result is homogeneous: callers divide by z.
struct SkorraHomogeneousPoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};
std::optional<SkorraHomogeneousPoint> SkorraHomographyInverseApply(const simd::float3x3& h, double x, double y);

// Rotation matrices about one axis (right-handed), as the transforms compose them.
simd::float4x4 SkorraRotationX(float radians);
simd::float4x4 SkorraRotationY(float radians);
simd::float4x4 SkorraRotationZ(float radians);

// Gives `to` the place of `from` in the drawing: its parent group and its static transform, so a
// layer made from another shows where that one does.
void SkorraCopyLayerPlacement(const QVBezierPath& from, QVBezierPath& to);

}  // namespace vantrel
