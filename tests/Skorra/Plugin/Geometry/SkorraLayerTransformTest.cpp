/*
 * Checks how animation lanes become a layer transform, and how that transform and those of the
 * enclosing groups become a perspective model matrix. Lane values go through timeline JSON into a
 * transform, group records are gathered from the nearest group outward, and both are combined with
 * a centre and a frame size into a matrix that the tests probe by projecting single points. The
 * remaining tests cover what feeds those matrices, namely centres, extents and group anchors, and
 * two related mappings, the square-to-quad homography and the tilt of a source tile.
 */
#include "Skorra/Plugin/Geometry/SkorraLayerTransform.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vantrel {
namespace {

using simd::float2;
using simd::float4;
using simd::float4x4;

QVLane valueLane(const std::string& key, std::vector<double> values) {
    QVLane lane = QVLane::laneWithKey(key, key);
    lane.keyposes.push_back(QVKeyPose::keyposeAtTime(0.0, std::move(values)));
    return lane;
}

std::string timelineJSON(std::vector<QVLane> lanes) {
    QVTimeline timeline;
    timeline.lanes = std::move(lanes);
    return QVTimeline::jsonFromTimeline(timeline);
}

QVBezierPath animated(std::vector<QVLane> lanes, const std::string& id = "layer") {
    QVBezierPath layer;
    layer.layerID = id;
    layer.animationJSON = timelineJSON(std::move(lanes));
    return layer;
}

// Where the model matrix puts a working-space point, after the divide.
float2 place(const float4x4& model, float x, float y) {
    // The raw x and y are scaled by the focal length, which w carries as well. In a 1000-wide
    // frame an untilted point has w = 1000, so only the quotient is in pixels.
    const float4 r = model * float4{x, y, 0, 1};
    return {r.x / r.w, r.y / r.w};
}

void expectNear(float2 actual, float2 expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

TEST(SkorraLayerTransform, ReadsTheTransformLanes) {
    struct Case {
        const char* name;
        std::vector<QVLane> lanes;
        SkorraLayerTransform expected;
    };
    SkorraLayerTransform scaled;
    scaled.scaleX = 0.0f;
    scaled.scaleY = 1.0f;
    SkorraLayerTransform rotated;
    // The angles are computed in double and narrowed at the end. The comparison below is bitwise,
    // so doing this in float could miss by the last bit.
    rotated.tiltX = static_cast<float>(10 * std::numbers::pi / 180);
    rotated.tiltY = static_cast<float>(-20 * std::numbers::pi / 180);
    rotated.rotation = static_cast<float>(90 * std::numbers::pi / 180);
    // Left at its defaults on purpose: an opacity of 150 is clamped to 1, which is the default.
    SkorraLayerTransform opaque;
    SkorraLayerTransform clear;
    clear.opacity = 0.0f;
    SkorraLayerTransform anchored;
    anchored.anchorX = 0.2f;
    anchored.anchorY = 0.7f;
    SkorraLayerTransform moved;
    moved.positionX = 0.6f;
    const Case cases[] = {
        {"negative scale collapses instead of mirroring", {valueLane("Scale", {-50, 100})}, scaled},
        {"rotation components are tilt x, tilt y, then z", {valueLane("Rotation", {10, -20, 90})}, rotated},
        {"opacity above 100 is 1", {valueLane("Opacity", {150})}, opaque},
        {"opacity below 0 is 0", {valueLane("Opacity", {-20})}, clear},
        {"anchor with keyposes", {valueLane("Anchor", {0.2, 0.7})}, anchored},
        {"anchor without keyposes is ignored", {QVLane::laneWithKey("Anchor", "Anchor")}, SkorraLayerTransform{}},
        {"a short value keeps the rest", {valueLane("Position", {0.6})}, moved},
        {"unknown lanes change nothing", {valueLane("Tilt", {45})}, SkorraLayerTransform{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SkorraLayerTransform t = SkorraLayerTransformAtFraction(animated(c.lanes), 0.5);
        // Comparing bytes covers the fields a case does not mention, which must still hold their
        // defaults. It is stricter than ==: a collapsed scale of -0.0 would not match 0.0.
        EXPECT_EQ(std::memcmp(&t, &c.expected, sizeof t), 0)
            << t.scaleX << " " << t.scaleY << " " << t.rotation << " " << t.positionX << " " << t.tiltX << " "
            << t.opacity << " " << t.anchorX;
    }
    QVBezierPath broken;
    broken.animationJSON = "{\"lanes\": 7";
    const SkorraLayerTransform t = SkorraLayerTransformAtFraction(broken, 0.5);
    // Index 7 is the last case, whose expected value is a default transform. Adding or moving
    // cases above it means changing this index.
    EXPECT_EQ(std::memcmp(&t, &cases[7].expected, sizeof t), 0) << "an unreadable timeline is the identity";
}

TEST(SkorraLayerTransform, ComposesTheModelMatrixByHand) {
    const float2 size{1000, 500};
    // Identity: the perspective with F = max(W, H), moved to the tile.
    const float4x4 identity = SkorraComposedModelMatrix({}, {0.5f, 0.5f}, size, {3, 4}, SkorraLayerTransform{});
    // The matrix is listed by columns. F is max(1000, 500) = 1000, and the tile offset (3, 4) is
    // multiplied by F to survive the divide: x becomes (1000x + 3000) / 1000 = x + 3. The third
    // column adds depth to w, which makes the perspective.
    const float4x4 expected{{float4{1000, 0, 0, 0}, float4{0, 1000, 0, 0}, float4{3, 4, 1, 1}, float4{3000, 4000, 0, 1000}}};
    EXPECT_EQ(identity, expected);

    SkorraLayerTransform t;
    t.positionX = 0.6f;
    // Position is a fraction of the frame measured from 0.5: (0.6 - 0.5) * 1000 = 100 pixels.
    expectNear(place(SkorraComposedModelMatrix({}, {0.5f, 0.5f}, size, {}, t), 0, 0), {100, 0});
    t = {};
    t.positionY = 0.6f;
    // The same step in y is 0.1 * 500 = 50 pixels, and negative because Position counts y upward
    // while working space counts it downward.
    expectNear(place(SkorraComposedModelMatrix({}, {0.5f, 0.5f}, size, {}, t), 0, 0), {0, -50});

    // A quarter turn about the layer's centre (0.6, 0.5) = (100, 0) in working space.
    t = {};
    t.rotation = static_cast<float>(std::numbers::pi / 2);
    // The point starts 10 right of the pivot and ends 10 below it. The pivot itself stays at x =
    // 100, so a Position of 0.5 means no shift, not a move to the frame's centre.
    expectNear(place(SkorraComposedModelMatrix({}, {0.6f, 0.5f}, size, {}, t), 110, 0), {100, 10});
    // Scale 2 about an anchor 100 px left of the centre.
    t = {};
    t.scaleX = t.scaleY = 2;
    t.anchorX = 0.4f;
    // The anchor is at x = -100, so the point at 0 is 100 away from it. Doubled to 200, that
    // distance ends at x = 100.
    expectNear(place(SkorraComposedModelMatrix({}, {0.5f, 0.5f}, size, {}, t), 0, 0), {100, 0});

    // A tilt of 60 degrees about y pushes x = 100 to depth -100 sin 60 and shrinks it toward the centre.
    t = {};
    t.tiltY = static_cast<float>(std::numbers::pi / 3);
    const float depth = static_cast<float>(100 * std::sin(std::numbers::pi / 3));
    // The cosine halves x to 50 and the depth is -86.6, so the divide gives 50000 / 913.4, about
    // 54.7.
    expectNear(place(SkorraComposedModelMatrix({}, {0.5f, 0.5f}, size, {}, t), 100, 0), {1000 * 50 / (1000 - depth), 0});
    // Doubling the scale doubles the focal length, so the apparent tilt keeps its shape.
    t.scaleX = t.scaleY = 2;
    // x = 50 scales to 100 before the tilt, giving 100000 / 1913.4, about 52.26. That is twice the
    // 26.13 the same point would reach at scale 1, where F is 1000.
    expectNear(place(SkorraComposedModelMatrix({}, {0.5f, 0.5f}, size, {}, t), 50, 0), {2000 * 50 / (2000 - depth), 0});
}

TEST(SkorraLayerTransform, GroupsMoveTheirMembersFromTheirRest) {
    const float2 size{1000, 500};
    SkorraGroupXform atRest;
    // Rest, Position and Anchor coincide, so the group adds no motion even though its pivot is
    // away from the frame's centre. Changing one of the three alone would move the members.
    atRest.rest = {0.3f, 0.2f};
    atRest.transform.positionX = 0.3f;
    atRest.transform.positionY = 0.2f;
    atRest.transform.anchorX = 0.3f;
    atRest.transform.anchorY = 0.2f;
    SkorraLayerTransform child;
    child.rotation = 0.4f;
    child.positionX = 0.55f;
    const float4x4 alone = SkorraComposedModelMatrix({}, {0.5f, 0.5f}, size, {}, child);
    const float4x4 grouped = SkorraComposedModelMatrix(std::span(&atRest, 1), {0.5f, 0.5f}, size, {}, child);
    // The z row is not compared, since a projected position depends on x, y and w only.
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(grouped.columns[c].x, alone.columns[c].x, 1e-2f);
        EXPECT_NEAR(grouped.columns[c].y, alone.columns[c].y, 1e-2f);
        EXPECT_NEAR(grouped.columns[c].w, alone.columns[c].w, 1e-2f);
    }

    // Moving the group 0.1 right of its rest moves the child 100 px.
    SkorraGroupXform moved = atRest;
    moved.transform.positionX = 0.4f;
    expectNear(place(SkorraComposedModelMatrix(std::span(&moved, 1), {0.5f, 0.5f}, size, {}, SkorraLayerTransform{}), 0, 0),
               {100, 0});
}

TEST(SkorraLayerTransform, BuildsAtMostCapacityGroupRecordsNearestFirst) {
    std::vector<QVBezierPath> layers;
    // Each group sits inside the one before it, and its Position encodes its index, so a record's
    // x tells which group it came from: 0.539 is g39.
    for (int i = 0; i < 40; ++i) {
        QVBezierPath group = animated({valueLane("Position", {0.5 + i * 0.001, 0.5})}, "g" + std::to_string(i));
        group.isGroup = true;
        group.groupID = "G" + std::to_string(i);
        group.parentGroupID = i ? "G" + std::to_string(i - 1) : "";
        layers.push_back(group);
    }
    QVBezierPath leaf;
    leaf.parentGroupID = "G39";
    layers.push_back(leaf);
    std::array<SkorraGroupXform, kSkorraMaxGroupXforms> records;
    ASSERT_EQ(SkorraBuildGroupXforms(layers, 40, nullptr, records.data(), records.size(), 0.5), 32u);
    EXPECT_NEAR(records[0].transform.positionX, 0.539f, 1e-6f) << "the group nearest the layer first";
    // Record 31 is 31 levels above g39, which is g8. The eight outermost groups, g0 to g7, are
    // dropped.
    EXPECT_NEAR(records[31].transform.positionX, 0.508f, 1e-6f);
    // A negative fraction still fills the records; only the lane values are ignored.
    ASSERT_EQ(SkorraBuildGroupXforms(layers, 40, nullptr, records.data(), records.size(), -1.0), 32u);
    EXPECT_EQ(records[0].transform.positionX, 0.5f) << "a negative fraction means identity";

    SkorraTimelineOverride live{"g39", std::make_shared<QVTimeline>()};
    live.timeline = std::make_shared<QVTimeline>(QVTimeline{{valueLane("Position", {0.9, 0.5})}, {}, {}});
    // The override is matched by layerID, "g39", not by groupID, "G39", and its 0.9 replaces the
    // stored 0.539. With a capacity of 1 only the nearest group is written.
    ASSERT_EQ(SkorraBuildGroupXforms(layers, 40, &live, records.data(), 1, 0.5), 1u);
    EXPECT_FLOAT_EQ(records[0].transform.positionX, 0.9f);
}

TEST(SkorraLayerTransform, MeasuresCentresAndExtents) {
    QVBezierPath rect;
    rect.shape = QVShape{QVShape::Kind::rect, {0.2f, 0.6f}, {0.4f, 1.0f}};
    rect.parentGroupID = "G";
    QVBezierPath path;
    // NaN is ignored for each coordinate, not for the whole point. The 0.5 still widens x to
    // 0.1..0.5, centre 0.3; dropping the point would give 0.2.
    const std::vector<QVFloat2> points{{0.1f, 0.2f}, {0.5f, NAN}, {0.3f, 0.6f}};
    path.setLinearPositions(points, false);
    path.parentGroupID = "G";
    QVBezierPath group;
    group.isGroup = true;
    group.groupID = "G";
    const std::vector<QVBezierPath> layers{group, rect, path};

    expectNear(SkorraLayerObjectCenter(&rect), {0.3f, 0.8f});
    expectNear(SkorraLayerObjectCenter(&path), {0.3f, 0.4f});
    expectNear(SkorraLayerObjectCenter(&layers[0]), {0.5f, 0.5f});
    expectNear(SkorraLayerObjectCenter(nullptr), {0.5f, 0.5f});

    const auto centre = SkorraGroupContentCenterObj(layers, layers[0]);
    ASSERT_TRUE(centre);
    // This is the centre of the rectangle alone. A box that also took in the path would span y
    // from 0.2 to 1.0 and be centred at 0.6.
    expectNear(*centre, {0.3f, 0.8f});
    EXPECT_FALSE(SkorraGroupContentCenterObj(layers, layers[1])) << "not a group";

    expectNear(*SkorraLayerContentHalfExtentObj(layers, layers[1]), {0.1f, 0.2f});
    expectNear(*SkorraLayerContentHalfExtentObj(layers, layers[2]), {0.2f, 0.2f});
    expectNear(*SkorraLayerContentHalfExtentObj(layers, layers[0]), {0.5f, 0.5f});  // one rectangle: a flat box
    QVBezierPath copy = layers[0];
    EXPECT_FALSE(SkorraLayerContentHalfExtentObj(layers, copy)) << "a group is found by identity only";

    // Seeding the group's anchor puts its rest and both lanes at the content centre, y flipped.
    std::vector<QVBezierPath> seeded = layers;
    const std::vector<QVLane> templates{valueLane("Position", {0.5, 0.5}), valueLane("Anchor", {0.5, 0.5})};
    // Changes the group in place. The content centre (0.3, 0.8) becomes (0.3, 1 - 0.8) = (0.3,
    // 0.2), because lanes count y upward.
    SkorraSeedGroupAnchor(seeded[0], seeded, templates);
    EXPECT_FLOAT_EQ(seeded[0].translateX, 0.3f);
    EXPECT_FLOAT_EQ(seeded[0].translateY, 0.2f);
    const auto timeline = QVTimeline::timelineFromJSON(seeded[0].animationJSON);
    ASSERT_TRUE(timeline);
    for (const char* key : {"Position", "Anchor"}) {
        const QVLane* lane = timeline->laneWithKey(key);
        ASSERT_NE(lane, nullptr) << key;
        ASSERT_EQ(lane->keyposes.size(), 1u);
        EXPECT_NEAR(lane->keyposes[0].values[0], 0.3, 1e-6);
        EXPECT_NEAR(lane->keyposes[0].values[1], 0.2, 1e-6);
    }
    // Both matrices use the rectangle's own centre and differ only in the group above it, so a
    // difference between them could come only from the seeding.
    const float4x4 before = SkorraLayerModelMatrixAtFraction(layers, 1, layers[1], nullptr, {0.3f, 0.8f}, 0.0, {100, 100}, {});
    const float4x4 after = SkorraLayerModelMatrixAtFraction(seeded, 1, seeded[1], nullptr, {0.3f, 0.8f}, 0.0, {100, 100}, {});
    // The seeded group does not move its members.
    expectNear(place(after, 5, 5), place(before, 5, 5));
}

TEST(SkorraLayerTransform, MapsTheUnitSquareOntoQuads) {
    auto apply = [](const simd::float3x3& h, float u, float v) {
        const simd::float3 p = h * simd::float3{u, v, 1};
        return float2{p.x / p.z, p.y / p.z};
    };
    const simd::float3x3 shifted = SkorraSquareToQuadHomography(2, 3, 3, 3, 3, 4, 2, 4);
    // The last column is the shift (2, 3). The zeros at the bottom of the first two columns keep
    // the divisor at 1, so no perspective is left.
    const simd::float3x3 expected{{simd::float3{1, 0, 0}, simd::float3{0, 1, 0}, simd::float3{2, 3, 1}}};
    EXPECT_EQ(shifted, expected) << "a translated square is affine, g = h = 0";

    const double quad[8] = {0.1, 0.2, 0.9, 0.1, 0.8, 0.7, 0.2, 0.95};
    // Corners are passed in the order (0,0), (1,0), (1,1), (0,1). Four corners fix a homography,
    // so checking them is enough.
    const simd::float3x3 h = SkorraSquareToQuadHomography(quad[0], quad[1], quad[2], quad[3], quad[4], quad[5], quad[6], quad[7]);
    expectNear(apply(h, 0, 0), {0.1f, 0.2f}, 1e-5f);
    expectNear(apply(h, 1, 0), {0.9f, 0.1f}, 1e-5f);
    expectNear(apply(h, 1, 1), {0.8f, 0.7f}, 1e-5f);
    expectNear(apply(h, 0, 1), {0.2f, 0.95f}, 1e-5f);

    // All four points lie on the line y = x, which no invertible mapping of the square can
    // produce, so the result falls back to the identity.
    EXPECT_EQ(SkorraSquareToQuadHomography(0, 0, 1, 1, 2, 2, 5, 5), simd::float3x3::identity()) << "degenerate";
}

TEST(SkorraLayerTransform, TiltMatrixOfTheSourceTile) {
    SkorraLayerTransform flat;
    const float4x4 plain = SkorraLayerTiltMatrix({10, 0}, 800, 600, {1, 2}, flat);
    // F is max(800, 600) = 800, and the last column is the tile (1, 2) times F. The pivot leaves
    // no trace while there is no tilt.
    const float4x4 expected{{float4{800, 0, 0, 0}, float4{0, 800, 0, 0}, float4{1, 2, 1, 1}, float4{800, 1600, 0, 800}}};
    EXPECT_EQ(plain, expected);
    SkorraLayerTransform tilted;
    tilted.tiltX = 0.5f;
    // The pivot stays in place.
    expectNear(place(SkorraLayerTiltMatrix({10, 20}, 800, 600, {}, tilted), 10, 20), {10, 20});
}

}  // namespace
}  // namespace vantrel
