/*
 * Runs the inspector of the shader plug-in against a host in memory and checks how the rack strip,
 * the lanes view and the Values popover stay in step. A test stores a timeline as JSON in a host
 * parameter, builds the view from it, then acts through the strip's callbacks or the view's rack
 * methods. Edits are checked by reading the parameters back and by counting undo steps. Selection,
 * preview and compare switches are also looked up in the host's instance state, which views on one
 * host share. The timeline must be stored before the view is made.
 */
#include "Lumeth/Plugin/Inspector/LumethInspectorView.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QSlider>

#include <algorithm>
#include <memory>

#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"
#include "Lumeth/Plugin/Inspector/LumethCustomUI.hpp"
#include "Lumeth/Plugin/Inspector/LumethMiniCompareControls.hpp"
#include "Lumeth/Plugin/Library/Views/LumethViewHelpers.hpp"
#include "Lumeth/Plugin/Inspector/LumethShaderRackView.hpp"
#include "Lumeth/Plugin/OSC/LumethOSCCompare.hpp"
#include "Lumeth/Plugin/MiniViewer/LumethMiniViewerRenderer.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVSlots.hpp"
#include "VantrelKit/UI/QVListControls.hpp"
#include "VantrelKit/UI/QVMiniViewerView.hpp"
#include "VantrelKit/UI/QVStaticValuesEditor.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"
#include "tests/Lumeth/Plugin/Inspector/LumethPluginOnHost.hpp"

