/*
 * Checks how lane keys are scoped to rack entries and how changed timelines are written back to
 * the host. The key tests are plain calls; the others use a fixture with an in-memory host, a
 * plugin bound to it and a draft. An apply step goes through the plugin into the host's string
 * parameters, and the tests read those back together with the undo count, the draft's fields or
 * the stored UI state.
 */
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"

#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "VantrelAI/State/AIDraftState.hpp"
#include "VantrelKit/QVPlugin.hpp"
#include "VantrelKit/QVProcessState.hpp"
#include "VantrelKit/QVSlots.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantrel {
namespace {

// Entry `0` and the empty entry keep the plain key, and an empty key stays empty under any of the
// entries tried. Other entries get a `~Rack` slot key, so the same control in `A1` and `A2` never
// shares a lane.
TEST(LumethRackKeys, ScopesKeysToRackEntries) {
    EXPECT_EQ(LumethRackLaneKey("0", "Speed"), "Speed");
    EXPECT_EQ(LumethRackLaneKey("", "Speed"), "Speed");
    EXPECT_EQ(LumethRackLaneKey("A1", ""), "");
    EXPECT_EQ(LumethRackLaneKey("A1", "Speed"), QVSlotLaneKey("~Rack", "A1", "Speed"));
    EXPECT_NE(LumethRackLaneKey("A1", "Speed"), "Speed");
    EXPECT_NE(LumethRackLaneKey("A1", "Speed"), LumethRackLaneKey("A2", "Speed"));
}

TEST(LumethRackKeys, FindsTheCodeLaneOfAnEntry) {
    QVTimeline timeline;
    // `Speed` comes first so that returning the first lane would fail. The wanted lanes then sit
    // at index 1 (plain key) and 2 (entry 7).
    for (const std::string& key : {std::string("Speed"), std::string("Lumeth"), QVSlotLaneKey("~Rack", "7", "Lumeth")}) {
        QVLane lane;
        lane.key = key;
        timeline.lanes.push_back(lane);
    }
    // The finder returns a pointer into `timeline.lanes`, so the vector must not grow while the
    // result is in use.
    EXPECT_EQ(LumethShaderLaneForEntry(&timeline, "0"), &timeline.lanes[1]);
    EXPECT_EQ(LumethShaderLaneForEntry(&timeline, ""), &timeline.lanes[1]);
    EXPECT_EQ(LumethShaderLaneForEntry(&timeline, "7"), &timeline.lanes[2]);
    EXPECT_EQ(LumethShaderLaneForEntry(&timeline, "8"), nullptr);
    EXPECT_EQ(LumethShaderLaneForEntry(nullptr, "0"), nullptr);
}

struct HostFixture : ::testing::Test {
    // `host` is declared before `plugin`, so it exists when its address is passed here and
    // outlives the plugin at destruction. Both parameters are created up front for the steps to
    // write to.
    HostFixture() : plugin(&host) {
        host.addCustomStringParameter(kQVTimelineParameterID, "{\"lanes\":[]}");
        host.addCustomStringParameter(kLumethUIStateParameterID, "{}");
    }
    std::string parameter(FxParameterID id) const {
        // The marker keeps a parameter without a value apart from one that holds an empty string.
        return host.customStringValue(id, FxTime::zero()).value_or("<unset>");
    }
    FxInMemoryHost host;
    QVPlugin plugin;
    AIDraftState draft;
};

using LumethApplyAI = HostFixture;

TEST_F(LumethApplyAI, WritesTheTimelineAndCompletesTheRun) {
    draft.prompt = "make it pulse";
    draft.pendingAnswer = std::string("stale answer");
    LumethApplyAIUndoable(plugin, "{\"lanes\":[{\"key\":\"a\"}]}", "Couldn't open the FCP action scope to apply the shader.",
                          draft);
    EXPECT_EQ(parameter(kQVTimelineParameterID), "{\"lanes\":[{\"key\":\"a\"}]}");
    // The whole apply must be one undo step, however many values it writes.
    EXPECT_EQ(host.undoStepCount(), 1u);
    EXPECT_EQ(draft.pendingAnswer.get(), std::nullopt);
    EXPECT_TRUE(draft.didCompleteMutation.get());
    // Success clears the prompt and the stale answer; the refused case below keeps the prompt, so
    // the user need not type it again.
    EXPECT_EQ(draft.prompt.get(), "");
    EXPECT_EQ(draft.routingError.get(), std::nullopt);
}

TEST_F(LumethApplyAI, RefusedActionLeavesTheTimelineAndReportsTheMessage) {
    host.setRefusesActions(true);
    draft.prompt = "make it pulse";
    LumethApplyAIUndoable(plugin, "{\"lanes\":[]}", "Couldn't open the FCP action scope to apply the expression.", draft);
    EXPECT_EQ(parameter(kQVTimelineParameterID), "{\"lanes\":[]}");
    EXPECT_EQ(draft.routingError.get(), "Couldn't open the FCP action scope to apply the expression.");
    EXPECT_FALSE(draft.didCompleteMutation.get());
    EXPECT_EQ(draft.prompt.get(), "make it pulse");
}

// An empty timeline skips the write but still counts as a completed run.
TEST_F(LumethApplyAI, EmptyTimelineWritesNothing) {
    LumethApplyAIUndoable(plugin, "", "failed", draft);
    EXPECT_EQ(parameter(kQVTimelineParameterID), "{\"lanes\":[]}");
    EXPECT_TRUE(draft.didCompleteMutation.get());
}

using LumethApplyTimelineStep = HostFixture;

std::string laneWithKeyposesAt(double first, double second) {
    // Built as an explicit array so that the pushes append keyposes. In the return, the extra pair
    // of braces around the lane makes `lanes` an array with one object.
    nlohmann::json keyposes = nlohmann::json::array();
    keyposes.push_back({{"time", first}, {"values", {0}}, {"outgoing", nullptr}});
    keyposes.push_back({{"time", second}, {"values", {1}}, {"outgoing", nullptr}});
    return nlohmann::json{{"lanes", {{{"key", "a"}, {"label", "a"}, {"keyposes", keyposes}}}}}.dump();
}

TEST_F(LumethApplyTimelineStep, SwitchesToTheTimelineTabOnlyWhenBasicCannotShowIt) {
    struct Case {
        const char* name;
        std::string json;
        double frameSeconds;
        double clipSeconds;
        bool switches;
    };
    // With a frame of 0.25 and a clip of 1, the last frame begins at 1 - 0.25 = 0.75, so a keypose
    // there counts as the end and no switch is needed. With a frame as long as the clip that sum
    // gives 0, and 0.75 must still count as a middle keypose.
    const Case cases[] = {
        {"start and end", laneWithKeyposesAt(0, 1), 0, 0, false},
        {"middle keypose", laneWithKeyposesAt(0, 0.5), 0, 5, true},
        {"last frame counts as the end", laneWithKeyposesAt(0, 0.75), 0.25, 1, false},
        {"frame as long as the clip", laneWithKeyposesAt(0, 0.75), 1, 1, true},
        {"unreadable timeline", "not json", 0, 5, false},
        {"empty text", "", 0, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back an empty UI state, since an `activeTab` written by an earlier row would
        // otherwise look like a switch in this one.
        host.addCustomStringParameter(kLumethUIStateParameterID, "{}");
        QVSetProcessFrameDurationSeconds(c.frameSeconds);
        ASSERT_TRUE(QVPerformUndoable(&host, &plugin, std::nullopt,
                                      LumethApplyTimelineJSONStep(c.json, plugin, c.clipSeconds)));
        // The text is stored as given, even when it cannot be parsed.
        EXPECT_EQ(parameter(kQVTimelineParameterID), c.json);
        const auto uiState = nlohmann::json::parse(parameter(kLumethUIStateParameterID));
        EXPECT_EQ(uiState.contains("activeTab"), c.switches);
        // `uiState` is const, and reading a missing key with `[]` from a const json object is
        // undefined, so the key is read when a switch is expected and not otherwise.
        if (c.switches) {
            EXPECT_EQ(uiState["activeTab"], 1);
        }
    }
    // The frame duration belongs to the process, so it is set back for the tests that run later.
    QVSetProcessFrameDurationSeconds(0);
}

}  // namespace
}  // namespace vantrel
