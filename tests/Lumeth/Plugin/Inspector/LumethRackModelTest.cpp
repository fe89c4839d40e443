/*
 * Covers the rack logic that works on timelines and plain values, without a host or widgets: which
 * lanes belong to an entry, how rows are named, and how entries are added, removed, moved and
 * switched. The editing functions take a timeline and return a changed copy, or nothing when the
 * request is refused or would change nothing, so a caller can tell whether there is something to
 * commit. The rack order lives in the slot group "~Rack"; without that group a timeline counts as
 * one entry called "0". The last tests cover the geometry of dropping a box and the edge shadows.
 */
#include "Lumeth/Plugin/Inspector/LumethRackModel.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "Lumeth/Plugin/Shell/LumethPlugin.hpp"
#include "VantrelKit/QVSlots.hpp"

namespace vantrel {
namespace {

// Puts the rack prefix on entry "0" too, unlike LumethRackLaneKey, which gives that entry bare
// keys. The Enabled switch uses the prefixed form for every entry.
std::string scoped(const std::string& entry, const std::string& key) { return QVSlotLaneKey("~Rack", entry, key); }

QVLane lane(std::string key) { return QVLane::laneWithKey(std::move(key), "L"); }

QVLane rackCodeLane(const std::string& entry, std::string code, std::string saveName = {}) {
    QVLane made = QVLane::laneWithKey(LumethRackLaneKey(entry, kLumethCodeLaneKey), "Lumeth");
    made.valueType = kQVValueTypeCode;
    made.codeString = std::move(code);
    made.codeSaveName = std::move(saveName);
    return made;
}

// The keypose that comes with a new lane is cleared first, so the lane holds just the given ones.
// An empty list gives a lane with no keypose at all, which is a case of its own below.
QVLane enabledLane(const std::string& entry, std::vector<std::pair<double, double>> keyposes) {
    QVLane made = LumethRackNewEnabledLane(entry, 1.0);
    made.keyposes.clear();
    for (auto [time, value] : keyposes) made.keyposes.push_back(QVKeyPose::keyposeAtTime(time, {value}));
    return made;
}

// Empty ids leave "~Rack" out instead of storing an empty list, which stands for a timeline that
// has no explicit order.
QVTimeline rack(std::vector<std::string> ids, std::vector<QVLane> lanes = {}) {
    QVTimeline timeline;
    timeline.lanes = std::move(lanes);
    if (!ids.empty()) timeline.slotGroups["~Rack"] = std::move(ids);
    return timeline;
}

std::vector<std::string> keys(const QVTimeline& timeline) {
    std::vector<std::string> result;
    for (const QVLane& l : timeline.lanes) result.push_back(l.key);
    return result;
}

TEST(LumethRackModelTest, LaneOwnership) {
    struct Case {
        std::string key;
        std::string entry;
        bool belongs;
    };
    // A key without the rack prefix belongs to entry "0", and an empty entry means "0" as well. A
    // "Lights" key alone is still entry 0's; inside the prefix of entry 4 it belongs to 4, so the
    // outermost scope decides.
    const std::vector<Case> cases{
        {"uScale", "0", true},           {"uScale", "", true},
        {"uScale", "4", false},          {scoped("4", "uScale"), "4", true},
        {scoped("4", "uScale"), "0", false}, {QVSlotLaneKey("Lights", "2", "uColor"), "0", true},
        {scoped("0", "Enabled"), "0", true}, {scoped("4", QVSlotLaneKey("Lights", "2", "u")), "4", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LumethRackLaneBelongsToEntry(c.key, c.entry), c.belongs) << c.key << " / " << c.entry;
    }
}

TEST(LumethRackModelTest, RowsNameNumberAndSymbol) {
    // Without a stored rack: one row "0" named after the bare code lane.
    const auto single = LumethRackRows(rack({}, {rackCodeLane("0", "", "Glow")}), {"0"}, 0);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0], (LumethRackEntry{"0", "Glow", "sparkles", true}));

