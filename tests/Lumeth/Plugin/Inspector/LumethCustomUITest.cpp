/*
 * Checks how LumethCustomUI ties a LumethInspectorView to the plug-in and to the parameters kept
 * by an in-memory host. A typical test stores a timeline and a UI state as text, makes the view
 * for parameter 200, then drives it from one of two sides. Acting on the view must write to the
 * host's parameters, while a change on the host's side arrives through parameterChanged and must
 * show in the view without a write back. Those reports travel over the main queue, so it has to be
 * drained before the view is examined. Several tests also destroy the plug-in before the view to
 * check what callbacks do afterwards.
 */
#include "Lumeth/Plugin/Inspector/LumethCustomUI.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <set>

#include "Lumeth/Plugin/Shell/LumethPlugin.hpp"
#include "Lumeth/Plugin/Inspector/LumethInspectorView.hpp"
#include "Lumeth/Plugin/MiniViewer/LumethMiniViewerRenderer.hpp"
#include "VantrelKit/UI/QVDetachedInspectorWindow.hpp"
#include "VantrelKit/UI/QVInspectorHeader.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "Lumeth/Plugin/Shell/LumethSchemaQueries.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVSlots.hpp"
#include "tests/Lumeth/Plugin/Inspector/LumethPluginOnHost.hpp"

namespace vantrel {
namespace {

using nlohmann::json;

// The two shaders differ in the motion blur directive and in their colour, so stored code can be
// matched to exactly one of them.
constexpr const char* kBlurOffShader =
    "// #template generator\n// #motionblur off\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n";
constexpr const char* kPlainShader = "// #template generator\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(0.5); }\n";

// Builds a lane that carries shader text in codeString instead of keyposes. The key is a parameter
// because a rack holds one code lane per entry, under keys made by LumethRackLaneKey, while a
// plain timeline uses "Lumeth".
QVLane codeLane(std::string key, std::string code) {
    QVLane lane = QVLane::laneWithKey(std::move(key), "Lumeth");
    lane.valueType = kQVValueTypeCode;
    lane.animatable = false;
    lane.codeString = std::move(code);
    return lane;
}

class LumethCustomUITest : public testing::LumethPluginOnHost {
protected:
    // The assertion returns from this helper alone: a refused value marks the test as failed, but
    // the calling test runs on. Tests that want an open inspector to take up the new value call
    // parameterChanged themselves afterwards.
    void store(FxParameterID id, const std::string& text) { ASSERT_TRUE(host.hostSetValue(id, FxParameterValue(text))); }
    // The entry IDs go into the slot group of the rack scope in the order given, which is the
    // order of the boxes. With no IDs the group is left out altogether, so the timeline is a plain
    // one and not an empty rack.
    void storeTimeline(std::vector<QVLane> lanes, std::vector<std::string> rackEntries = {}) {
        QVTimeline timeline;
        timeline.lanes = std::move(lanes);
        if (!rackEntries.empty()) timeline.slotGroups[std::string(kLumethRackScope)] = std::move(rackEntries);
        store(kQVTimelineParameterID, QVTimeline::jsonFromTimeline(timeline));
    }
    // A parameter without a value reads as "", the same as one holding empty text. Passing that to
    // json::parse would throw, so tests parse the result where they expect something to be stored.
    std::string read(FxParameterID id) const { return host.customStringValue(id, FxTime::zero()).value_or(""); }

