/*
 * Checks the values and callbacks that the timing guide uses to walk a user through placing the
 * shader's centre. The free functions are tested first: hitting and snapping to the target,
 * reading the centre from a timeline, and writing it back. The last test builds the whole
 * configuration and follows one value from the strategy to the inspector access, which records the
 * resulting timeline.
 */
#include "Lumeth/Plugin/Inspector/LumethTimingGuideConfig.hpp"

#include <gtest/gtest.h>

#include "Lumeth/Plugin/OSC/LumethOSCGuide.hpp"

namespace vantrel {
namespace {

// Uses the key as the label too. An empty list gives a lane without any keypose, not a keypose
// without values.
QVLane lane(std::string key, std::vector<double> values) {
    QVLane made = QVLane::laneWithKey(key, key);
    if (!values.empty()) made.keyposes = {QVKeyPose::keyposeAtTime(0, std::move(values))};
    return made;
}

TEST(LumethTimingGuideConfig, TargetAndSnapping) {
    struct Case {
        FxOSCPoint point;
        bool onTarget;
    };
    // The target is (0.7, 0.35). An offset of 0.02 and 0.01 still counts as a hit, while 0.05
    // along x alone is already outside.
    for (const auto& c : std::vector<Case>{{{0.72, 0.36}, true}, {{0.75, 0.35}, false}, {{0.7, 0.35}, true}, {{0.3, 0.6}, false}}) {
        EXPECT_EQ(LumethGuideValueOnTarget(c.point), c.onTarget) << c.point.x << "," << c.point.y;
        const FxOSCPoint snapped = LumethGuideSnapValue(c.point);
        // A hit snaps exactly onto the target; a miss must come back unchanged.
        const FxOSCPoint expected = c.onTarget ? FxOSCPoint{0.7, 0.35} : c.point;
        EXPECT_DOUBLE_EQ(snapped.x, expected.x);
        EXPECT_DOUBLE_EQ(snapped.y, expected.y);
    }
}

TEST(LumethTimingGuideConfig, CurrentValueReadsTheFirstTwoValuedCenter) {
    struct Case {
        std::vector<QVLane> lanes;
        FxOSCPoint expected;
    };
    // No lane, a centre with one value and a centre without keyposes all fall back to the middle.
    // In the last case uScale has two values and comes first, but only the uCenter key counts.
    const std::vector<Case> cases{
        {{}, {0.5, 0.5}},
        {{lane("uCenter", {0.2})}, {0.5, 0.5}},
        {{lane("uCenter", {})}, {0.5, 0.5}},
        {{lane("uScale", {0.1, 0.2}), lane("uCenter", {0.2, 0.8})}, {0.2, 0.8}},
    };
    for (const auto& c : cases) {
        QVTimeline timeline;
        timeline.lanes = c.lanes;
        const FxOSCPoint value = LumethGuideCurrentValue(timeline);
        EXPECT_DOUBLE_EQ(value.x, c.expected.x);
        EXPECT_DOUBLE_EQ(value.y, c.expected.y);
    }
}

TEST(LumethTimingGuideConfig, ApplyingSetsTheNearestKeyposeOrAddsTheLane) {
    QVTimeline timeline;
    // One lane has a keypose and one has none; both must survive.
    timeline.lanes = {lane("uScale", {100}), lane("Lumeth", {})};
    // Without a centre lane the tour adds one and keeps the user's lanes.
    const QVTimeline added = LumethGuideTimelineApplying(timeline, 0.3, {0.6, 0.4});
    ASSERT_EQ(added.lanes.size(), 3u);
    EXPECT_EQ(added.lanes[0].key, "uScale");
    const QVLane* center = added.laneWithKey("uCenter");
    ASSERT_NE(center, nullptr);
    EXPECT_TRUE(center->enabled);
    ASSERT_EQ(center->keyposes.size(), 1u);
    EXPECT_EQ(center->keyposes[0].values, (std::vector<double>{0.6, 0.4}));

    // The lane's only keypose is the nearest one to 0.9 however far away it is, so its values are
    // replaced and no second centre lane appears.
    const QVTimeline moved = LumethGuideTimelineApplying(added, 0.9, {0.1, 0.2});
    EXPECT_EQ(moved.lanes.size(), 3u);
    EXPECT_EQ(moved.laneWithKey("uCenter")->keyposes[0].values, (std::vector<double>{0.1, 0.2}));
}

TEST(LumethTimingGuideConfig, TheConfigurationDrivesTheDefaultShader) {
    QVTimeline shown;
    std::vector<QVTimeline> applied;
    LumethGuideInspectorAccess access;
    // The access lends a pointer to `shown`, which stays empty because applying only records the
    // new timeline.
    access.currentTimeline = [&]() -> const QVTimeline* { return &shown; };
    access.playheadFraction = [] { return 0.0; };
    access.applyTimeline = [&](const QVTimeline& timeline) { applied.push_back(timeline); };
    const QVTimingGuideConfig config = LumethBasicTimingGuideConfig({}, access);
    EXPECT_EQ(config.primaryLabel, "uCenter");
    EXPECT_EQ(config.primaryDisplayLabel, "Center");
    EXPECT_EQ(config.oscKeepLabels, std::vector<std::string>{"uCenter"});
    EXPECT_EQ(config.secondaryLabel, "uScale");
    EXPECT_EQ(config.secondarySeedValues, std::vector<double>{4.0});
    EXPECT_EQ(config.oscDisableLabel, "uScale");
    EXPECT_EQ(config.miniViewerSeedValues.size(), 4u);
    ASSERT_TRUE(config.oscGuideStrategy);
    const auto strategy = config.oscGuideStrategy();
    ASSERT_TRUE(strategy);
    EXPECT_TRUE(strategy->requireTargetHit);
    EXPECT_NE(config.oscGuideStrategy(), strategy);  // a new strategy each time
    EXPECT_EQ(strategy->cursorForScreenPoint(1, 2), FxCursor::move);
    // Without viewer geometry every screen point is the centre.
    LumethSharedOSCGuideBridge().invalidateGeometry();
    // The bridge is shared state that may hold geometry from elsewhere, which is why it is
    // invalidated before this reading.
    const FxOSCPoint centre = strategy->valueForScreenPoint(-500, 20);
    EXPECT_DOUBLE_EQ(centre.x, 0.5);
    EXPECT_DOUBLE_EQ(centre.y, 0.5);
    strategy->applyValue({0.7, 0.35});
    // One applied value leads to exactly one timeline, with a centre lane created since `shown`
    // has none.
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_NE(applied[0].laneWithKey("uCenter"), nullptr);
    // The value also reaches the guide's shared position, not just the timeline.
    EXPECT_DOUBLE_EQ(LumethGuidePosition().x, 0.7);
}

}  // namespace
}  // namespace vantrel