namespace vantrel {
namespace {

using nlohmann::json;

// The range 0 to 1 matters below: a slider at a quarter of its travel has to store 0.25, which
// differs from the default of 0.5.
constexpr const char* kAmountShader = R"(// #template filter
// #float min=0 max=1 default=0.5
uniform float uAmount;
void mainImage(out vec4 c, in vec2 p) { c = vec4(uAmount); }
)";

// The lane key is scoped by the entry, while entry "0" uses the bare key. An empty save name lets
// the strip fall back to a numbered "Shader" title.
QVLane codeLane(const std::string& entry, std::string code = kAmountShader, std::string saveName = {}) {
    QVLane lane = QVLane::laneWithKey(LumethRackLaneKey(entry, kLumethCodeLaneKey), "Lumeth");
    lane.valueType = kQVValueTypeCode;
    lane.animatable = false;
    lane.codeString = std::move(code);
    lane.codeSaveName = std::move(saveName);
    return lane;
}

// One keypose is enough to make the lane animated, so it gets a row; the time matters where the
// keypose popover compares entries.
QVLane keyed(const std::string& key, double value, double time = 0) {
    QVLane lane = QVLane::laneWithKey(key, key);
    lane.keyposes = {QVKeyPose::keyposeAtTime(time, {value})};
    return lane;
}

class LumethRackInspectorTest : public testing::LumethPluginOnHost {
protected:
    void store(FxParameterID id, const std::string& text) { ASSERT_TRUE(host.hostSetValue(id, FxParameterValue(text))); }
    std::string read(FxParameterID id) const { return host.customStringValue(id, FxTime::zero()).value_or(""); }
    // An empty rack leaves the "~Rack" group out altogether. That is the state of a single shader
    // with no stored order, which the inspector treats differently from a stored rack of one.
    void storeTimeline(std::vector<QVLane> lanes, std::vector<std::string> rack = {}) {
        QVTimeline timeline;
        timeline.lanes = std::move(lanes);
        if (!rack.empty()) timeline.slotGroups["~Rack"] = std::move(rack);
        store(kQVTimelineParameterID, QVTimeline::jsonFromTimeline(timeline));
    }
    // A rack of A, B and C, each with its own amount lane keyed at the start.
    void storeABC() {
        storeTimeline({codeLane("A"), keyed(LumethRackLaneKey("A", "uAmount"), 0.1), codeLane("B", kAmountShader, "Glow"),
                       keyed(LumethRackLaneKey("B", "uAmount"), 0.2), codeLane("C"),
                       keyed(LumethRackLaneKey("C", "uAmount"), 0.3)},
                      {"A", "B", "C"});
    }
    // The factory returns a general widget pointer that the caller owns; it is cast to the
    // inspector type and put in a unique_ptr at once. The view starts from what the host holds at
    // this moment.
    std::unique_ptr<LumethInspectorView> makeView() {
        auto view = std::unique_ptr<LumethInspectorView>(
            static_cast<LumethInspectorView*>(LumethCustomUI::createViewForParameterID(*plugin, 200)));
        view->resize(380, 600);
        return view;
    }
    // Reads the order back from the host parameter, not from the view, so it shows what was really
    // committed. A timeline that does not parse gives an empty list.
    std::vector<std::string> storedOrder() const {
        const auto stored = QVTimeline::timelineFromJSON(read(kQVTimelineParameterID));
        return stored ? QVTimelineSlotInstanceIDs(*stored, "~Rack") : std::vector<std::string>{};
    }
    std::string storedSelection() const {
        // Parsing without exceptions turns empty or broken text into a discarded value, which is
        // no object, so a state that was never written reads as "(none)".
        const auto state = json::parse(read(LumethParameterID::uiState), nullptr, false);
        return state.is_object() && state.contains("selectedRackEntryID") ? state["selectedRackEntryID"].get<std::string>()
                                                                          : std::string("(none)");
    }
    static std::vector<std::string> names(const LumethShaderRackView& strip) {
        std::vector<std::string> result;
        for (const auto& row : strip.entries()) result.push_back(row.name);
        return result;
    }
    // rowLanes holds indices into the model's timeline, so the keys come out in the order of the
    // rows on screen.
    static std::vector<std::string> rowKeys(LumethInspectorView& view) {
        std::vector<std::string> keys;
        const auto& model = view.basicLanesView()->model();
        for (std::size_t index : model.rowLanes()) keys.push_back(model.timeline().lanes[index].key);
        return keys;
    }
    std::shared_ptr<QVInstanceState> state() { return QVInstanceStateEnsureForAPI(&host); }
};

TEST_F(LumethRackInspectorTest, TheLanesViewShowsTheStripAboveTheSelectedEntrysLanes) {
    storeABC();
    auto view = makeView();
    LumethShaderRackView* strip = view->rackView();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(view->basicLanesView()->staticValuesAccessory(), strip);
    // Only shaders without a save name are counted: A is "Shader", B has its own name and takes no
    // number, so C becomes "Shader 2" and not "Shader 3".
    EXPECT_EQ(names(*strip), (std::vector<std::string>{"Shader", "Glow", "Shader 2"}));
    EXPECT_EQ(strip->entries().front().symbolName, "camera.filters");
    // Nothing selected yet: the first entry shows as selected and its lanes are listed.
    EXPECT_EQ(view->selectedRackEntryID(), "");
    EXPECT_TRUE(strip->isBoxSelected(0));
    EXPECT_EQ(rowKeys(*view), std::vector<std::string>{LumethRackLaneKey("A", "uAmount")});
    // The second argument is true for a choice made by the user and false for one made by code.
    // Both change what is shown, but later tests show that only the first can be stored or
    // refused.
    view->rackSelectEntry("B", true);
    EXPECT_EQ(rowKeys(*view), std::vector<std::string>{LumethRackLaneKey("B", "uAmount")});
    EXPECT_TRUE(view->rackView()->isBoxSelected(1));
    EXPECT_EQ(view->basicLanesView()->activeLayerKey(), std::optional<std::string>("B"));
}

TEST_F(LumethRackInspectorTest, AddingToASingleShaderStoresTheOrderAndSelectsTheNewEntry) {
    storeTimeline({codeLane("0", kAmountShader, "Glow")});
    auto view = makeView();
    ASSERT_EQ(names(*view->rackView()), std::vector<std::string>{"Glow"});
    const auto steps = host.undoStepCount();
    view->rackView()->addButton()->click();
    const auto order = storedOrder();
    // Before the click no order was stored. Adding has to write the implicit entry "0" as well, or
    // the rack would list the new shader alone.
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], "0");
    EXPECT_EQ(host.undoStepCount(), steps + 1);  // timeline and selection in one step
    EXPECT_EQ(storedSelection(), order[1]);
    EXPECT_EQ(view->selectedRackEntryID(), order[1]);
    const auto stored = QVTimeline::timelineFromJSON(read(kQVTimelineParameterID));
    // A new entry starts with the default source. It has no save name and "Glow" is not counted,
    // so its title is plain "Shader".
    EXPECT_EQ(LumethShaderLaneForEntry(&*stored, order[1])->codeString, LumethCustomDefaultShaderSource());
    EXPECT_EQ(names(*view->rackView()), (std::vector<std::string>{"Glow", "Shader"}));
    EXPECT_TRUE(view->rackView()->isBoxSelected(1));
}

