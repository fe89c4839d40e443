/*
 * Checks edits of a path layer whose outline may itself be animated by keyposes on a shape lane. A
 * keypose holds a snapshot of the geometry, or none, in which case it follows the layer's own
 * points. Whether an edit reaches the layer or a keypose depends on the time fraction: near a
 * keypose it goes into that keypose, and between keyposes the geometry is not editable. The
 * helpers build squares and shape lanes, and the tests then read single points back, mostly
 * through the morph at a fraction.
 */
#include "Skorra/Plugin/Geometry/SkorraPathEdits.hpp"

#include <gtest/gtest.h>

#include "tests/Skorra/Plugin/Geometry/SkorraLaneFixtures.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {
namespace {

// The corner (low, low) is point 0, so firstPoint() gives back low in both coordinates. The tests
// rely on this to tell from one number which square, or which blend of two, they are looking at.
QVBezierPath square(float low, float high, bool closed = true) {
    QVBezierPath path;
    const std::vector<QVFloat2> corners{{low, low}, {high, low}, {high, high}, {low, high}};
    path.setLinearPositions(corners, closed);
    return path;
}

QVKeyPose shapeKeypose(double time, const QVBezierPath* shape) {
    QVKeyPose keypose = QVKeyPose::keyposeAtTime(time, {});
    // A null shape leaves the snapshot unset, which is a state of its own: the keypose then stands
    // for whatever geometry the layer has, and changes with it.
    if (shape) keypose.geometrySnapshot = QVMorphSnapshotCapture(*shape);
    return keypose;
}

// A layer whose "Points" lane holds the keyposes.
QVBezierPath shapeAnimated(QVBezierPath layer, std::vector<QVKeyPose> keyposes, bool enabled = true) {
    QVLane lane = QVLane::laneWithKey(kSkorraShapeLaneKey, kSkorraShapeLaneKey);
    lane.valueType = kQVValueTypePosition;
    lane.enabled = enabled;
    lane.keyposes = std::move(keyposes);
    SkorraTestSetLayerLanes(layer, {lane});
    return layer;
}

// Returns a copy. The layer must already have a shape lane, because neither the parsed timeline
// nor the lane is checked before it is dereferenced.
QVLane shapeLane(const QVBezierPath& layer) {
    return *QVTimeline::timelineFromJSON(layer.animationJSON)->laneWithKey(kSkorraShapeLaneKey);
}

QVFloat2 firstPoint(const QVBezierPath& path) { return path.pointAtIndex(0).position; }

TEST(SkorraPathEdits, MorphsBetweenShapeKeyposesAndHoldsOutsideThem) {
    const QVBezierPath small = square(0.2f, 0.4f);
    const QVBezierPath large = square(0.4f, 0.8f);
    QVBezierPath layer = shapeAnimated(square(0.0f, 1.0f), {shapeKeypose(0.2, &small), shapeKeypose(0.8, &large)});
    layer.setClosed(false);  // the keyposes' own flags do not change the layer's

    struct Case {
        double fraction;
        float x;
    };
    // The keyposes lie at 0.2 and 0.8 with x at 0.2 and 0.4. At 0.5, t = (0.5 - 0.2) / (0.8 - 0.2)
    // = 0.5, which gives x = 0.3. At 0.1 and 0.9 the nearer keypose holds; the layer's own x of 0
    // never shows.
    for (const Case c : {Case{0.1, 0.2f}, Case{0.2, 0.2f}, Case{0.5, 0.3f}, Case{0.9, 0.4f}}) {
        SCOPED_TRACE(c.fraction);
        const auto morphed = SkorraPathMorphedAtFraction(layer, c.fraction);
        ASSERT_TRUE(morphed);
        EXPECT_NEAR(firstPoint(*morphed).x, c.x, 1e-6f);
        EXPECT_FALSE(morphed->closed());
    }
    // A fraction that is not a number gives no morph at all instead of points full of NaN.
    EXPECT_FALSE(SkorraPathMorphedAtFraction(layer, std::nan("")));

    // An eased interval bends t before blending.
    QVBezierPath eased = layer;
    QVKeyPose from = shapeKeypose(0.2, &small);
    // The interval has to exist before its curve can be set through the arrow on the next line.
    from.outgoing = QVInterval{};
    from.outgoing->curve = 1;  // ease in: slower at first
    eased = shapeAnimated(eased, {from, shapeKeypose(0.8, &large)});
    EXPECT_LT(firstPoint(*SkorraPathMorphedAtFraction(eased, 0.5)).x, 0.3f);
}

TEST(SkorraPathEdits, ALaneThatIsOffOrHasOneKeyposeNeverMorphs) {
    const QVBezierPath small = square(0.2f, 0.4f);
    const QVBezierPath large = square(0.4f, 0.8f);
    // Three ways to have no shape animation: no lane, a lane with two keyposes that is switched
    // off, and an enabled lane with a single keypose. Each must leave the layer editable at every
    // fraction tried, even far from a keypose, with -1 as the active index.
    const QVBezierPath layers[] = {
        square(0.0f, 1.0f),
        shapeAnimated(square(0.0f, 1.0f), {shapeKeypose(0.2, &small), shapeKeypose(0.8, &large)}, false),
        shapeAnimated(square(0.0f, 1.0f), {shapeKeypose(0.2, &small)}),
    };
    for (const QVBezierPath& layer : layers) {
        for (const double fraction : {0.0, 0.5, 1.0}) {
            EXPECT_FALSE(SkorraPathMorphedAtFraction(layer, fraction));
            EXPECT_TRUE(SkorraPathGeometryEditableAtFraction(layer, fraction));
            EXPECT_EQ(SkorraPathActiveKeyposeAtFraction(layer, fraction, 0.01), -1);
        }
    }
}

TEST(SkorraPathEdits, GeometryIsEditableOnlyNearAShapeKeypose) {
    const QVBezierPath small = square(0.2f, 0.4f);
    const QVBezierPath layer =
        shapeAnimated(square(0.0f, 1.0f), {shapeKeypose(0.0, &small), shapeKeypose(0.5, nullptr), shapeKeypose(1.0, &small)});
    // 0.505 is 0.005 from the keypose at 0.5 and counts as on it; 0.52 is 0.02 away and does not,
    // until the tolerance is widened to 0.05. The keypose at 0.5 has no snapshot, yet it counts
    // like the others.
    EXPECT_TRUE(SkorraPathGeometryEditableAtFraction(layer, 0.505));
    EXPECT_EQ(SkorraPathActiveKeyposeAtFraction(layer, 0.505, 0.01), 1);
    EXPECT_FALSE(SkorraPathGeometryEditableAtFraction(layer, 0.52));
    EXPECT_TRUE(SkorraPathGeometryEditableAtFractionEps(layer, 0.52, 0.05));
}

TEST(SkorraPathEdits, AnEditWrittenIntoAKeyposeReadsBackThereAndFreezesTheOthers) {
    const QVBezierPath small = square(0.2f, 0.4f);
    const QVBezierPath own = square(0.0f, 1.0f);
    // The last keypose has no snapshot: it stands for the layer's own geometry.
    const QVBezierPath layer =
        shapeAnimated(own, {shapeKeypose(0.0, &small), shapeKeypose(0.5, &small), shapeKeypose(1.0, nullptr)});
    const QVBezierPath edited = square(0.3f, 0.6f);

    // The fraction 0.505 selects keypose 1. The edit is stored there and also becomes the layer's
    // own geometry, so a keypose without a snapshot would change along with it. That is why
    // keypose 2 must be given a snapshot of the old points first.
    const QVBezierPath stored = SkorraPathByWritingWorkingGeometry(layer, edited, 0.505);
    EXPECT_EQ(stored.points(), edited.points());
    EXPECT_NEAR(firstPoint(*SkorraPathMorphedAtFraction(stored, 0.5)).x, 0.3f, 1e-6f);
    EXPECT_NEAR(firstPoint(*SkorraPathMorphedAtFraction(stored, 0.0)).x, 0.2f, 1e-6f);
    // The keypose that followed the layer keeps the geometry from before the edit.
    const QVLane lane = shapeLane(stored);
    ASSERT_TRUE(lane.keyposes[2].geometrySnapshot);
    EXPECT_EQ(lane.keyposes[2].geometrySnapshot->points, own.points());
    EXPECT_NEAR(firstPoint(*SkorraPathMorphedAtFraction(stored, 1.0)).x, 0.0f, 1e-6f);

    // Away from every keypose the edit replaces the layer; so it does for an unanimated layer.
    EXPECT_EQ(SkorraPathByWritingWorkingGeometry(layer, edited, 0.3), edited);
    // This layer has no shape lane, so there is no keypose to write to, whatever the fraction.
    EXPECT_EQ(SkorraPathByWritingWorkingGeometry(own, edited, 0.5), edited);
    // Missing lanes or indices leave the layer as it was.
    EXPECT_EQ(SkorraPathBySettingKeyposeGeometry(layer, 3, edited), layer);
    EXPECT_EQ(SkorraPathBySettingKeyposeGeometry(own, 0, edited), own);
}

TEST(SkorraPathEdits, RemovingKeyposes) {
    const QVBezierPath small = square(0.2f, 0.4f);
    const QVBezierPath large = square(0.4f, 0.8f);
    const QVBezierPath layer =
        shapeAnimated(square(0.0f, 1.0f), {shapeKeypose(0.0, &small), shapeKeypose(0.5, &large), shapeKeypose(1.0, &small)});

    const auto two = SkorraPathByRemovingKeypose(layer, 1);
    ASSERT_TRUE(two);
    EXPECT_EQ(shapeLane(*two).keyposes.size(), 2u);
    // With the large square gone, 0.5 lies between two small ones, so x is 0.2 and no longer the
    // 0.4 that keypose 1 held.
    EXPECT_NEAR(firstPoint(*SkorraPathMorphedAtFraction(*two, 0.5)).x, 0.2f, 1e-6f);

    // One keypose left: its shape becomes the layer's and the shape animation is off.
    const auto one = SkorraPathByRemovingKeypose(*two, 0);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->points(), small.points());
    EXPECT_TRUE(one->closed());
    // The lane is kept with its last keypose rather than deleted, so switching it off is what
    // stops the animation.
    const QVLane off = shapeLane(*one);
    EXPECT_FALSE(off.enabled);
    ASSERT_EQ(off.keyposes.size(), 1u);
    EXPECT_TRUE(off.keyposes[0].values.empty());
    EXPECT_FALSE(SkorraPathMorphedAtFraction(*one, 0.7));

