#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "VantrelKit/QVBezierPoint.hpp"

namespace vantrel {

class QVBezierPath;

// The captured geometry of a layer (points, contour starts, closed flag, corner radii), held by a
// shape keypose so that a path can morph from one shape to the next. Snapshots are immutable and
// shared between copies of keyposes and layers; any thread may read them.
struct QVMorphSnapshot {
    std::vector<QVBezierPoint> points;
    std::vector<std::uint32_t> contourStarts;
    std::vector<float> cornerRadii;  // one per point, or empty
    bool closed = false;
    friend bool operator==(const QVMorphSnapshot&, const QVMorphSnapshot&) = default;
};

using QVMorphSnapshotRef = std::shared_ptr<const QVMorphSnapshot>;

// The layer's current geometry.
QVMorphSnapshotRef QVMorphSnapshotCapture(const QVBezierPath& layer);

// Replaces the layer's geometry by the snapshot's; a null snapshot leaves the layer as it is.
void QVMorphSnapshotApply(const QVMorphSnapshotRef& snapshot, QVBezierPath& layer);

// Writes the blend of two snapshots at t (0 = from, 1 = to) into the layer. Shapes with the same
// number of points blend point by point (positions and handles); shapes that differ switch at the
// middle, since there is no point-to-point match to blend along. A null side counts as the layer's
// own geometry.
void QVMorphInterpolateApply(const QVMorphSnapshotRef& from, const QVMorphSnapshotRef& to, QVBezierPath& layer,
                             double t);

}  // namespace vantrel