    // The caller owns the view. The downcast is unchecked and relies on 200 being the ID that
    // yields a LumethInspectorView. Calling this again gives another view on the same plug-in,
    // which several tests use to compare an older view with a newer one.
    std::unique_ptr<LumethInspectorView> makeView() {
        return std::unique_ptr<LumethInspectorView>(
            static_cast<LumethInspectorView*>(LumethCustomUI::createViewForParameterID(*plugin, 200)));
    }
};

TEST_F(LumethCustomUITest, OnlyParameter200HasAView) {
    for (FxParameterID id : {0u, 201u, 202u, 9931u}) EXPECT_EQ(LumethCustomUI::createViewForParameterID(*plugin, id), nullptr);
    auto view = makeView();
    ASSERT_NE(view, nullptr);
    // Making the view also registers it as the plug-in's inspector, while ownership stays with the
    // caller.
    EXPECT_EQ(LumethCustomUI::inspectorView(*plugin), view.get());
}

TEST_F(LumethCustomUITest, TheViewStartsFromTheStoredTimelineAndUIState) {
    storeTimeline({codeLane("Lumeth", kPlainShader), QVLane::laneWithKey("Speed", "Speed")});
    store(201, R"({"activeTab": 1, "loopEnabled": true, "oscMasterVisible": false, "renderMode": 2})");
    auto view = makeView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->activeTab(), 1);
    EXPECT_TRUE(view->loopEnabled());
    EXPECT_FALSE(view->OSCVisible());
    EXPECT_EQ(view->renderMode(), 2);
    EXPECT_TRUE(view->hidesLanesWithoutTemplate());
    // The stored state goes to two places: the view, and the instance state found through the
    // host's address. Both must agree from the moment the view exists.
    EXPECT_FALSE(QVInstanceStateForAPI(&host)->oscMasterVisible());
    ASSERT_EQ(view->timeline().lanes.size(), 2u);
    EXPECT_FALSE(view->availableLanes().empty());
    // Keys of the wrong type take their defaults; the others still read.
    store(201, R"({"activeTab": "one", "loopEnabled": true, "oscMasterVisible": "no"})");
    // The stored state is read while a view is being made, and nothing is reported here, so it
    // takes a second view to see the new text.
    auto second = makeView();
    EXPECT_EQ(second->activeTab(), 0);
    EXPECT_TRUE(second->loopEnabled());
    EXPECT_TRUE(second->OSCVisible());
}

// The timeline has no rack group, so no entry matches "gone". The instance state takes the stored
// ID as it stands, while the view checks it against its entries and stays at the empty selection.
TEST_F(LumethCustomUITest, ASavedSelectionOfAGoneEntrySetsTheInstanceButNotTheView) {
    storeTimeline({codeLane("Lumeth", kPlainShader)});
    store(201, R"({"selectedRackEntryID": "gone"})");
    auto view = makeView();
    EXPECT_EQ(QVInstanceStateForAPI(&host)->selectedRackEntryID(), "gone");
    EXPECT_EQ(view->selectedRackEntryID(), "");
}

TEST_F(LumethCustomUITest, AShaderThatSwitchesMotionBlurOffKeepsItOff) {
    storeTimeline({codeLane("Lumeth", kPlainShader)});
    auto view = makeView();
    // Without the directive the switch goes through to the kit's parameter.
    view->motionBlurToggle()->click();
    EXPECT_TRUE(json::parse(read(kQVMotionBlurParameterID)).at("enabled").get<bool>());

    // Blur is on at this point. Committing code with the directive must switch it off in the view
    // and in the stored parameter at once, without a click.
    view->commitCode(kBlurOffShader);
    EXPECT_FALSE(view->motionBlurEnabled());
    EXPECT_FALSE(json::parse(read(kQVMotionBlurParameterID)).at("enabled").get<bool>());
    // Every later attempt to switch it on becomes a switch off.
    view->motionBlurToggle()->click();
    EXPECT_FALSE(view->motionBlurEnabled());
    EXPECT_FALSE(json::parse(read(kQVMotionBlurParameterID)).at("enabled").get<bool>());

    // Plain code lifts the block but leaves the switch off: a single click ends at on, which it
    // could not do if the commit had already turned blur on again.
    view->commitCode(kPlainShader);
    view->motionBlurToggle()->click();
    EXPECT_TRUE(json::parse(read(kQVMotionBlurParameterID)).at("enabled").get<bool>());
}

TEST_F(LumethCustomUITest, ARackEditWritesTimelineSelectionAndNudgeInOneUndoStep) {
    // Starts from a UI state that cannot be parsed. The write below must replace it with a fresh
    // object holding the selection alone, instead of failing or keeping the old text.
    store(201, "not json");
    auto view = makeView();
    const std::string nudgeBefore = read(202);
    const auto stepsBefore = host.undoStepCount();
    QVTimeline edited;
    edited.lanes = {codeLane("Lumeth", kPlainShader)};
    view->onRackTimelineMutatedSelecting(edited, "e2");
    // Three parameters change (the timeline, 201 and 202), yet the count grows by one, so a single
    // undo takes the whole rack edit back.
    EXPECT_EQ(host.undoStepCount(), stepsBefore + 1);
    EXPECT_EQ(QVTimeline::timelineFromJSON(read(kQVTimelineParameterID))->lanes.size(), 1u);
    EXPECT_EQ(json::parse(read(201)), (json{{"selectedRackEntryID", "e2"}}));
    // The content of 202 has no meaning for the test; what counts is that it differs from before
    // and is not empty.
    EXPECT_NE(read(202), nudgeBefore);
    EXPECT_FALSE(read(202).empty());
}

TEST_F(LumethCustomUITest, RackSelectionIsStoredUnlessThePlugInIsRestoringIt) {
    storeTimeline({codeLane(LumethRackLaneKey("e1", "Lumeth"), kPlainShader),
                   codeLane(LumethRackLaneKey("e2", "Lumeth"), kPlainShader)},
                  {"e1", "e2"});
    store(201, R"({"activeTab": 1})");
    auto view = makeView();
    view->rackSelectEntry("e1", true);
    // The selection is merged into the stored object: activeTab, which the view did not touch,
    // must survive the write.
    EXPECT_EQ(json::parse(read(201)), (json{{"activeTab", 1}, {"selectedRackEntryID", "e1"}}));
    // While the flag is set, the view still moves to "e2" but the stored ID remains "e1". The flag
    // has to be cleared again, since it would keep later selections from being stored as well.
    plugin->setRestoringRackSelection(true);
    view->rackSelectEntry("e2", true);
    plugin->setRestoringRackSelection(false);
    EXPECT_EQ(json::parse(read(201)).at("selectedRackEntryID"), "e1");
    EXPECT_EQ(view->selectedRackEntryID(), "e2");
}

TEST_F(LumethCustomUITest, AReportedUIStateReachesTheInspectorWithoutBeingStoredAgain) {
    const auto rackLanes = [](std::vector<std::string> ids) {
        std::vector<QVLane> lanes;
        for (const auto& id : ids) lanes.push_back(codeLane(LumethRackLaneKey(id, "Lumeth"), kPlainShader));
        return lanes;
    };
    storeTimeline(rackLanes({"1", "2"}), {"1", "2"});
    auto view = makeView();
    FxError error;
    // Plays the host's part in a change: the value is stored first because the plug-in is told
    // just the parameter ID, then the report is delivered and the queued update run. Comparing the
    // raw text also catches a write of equal JSON in another layout.
    const auto report = [&](const std::string& uiState) {
        store(201, uiState);
        plugin->parameterChanged(201, FxTime::zero(), &error);
        drainMainQueue();
        EXPECT_EQ(read(201), uiState);  // shown, never written back
    };

    report(R"({"loopEnabled": true, "activeTab": 1, "selectedRackEntryID": "2"})");
    EXPECT_TRUE(view->loopEnabled());
    EXPECT_EQ(view->activeTab(), 1);
    EXPECT_EQ(view->selectedRackEntryID(), "2");
    // Boxes are counted from 0, so index 1 is the second entry, "2".
    EXPECT_TRUE(view->rackView()->isBoxSelected(1));

    // An entry the shown rack lacks yet is selected once a timeline holding it arrives.
    report(R"({"selectedRackEntryID": "3"})");
    // The rack shows "1" and "2", so the reported "3" cannot be selected yet. The view keeps "2"
    // and remembers the wish until the timeline report below brings the entry.
    EXPECT_EQ(view->selectedRackEntryID(), "2");
    storeTimeline(rackLanes({"1", "2", "3"}), {"1", "2", "3"});
    plugin->parameterChanged(kQVTimelineParameterID, FxTime::zero(), &error);
    drainMainQueue();
    EXPECT_EQ(view->selectedRackEntryID(), "3");

    // An empty state: loop off, the Basic tab, the first entry.
    report("");
    EXPECT_FALSE(view->loopEnabled());
    EXPECT_EQ(view->activeTab(), 0);
    EXPECT_EQ(view->selectedRackEntryID(), "1");
}

// Entry "0" goes with the plain key "Lumeth", while "e3" has its ID worked into the key. The guide
// moves the selection to the first entry for its run and must return to "e3" afterwards, leaving
// parameter 201 as it was.
TEST_F(LumethCustomUITest, AGuideRunShowsTheFirstEntryAndGivesTheSelectionBack) {
    storeTimeline({codeLane("Lumeth", kPlainShader), codeLane(LumethRackLaneKey("e3", "Lumeth"), kPlainShader)},
                  {"0", "e3"});
    auto view = makeView();
    view->rackSelectEntry("e3", false);
    const std::string stored = read(201);
    view->startTimingGuide(QVTimingGuideKind::basicTiming);
    EXPECT_EQ(view->selectedRackEntryID(), "0");
    view->endTimingGuide();
    EXPECT_EQ(view->selectedRackEntryID(), "e3");
    EXPECT_EQ(read(201), stored);  // neither selection was stored
}

TEST_F(LumethCustomUITest, AGuideRunShowsTheControlsInTheViewerAndGivesTheUsersChoiceBack) {
    auto view = makeView();
    const auto state = QVInstanceStateForAPI(&host);
    ASSERT_TRUE(state);
    state->setOscMasterVisible(false);
    // One label belongs to a control of the shown shader and one does not. Starting the guide must
    // unhide the first and leave the second in the set, as the comparison below shows.
    state->setHiddenOSCElements({"uCenter", "notOfTheRack"});
    const std::string before = read(202);

    view->startTimingGuide(QVTimingGuideKind::basicTiming);
    EXPECT_TRUE(state->oscMasterVisible());
    EXPECT_EQ(state->hiddenOSCElements(), std::set<std::string>{"notOfTheRack"});
    const std::string forcedNudge = read(202);
    // The forced visibility lives in the instance state, which is no parameter, so a changed value
    // in 202 is what makes the host draw again.
    EXPECT_NE(forcedNudge, before);  // the host draws the controls again

    // A choice reported meanwhile is kept; a run started over the first one ends it and forces again.
    state->setHiddenOSCElements({"uCenter"});
    view->startTimingGuide(QVTimingGuideKind::advancedTiming);
    EXPECT_TRUE(state->oscMasterVisible());
    EXPECT_TRUE(state->hiddenOSCElements().empty());
    view->endTimingGuide();
    // What comes back has two sources. The master switch returns to false, as set before the first
    // run, because nobody changed it since. The hidden set becomes {"uCenter"}, the choice made
    // during that run, and not the older pair with "notOfTheRack".
    EXPECT_FALSE(state->oscMasterVisible());
    EXPECT_EQ(state->hiddenOSCElements(), std::set<std::string>{"uCenter"});
    EXPECT_NE(read(202), forcedNudge);
}

// Both views share one instance state, so a run that ends may not restore the user's choice while
// another is going. With two runs started, the first end leaves the controls visible and the
// second one hides them again.
TEST_F(LumethCustomUITest, TheControlsStayForcedUntilTheLastRunEndsEvenWhenItsViewOrPlugInGoes) {
    auto first = makeView();
    auto second = makeView();
    const auto state = QVInstanceStateForAPI(&host);
    ASSERT_TRUE(state);
    state->setOscMasterVisible(false);
    first->startTimingGuide(QVTimingGuideKind::basicTiming);
    second->startTimingGuide(QVTimingGuideKind::basicTiming);
    first->endTimingGuide();
    EXPECT_TRUE(state->oscMasterVisible());  // the other view's run still shows them
    // Destroying a view ends its run just as endTimingGuide does; otherwise the controls would
    // stay forced with nobody left to release them.
    second.reset();                          // closed in the middle of its run
    EXPECT_FALSE(state->oscMasterVisible());

    first->startTimingGuide(QVTimingGuideKind::basicTiming);
    EXPECT_TRUE(state->oscMasterVisible());
    plugin.reset();
    // Read after the plug-in is gone, so the comparison covers just the end of the guide. The
    // instance state is still held by this test and must be restored even then.
    const std::string nudge = read(202);
    first->endTimingGuide();
    EXPECT_FALSE(state->oscMasterVisible());
    EXPECT_EQ(read(202), nudge);  // no write for an instance that is gone
}

TEST_F(LumethCustomUITest, ThePlayheadPollerFollowsTheNewestViewAndWaitsForADuration) {
    auto first = makeView();
    const auto poller = plugin->playheadPoller();
    ASSERT_TRUE(poller);
    EXPECT_EQ(poller->inspectorView(), first.get());
    EXPECT_FALSE(poller->isRunning());  // the render cache knows no duration yet
    auto second = makeView();
    // A second view does not get a poller of its own: the plug-in keeps the one it has and points
    // it at the newer view.
    EXPECT_EQ(plugin->playheadPoller(), poller);
    EXPECT_EQ(poller->inspectorView(), second.get());

    // Once running, the host's playhead moves the newest view only.
    const double firstFraction = first->editFraction();
    // The poller is started by hand here. The fixture's clip lasts four seconds by these numbers:
    // a playhead at 1 s gives 1/4 = 0.25 and at 3 s gives 0.75. Both fractions are exact in
    // binary, so comparing with == works.
    poller->ensureRunning();
    host.setPlayheadTime(FxTime::fromSeconds(1));
    EXPECT_TRUE(runMainQueueUntil([&] { return second->editFraction() == 0.25; }, std::chrono::seconds(5)));
    host.setPlayheadTime(FxTime::fromSeconds(3));
    EXPECT_TRUE(runMainQueueUntil([&] { return second->editFraction() == 0.75; }, std::chrono::seconds(5)));
    EXPECT_EQ(first->editFraction(), firstFraction);
}

// The view outlives the plug-in its callbacks refer to. A selection, a code commit and a rack edit
// must then each do nothing; the host is still there, so a stray write would show up as non-empty
// text below.
TEST_F(LumethCustomUITest, CallbacksOfAViewOutlivingItsPlugInDoNothing) {
    auto view = makeView();
    plugin.reset();
    view->rackSelectEntry("e1", true);
    view->commitCode(kBlurOffShader);
    QVTimeline edited;
    view->onRackTimelineMutatedSelecting(edited, "e1");
    EXPECT_EQ(read(201), "");
    EXPECT_EQ(read(kQVTimelineParameterID), "");
}

TEST_F(LumethCustomUITest, AClickOnTheRackStripSelectsAndStoresTheEntry) {
    storeTimeline({codeLane(LumethRackLaneKey("1", "Lumeth"), kPlainShader),
                   codeLane(LumethRackLaneKey("2", "Lumeth"), kBlurOffShader)},
                  {"1", "2"});
    auto rack = makeView();
    ASSERT_NE(rack->rackView(), nullptr);
    ASSERT_EQ(rack->rackView()->orderedBoxViews().size(), 2u);
    std::string changed;
    // The test takes this callback for itself, and the selection must still end up in parameter
    // 201. Storing therefore may not depend on this callback being free.
    rack->onRackSelectionChanged = [&](const std::string& id) { changed = id; };
    rack->rackView()->selectBoxAtIndex(1);
    EXPECT_EQ(changed, "2");
    EXPECT_TRUE(rack->rackView()->isBoxSelected(1));
    EXPECT_FALSE(rack->rackView()->isBoxSelected(0));
    EXPECT_EQ(json::parse(read(201)).at("selectedRackEntryID"), "2");
}

// The annotated uniform is what turns into a control: uAmount, from 0 to 1 with a default of 0.5.
// The plain shader has no uniform and so no such row.
constexpr const char* kControlShader = R"(// #template generator
// #speed
// #float min=0 max=1 default=0.5
uniform float uAmount;
void mainImage(out vec4 c, in vec2 p) { c = vec4(uAmount); }
)";