    // An index out of range returns the layer unchanged, which differs from the empty result
    // further down. The comparison holds only if the optional has a value.
    EXPECT_EQ(SkorraPathByRemovingKeypose(layer, 7), layer);
    EXPECT_EQ(SkorraPathByRemovingKeypose(layer, -1), layer);
    // Nothing drawable would remain.
    QVBezierPath dot;
    dot.setLinearPositions(std::vector<QVFloat2>{{0.5f, 0.5f}}, false);
    EXPECT_FALSE(SkorraPathByRemovingKeypose(shapeAnimated(square(0, 1), {shapeKeypose(0, &dot), shapeKeypose(1, &dot)}), 0));
    EXPECT_FALSE(SkorraPathByRemovingKeypose(shapeAnimated(square(0, 1), {shapeKeypose(0, &dot)}, false), 0));
}

TEST(SkorraPathEdits, ReversingTwiceGivesThePathBack) {
    QVBezierPath layer = square(0.2f, 0.8f);
    layer.insertAtIndex(4, {0.9f, 0.9f});
    layer.insertAtIndex(5, {0.95f, 0.5f});
    // Contour starts leave out the first contour, which begins at 0. Here points 0 to 3 form the
    // square and points 4 and 5 a second contour.
    const std::uint32_t starts[] = {4};
    layer.setContourStarts(starts);
    layer.setOutHandle({0.05f, 0.0f}, 0);
    layer.setInHandle({0.0f, -0.02f}, 1);
    layer.setCornerRadius(0.03f, 2);
    const QVBezierPath other = square(0.1f, 0.3f);
    layer = shapeAnimated(layer, {shapeKeypose(0.0, &other), shapeKeypose(1.0, nullptr)});

    const QVBezierPath reversed = SkorraPathByReversingGeometry(layer);
    ASSERT_EQ(reversed.count(), 6u);
    // With six points, index i moves to 5 - i, so point 0 is found at 5 and the radius of point 2
    // at 3. In and out handles trade places because the path now runs through each anchor the
    // other way.
    EXPECT_EQ(reversed.pointAtIndex(5).position, (QVFloat2{0.2f, 0.2f}));
    EXPECT_EQ(reversed.pointAtIndex(5).inHandle, (QVFloat2{0.05f, 0.0f}));
    EXPECT_EQ(reversed.pointAtIndex(4).outHandle, (QVFloat2{0.0f, -0.02f}));
    EXPECT_EQ(reversed.cornerRadiusAtIndex(3), 0.03f);
    // Each contour stays whole: the two-point contour now comes first.
    EXPECT_EQ(reversed.contourStarts(), std::vector<std::uint32_t>{2});
    const QVLane lane = shapeLane(reversed);
    // The snapshot is reversed along with the layer, since blending pairs points by index; the old
    // last corner (0.1, 0.3) is now first. The keypose without a snapshot stays without one and
    // follows the reversed layer.
    EXPECT_EQ(lane.keyposes[0].geometrySnapshot->points.front().position, (QVFloat2{0.1f, 0.3f}));
    EXPECT_FALSE(lane.keyposes[1].geometrySnapshot);

    EXPECT_EQ(SkorraPathByReversingGeometry(reversed), layer);
    QVBezierPath dot;
    dot.setLinearPositions(std::vector<QVFloat2>{{0.5f, 0.5f}}, false);
    EXPECT_EQ(SkorraPathByReversingGeometry(dot), dot);
}