    // The four entries give one of each case: a known template, empty code with a save name, two
    // template lines, and a template written with capitals and a trailing space, which still has
    // to be recognised.
    const QVTimeline four = rack({"0", "1", "2", "3"},
                                 {rackCodeLane("0", "// #template filter\n"), rackCodeLane("1", "", "Glow"),
                                  rackCodeLane("2", "// #template layout\n// #template filter\n"),
                                  rackCodeLane("3", "// #template Color-Transform \n")});
    const auto rows = LumethRackRows(four, {"0", "1", "2", "3"}, 0);
    std::vector<std::string> names, symbols;
    for (const auto& row : rows) {
        names.push_back(row.name);
        symbols.push_back(row.symbolName);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Shader", "Glow", "Shader 2", "Shader 3"}));
    // An empty code reads the default shader (a generator); two #template lines count as none.
    EXPECT_EQ(symbols, (std::vector<std::string>{"camera.filters", "sparkles", "sparkles", "paintbrush.fill"}));
    // An unknown template word gets the same symbol as a generator, so the row is never left
    // without one.
    EXPECT_EQ(LumethRackSymbolForCategory(LumethRackCategoryForSource("// #template wobble\n")), "sparkles");
    EXPECT_EQ(LumethRackSymbolForCategory("transition"), "rectangle.2.swap");
}

TEST(LumethRackModelTest, EnabledAtThePlayhead) {
    struct Case {
        std::vector<std::pair<double, double>> keyposes;
        double playhead;
        bool enabled;
    };
    // The value holds from one keypose to the next and changes exactly on it: on at 0.4999, off at
    // 0.5. Before the first keypose its value already counts, so 0.1 is off. With no keypose the
    // entry is on.
    const std::vector<Case> cases{
        {{{0, 1}, {0.5, 0}}, 0.4999, true}, {{{0, 1}, {0.5, 0}}, 0.5, false},
        {{{0.3, 0}}, 0.1, false},           {{{0, 0}, {0.2, 1}}, 0.9, true},
        {{}, 0.5, true},
    };
    for (const auto& c : cases) {
        const QVTimeline timeline = rack({"0", "7"}, {enabledLane("7", c.keyposes)});
        EXPECT_EQ(LumethRackEntryEnabledAt(timeline, "7", c.playhead), c.enabled) << c.playhead;
    }
    EXPECT_TRUE(LumethRackEntryEnabledAt(rack({"0", "7"}), "7", 0.5));  // no lane
}

TEST(LumethRackModelTest, AddingMakesTheOrderExplicit) {
    const auto added = LumethRackAddingEntry(rack({}, {rackCodeLane("0", "x")}));
    ASSERT_TRUE(added);
    EXPECT_FALSE(added->entryID.empty());
    // The timeline had no stored order, so adding writes the implicit "0" in front of the new id.
    // The second call below then has to find an id that differs from both.
    EXPECT_EQ(LumethRackEntryIDs(&added->timeline), (std::vector<std::string>{"0", added->entryID}));
    const QVLane* code = LumethShaderLaneForEntry(&added->timeline, added->entryID);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->codeString, LumethCustomDefaultShaderSource());
    EXPECT_FALSE(code->animatable);

    const auto second = LumethRackAddingEntry(added->timeline);
    ASSERT_TRUE(second);
    EXPECT_NE(second->entryID, added->entryID);
    EXPECT_EQ(LumethRackEntryIDs(&second->timeline).size(), 3u);
}

// A rack holds a stated number of shaders: one that lists more (as a file may claim) reads as its
// first ones, and a full rack takes no new entry.
TEST(LumethRackModelTest, TheRackStopsAtItsLimit) {
    nlohmann::json claimed = {{"lanes", nlohmann::json::array()}};
    for (int i = 1; i <= 20000; ++i) claimed["slot_groups"]["~Rack"].push_back(std::to_string(i));
    const auto read = QVTimeline::timelineFromJSON(claimed.dump());
    ASSERT_TRUE(read);
    const auto ids = LumethRackEntryIDs(&*read);
    // The 20000 claimed ids are "1", "2" and so on, so with a limit of 32 the last one kept is
    // "32": the front of the list stays and the rest is dropped.
    ASSERT_EQ(ids.size(), kLumethMaxRackEntries);
    EXPECT_EQ(ids.front(), "1");
    EXPECT_EQ(ids.back(), std::to_string(kLumethMaxRackEntries));

    EXPECT_EQ(LumethRackAddRefusal(kLumethMaxRackEntries - 1), std::nullopt);
    EXPECT_EQ(LumethRackAddRefusal(kLumethMaxRackEntries), "A rack holds at most 32 shaders");
    EXPECT_FALSE(LumethRackAddingEntry(*read));
    // Taking one id away leaves 31 only because reading already cut the stored group itself. Had
    // the group kept its 20000 ids, it would still be full and the next add would be refused.
    QVTimeline oneShort = *read;
    oneShort.slotGroups["~Rack"].pop_back();
    const auto added = LumethRackAddingEntry(oneShort);
    ASSERT_TRUE(added);
    EXPECT_EQ(LumethRackEntryIDs(&added->timeline).size(), kLumethMaxRackEntries);
}

