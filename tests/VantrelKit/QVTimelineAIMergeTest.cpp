/*
 * Follows an agent's edit from the stored timeline to an undoable parameter change. The current
 * JSON joins the stored lanes with those of the schema, the merge applies operations to it and
 * returns new JSON or nothing, and the caller writes that JSON back. The merge itself touches no
 * host, which lets the refusal cases run on plain strings. The last test wraps the write and a UI
 * state change in a single undo step.
 */
#include "VantrelKit/QVTimelineAIMerge.hpp"

#include <gtest/gtest.h>

#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVPlugin.hpp"

namespace vantrel {
namespace {

constexpr FxParameterID kUIState = 201;

// Other code here relies on this order, with Glow at index 1. Scale and Glow start disabled so
// that a merge can be seen to enable a lane, and Mode is a choice that cannot be animated.
std::vector<QVLane> schema() {
    QVLane scale = QVLane::laneWithKey("uScale", "Scale");
    scale.enabled = false;
    scale.insertKeypose(QVKeyPose::keyposeAtTime(0.0, {1.0, 1.0}));
    QVLane glow = QVLane::laneWithKey("uGlow", "Glow");
    glow.enabled = false;
    glow.insertKeypose(QVKeyPose::keyposeAtTime(0.0, {0.5}));
    QVLane mode = QVLane::laneWithKey("uMode", "Mode");
    mode.animatable = false;
    mode.choiceLabels = {"A", "B", "C"};
    mode.insertKeypose(QVKeyPose::keyposeAtTime(0.0, {0.0}));
    return {scale, glow, mode};
}

// Stores only Glow, with two keyposes (0.5 to 0.9) where the schema has one, so a test can tell
// which of the two lanes was used.
std::string storedTimeline() {
    QVTimeline timeline;
    QVLane glow = schema()[1];
    glow.insertKeypose(QVKeyPose::keyposeAtTime(1.0, {0.9}));
    glow.keyposes[0].outgoing = QVInterval{};
    timeline.lanes.push_back(glow);
    return QVTimeline::jsonFromTimeline(timeline);
}

// Operations as the agent's compiler writes them.
const char* kOperations = R"({"operations":[
  {"lane":"Scale","hold_shape":3,"keyposes":[
    {"time":0,"values":[2,2],"outgoing":{"curve":0,"endpoints_linked":true,"intensity":1.0,"frequency":0.5,
      "modulation":1,"modulation_intensity":0.5,"modulation_frequency":0.5,"modulation_linked":true}},
    {"time":0.5,"values":[2,2],"outgoing":{"curve":5,"endpoints_linked":false,"intensity":1.0,"frequency":0.5}},
    {"time":1,"values":[9],"outgoing":null}]},
  {"lane":"uGlow","hold_shape":1,"keyposes":[
    {"time":0.013,"values":[],"outgoing":{"curve":3,"endpoints_linked":false,"intensity":1.0,"frequency":0.5}},
    {"time":0.7,"values":[1.0],"outgoing":null}]},
  {"lane":"Nobody","hold_shape":0,"keyposes":[{"time":0,"values":[1],"outgoing":null}]}
]})";

// Stored lanes keep their place at the front, and missing schema lanes follow in schema order:
// uGlow, uScale, then uMode.
TEST(QVTimelineAIMerge, CurrentJSONAddsSchemaLanesTheTimelineLacks) {
    FxInMemoryHost host;
    host.addCustomStringParameter(kQVTimelineParameterID, storedTimeline());
    const auto current = QVTimeline::timelineFromJSON(QVTimelineAICurrentJSON(&host, schema()));
    ASSERT_TRUE(current.has_value());
    ASSERT_EQ(current->lanes.size(), 3u);
    EXPECT_EQ(current->lanes[0].key, "uGlow");
    EXPECT_EQ(current->lanes[0].keyposes.size(), 2u);  // the stored lane wins over the schema's
    EXPECT_EQ(current->lanes[1].key, "uScale");

    // Unreadable stored text counts as an empty timeline, so the whole schema is added. Even a
    // null host with no schema gives valid JSON with no lanes.
    FxInMemoryHost empty;
    empty.addCustomStringParameter(kQVTimelineParameterID, "not json");
    EXPECT_EQ(QVTimeline::timelineFromJSON(QVTimelineAICurrentJSON(&empty, schema()))->lanes.size(), 3u);
    EXPECT_EQ(QVTimeline::timelineFromJSON(QVTimelineAICurrentJSON(nullptr, {}))->lanes.size(), 0u);
}