TEST(SkorraPathEdits, TranslatingMovesShapesByPointsAndImagesByPosition) {
    QVLane positionTemplate = QVLane::laneWithKey("Position", "Position");
    positionTemplate.valueType = kQVValueTypePosition;
    positionTemplate.templateSeedProvider = [](const QVBezierPath*) { return std::vector<double>{0.5, 0.5}; };
    const std::vector<QVLane> templates{positionTemplate};

    QVBezierPath shape = square(0.2f, 0.4f);
    shape.layerID = "shape";
    QVBezierPath image = square(0.5f, 0.9f);
    image.layerID = "image";
    image.isImage = true;
    QVBezierPath untouched = square(0.6f, 0.7f);
    untouched.layerID = "other";
    std::vector<QVBezierPath> layers{shape, image, untouched};

    SkorraTranslateSelection(layers, {"shape", "image"}, templates, {0.1f, 0.1f}, 0.5, 16.0f / 9.0f);
    EXPECT_NEAR(firstPoint(layers[0]).x, 0.3f, 1e-6f);
    EXPECT_NEAR(firstPoint(layers[0]).y, 0.3f, 1e-6f);
    // An image keeps its points and gets a Position keypose instead, starting from the template's
    // seed of 0.5, 0.5. Position's y runs opposite to the points' y, so a move of +0.1 in both
    // gives 0.6 and 0.4.
    EXPECT_EQ(layers[1].points(), image.points());
    const QVTimeline timeline = *QVTimeline::timelineFromJSON(layers[1].animationJSON);
    const std::vector<double> position = timeline.laneWithKey("Position")->keyposes.at(0).values;
    EXPECT_NEAR(position[0], 0.6, 1e-6);
    EXPECT_NEAR(position[1], 0.4, 1e-6);
    EXPECT_EQ(layers[2], untouched);

    // Moving back restores the shape; a shape between its keyposes is not editable and stays.
    SkorraTranslateSelection(layers, {"shape"}, templates, {-0.1f, -0.1f}, 0.5, 16.0f / 9.0f);
    EXPECT_NEAR(firstPoint(layers[0]).x, 0.2f, 1e-6f);
    EXPECT_NEAR(firstPoint(layers[0]).y, 0.2f, 1e-6f);
    const QVBezierPath small = square(0.2f, 0.4f);
    std::vector<QVBezierPath> morphing{shapeAnimated(shape, {shapeKeypose(0.0, &small), shapeKeypose(1.0, nullptr)})};
    const QVBezierPath before = morphing[0];
    // The fraction 0.5 is midway between the keyposes at 0 and 1, so the selected layer must come
    // back unchanged, its lane included.
    SkorraTranslateSelection(morphing, {"shape"}, templates, {0.1f, 0.1f}, 0.5, 1.0f);
    EXPECT_EQ(morphing[0], before);
    // On a keypose the move goes into it.
    SkorraTranslateSelection(morphing, {"shape"}, templates, {0.1f, 0.0f}, 0.0, 1.0f);
    EXPECT_NEAR(firstPoint(*SkorraPathMorphedAtFraction(morphing[0], 0.0)).x, 0.3f, 1e-6f);
}

TEST(SkorraPathEdits, TranslatingInsideARotatedGroupMovesAlongTheGroupsAxes) {
    QVBezierPath group;
    group.isGroup = true;
    group.groupID = "G";
    SkorraTestSetLayerLanes(group, {SkorraTestKeyedLane("Rotation", {0, 0, 90})});
    QVBezierPath shape = square(0.4f, 0.6f);
    shape.layerID = "shape";
    shape.parentGroupID = "G";
    std::vector<QVBezierPath> layers{group, shape};
    // The aspect of 1 matters for the expected numbers: a quarter turn then keeps the length of
    // the move at 0.1. The sign of the y change is left open by taking the absolute value.
    SkorraTranslateSelection(layers, {"shape"}, {}, {0.1f, 0.0f}, 0.5, 1.0f);
    // A quarter turn of the group: a drag to the right moves the points along the group's y.
    EXPECT_NEAR(firstPoint(layers[1]).x, 0.4f, 1e-4f);
    EXPECT_NEAR(std::abs(firstPoint(layers[1]).y - 0.4f), 0.1f, 1e-4f);
}

}  // namespace
}  // namespace vantrel