TEST_F(LumethRackInspectorTest, RemovingSelectsANeighbourAndTheLastEntryStays) {
    storeABC();
    auto view = makeView();
    // A is the first entry, so the selection passes to the one after it, B. Removing C afterwards
    // leaves B as the only entry.
    view->rackRemoveEntry("A");
    EXPECT_EQ(storedOrder(), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(view->selectedRackEntryID(), "B");
    EXPECT_EQ(storedSelection(), "B");
    view->rackRemoveEntry("C");
    EXPECT_EQ(storedOrder(), std::vector<std::string>{"B"});
    const auto steps = host.undoStepCount();
    // The last entry cannot be removed. The attempt must also leave no undo step, or the user
    // would later undo something that changed nothing.
    view->rackRemoveEntry("B");
    EXPECT_EQ(host.undoStepCount(), steps);
    EXPECT_EQ(names(*view->rackView()), std::vector<std::string>{"Glow"});
}

TEST_F(LumethRackInspectorTest, MovesCommitOnlyAChangedOrder) {
    storeABC();
    auto view = makeView();
    // The target is an insertion point in the order before the move: 3 lies behind C, so A ends up
    // last.
    view->rackView()->onMoveEntry("A", 3);
    EXPECT_EQ(storedOrder(), (std::vector<std::string>{"B", "C", "A"}));
    const auto steps = host.undoStepCount();
    // B is now first, and insertion point 1 is just behind it, so the order stays the same and
    // nothing is committed.
    view->rackView()->onMoveEntry("B", 1);
    EXPECT_EQ(host.undoStepCount(), steps);
    EXPECT_EQ(view->selectedRackEntryID(), "");  // a move selects nothing
}

TEST_F(LumethRackInspectorTest, SwitchingAnEntryOffDimsItAtThePlayhead) {
    storeABC();
    auto view = makeView();
    view->setPlayheadFraction(0.5);
    view->rackSetEntryEnabled("B", false);
    EXPECT_FALSE(view->rackView()->entries()[1].enabled);
    EXPECT_DOUBLE_EQ(view->rackView()->orderedBoxViews()[1]->alpha(), 0.8);
    const auto stored = QVTimeline::timelineFromJSON(read(kQVTimelineParameterID));
    // The rack had no Enabled lane for B. Switching the entry off creates one in the stored
    // timeline, and the strip reads its dimming from that lane at the playhead.
    EXPECT_NE(stored->laneWithKey(QVSlotLaneKey("~Rack", "B", "Enabled")), nullptr);
    view->rackSetEntryEnabled("B", true);
    EXPECT_TRUE(view->rackView()->entries()[1].enabled);
}

TEST_F(LumethRackInspectorTest, TheStripFollowsThePlayheadAcrossAnEnabledKeypose) {
    // The switch is 1 from the start and gets a second keypose of 0 at 0.5. It steps and does not
    // blend: at 0 and 0.2 the entry is on, at 0.6 it is off.
    QVLane enabled = LumethRackNewEnabledLane("B", 1.0);
    enabled.keyposes.push_back(QVKeyPose::keyposeAtTime(0.5, {0.0}));
    storeTimeline({codeLane("A"), codeLane("B"), enabled}, {"A", "B"});
    auto view = makeView();
    const LumethShaderRackView* strip = view->rackView();
    EXPECT_TRUE(strip->entries()[1].enabled);
    view->setPlayheadFraction(0.6);
    EXPECT_FALSE(view->rackView()->entries()[1].enabled);
    EXPECT_FALSE(view->rackView()->connectorViews()[0]->dimmed());  // A, before it, stays on
    view->setPlayheadFraction(0.2);
    EXPECT_TRUE(view->rackView()->entries()[1].enabled);
}

TEST_F(LumethRackInspectorTest, SelectionsArePersistedOnlyForAStoredRack) {
    storeTimeline({codeLane("0")});
    auto single = makeView();
    single->rackSelectEntry("0", true);
    // With no stored "~Rack" group there is nothing to choose between, so even a user selection
    // leaves the UI state parameter alone.
    EXPECT_EQ(storedSelection(), "(none)");
    // The first view goes before the second is made, because both would work on the same host and
    // instance state.
    single.reset();

    storeABC();
    auto view = makeView();
    std::vector<std::string> changes;
    view->onRackSelectionChanged = [&](const std::string& id) { changes.push_back(id); };
    view->rackSelectEntry("C", true);
    EXPECT_EQ(storedSelection(), "C");
    EXPECT_EQ(state()->selectedRackEntryID(), "C");
    // The same entry again writes the instance state but calls nothing.
    state()->setSelectedRackEntryID("elsewhere");
    view->rackSelectEntry("C", true);
    EXPECT_EQ(state()->selectedRackEntryID(), "C");
    EXPECT_EQ(changes, std::vector<std::string>{"C"});
    // Code selections are never stored.
    view->rackSelectEntry("A", false);
    EXPECT_EQ(storedSelection(), "C");
}

TEST_F(LumethRackInspectorTest, AnotherEntryEndsShowSelectionOnce) {
    storeABC();
    auto view = makeView();
    state()->setValue(kLumethCompareSelectionKey, true);
    int posted = 0;
    auto& center = NotificationCenter::defaultCenter();
    NotificationObservation observing(center, center.addObserver(kLumethCompareStateDidChangeNotification, nullptr,
                                                                 [&](const Notification&) { ++posted; }));
    // The first change of entry finds show-selection on, clears it and posts once. The second
    // finds it off already and must stay silent, which keeps posted at 1.
    view->rackSelectEntry("B", true);
    view->rackSelectEntry("C", true);
    EXPECT_FALSE(state()->boolValue(kLumethCompareSelectionKey));
    EXPECT_EQ(posted, 1);
}

TEST_F(LumethRackInspectorTest, TheKeyposePopoverLimitsWhatCanBeSelected) {
    // A and B have a keypose at 0.4, C does not.
    storeTimeline({codeLane("A"), keyed(LumethRackLaneKey("A", "uAmount"), 0.1, 0.4), codeLane("B"),
                   keyed(LumethRackLaneKey("B", "uAmount"), 0.2, 0.4), codeLane("C"),
                   keyed(LumethRackLaneKey("C", "uAmount"), 0.3, 0.1)},
                  {"A", "B", "C"});
    auto view = makeView();
    view->show();
    view->rackSelectEntry("A", true);
    QVTimelineLanesView* lanes = view->basicLanesView();
    const auto& shown = lanes->currentTimeline().lanes;
    // The popover is addressed by lane index and keypose index, so A's amount lane is looked up in
    // the timeline the lanes view shows now, which may hold more lanes than were stored.
    std::size_t amountA = 0;
    while (shown[amountA].key != LumethRackLaneKey("A", "uAmount")) ++amountA;
    lanes->openKeyposePopover({amountA, 0});
    QApplication::processEvents();
    // Opened on A's keypose at 0.4, the popover also covers B, which has one at the same time. C
    // is keyed at 0.1 and stays outside.
    EXPECT_EQ(lanes->openKeyposePopoverLayerKeys(), (std::set<std::string>{"A", "B"}));
    LumethShaderRackView* strip = view->rackView();
    EXPECT_EQ(strip->orderedBoxViews()[2]->toolTip(), "No keypose at the current frame");
    EXPECT_TRUE(strip->orderedBoxViews()[0]->toolTip().isEmpty());
    // The refusal is tried on two paths: a box picked on the strip here, and the view's own method
    // below. Neither may move the selection away from A.
    strip->selectBoxAtIndex(2);
    EXPECT_EQ(view->selectedRackEntryID(), "A");
    view->rackSelectEntry("C", true);  // a user selection of an uncovered entry is refused
    EXPECT_EQ(view->selectedRackEntryID(), "A");
    view->rackSelectEntry("B", true);
    EXPECT_EQ(view->selectedRackEntryID(), "B");
    // Closing lifts the limit, so C's box must lose the tooltip that gave the reason.
    lanes->closeKeyposePopover();
    QApplication::processEvents();
    EXPECT_TRUE(view->rackView()->orderedBoxViews()[2]->toolTip().isEmpty());
}

TEST_F(LumethRackInspectorTest, PreviewModesToggleAndReachTheRenderer) {
    storeABC();
    auto view = makeView();
    auto* renderer = dynamic_cast<LumethMiniViewerRenderer*>(view->miniViewerDelegate());
    ASSERT_NE(renderer, nullptr);
    struct Step {
        long mode;
        std::string entry;
        LumethRackPreview expected;
    };
    // Each step starts from the result of the one before. Solo on B goes on, the same request
    // again takes it off, a third puts it back, mode 1 replaces it, and mode 0 clears both the
    // mode and the entry.
    const std::vector<Step> steps{
        {2, "B", {2, "B"}}, {2, "B", {0, ""}}, {2, "B", {2, "B"}}, {1, "B", {1, "B"}}, {0, "B", {0, ""}},
    };
    for (const auto& step : steps) {
        view->rackView()->onSetPreviewMode(step.entry, step.mode);
        EXPECT_EQ(view->rackPreview(), step.expected) << step.mode << step.entry;
        // Every step is checked in the view, the renderer and the instance state, because the mini
        // viewer would draw the wrong entry if one of them kept an older preview.
        EXPECT_EQ(renderer->rackPreviewMode, step.expected.mode);
        EXPECT_EQ(renderer->rackPreviewEntryID, step.expected.entryID);
        EXPECT_EQ(state()->value(kLumethRackPreviewModeKey), step.expected.mode);
        EXPECT_EQ(state()->value(kLumethRackPreviewEntryKey), step.expected.entryID);
    }
    // Removing the preview entry ends the preview at the next refresh.
    view->rackView()->onSetPreviewMode("C", 2);
    view->rackRemoveEntry("C");
    EXPECT_EQ(view->rackPreview(), LumethRackPreview{});
}

TEST_F(LumethRackInspectorTest, AStoredSelectionWaitsForItsEntry) {
    storeTimeline({codeLane("A"), codeLane("B")}, {"A", "B"});
    auto view = makeView();
    view->applyPersistedRackSelection("C");
    // C is not in the rack yet, so the request is kept aside and the current selection stays
    // untouched until a timeline that contains C arrives.
    EXPECT_EQ(view->pendingRackSelectionID(), std::optional<std::string>("C"));
    EXPECT_EQ(view->selectedRackEntryID(), "");
    QVTimeline grown = view->timeline();
    grown.slotGroups["~Rack"] = {"A", "B", "C"};
    grown.lanes.push_back(codeLane("C"));
    // Applying the grown timeline resolves the pending request and clears it, so a later refresh
    // cannot force C on the user again.
    view->applyTimeline(grown);
    EXPECT_EQ(view->selectedRackEntryID(), "C");
    EXPECT_FALSE(view->pendingRackSelectionID());
    EXPECT_EQ(storedSelection(), "(none)");  // not stored again
    view->applyPersistedRackSelection(std::nullopt);  // empty: the first entry
    EXPECT_EQ(view->selectedRackEntryID(), "A");
}

TEST_F(LumethRackInspectorTest, AGuideRunPinsEntryZeroOnceAndRestores) {
    storeABC();
    auto view = makeView();
    view->rackSelectEntry("B", false);
    view->guideRestoreRackSelection();  // without a preparation: nothing
    EXPECT_EQ(view->selectedRackEntryID(), "B");
    view->guidePrepareDefaultRackSelection();
    // Stands for a selection made during the guide. If the second preparation saved it, the
    // restore would give C and not B.
    view->rackSelectEntry("C", false);
    view->guidePrepareDefaultRackSelection();  // a second preparation keeps the first saved entry
    view->guideRestoreRackSelection();
    EXPECT_EQ(view->selectedRackEntryID(), "B");
}

// A shader with nothing animated has no rows; its values are edited in the Values popover, which
// carries the rack strip above them and leaves the compare chip on the mini viewer.
TEST_F(LumethRackInspectorTest, AShaderWithoutAnimationIsEditedInTheValuesPopoverAsOneUndoStep) {
    UserDefaults::standard().set("LumethIntroSeen", true);  // a shown inspector stays itself
    storeTimeline({codeLane("0")});
    // The exact text is kept, because the undo at the end has to bring back the same JSON, not
    // just an equal value.
    const std::string before = read(kQVTimelineParameterID);
    auto view = makeView();
    view->show();
    EXPECT_TRUE(rowKeys(*view).empty());
    ASSERT_TRUE(view->constantsButton()->isVisibleTo(view.get()));
    const auto steps = host.undoStepCount();
    view->constantsButton()->click();
    QVStaticValuesEditor* editor = view->basicLanesView()->staticValuesEditor();
    ASSERT_NE(editor, nullptr);
    auto* strip = dynamic_cast<LumethShaderRackView*>(editor->accessory());
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(names(*strip), std::vector<std::string>{"Shader"});
    EXPECT_EQ(view->rackView(), view->basicLanesView()->staticValuesAccessory());  // the lanes view keeps its own

    // The stored timeline has only the code lane. The uAmount lane in the view comes from the
    // uniform declared in the shader, and the host first sees it when a value is edited.
    const QVLane* amount = view->timeline().laneWithKey("uAmount");
    ASSERT_NE(amount, nullptr);
    QSlider* slider = editor->sliderForLabel(amount->label);
    ASSERT_NE(slider, nullptr);
    // The quarter is rounded down to a whole slider step, which is why the stored value is
    // compared with 0.25 under a small tolerance.
    slider->setValue(slider->maximum() / 4);
    EXPECT_EQ(host.undoStepCount(), steps + 1);
    const auto stored = QVTimeline::timelineFromJSON(read(kQVTimelineParameterID));
    ASSERT_TRUE(stored);
    const QVLane* storedAmount = stored->laneWithKey("uAmount");
    ASSERT_NE(storedAmount, nullptr);
    EXPECT_FALSE(storedAmount->enabled);  // still a value, not animated
    ASSERT_FALSE(storedAmount->keyposes.empty());
    EXPECT_NEAR(storedAmount->keyposes.front().values.at(0), 0.25, 1e-3);
    EXPECT_TRUE(rowKeys(*view).empty());

    view->basicLanesView()->closeStaticValuesPopover();
    // The popover shows no chip of its own, so after it closes the chip must still sit on the
    // inspector's mini viewer.
    ASSERT_NE(view->compareControls()->chip(), nullptr);
    EXPECT_EQ(view->compareControls()->chip()->parentWidget(), view->miniViewer());
    ASSERT_TRUE(host.undo());
    EXPECT_EQ(read(kQVTimelineParameterID), before);
}

// Opening the Values popover builds its own strip: the preview the user set on the lanes' strip (an
// entry soloed, say) goes on, shown on both.
TEST_F(LumethRackInspectorTest, OpeningTheValuesPopoverKeepsTheRackPreview) {
    UserDefaults::standard().set("LumethIntroSeen", true);
    storeTimeline({codeLane("A"), codeLane("B")}, {"A", "B"});
    auto view = makeView();
    view->show();
    view->rackView()->onSetPreviewMode("B", 2);
    const LumethRackPreview soloed{2, "B"};
    ASSERT_EQ(view->rackPreview(), soloed);
    ASSERT_TRUE(view->constantsButton()->isVisibleTo(view.get()));
    view->constantsButton()->click();
    ASSERT_NE(view->basicLanesView()->staticValuesEditor(), nullptr);
    // The popover's strip is built with no preview of its own. If it reported that on creation, it
    // would overwrite the solo on B, so both the view and the instance state are checked.
    EXPECT_EQ(view->rackPreview(), soloed);
    EXPECT_EQ(state()->value(kLumethRackPreviewModeKey), 2);
}

// The popover lists the selected entry's values; picking another entry on its strip lists that
// entry's and every strip follows.
TEST_F(LumethRackInspectorTest, TheValuesPopoverFollowsTheEntryPickedOnItsStrip) {
    UserDefaults::standard().set("LumethIntroSeen", true);
    storeTimeline({codeLane("A"), codeLane("B")}, {"A", "B"});
    auto view = makeView();
    view->show();
    view->rackSelectEntry("B", true);
    ASSERT_TRUE(view->constantsButton()->isVisibleTo(view.get()));
    view->constantsButton()->click();
    QVStaticValuesEditor* editor = view->basicLanesView()->staticValuesEditor();
    ASSERT_NE(editor, nullptr);
    // Every category's lanes: the entry's own amount and its Enabled switch.
    const auto listed = [&] {
        std::vector<std::string> keys;
        for (std::size_t index : editor->editableLanes()) keys.push_back(view->timeline().lanes[index].key);
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    const auto laneKeys = [](const std::string& entry) {
        std::vector<std::string> keys{LumethRackLaneKey(entry, "Enabled"), LumethRackLaneKey(entry, "uAmount")};
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    EXPECT_EQ(listed(), laneKeys("B"));
    auto* strip = dynamic_cast<LumethShaderRackView*>(editor->accessory());
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isBoxSelected(1));
    // The pick is made on the popover's own strip, then checked in the view, the editor's list and
    // both strips, since each strip keeps its own selected box.
    strip->onSelectEntry("A");
    EXPECT_EQ(view->selectedRackEntryID(), "A");
    EXPECT_EQ(listed(), laneKeys("A"));
    EXPECT_TRUE(strip->isBoxSelected(0));
    EXPECT_TRUE(view->rackView()->isBoxSelected(0));
    view->basicLanesView()->closeStaticValuesPopover();
}

}  // namespace
}  // namespace vantrel