TEST(QVTimelineAIMerge, AppliesOperationsToTheirLanes) {
    FxInMemoryHost host;
    host.addCustomStringParameter(kQVTimelineParameterID, storedTimeline());
    const std::string current = QVTimelineAICurrentJSON(&host, schema());
    // The clip lasts 10 s with frames of 0.04 s, which makes 250 frames. Operations may name a
    // lane by its label ("Scale") or its key ("uGlow"); the unknown "Nobody" is skipped without
    // failing the rest.
    const auto merged = QVTimelineAIMergeMutationJSON(current, kOperations, 10.0, 0.04);
    ASSERT_TRUE(merged.has_value());
    const auto timeline = QVTimeline::timelineFromJSON(*merged);
    ASSERT_TRUE(timeline.has_value());

    // The schema's Scale is {1, 1} throughout, so the short list [9] at the end becomes {9, 1}.
    const QVLane& scale = *timeline->laneWithKey("uScale");
    EXPECT_TRUE(scale.enabled);
    EXPECT_EQ(scale.lastKnownClipDuration, 10.0);
    ASSERT_EQ(scale.keyposes.size(), 3u);
    ASSERT_TRUE(scale.keyposes[0].outgoing.has_value());
    EXPECT_TRUE(scale.keyposes[0].outgoing->endpointsLinked);
    EXPECT_EQ(scale.keyposes[0].outgoing->modulation, 1);
    EXPECT_EQ(scale.keyposes[1].outgoing->curve, 5);
    EXPECT_FALSE(scale.keyposes[2].outgoing.has_value());
    // A short value list is completed from the lane's value there.
    EXPECT_EQ(scale.keyposes[2].values, (std::vector<double>{9.0, 1.0}));

    // An operation replaces the lane's keyposes instead of adding to them: the stored pair at 0
    // and 1 gives way to the pair near 0.012 and at 0.7.
    const QVLane& glow = *timeline->laneWithKey("uGlow");
    ASSERT_EQ(glow.keyposes.size(), 2u);
    // 0.013 of a 250-frame clip moves to frame 3; the empty value list takes the lane's value there.
    EXPECT_DOUBLE_EQ(glow.keyposes[0].time, 3.0 / 250.0);
    // The stored curve runs from 0.5 to 0.9. At 0.012 of the clip even a straight line has risen
    // by only 0.0048, within the tolerance.
    EXPECT_NEAR(glow.keyposes[0].values.at(0), 0.5, 0.01);
    EXPECT_EQ(glow.keyposes[1].values, (std::vector<double>{1.0}));
}

TEST(QVTimelineAIMerge, RefusesWhatCannotApply) {
    const std::string current = QVTimeline::jsonFromTimeline(QVTimeline{schema(), {}, {}});
    struct Case {
        const char* name;
        std::string current;
        std::string mutation;
        bool merges;
    };
    // An empty operations array is a valid edit that changes nothing, but an array in which
    // nothing can be applied is refused. The unreadable timeline is paired with an empty array, so
    // only the timeline can cause that refusal.
    const Case cases[] = {
        {"mutation not JSON", current, "operations", false},
        {"no operations array", current, R"({"operations": {}})", false},
        {"only unknown lanes", current, R"({"operations":[{"lane":"Nobody","keyposes":[{"time":0,"values":[1]}]}]})",
         false},
        {"operation without usable keyposes", current,
         R"({"operations":[{"lane":"Glow","keyposes":[{"time":"x"}]}]})", false},
        {"current timeline unreadable", "{", R"({"operations":[]})", false},
        {"no operations at all", current, R"({"operations":[]})", true},
        {"choice lane that is not animatable", current,
         R"({"operations":[{"lane":"Mode","keyposes":[{"time":0.5,"values":[2]},{"time":1,"values":[1]}]}]})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The frame length of 0 must not stop a merge.
        EXPECT_EQ(QVTimelineAIMergeMutationJSON(c.current, c.mutation, 5.0, 0.0).has_value(), c.merges);
    }
    // Takes the choice lane case by position, so a case inserted before it would shift the index.
    const auto merged = QVTimelineAIMergeMutationJSON(current, cases[6].mutation, 5.0, 0.0);
    const auto modeTimeline = QVTimeline::timelineFromJSON(*merged);
    const QVLane& mode = *modeTimeline->laneWithKey("uMode");
    // A lane that cannot be animated keeps one keypose at time 0. It takes the value of the first
    // one offered, 2, and the one at time 1 is dropped.
    ASSERT_EQ(mode.keyposes.size(), 1u);
    EXPECT_EQ(mode.keyposes[0].time, 0.0);
    EXPECT_EQ(mode.keyposes[0].values, (std::vector<double>{2.0}));
}

TEST(QVTimelineAIMerge, MergeIsOneUndoableChange) {
    FxInMemoryHost host;
    const std::string original = storedTimeline();
    host.addCustomStringParameter(kQVTimelineParameterID, original);
    host.addCustomStringParameter(kUIState, R"({"activeTab":0,"loopEnabled":true})");
    QVPlugin plugin(&host);

    const auto merged = QVTimelineAIMergeMutationJSON(QVTimelineAICurrentJSON(&host, schema()), kOperations, 10.0, 0.04);
    ASSERT_TRUE(merged.has_value());
    // Both writes happen inside this callback, which is what puts them in one undo step.
    // ASSERT_TRUE needs a function returning void and leaves only the lambda, not the test.
    const bool ran = QVPerformUndoable(&host, &plugin, std::nullopt,
                                       [&](FxParameterRetrievalAPI*, FxParameterSettingAPI* setting) {
                                           ASSERT_TRUE(QVWriteCustomParamString(setting, *merged, kQVTimelineParameterID));
                                           const auto timeline = QVTimeline::timelineFromJSON(*merged);
                                           // The UI changes tab only when the basic view cannot
                                           // show the merged timeline. The state expected below
                                           // has activeTab 1, so this merge has to take the
                                           // branch.
                                           if (!QVTimelineIsBasicCompatible(*timeline, 0.996)) {
                                               EXPECT_TRUE(plugin.patchUIStateKey("activeTab", 1, kUIState));
                                           }
                                       });
    ASSERT_TRUE(ran);
    EXPECT_EQ(QVReadCustomParamString(&host, kQVTimelineParameterID), *merged);
    // The patch replaces one key and leaves loopEnabled as it was.
    EXPECT_EQ(QVReadCustomParamString(&host, kUIState), R"({"activeTab":1,"loopEnabled":true})");
    EXPECT_EQ(host.undoStepCount(), 1u);

    // One undo must bring back both strings exactly, not just the timeline.
    ASSERT_TRUE(host.undo());
    EXPECT_EQ(QVReadCustomParamString(&host, kQVTimelineParameterID), original);
    EXPECT_EQ(QVReadCustomParamString(&host, kUIState), R"({"activeTab":0,"loopEnabled":true})");
}

}  // namespace
}  // namespace vantrel