// The model lists its rows as indices into its own timeline, not as keys, so they have to be
// looked up in that same timeline and not in the view's. The result keeps the order of the rows.
std::vector<std::string> rowKeys(LumethInspectorView& view) {
    std::vector<std::string> keys;
    const auto& model = view.basicLanesView()->model();
    for (std::size_t index : model.rowLanes()) keys.push_back(model.timeline().lanes[index].key);
    return keys;
}

// Gives the lane a single keypose at time 0, which is enough for it to count as animated and
// appear as a row when the schema knows its key.
QVLane animated(std::string key, double value) {
    QVLane lane = QVLane::laneWithKey(key, key);
    lane.keyposes = {QVKeyPose::keyposeAtTime(0, {value})};
    return lane;
}

TEST_F(LumethCustomUITest, TheLanesShowTheSelectedEntrysSchemaAndKeepEveryOtherLane) {
    storeTimeline({codeLane("Lumeth", kControlShader), animated("uAmount", 0.2), animated("uGone", 1)});
    auto view = makeView();
    // Every schema lane is in the shown timeline, keyed or not; the animated ones are rows. A lane
    // without a template is no row but stays in the timeline, so an edit keeps it.
    for (const auto& lane : view->availableLanes()) EXPECT_NE(view->timeline().laneWithKey(lane.key), nullptr) << lane.key;
    EXPECT_EQ(rowKeys(*view), std::vector<std::string>{"uAmount"});
    ASSERT_NE(view->timeline().laneWithKey("uGone"), nullptr);
    auto* renderer = dynamic_cast<LumethMiniViewerRenderer*>(view->miniViewerDelegate());
    ASSERT_NE(renderer, nullptr);
    // The preview needs the same templates as the inspector, or its handles would follow a
    // different schema from the rows.
    EXPECT_EQ(renderer->laneTemplates.size(), view->availableLanes().size());

    view->commitCode(kPlainShader);
    const auto stored = QVTimeline::timelineFromJSON(read(kQVTimelineParameterID));
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->laneWithKey("uGone"), nullptr);
    // Changing the code drops no lanes: uAmount has no control in the new shader, yet it stays in
    // the stored timeline and merely stops being a row.
    EXPECT_NE(stored->laneWithKey("uAmount"), nullptr);
    EXPECT_EQ(stored->laneWithKey("Lumeth")->codeString, kPlainShader);
    // The new code's schema no longer has the control.
    EXPECT_TRUE(rowKeys(*view).empty());
}