TEST(LumethRackModelTest, RemovingDropsTheEntryAndPicksANeighbour) {
    const QVTimeline abc = rack({"A", "B", "C"}, {lane(scoped("A", "x")), lane(scoped("B", "x")), lane(scoped("C", "x"))});
    struct Case {
        std::string removed;
        std::string neighbour;
        std::vector<std::string> order;
    };
    // The neighbour is the entry before the removed one, or the one after it when the first goes:
    // B gives A, C gives B, A gives B.
    for (const Case& c : std::vector<Case>{{"A", "B", {"B", "C"}}, {"B", "A", {"A", "C"}}, {"C", "B", {"A", "B"}}}) {
        const auto removal = LumethRackRemovingEntry(abc, c.removed);
        ASSERT_TRUE(removal) << c.removed;
        EXPECT_EQ(removal->neighbourID, c.neighbour);
        EXPECT_EQ(LumethRackEntryIDs(&removal->timeline), c.order);
        EXPECT_EQ(removal->timeline.lanes.size(), 2u);
    }
    // An empty or unknown id is refused, and so is removing the only entry, whether its order is
    // stored or implied.
    for (const std::string refused : {"", "Z"}) EXPECT_FALSE(LumethRackRemovingEntry(abc, refused));
    EXPECT_FALSE(LumethRackRemovingEntry(rack({"A"}, {}), "A"));
    EXPECT_FALSE(LumethRackRemovingEntry(rack({}), "0"));
}

TEST(LumethRackModelTest, RemovingEntryZeroKeepsTheSharedLanes) {
    // Entry 0's lanes are bare, and so are those shared by the whole rack. Speed, Seed, Grain and
    // Grain Size must outlive the entry; its code, uScale and Enabled switch go with it.
    QVTimeline timeline = rack({"0", "5"}, {lane("Lumeth"), lane("uScale"), lane("Speed"), lane("Seed"), lane("Grain"),
                                            lane("Grain Size"), lane(scoped("0", "Enabled")), lane(scoped("5", "uScale"))});
    // Both entries have a "Lights" group. The bare one is entry 0's and goes; the one scoped to
    // entry 5 must stay, so groups are matched by owner and not by name alone.
    timeline.slotGroups["Lights"] = {"1"};
    timeline.slotGroups[scoped("5", "Lights")] = {"1"};
    const auto removal = LumethRackRemovingEntry(timeline, "0");
    ASSERT_TRUE(removal);
    EXPECT_EQ(keys(removal->timeline),
              (std::vector<std::string>{"Speed", "Seed", "Grain", "Grain Size", scoped("5", "uScale")}));
    EXPECT_FALSE(removal->timeline.slotGroups.contains("Lights"));
    EXPECT_TRUE(removal->timeline.slotGroups.contains(scoped("5", "Lights")));
    EXPECT_EQ(removal->neighbourID, "5");
}

TEST(LumethRackModelTest, MovingUsesInsertionIndices) {
    const std::vector<std::string> abc{"A", "B", "C"};
    struct Case {
        std::string entry;
        long target;
        std::vector<std::string> order;
    };
    // Targets count in the order before the move. A to 2 means in front of C: once A is taken out
    // this is position 1, giving B, A, C. An entry's own index and the next one change nothing.
    // Targets outside the list are clamped, so -4 acts as 0 and 99 as 3; an unknown entry leaves
    // the order alone.
    const std::vector<Case> cases{
        {"A", 3, {"B", "C", "A"}}, {"A", 2, {"B", "A", "C"}}, {"C", 0, {"C", "A", "B"}},
        {"A", 1, abc},             {"B", 1, abc},             {"B", 2, abc},
        {"C", -4, {"C", "A", "B"}}, {"A", 99, {"B", "C", "A"}}, {"Z", 0, abc},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LumethRackOrderMoving(abc, c.entry, c.target), c.order) << c.entry << " to " << c.target;
    }
    const QVTimeline timeline = rack(abc);
    const auto moved = LumethRackMovingEntry(timeline, "A", 3);
    ASSERT_TRUE(moved);
    EXPECT_EQ(LumethRackEntryIDs(&*moved), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_FALSE(LumethRackMovingEntry(timeline, "A", 1));  // unchanged: nothing to commit
    EXPECT_FALSE(LumethRackMovingEntry(timeline, "", 0));
}

