/*
 * Checks that a layer's points pass through its own animation and that of its groups to the place
 * where they are shown, and that the inverse brings them back. The helpers build layers whose
 * animation is one-keypose lanes serialized to JSON. The tests hand the projection functions a
 * list of layers together with a pointer into that same list. Points are fractions of the drawing
 * area, with (0.5, 0.5) at its centre.
 */
#include "Skorra/Plugin/Geometry/SkorraLayerProjection.hpp"

#include <gtest/gtest.h>

#include <numbers>

namespace vantrel {
namespace {

using simd::float2;

// A single keypose at time 0 holds for the whole timeline, so sampling at fraction 0.5 reads
// exactly these values.
QVLane valueLane(const std::string& key, std::vector<double> values) {
    QVLane lane = QVLane::laneWithKey(key, key);
    lane.keyposes.push_back(QVKeyPose::keyposeAtTime(0.0, std::move(values)));
    return lane;
}

// The corners centre the square on (0.5, 0.5), the neutral Position, so a Position lane reads
// directly as an offset. For a group to carry the layer, parent must equal that group's groupID,
// not its layerID.
QVBezierPath animatedSquare(std::vector<QVLane> lanes, const std::string& parent = {}) {
    QVBezierPath layer;
    const std::vector<QVFloat2> corners{{0.3f, 0.3f}, {0.7f, 0.3f}, {0.7f, 0.7f}, {0.3f, 0.7f}};
    layer.setLinearPositions(corners, true);
    layer.parentGroupID = parent;
    QVTimeline timeline;
    timeline.lanes = std::move(lanes);
    layer.animationJSON = QVTimeline::jsonFromTimeline(timeline);
    return layer;
}

TEST(SkorraLayerProjection, UnprojectingAProjectedPointGivesItBack) {
    QVBezierPath group;
    group.isGroup = true;
    group.groupID = "G";
    QVTimeline groupTimeline;
    groupTimeline.lanes = {valueLane("Rotation", {0, 25, 10}), valueLane("Position", {0.45, 0.55})};
    group.animationJSON = QVTimeline::jsonFromTimeline(groupTimeline);

    struct Case {
        const char* name;
        std::vector<QVBezierPath> layers;
        float aspect;
    };
    // A group stands before its member, so the layer under test is the last of each list. The zero
    // aspect must give finite results too, because EXPECT_NEAR fails on NaN.
    const Case cases[] = {
        {"flat, moved and scaled", {animatedSquare({valueLane("Position", {0.6, 0.4}), valueLane("Scale", {150, 80})})}, 16.0f / 9.0f},
        {"tilted about x and y", {animatedSquare({valueLane("Rotation", {30, -40, 15})})}, 1.5f},
        {"inside a tilted group", {group, animatedSquare({valueLane("Rotation", {20, 0, 0})}, "G")}, 1.0f},
        {"no aspect", {animatedSquare({valueLane("Position", {0.6, 0.4})})}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVBezierPath* layer = &c.layers.back();
        // The last point lies outside the square, which runs from 0.3 to 0.7: the mapping has to
        // hold for the layer's whole plane, not just inside its outline.
        for (const float2 point : {float2{0.3f, 0.3f}, float2{0.55f, 0.62f}, float2{0.9f, 0.1f}}) {
            const float2 shown = SkorraProjectLayerPointObj(c.layers, layer, 0.5, c.aspect, point.x, point.y);
            const float2 back = SkorraUnprojectLayerPointObj(c.layers, layer, 0.5, c.aspect, shown.x, shown.y);
            EXPECT_NEAR(back.x, point.x, 1e-4f);
            EXPECT_NEAR(back.y, point.y, 1e-4f);
        }
    }
}

TEST(SkorraLayerProjection, ProjectsThroughTheLayerAndItsGroups) {
    const std::vector<QVBezierPath> moved{animatedSquare({valueLane("Position", {0.6, 0.4})})};
    // Position values count y upward; drawing-area coordinates count it downward.
    const float2 shown = SkorraProjectLayerPointObj(moved, &moved[0], 0.5, 2.0f, 0.5f, 0.5f);
    EXPECT_NEAR(shown.x, 0.6f, 1e-5f);
    EXPECT_NEAR(shown.y, 0.6f, 1e-5f);
    const float2 still = SkorraProjectLayerPointObj(moved, &moved[0], -1.0, 2.0f, 0.5f, 0.5f);
    EXPECT_EQ(still, (float2{0.5f, 0.5f})) << "a negative fraction projects with identity transforms";

    std::vector<float2> input{{0.3f, 0.3f}, {0.7f, 0.7f}}, output(2);
    // The batch form must agree with the single one: (0.7, 0.7) moves right by 0.1 to x = 0.8.
    SkorraProjectLayerPointsObj(moved, &moved[0], input.data(), output.data(), 2, 0.5, 2.0f);
    EXPECT_NEAR(output[1].x, 0.8f, 1e-5f);
    EXPECT_EQ(SkorraProjectWithCtx(nullptr, {0.2f, 0.3f}), (float2{0.2f, 0.3f}));
    const SkorraProjCtx empty = SkorraProjCtxMake(moved, nullptr, 0.5, 2.0f);
    EXPECT_EQ(empty.groupCount, 0);
    EXPECT_EQ(empty.transform.scaleX, 0.0f) << "a context without a layer is all zeros";

    // A group turned a quarter about the frame's centre carries its member's points, not the member.
    QVBezierPath group;
    group.isGroup = true;
    group.groupID = "G";
    QVTimeline timeline;
    timeline.lanes = {valueLane("Rotation", {0, 0, 90})};
    group.animationJSON = QVTimeline::jsonFromTimeline(timeline);
    const std::vector<QVBezierPath> grouped{group, animatedSquare({valueLane("Position", {0.7, 0.5})}, "G")};
    // (0.6, 0.5) is 0.1 right of the centre, and the quarter turn puts it 0.1 below, at (0.5,
    // 0.6). If the member's own Position of 0.7 counted, the result would be (0.5, 0.8).
    const float2 carried = SkorraComposedGroupPointObj(grouped, &grouped[1], 0.5, 1.0f, 0.6f, 0.5f);
    EXPECT_NEAR(carried.x, 0.5f, 1e-5f);
    EXPECT_NEAR(carried.y, 0.6f, 1e-5f);
    // The group has no parent, so nothing carries its point.
    EXPECT_EQ(SkorraComposedGroupPointObj(grouped, &grouped[0], 0.5, 1.0f, 0.6f, 0.5f), (float2{0.6f, 0.5f}));

    const simd::float3x3 rotation = SkorraComposedGroupRotation(grouped, &grouped[1], 0.5);
    EXPECT_NEAR(rotation.columns[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR(rotation.columns[0].y, 1.0f, 1e-6f);
    EXPECT_EQ(SkorraComposedGroupRotation(moved, &moved[0], 0.5), simd::float3x3::identity());
}

}  // namespace
}  // namespace vantrel