// A rack's schema holds every entry's lanes, scoped to their entries; the selection points the
// preview (and its handles) at one entry.
TEST_F(LumethCustomUITest, ChoosingARackEntryPointsThePreviewAtIt) {
    storeTimeline({codeLane(LumethRackLaneKey("1", "Lumeth"), kPlainShader),
                   codeLane(LumethRackLaneKey("2", "Lumeth"), kControlShader),
                   animated(LumethRackLaneKey("2", "uAmount"), 0.7)},
                  {"1", "2"});
    auto view = makeView();
    auto* renderer = dynamic_cast<LumethMiniViewerRenderer*>(view->miniViewerDelegate());
    ASSERT_NE(renderer, nullptr);
    view->rackSelectEntry("2", true);
    EXPECT_EQ(renderer->rackEntryID, "2");
    // The lanes view is narrowed to the chosen entry too, and its rows keep the full scoped key.
    EXPECT_EQ(rowKeys(*view), std::vector<std::string>{LumethRackLaneKey("2", "uAmount")});
    view->rackSelectEntry("1", true);
    EXPECT_EQ(renderer->rackEntryID, "1");
    // The test stored no "Enabled" lane for entry "1"; it comes from the rack's schema, which is
    // merged into the timeline the view shows.
    EXPECT_NE(view->timeline().laneWithKey(LumethRackLaneKey("1", "Enabled")), nullptr);
}