TEST(LumethRackModelTest, EnablingSetsTheNearestKeyposeOrAddsTheLane) {
    const auto added = LumethRackSettingEntryEnabled(rack({}), "0", false, 0.4);
    ASSERT_TRUE(added);
    EXPECT_EQ(LumethRackEntryIDs(&*added), (std::vector<std::string>{"0"}));
    // Switching an entry in a timeline without a stored order also writes that order, so the new
    // prefixed lane has a rack entry to belong to.
    EXPECT_EQ(added->slotGroups.at("~Rack"), (std::vector<std::string>{"0"}));
    ASSERT_EQ(added->lanes.size(), 1u);
    const QVLane& made = added->lanes[0];
    EXPECT_EQ(made.key, scoped("0", "Enabled"));
    EXPECT_TRUE(made.isToggle);
    EXPECT_EQ(made.groupKey, made.key);
    ASSERT_EQ(made.keyposes.size(), 1u);
    EXPECT_EQ(made.keyposes[0].values, std::vector<double>{0.0});
    EXPECT_FALSE(LumethRackEntryEnabledAt(*added, "0", 0.4));

    const QVTimeline keyed = rack({"0", "7"}, {enabledLane("7", {{0, 1}, {1, 1}})});
    // The playhead at 0.9 is nearest to the keypose at 1, so that one alone becomes 0. The keypose
    // at 0 keeps its value, which is why the entry is still on at 0.5.
    const auto off = LumethRackSettingEntryEnabled(keyed, "7", false, 0.9);
    ASSERT_TRUE(off);
    EXPECT_TRUE(LumethRackEntryEnabledAt(*off, "7", 0.5));
    EXPECT_FALSE(LumethRackEntryEnabledAt(*off, "7", 1.0));
    EXPECT_FALSE(LumethRackSettingEntryEnabled(keyed, "", true, 0));
}

// The result says whether the timeline changed, so writing the same order again gives false. A
// null timeline and an empty order are refused.
TEST(LumethRackModelTest, OrderWriterReportsChanges) {
    QVTimeline timeline = rack({});
    EXPECT_FALSE(LumethRackSetOrder(nullptr, {"0"}));
    EXPECT_FALSE(LumethRackSetOrder(&timeline, {}));
    EXPECT_TRUE(LumethRackSetOrder(&timeline, {"0", "1"}));
    EXPECT_FALSE(LumethRackSetOrder(&timeline, {"0", "1"}));
}

TEST(LumethRackModelTest, ConstantsShowTheSelectedEntrysLanes) {
    // Without a stored rack nothing is filtered, even a lane scoped to another entry. Once an
    // order exists, only the selected entry's lanes pass.
    EXPECT_TRUE(LumethRackShowsLaneInConstants(rack({}), lane(scoped("A", "x")), "B"));
    const QVTimeline ab = rack({"A", "B"});
    EXPECT_FALSE(LumethRackShowsLaneInConstants(ab, lane(scoped("A", "x")), "B"));
    EXPECT_TRUE(LumethRackShowsLaneInConstants(ab, lane(scoped("B", "x")), "B"));
    EXPECT_FALSE(LumethRackShowsLaneInConstants(ab, lane("uScale"), "B"));
    EXPECT_TRUE(LumethRackShowsLaneInConstants(ab, lane(scoped("A", "x")), ""));  // first entry
    EXPECT_TRUE(LumethRackShowsLaneInConstants(rack({"0", "B"}), lane("uScale"), "0"));
}

