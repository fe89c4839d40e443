/*
 * Captures a layer's path geometry into a shared snapshot, writes one back, and blends two by
 * building a third snapshot that goes through the same write-back.
 */
#include "VantrelKit/QVMorphSnapshot.hpp"

#include <algorithm>

#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {
namespace {

QVFloat2 mix(QVFloat2 a, QVFloat2 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

}  // namespace

QVMorphSnapshotRef QVMorphSnapshotCapture(const QVBezierPath& layer) {
    auto snapshot = std::make_shared<QVMorphSnapshot>();
    snapshot->points = layer.points();
    snapshot->contourStarts = layer.contourStarts();
    snapshot->cornerRadii = layer.cornerRadii();
    snapshot->closed = layer.closed();
    return snapshot;
}

void QVMorphSnapshotApply(const QVMorphSnapshotRef& snapshot, QVBezierPath& layer) {
    if (!snapshot) {
        return;
    }
    layer.setBezierPoints(snapshot->points, snapshot->closed);
    layer.setContourStarts(snapshot->contourStarts);
    // Radii are matched to points by index, so a list of any other length, including an empty one,
    // is skipped whole.
    if (snapshot->cornerRadii.size() == snapshot->points.size()) {
        for (std::size_t i = 0; i < snapshot->cornerRadii.size(); ++i) {
            if (snapshot->cornerRadii[i] != 0.0f) {
                layer.setCornerRadius(snapshot->cornerRadii[i], i);
            }
        }
    }
}

void QVMorphInterpolateApply(const QVMorphSnapshotRef& from, const QVMorphSnapshotRef& to, QVBezierPath& layer,
                             double t) {
    // Captured before the layer is written, and only when a side is null; it must outlive the
    // references below. With both sides null, the layer blends with itself.
    const QVMorphSnapshotRef own = (from && to) ? nullptr : QVMorphSnapshotCapture(layer);
    const QVMorphSnapshot& a = from ? *from : *own;
    const QVMorphSnapshot& b = to ? *to : *own;
    const float u = static_cast<float>(std::clamp(t, 0.0, 1.0));
    // With 4 points against 6, t = 0.49 gives all of `a` and t = 0.5 all of `b`.
    if (a.points.size() != b.points.size()) {
        QVMorphSnapshotApply(std::make_shared<QVMorphSnapshot>(u < 0.5f ? a : b), layer);
        return;
    }
    // The copy supplies what is not blended, such as contour starts and the closed flag, so these
    // switch at 0.5.
    QVMorphSnapshot blended = u < 0.5f ? a : b;
    for (std::size_t i = 0; i < blended.points.size(); ++i) {
        blended.points[i].position = mix(a.points[i].position, b.points[i].position, u);
        blended.points[i].inHandle = mix(a.points[i].inHandle, b.points[i].inHandle, u);
        blended.points[i].outHandle = mix(a.points[i].outHandle, b.points[i].outHandle, u);
    }
    // Radii of 0 and 8 at u = 0.25 give 2; if the counts differ, the copied side's radii stay.
    if (a.cornerRadii.size() == b.cornerRadii.size()) {
        for (std::size_t i = 0; i < blended.cornerRadii.size(); ++i) {
            blended.cornerRadii[i] = a.cornerRadii[i] + (b.cornerRadii[i] - a.cornerRadii[i]) * u;
        }
    }
    QVMorphSnapshotApply(std::make_shared<QVMorphSnapshot>(std::move(blended)), layer);
}

}  // namespace vantrel