TEST_F(LumethCustomUITest, ThePresetsMenuAppliesAPresetAsOneUndoStep) {
    auto view = makeView();
    QMenu* menu = view->header()->presetsMenu();
    // The view is not on screen, so isVisible would be false for every child. isVisibleTo asks
    // whether the button would show if the view did.
    ASSERT_TRUE(view->header()->presetsButton()->isVisibleTo(view.get()));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), "Plasma Drift");
    const std::size_t steps = host.undoStepCount();
    menu->actions().front()->trigger();

    const auto stored = QVTimeline::timelineFromJSON(read(kQVTimelineParameterID));
    ASSERT_TRUE(stored);
    std::vector<std::string> keys;
    for (const QVLane& lane : stored->lanes) keys.push_back(lane.key);
    // Order matters in this comparison: the code lane comes first, then the lanes the preset
    // brings.
    EXPECT_EQ(keys, (std::vector<std::string>{"Lumeth", "uCenter", "uScale"}));
    EXPECT_EQ(host.undoStepCount(), steps + 1);
    EXPECT_EQ(host.undoNames().back(), "Apply Preset");
    ASSERT_NE(view->timeline().laneWithKey("uCenter"), nullptr);
    EXPECT_EQ(view->timeline().laneWithKey("uCenter")->keyposes.size(), 2u);
}