TEST(LumethRackModelTest, PreviewRequests) {
    const LumethRackPreview none;
    const LumethRackPreview soloB{2, "B"};
    // Asking for the preview that is already on turns it off. Another mode or another entry
    // replaces it, and mode 0 clears the entry along with the mode.
    EXPECT_EQ(LumethRackPreviewForRequest(none, 2, "B"), soloB);
    EXPECT_EQ(LumethRackPreviewForRequest(soloB, 2, "B"), none);  // pressed twice
    EXPECT_EQ(LumethRackPreviewForRequest(soloB, 1, "B"), (LumethRackPreview{1, "B"}));
    EXPECT_EQ(LumethRackPreviewForRequest(soloB, 2, "C"), (LumethRackPreview{2, "C"}));
    EXPECT_EQ(LumethRackPreviewForRequest(soloB, 0, "B"), none);
}

TEST(LumethRackModelTest, NonSelectableEntriesFollowThePopover) {
    const std::vector<std::string> ids{"A", "B", "C"};
    // An empty set of covered entries means no limit, so the result is no set at all, which is
    // different from a set with nothing in it.
    EXPECT_FALSE(LumethRackNonSelectableEntries(ids, {}, "C"));
    EXPECT_EQ(LumethRackNonSelectableEntries(ids, {"A", "B"}, "A"), (std::set<std::string>{"C"}));
    // The selected entry is never refused, even when the popover does not cover it.
    EXPECT_EQ(LumethRackNonSelectableEntries(ids, {"A"}, "C"), (std::set<std::string>{"B"}));
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

TEST(LumethRackModelTest, DropPositions) {
    // Boxes A, B, C of width 60 with 40 points between them.
    const std::vector<LumethRackBoxSpan> abc{{0, 60}, {100, 160}, {200, 260}};
    struct Case {
        double x;
        long index;
        double lineX;
    };
    // The index counts the box centres (30, 130, 230) left of x: 35 gives 1, 140 gives 2. The line
    // stands 11 outside the box on the side of the drop: over A's right half at 60 + 11 = 71, over
    // B's left half at 100 - 11 = 89. In the gap, 80 takes B's near edge, also 89.
    const std::vector<Case> cases{
        {10, 0, -11}, {35, 1, 71}, {140, 2, 171}, {110, 1, 89}, {80, 1, 89}, {300, 3, 271}, {260, 3, 271},
    };
    for (const auto& c : cases) {
        const auto drop = LumethRackDropForX(abc, c.x);
        EXPECT_EQ(drop.index, c.index) << c.x;
        EXPECT_DOUBLE_EQ(drop.lineX, c.lineX) << c.x;
    }
    EXPECT_EQ(LumethRackDropForX({}, 5).index, 0);
    // A box dropped on its own halves leaves the order as it was.
    for (long to : {0L, 1L}) EXPECT_FALSE(LumethRackMoveChangesOrder(0, to, 3));
    EXPECT_TRUE(LumethRackMoveChangesOrder(0, 2, 3));
    EXPECT_TRUE(LumethRackMoveChangesOrder(2, 0, 3));
    // An index of 3 is past the last of three boxes, so there is no box to move and the order
    // cannot change; -1 below is the same at the other end.
    EXPECT_FALSE(LumethRackMoveChangesOrder(3, 0, 3));
    EXPECT_FALSE(LumethRackMoveChangesOrder(-1, 0, 3));
}

TEST(LumethRackModelTest, EdgeShadowOpacities) {
    struct Case {
        double overflow, offset, leading, trailing;
    };
    // A shadow grows over 16 points of hidden content. With overflow 40 and offset 8, the leading
    // side is 8 / 16 = 0.5 and the trailing side 32 / 16, capped at 1. Overflow 10 at offset 0
    // gives 0.625 trailing. An overflow of 0.5 counts as none, so rounding in the layout does not
    // leave a faint shadow.
    for (const auto& c : std::vector<Case>{{-20, 0, 0, 0}, {0.5, 0, 0, 0}, {40, 8, 0.5, 1}, {40, 40, 1, 0}, {10, 0, 0, 0.625}}) {
        const auto shadows = LumethRackEdgeShadowOpacities(c.overflow, c.offset);
        EXPECT_DOUBLE_EQ(shadows.leading, c.leading) << c.overflow << "/" << c.offset;
        EXPECT_DOUBLE_EQ(shadows.trailing, c.trailing) << c.overflow << "/" << c.offset;
    }
}

}  // namespace
}  // namespace vantrel
