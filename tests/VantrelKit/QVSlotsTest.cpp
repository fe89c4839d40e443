/*
 * Checks how repeated groups of lanes are kept in a flat timeline. An instance's lanes carry keys
 * built from scope, instance ID and the original key, and a registry beside the lanes lists the
 * instance IDs in order. Stamping copies the prototypes with their keys and labels rewritten, and
 * removal takes the lanes and the registry entry together. Labels follow an instance's position
 * while keys follow its ID, so labels have to be restamped after a removal.
 */
#include "VantrelKit/QVSlots.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vantrel {
namespace {

// Two prototypes that refer to each other and to a lane outside the group, so a stamped copy shows
// which references were rewritten and which were left.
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
        // Holds even for the empty key, so a scoped lane can't be taken for an unscoped one.
        EXPECT_NE(key, c.key);
        EXPECT_EQ(key, QVSlotLaneKey(c.scope, c.instance, c.key));
        EXPECT_EQ(QVSlotParseLaneKey(key), (QVSlotLaneKeyParts{c.scope, c.instance, c.key}));
    }
    // The last key contains the \x1F control character yet is not a slot key, so that character
    // alone must not make a key parse as one.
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
    // Nesting gives the same key whether the scope is already scoped or the key is, so the two
    // sides need not agree on the order in which they build it.
    EXPECT_EQ(fromSchema, fromRenderer);
    const auto outer = QVSlotParseLaneKey(fromSchema);
    ASSERT_TRUE(outer.has_value());
    EXPECT_EQ(outer->scope, "~Rack");
    EXPECT_EQ(outer->instanceID, "4");
    // One parse takes off just the outermost level. What is left is itself a slot key, so nested
    // lanes are parsed again, level by level.
    EXPECT_EQ(QVSlotParseLaneKey(outer->key), (QVSlotLaneKeyParts{"Layer", "2", "uAmount"}));
}

TEST(QVSlots, RenderedLabels) {
    EXPECT_EQ(QVSlotRenderedLabel("Tint", 2), "Tint 2");
    // {n} and {N} both stand for the instance's number, not for a total. A label without a
    // placeholder gets the number appended after a space.
    EXPECT_EQ(QVSlotRenderedLabel("Amount {n} of {N}", 3), "Amount 3 of 3");
    EXPECT_EQ(QVSlotRenderedLabel("", 1), " 1");
}

TEST(QVSlots, EnsureCountStampsInstancesWithScopedLanes) {
    QVTimeline timeline;
    timeline.lanes.push_back(QVLane::laneWithKey("Speed", "Speed"));
    QVTimelineEnsureSlotCount(timeline, "Layer", 2, layerPrototypes());
    EXPECT_EQ(QVTimelineSlotInstanceIDs(timeline, "Layer"), (std::vector<std::string>{"1", "2"}));
    // New lanes go after the existing ones, instance by instance and in prototype order within
    // each. The indexes below rely on this: 1 + 2 * 2 lanes, with the second instance's tint at 4.
    EXPECT_EQ(keysOf(timeline),
              (std::vector<std::string>{"Speed", QVSlotLaneKey("Layer", "1", "uAmount"),
                                        QVSlotLaneKey("Layer", "1", "uTint"), QVSlotLaneKey("Layer", "2", "uAmount"),
                                        QVSlotLaneKey("Layer", "2", "uTint")}));
    const QVLane& secondTint = timeline.lanes[4];
    EXPECT_EQ(secondTint.label, "Tint 2");
    // References to keys within the group are rewritten to the same instance. Left bare, they
    // would name a lane that this timeline does not have.
    EXPECT_EQ(secondTint.visibleWhenKey, QVSlotLaneKey("Layer", "2", "uAmount"));
    EXPECT_EQ(secondTint.maxControllerKey, "uGlobal");
    EXPECT_EQ(secondTint.paletteGroup, QVSlotLaneKey("Layer", "2", "uTint"));
    EXPECT_EQ(timeline.lanes[1].label, "Amount 1");

    // Never shrinks, and an existing entry with enough instances is left alone.
    QVTimelineEnsureSlotCount(timeline, "Layer", 1, layerPrototypes());
    EXPECT_EQ(timeline.lanes.size(), 5u);
    // A group whose default is zero instances still gets its registry entry.
    QVTimelineEnsureSlotCount(timeline, "Empty", 0, layerPrototypes());
    // The entry is there without instances, which sets a known empty group apart from an unknown
    // one, though both list no IDs.
    EXPECT_EQ(timeline.slotGroups.count("Empty"), 1u);
    EXPECT_TRUE(QVTimelineSlotInstanceIDs(timeline, "Missing").empty());
}