TEST_F(LumethCustomUITest, TheDetachButtonOpensOneCopyThatStaysInStepWithTheOriginal) {
    storeTimeline({codeLane("Lumeth", kPlainShader)});
    auto view = makeView();
    QToolButton* detach = view->header()->detachButton();
    ASSERT_TRUE(detach->isVisibleTo(view.get()));
    detach->click();
    detach->click();  // the same window again
    std::vector<QVDetachedInspectorWindow*> windows;
    // This list covers the whole process and includes hidden widgets, so it is filtered by type
    // and visibility. Two clicks on the button must still leave one window.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = dynamic_cast<QVDetachedInspectorWindow*>(widget); window && window->isVisible()) {
            windows.push_back(window);
        }
    }
    ASSERT_EQ(windows.size(), 1u);
    // The window may be deleted together with the original view; QPointer turns null then, which
    // lets the last check look at it without touching freed memory.
    QPointer<QVDetachedInspectorWindow> window(windows.front());
    EXPECT_EQ(window->size(), QSize(720, 460));
    EXPECT_EQ(window->windowTitle(), "Lumeth");
    auto* copy = dynamic_cast<LumethInspectorView*>(window->inspector());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isDetachedCopy());
    EXPECT_FALSE(copy->header()->detachButton()->isVisibleTo(copy));
    // The original stays the plug-in's inspector and the one the playhead moves.
    EXPECT_EQ(LumethCustomUI::inspectorView(*plugin), view.get());
    // A copy made through the usual path for a new view would take over both roles, as the newest
    // view does for the poller. A detached copy must leave them alone.
    EXPECT_EQ(plugin->playheadPoller()->inspectorView(), view.get());

    // An edit in the copy reaches the original once the host reports the change, and an undo
    // reaches both.
    QVTimeline edited = copy->timeline();
    edited.lanes.push_back(QVLane::laneWithKey("Extra", "Extra"));
    // Calls the callback the way an edit in the copy would. It writes the parameter, and the
    // report that follows carries the change to the original.
    copy->onTimelineMutated(edited);
    FxError error;
    plugin->parameterChanged(kQVTimelineParameterID, FxTime::zero(), &error);
    drainMainQueue();
    EXPECT_NE(view->timeline().laneWithKey("Extra"), nullptr);
    ASSERT_TRUE(host.undo());
    plugin->parameterChanged(kQVTimelineParameterID, FxTime::zero(), &error);
    drainMainQueue();
    EXPECT_EQ(view->timeline().laneWithKey("Extra"), nullptr);
    EXPECT_EQ(copy->timeline().laneWithKey("Extra"), nullptr);

    // The copy closes with the original.
    view.reset();
    // No event loop is running, so deletions requested with deleteLater would stay queued. This
    // carries them out now; a window that is merely hidden is accepted too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull() || !window->isVisible());
}

