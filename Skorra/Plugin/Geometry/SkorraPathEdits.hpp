#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "Skorra/Plugin/Geometry/SkorraSIMD.hpp"
#include "VantrelKit/QVBezierPath.hpp"
#include "VantrelKit/QVLane.hpp"

namespace vantrel {

// Shape keyposes and path edits. A vector layer's shape animates through the first lane of its
// timeline keyed "Points": while that lane is enabled and has two or more keyposes, the drawn shape
// morphs between the keyposes' geometry snapshots (a keypose without one stands for the layer's own
// geometry). Edits keep the keyposes consistent: an edit made on a shape keypose goes into that
// keypose, keyposes without a snapshot of their own are frozen at the geometry before the edit, and
// the layer's own geometry follows the edit.
//
// Pure functions on layer values; the render threads call the morph at once (it reads timelines
// through the process-wide cache), the editing surfaces call the rest on the main thread and store
// the result through one undoable write of the layer parameter.

inline constexpr const char* kSkorraShapeLaneKey = "Points";
// How close in clip fraction an edit must be to a shape keypose to go into it.
inline constexpr double kSkorraKeyposeMatchTolerance = 0.01;

// The layer's geometry at the fraction: nothing when the layer is not shape-animated or the fraction
// falls in no keypose interval (the layer draws its own geometry), else a copy carrying the first
// keypose's shape before the first keypose, the last one's after the last, and the blend of the two
// around the fraction (eased along the earlier keypose's outgoing curve) in between. The copy keeps
// the layer's `closed` flag.
std::optional<QVBezierPath> SkorraPathMorphedAtFraction(const QVBezierPath& layer, double fraction);

// The geometry the layer is drawn with at the fraction: the morph, else the layer itself.
QVBezierPath SkorraPathDrawnAtFraction(const QVBezierPath& layer, double fraction);

// The index of the first shape keypose within `eps` of the fraction; -1 when there is none or the
// layer is not shape-animated.
std::int64_t SkorraPathActiveKeyposeAtFraction(const QVBezierPath& layer, double fraction, double eps);

// Whether the geometry may be edited at the fraction: the layer is not shape-animated there, or a
// shape keypose lies within `eps` (0.01 for the short form).
bool SkorraPathGeometryEditableAtFractionEps(const QVBezierPath& layer, double fraction, double eps);
bool SkorraPathGeometryEditableAtFraction(const QVBezierPath& layer, double fraction);

// A copy of the layer whose shape keypose `keyposeIndex` holds `geometry`, every keypose without a
// snapshot frozen at the layer's geometry before the edit, and `geometry` as the layer's own
// geometry. The layer unchanged when it has no timeline, no "Points" lane (enabled or not), or the
// index is outside its keyposes.
QVBezierPath SkorraPathBySettingKeyposeGeometry(const QVBezierPath& layer, std::int64_t keyposeIndex,
                                                const QVBezierPath& geometry);

// The layer to store after editing its geometry (drawn at `fraction`) into `edited`: the edit goes
// into the shape keypose within 0.01 of the fraction, or, without one, replaces the layer.
QVBezierPath SkorraPathByWritingWorkingGeometry(const QVBezierPath& layer, const QVBezierPath& edited, double fraction);

// The layer without shape keypose `keyposeIndex`. With one keypose left the layer takes its shape
// and its shape animation is switched off; nothing when no keypose, or no drawable shape (one
// point or none), would remain. The layer unchanged when it has no "Points" lane or the index is
// outside its keyposes.
std::optional<QVBezierPath> SkorraPathByRemovingKeypose(const QVBezierPath& layer, std::int64_t keyposeIndex);

// The layer with its points in reverse order (handles swapped, corner radii following their
// points, each contour reversed in place), every shape keypose's snapshot reversed the same way.
// The layer as it is with fewer than two points.
QVBezierPath SkorraPathByReversingGeometry(const QVBezierPath& layer);

// Moves the selected layers (by `layerID`) by `delta` in drawing-area coordinates at the fraction:
// images and groups through their "Position" keypose at the fraction (or their only one), shapes
// through their points when the geometry is editable there. The delta is carried into each
// layer's frame through its enclosing groups. `templates` is the lane schema; `aspect` the drawing
// area's width over height.
void SkorraTranslateSelection(std::vector<QVBezierPath>& layers, const std::set<std::string>& selectedIDs,
                              std::span<const QVLane> templates, simd::float2 delta, double fraction, float aspect);

}  // namespace vantrel