// The registry is bounded where it is read and where it grows: a file's longer list keeps its first
// instances, and neither stamping nor a large count goes past the bound.
TEST(QVSlots, RegistryListsStopAtTheirBound) {
    nlohmann::json claimed = {{"lanes", nlohmann::json::array()}};
    // Indexing creates the missing objects, and the first push_back turns the null value into an
    // array.
    for (int i = 1; i <= 40000; ++i) claimed["slot_groups"]["Layer"].push_back(std::to_string(i));
    claimed["slot_groups"]["Small"] = {"4", "9"};
    const auto read = QVTimeline::timelineFromJSON(claimed.dump());
    ASSERT_TRUE(read);
    const auto ids = QVTimelineSlotInstanceIDs(*read, "Layer");
    ASSERT_EQ(ids.size(), kQVSlotRegistryMaxInstances);
    EXPECT_EQ(ids.front(), "1");
    // The IDs count up from 1, so the last one kept shows that the list was cut at its end.
    EXPECT_EQ(ids.back(), std::to_string(kQVSlotRegistryMaxInstances));
    EXPECT_EQ(QVTimelineSlotInstanceIDs(*read, "Small"), (std::vector<std::string>{"4", "9"}));

    QVTimeline full = *read;
    // A full registry refuses the stamp with an empty ID, and no lanes may be added either, as
    // they would belong to no registered instance.
    EXPECT_EQ(QVTimelineStampSlotInstance(full, "Layer", layerPrototypes()), "");
    EXPECT_TRUE(full.lanes.empty());
    QVTimeline grown;
    QVTimelineEnsureSlotCount(grown, "Layer", 1000000, layerPrototypes());
    EXPECT_EQ(QVTimelineSlotInstanceIDs(grown, "Layer").size(), kQVSlotRegistryMaxInstances);
    // Two prototypes, so two lanes for each instance that fitted.
    EXPECT_EQ(grown.lanes.size(), 2 * kQVSlotRegistryMaxInstances);
}

TEST(QVSlots, RemoveAndRestampRenumbersTheRest) {
    QVTimeline timeline;
    QVTimelineEnsureSlotCount(timeline, "Layer", 3, layerPrototypes());
    // A group nested in instance 2. Its scope is itself a slot lane key, so removing the instance
    // has to find it by that prefix.
    QVTimelineEnsureSlotCount(timeline, QVSlotLaneKey("Layer", "2", "Inner"), 1, {QVLane::laneWithKey("x", "X")});
    EXPECT_FALSE(QVTimelineRemoveSlotInstance(timeline, "Layer", "9"));
    EXPECT_FALSE(QVTimelineRemoveSlotInstance(timeline, "Nope", "1"));

    ASSERT_TRUE(QVTimelineRemoveSlotInstance(timeline, "Layer", "2"));
    EXPECT_EQ(QVTimelineSlotInstanceIDs(timeline, "Layer"), (std::vector<std::string>{"1", "3"}));
    for (const QVLane& lane : timeline.lanes) {
        // With an empty key the scoped key is the prefix shared by the lanes of instance 2, nested
        // ones included.
        EXPECT_EQ(lane.key.find(QVSlotLaneKey("Layer", "2", "")), std::string::npos) << lane.key;
    }
    EXPECT_EQ(timeline.slotGroups.count(QVSlotLaneKey("Layer", "2", "Inner")), 0u);

    QVTimelineRestampSlotLabels(timeline, "Layer", layerPrototypes());
    // Instance 3 now stands second, so its label says 2 while its key and ID still say 3. Keeping
    // the ID means saved references to its lanes still resolve.
    EXPECT_EQ(timeline.laneWithKey(QVSlotLaneKey("Layer", "3", "uTint"))->label, "Tint 2");
    EXPECT_EQ(timeline.laneWithKey(QVSlotLaneKey("Layer", "3", "uAmount"))->label, "Amount 2");

    // A new instance never reuses a live ID.
    const std::string added = QVTimelineStampSlotInstance(timeline, "Layer", layerPrototypes());
    // IDs 1 and 3 are live. The new one is 4, not the freed 2, so it can't pick up anything still
    // stored under the removed instance.
    EXPECT_EQ(added, "4");
    // An empty scope is refused with an empty ID.
    EXPECT_EQ(QVTimelineStampSlotInstance(timeline, "", layerPrototypes()), "");
}

TEST(QVSlots, SignatureNamesTheFirstAddedInstance) {
    QVTimeline timeline;
    // Without prototypes the registry entry is made but no lanes, which is enough here because the
    // signature is taken from the registry.
    QVTimelineEnsureSlotCount(timeline, "~Rack", 1, {});
    const std::string before = QVSlotRegistrySignature(timeline);
    EXPECT_EQ(QVSlotRegistrySignature(timeline), before);
    EXPECT_FALSE(QVSlotFirstAddedInstance(before, before).has_value());

    QVTimelineStampSlotInstance(timeline, "~Rack", {});
    QVTimelineStampSlotInstance(timeline, "Layer", {});
    const std::string after = QVSlotRegistrySignature(timeline);
    EXPECT_NE(after, before);
    // Two instances were added, the second "~Rack" one and the first "Layer" one. The answer
    // follows the order of the scopes, not the order of stamping.
    const auto added = QVSlotFirstAddedInstance(before, after);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->scope, "Layer");  // scopes in text order: "Layer" sorts before "~Rack"
    EXPECT_EQ(added->instanceID, "1");

    // An empty earlier signature stands for no instances, so the first one present counts as
    // added. Text that can't be parsed gives no answer instead of reporting everything as new.
    const auto fromNothing = QVSlotFirstAddedInstance("", before);
    ASSERT_TRUE(fromNothing.has_value());
    EXPECT_EQ(fromNothing->scope, "~Rack");
    EXPECT_FALSE(QVSlotFirstAddedInstance("not json", after).has_value());
}

}  // namespace
}  // namespace vantrel