// A new effect stores no timeline; an undo of its first edit stores none again, and the inspector
// and its preview go back to what they showed at first, without writing anything back.
TEST_F(LumethCustomUITest, AnUndoOfTheFirstEditShowsTheNewEffectsDefault) {
    auto view = makeView();
    ASSERT_TRUE(read(kQVTimelineParameterID).empty());
    // Nothing is stored, but the view already shows a default shader. Its source is kept here to
    // compare with what appears after the undo.
    const std::string fresh = LumethShaderSourceFromTimeline(&view->timeline());
    view->commitCode(kPlainShader);
    ASSERT_EQ(LumethShaderSourceFromTimeline(&view->timeline()), kPlainShader);

    ASSERT_TRUE(host.undo());
    ASSERT_TRUE(read(kQVTimelineParameterID).empty());
    // Counted after the undo, so a write caused by the report would show as an extra step. Such a
    // write would also throw away the redo used below.
    const std::size_t steps = host.undoStepCount();
    FxError error;
    plugin->parameterChanged(kQVTimelineParameterID, FxTime::zero(), &error);
    drainMainQueue();
    EXPECT_EQ(LumethShaderSourceFromTimeline(&view->timeline()), fresh);
    EXPECT_EQ(LumethShaderSourceFromTimeline(&view->miniViewerDelegate()->timeline()), fresh);
    EXPECT_EQ(host.undoStepCount(), steps);
    EXPECT_TRUE(read(kQVTimelineParameterID).empty());
    // The redo is still there, and shows too.
    ASSERT_TRUE(host.redo());
    plugin->parameterChanged(kQVTimelineParameterID, FxTime::zero(), &error);
    drainMainQueue();
    EXPECT_EQ(LumethShaderSourceFromTimeline(&view->timeline()), kPlainShader);
}

