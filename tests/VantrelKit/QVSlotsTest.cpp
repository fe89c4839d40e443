#include "VantrelKit/QVSlots.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

std::vector<QVLane> layerPrototypes() {
    QVLane amount = QVLane::laneWithKey("uAmount", "Amount {n}");
    amount.groupKey = "uAmount";
    QVLane tint = QVLane::laneWithKey("uTint", "Tint");
    tint.visibleWhenKey = "uAmount";   // a member of the group: scoped with the instance
    tint.maxControllerKey = "uGlobal";  // outside the group: left alone
    tint.paletteGroup = "uTint";
    return {amount, tint};
}

std::vector<std::string> keysOf(const QVTimeline& timeline) {
    std::vector<std::string> keys;
    for (const QVLane& lane : timeline.lanes) {
        keys.push_back(lane.key);
    }
    return keys;
}

TEST(QVSlots, LaneKeysParseBackAndNeverEqualTheBareKey) {
    struct Case {
        const char* scope;
        const char* instance;
        const char* key;
    };
    const Case cases[] = {
        {"~Rack", "3", "Lumeth"}, {"Layer", "12", "uAmount"}, {"Layer", "1", ""}, {"Grupo ñ", "7", "Scale\x1Fid"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string key = QVSlotLaneKey(c.scope, c.instance, c.key);
        EXPECT_NE(key, c.key);
        EXPECT_EQ(key, QVSlotLaneKey(c.scope, c.instance, c.key));
        EXPECT_EQ(QVSlotParseLaneKey(key), (QVSlotLaneKeyParts{c.scope, c.instance, c.key}));
    }
    for (const char* plain : {"", "uAmount", "Scale\x1Fid"}) {
        EXPECT_FALSE(QVSlotParseLaneKey(plain).has_value()) << plain;
    }
}

TEST(QVSlots, RackScopingComposesWithSlotScoping) {
    // The lane a shader schema makes for a slot group inside rack entry 4 is the same lane the
    // renderer reads by scoping the slot key to the entry.
    const std::string groupScope = QVSlotLaneKey("~Rack", "4", "Layer");
    const std::string fromSchema = QVSlotLaneKey(groupScope, "2", "uAmount");
    const std::string fromRenderer = QVSlotLaneKey("~Rack", "4", QVSlotLaneKey("Layer", "2", "uAmount"));
    EXPECT_EQ(fromSchema, fromRenderer);
    const auto outer = QVSlotParseLaneKey(fromSchema);
    ASSERT_TRUE(outer.has_value());
    EXPECT_EQ(outer->scope, "~Rack");
    EXPECT_EQ(outer->instanceID, "4");
    EXPECT_EQ(QVSlotParseLaneKey(outer->key), (QVSlotLaneKeyParts{"Layer", "2", "uAmount"}));
}

TEST(QVSlots, RenderedLabels) {
    EXPECT_EQ(QVSlotRenderedLabel("Tint", 2), "Tint 2");
    EXPECT_EQ(QVSlotRenderedLabel("Amount {n} of {N}", 3), "Amount 3 of 3");
    EXPECT_EQ(QVSlotRenderedLabel("", 1), " 1");
}

TEST(QVSlots, EnsureCountStampsInstancesWithScopedLanes) {
    QVTimeline timeline;
    timeline.lanes.push_back(QVLane::laneWithKey("Speed", "Speed"));
    QVTimelineEnsureSlotCount(timeline, "Layer", 2, layerPrototypes());
    EXPECT_EQ(QVTimelineSlotInstanceIDs(timeline, "Layer"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(keysOf(timeline),
              (std::vector<std::string>{"Speed", QVSlotLaneKey("Layer", "1", "uAmount"),
                                        QVSlotLaneKey("Layer", "1", "uTint"), QVSlotLaneKey("Layer", "2", "uAmount"),
                                        QVSlotLaneKey("Layer", "2", "uTint")}));
    const QVLane& secondTint = timeline.lanes[4];
    EXPECT_EQ(secondTint.label, "Tint 2");
    EXPECT_EQ(secondTint.visibleWhenKey, QVSlotLaneKey("Layer", "2", "uAmount"));
    EXPECT_EQ(secondTint.maxControllerKey, "uGlobal");
    EXPECT_EQ(secondTint.paletteGroup, QVSlotLaneKey("Layer", "2", "uTint"));
    EXPECT_EQ(timeline.lanes[1].label, "Amount 1");

    // Never shrinks, and an existing entry with enough instances is left alone.
    QVTimelineEnsureSlotCount(timeline, "Layer", 1, layerPrototypes());
    EXPECT_EQ(timeline.lanes.size(), 5u);
    // A group whose default is zero instances still gets its registry entry.
    QVTimelineEnsureSlotCount(timeline, "Empty", 0, layerPrototypes());
    EXPECT_EQ(timeline.slotGroups.count("Empty"), 1u);
    EXPECT_TRUE(QVTimelineSlotInstanceIDs(timeline, "Missing").empty());
}

TEST(QVSlots, RemoveAndRestampRenumbersTheRest) {
    QVTimeline timeline;
    QVTimelineEnsureSlotCount(timeline, "Layer", 3, layerPrototypes());
    QVTimelineEnsureSlotCount(timeline, QVSlotLaneKey("Layer", "2", "Inner"), 1, {QVLane::laneWithKey("x", "X")});
    EXPECT_FALSE(QVTimelineRemoveSlotInstance(timeline, "Layer", "9"));
    EXPECT_FALSE(QVTimelineRemoveSlotInstance(timeline, "Nope", "1"));

    ASSERT_TRUE(QVTimelineRemoveSlotInstance(timeline, "Layer", "2"));
    EXPECT_EQ(QVTimelineSlotInstanceIDs(timeline, "Layer"), (std::vector<std::string>{"1", "3"}));
    for (const QVLane& lane : timeline.lanes) {
        EXPECT_EQ(lane.key.find(QVSlotLaneKey("Layer", "2", "")), std::string::npos) << lane.key;
    }
    EXPECT_EQ(timeline.slotGroups.count(QVSlotLaneKey("Layer", "2", "Inner")), 0u);

    QVTimelineRestampSlotLabels(timeline, "Layer", layerPrototypes());
    EXPECT_EQ(timeline.laneWithKey(QVSlotLaneKey("Layer", "3", "uTint"))->label, "Tint 2");
    EXPECT_EQ(timeline.laneWithKey(QVSlotLaneKey("Layer", "3", "uAmount"))->label, "Amount 2");

    // A new instance never reuses a live ID.
    const std::string added = QVTimelineStampSlotInstance(timeline, "Layer", layerPrototypes());
    EXPECT_EQ(added, "4");
    EXPECT_EQ(QVTimelineStampSlotInstance(timeline, "", layerPrototypes()), "");
}

TEST(QVSlots, SignatureNamesTheFirstAddedInstance) {
    QVTimeline timeline;
    QVTimelineEnsureSlotCount(timeline, "~Rack", 1, {});
    const std::string before = QVSlotRegistrySignature(timeline);
    EXPECT_EQ(QVSlotRegistrySignature(timeline), before);
    EXPECT_FALSE(QVSlotFirstAddedInstance(before, before).has_value());

    QVTimelineStampSlotInstance(timeline, "~Rack", {});
    QVTimelineStampSlotInstance(timeline, "Layer", {});
    const std::string after = QVSlotRegistrySignature(timeline);
    EXPECT_NE(after, before);
    const auto added = QVSlotFirstAddedInstance(before, after);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->scope, "Layer");  // scopes in text order: "Layer" sorts before "~Rack"
    EXPECT_EQ(added->instanceID, "1");

    const auto fromNothing = QVSlotFirstAddedInstance("", before);
    ASSERT_TRUE(fromNothing.has_value());
    EXPECT_EQ(fromNothing->scope, "~Rack");
    EXPECT_FALSE(QVSlotFirstAddedInstance("not json", after).has_value());
}

}  // namespace
}  // namespace vantrel
