/*
 * Captures morph snapshots of Bézier paths, applies them to another path and blends two of them,
 * checking the resulting points, closure and corner radius. Each blend or apply changes the same
 * path in place, so later checks build on what earlier calls left there.
 */
#include "VantrelKit/QVMorphSnapshot.hpp"

#include <gtest/gtest.h>

#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {
namespace {

QVBezierPath triangle(float size) {
    QVBezierPath path;
    path.setLinearPositions(std::vector<QVFloat2>{{0, 0}, {size, 0}, {0, size}}, true);
    return path;
}

TEST(QVMorphSnapshot, CaptureApplyAndBlend) {
    const QVBezierPath small = triangle(1.0f);
    QVBezierPath big = triangle(3.0f);
    big.setCornerRadius(4.0f, 1);
    const auto from = QVMorphSnapshotCapture(small);
    const auto to = QVMorphSnapshotCapture(big);

    QVBezierPath layer = triangle(9.0f);
    // Point 1 lies at x 1 in one snapshot and x 3 in the other, so halfway gives 2. The 9 that the
    // layer held before has no part in it.
    QVMorphInterpolateApply(from, to, layer, 0.5);
    EXPECT_EQ(layer.pointAtIndex(1).position, (QVFloat2{2.0f, 0.0f}));
    EXPECT_TRUE(layer.closed());

    QVMorphSnapshotApply(to, layer);
    EXPECT_EQ(layer.points(), big.points());
    EXPECT_EQ(layer.cornerRadiusAtIndex(1), 4.0f);
    QVMorphSnapshotApply(nullptr, layer);
    EXPECT_EQ(layer.points(), big.points());

    // Shapes that do not match point for point switch at the middle.
    QVBezierPath square;
    square.setLinearPositions(std::vector<QVFloat2>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true);
    QVMorphInterpolateApply(from, QVMorphSnapshotCapture(square), layer, 0.4);
    EXPECT_EQ(layer.count(), 3u);
    QVMorphInterpolateApply(from, QVMorphSnapshotCapture(square), layer, 0.6);
    EXPECT_EQ(layer.count(), 4u);
}

}  // namespace
}  // namespace vantrel