TEST_F(LumethCustomUITest, TheControlsMenuHasARowPerControlGroupAndStoresWhatItHides) {
    auto view = makeView();
    QVInspectorHeader* header = view->header();
    ASSERT_TRUE(header->oscButton()->isVisibleTo(view.get()));
    std::vector<std::string> titles;
    for (const auto& row : header->oscVisibilityRows()) titles.push_back(row.title);
    ASSERT_EQ(titles.size(), 3u) << ::testing::PrintToString(titles);  // centre, its path, the scale ring
    EXPECT_EQ(titles[0], "uCenter");
    EXPECT_EQ(titles[1], "uCenter Path");

    // Finds a row by its "oscRow" property and not by its place in the menu, because the menu
    // starts with the master switch. It returns null when there is no such row.
    const auto rowAction = [&](std::size_t row) {
        for (QAction* action : header->oscMenu()->actions()) {
            if (action->property("oscRow").isValid() && action->property("oscRow").toULongLong() == row) return action;
        }
        return static_cast<QAction*>(nullptr);
    };
    rowAction(0)->trigger();  // hides the centre
    // A hidden control is stored as false under its label, and the rows that are still visible are
    // not listed.
    EXPECT_EQ(json::parse(read(201))["oscElements"], json({{"uCenter", false}}));
    EXPECT_EQ(view->miniViewerDelegate()->hiddenHandleLabels(), std::set<std::string>{"uCenter"});

    QAction* master = header->oscMenu()->actions().front();
    master->trigger();  // hides every control
    EXPECT_EQ(json::parse(read(201))["oscMasterVisible"], false);
    EXPECT_TRUE(view->miniViewerDelegate()->handlesHidden());
    // With the master switch off, the single rows have no effect and are disabled, but the choice
    // made for row 0 is kept for later.
    EXPECT_FALSE(rowAction(1)->isEnabled());

    // A new inspector starts from what was stored.
    auto next = makeView();
    EXPECT_FALSE(next->OSCVisible());
    EXPECT_EQ(next->miniViewerDelegate()->hiddenHandleLabels(), std::set<std::string>{"uCenter"});
    EXPECT_FALSE(next->header()->oscVisibilityRows()[0].visible);
    EXPECT_TRUE(next->header()->oscVisibilityRows()[1].visible);
}

// A handle hidden with option-click in the preview is kept as a Controls-menu hide is, in the UI
// state; a hide the host reports (made in its viewer) reaches the preview and the menu.
TEST_F(LumethCustomUITest, HandleHidesOfEitherViewerMeetInTheUIState) {
    auto view = makeView();
    QVMiniViewerRenderer* renderer = view->miniViewerDelegate();
    ASSERT_NE(renderer, nullptr);
    renderer->toggleHandleVisibility("uScale");  // what an option-click on the ring does
    EXPECT_EQ(json::parse(read(201))["oscElements"], json({{"uScale", false}}));
    FxError error;
    // The view's own write comes back as a report. Applying it must leave the set as it is and not
    // toggle the handle a second time.
    plugin->parameterChanged(201, FxTime::zero(), &error);
    drainMainQueue();
    EXPECT_EQ(renderer->hiddenHandleLabels(), std::set<std::string>{"uScale"});

    // The host viewer's hide arrives as a reported UI state.
    store(201, R"({"oscElements": {"uCenter": false}})");
    plugin->parameterChanged(201, FxTime::zero(), &error);
    drainMainQueue();
    // A reported state replaces the hidden set instead of adding to it: uScale is absent from the
    // new object, so its handle shows again.
    EXPECT_EQ(renderer->hiddenHandleLabels(), std::set<std::string>{"uCenter"});
    EXPECT_FALSE(view->header()->oscVisibilityRows()[0].visible);
    EXPECT_TRUE(view->header()->oscVisibilityRows()[2].visible);
}

}  // namespace
}  // namespace vantrel
