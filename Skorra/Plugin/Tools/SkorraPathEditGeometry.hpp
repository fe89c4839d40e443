#pragma once

#include <cmath>
#include <cstddef>

#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

// Geometry of the path-edit tool's anchor edits. Pure; any thread.

// The squared distance from point P to segment AB; `outS` receives the position of the nearest
// point along AB (0 at A, 1 at B; 0 for a segment shorter than about 3e-5).
double SkorraDistPtToSeg(double* outS, double px, double py, double ax, double ay, double bx, double by);

// A copy with a new anchor at `t` (clamped to 0..1) on the segment from anchor `segment` to the
// next one (wrapping to 0). A straight segment gets a corner; a curved one is split so the shape
// stays the same: the new anchor is smooth and the neighbours' facing handles shrink to match. A
// plain copy for fewer than two points or a segment outside the path. The new anchor is at
// `segment` + 1.
QVBezierPath SkorraPathByInsertingAnchor(const QVBezierPath& geometry, std::size_t segment, double t);

// Makes anchor `index` smooth in place: its handles lie along the line from its previous to its next
// neighbour, each a third of the distance to that neighbour, measured on screen (x times `aspect`;
// 0 or less counts as 1). An end of an open path gets only the handle towards its neighbour.
// Nothing changes for fewer than two points, an index outside the path or coincident neighbours.
void SkorraPathAutoSmoothAnchor(QVBezierPath& geometry, std::size_t index, double aspect);

// Whether a handle offset is long enough to count.
inline bool SkorraHandleExists(QVFloat2 handle) { return std::abs(handle.x) + std::abs(handle.y) > 1e-6f; }

}  // namespace vantrel
