/*
 * Drives the timeline inspector the way a user and a host plug-in would and checks what comes out:
 * the timeline it hands back, the notifications its lanes view posts, and the callbacks for drags,
 * scrubs, playback and tours. Edits enter through the lanes view, the graph, the mini viewer or a
 * popover's editor, and the tests read the result from the inspector's own timeline or from what
 * the callbacks recorded. Lanes are addressed by index, so the fixtures' lane order matters to the
 * assertions. Every test asks for the Qt application before it builds a widget, and those that
 * send mouse events to the view first wait for its window to be exposed. The last test covers the
 * delayed thumbnail bake, which needs the main queue drained by hand.
 */
#include "VantrelKit/UI/QVTimelineInspectorView.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QSlider>
#include <QTabBar>
#include <QToolButton>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "VantrelKit/QVInspectorNotifications.hpp"
#include "VantrelKit/UI/QVGuideOverlay.hpp"
#include "VantrelKit/UI/QVInspectorHeader.hpp"
#include "VantrelKit/UI/QVKeyposeEditor.hpp"
#include "VantrelKit/UI/QVLaneValueField.hpp"
#include "VantrelKit/UI/QVLinkThumbnailBake.hpp"
#include "VantrelKit/UI/QVMiniViewerView.hpp"
#include "VantrelKit/UI/QVStaticValuesEditor.hpp"
#include "VantrelKit/UI/QVTimelineCurveView.hpp"
#include "VantrelKit/UI/QVTimelineGraphView.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"
#include "tests/Support/QtTestApplication.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

// Lane 0 is Opacity, going from 0 to 100 over the whole clip, and lane 1 is Position, a single
// two-component keypose at time 0. The tests name these lanes and keyposes by index, so a lane
// added in front or a changed value shifts what they expect.
QVTimeline sample() {
    QVTimeline timeline;
    QVLane opacity = QVLane::laneWithKey("Opacity", "Opacity");
    QVKeyPose start = QVKeyPose::keyposeAtTime(0, {0});
    // Only the first keypose gets an outgoing interval, since there is nothing after the last one
    // to lead to. The popover test relies on this: the curve picker is hidden on the last keypose
    // and the hold toggle is shown on the first.
    start.outgoing = QVInterval{};
    opacity.keyposes = {start, QVKeyPose::keyposeAtTime(1, {100})};
    QVLane position = QVLane::laneWithKey("Position", "Position");
    position.keyposes = {QVKeyPose::keyposeAtTime(0, {0.25, 0.5})};
    timeline.lanes = {opacity, position};
    return timeline;
}

// Collects the popover's open, navigate and close notifications in the order they arrive, from one
// lanes view only, because the view's address is passed as the sender to listen to. The callbacks
// capture this, so a Recorder has to stay where it was built. Create it before the action under
// test, or the opening is missed.
struct Recorder {
    explicit Recorder(const void* lanes) {
        for (const char* name : {kQVStaticValuesPopoverDidOpenNotification, kQVStaticValuesPopoverDidNavigateNotification,
                                 kQVStaticValuesPopoverDidCloseNotification}) {
            observations.emplace_back(NotificationCenter::defaultCenter(),
                                      NotificationCenter::defaultCenter().addObserver(
                                          name, lanes, [this](const Notification& n) { seen.push_back(n); }));
        }
    }
    std::vector<NotificationObservation> observations;
    std::vector<Notification> seen;
};

// Follows one popover through open, navigate and close. The recorder's count is asserted before
// each entry is read, so a missing notification ends the test instead of indexing past the end,
// and a surplus one is caught as well.
TEST(QVTimelineInspectorView, EditsAKeyposeInItsPopoverAndTellsWhoListens) {
    testing::qtTestApplication();
    QVTimelineInspectorView inspector(sample());
    inspector.resize(QVTimelineInspectorView::kWidth, 300);
    inspector.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&inspector));
    std::vector<QVTimeline> stored;
    inspector.onTimelineMutated = [&](const QVTimeline& t) { stored.push_back(t); };
    QVTimelineLanesView* lanes = inspector.basicLanesView();
    Recorder recorder(lanes);

    // A click on the last opacity keypose opens it.
    QTest::mouseClick(lanes, Qt::LeftButton, {}, lanes->keyposePoint(0, 1));
    QVKeyposeEditor* editor = lanes->keyposeEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].name, kQVStaticValuesPopoverDidOpenNotification);
    // any_cast needs the exact type that was stored and throws on another, so these lines also pin
    // the types in userInfo. The editor, for example, must be stored as a plain QWidget pointer: a
    // pointer to the derived class would not be found.
    EXPECT_EQ(std::any_cast<std::string>(recorder.seen[0].userInfo.at("kind")), "keypose");
    EXPECT_DOUBLE_EQ(std::any_cast<double>(recorder.seen[0].userInfo.at("fraction")), 1.0);
    EXPECT_EQ(std::any_cast<QWidget*>(recorder.seen[0].userInfo.at("contentView")), editor);
    // Panels may open beside the popover (the browser, the layer list) until the sidebar is hidden.
    EXPECT_TRUE(std::any_cast<bool>(recorder.seen[0].userInfo.at("sidebarVisible")));
    ASSERT_EQ(editor->valueFields().size(), 1u);
    EXPECT_FALSE(editor->curvePicker()->isVisibleTo(editor));  // the last keypose has no interval
    // Setting the field stands for the user's edit. It has to travel through the model to
    // onTimelineMutated, where keypose 1 of lane 0 goes from 100 to 40.
    editor->valueFields()[0]->setValue(40);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.back().lanes[0].keyposes[1].values, std::vector<double>{40});

    // Moving to the first keypose navigates the open popover; its interval can become a hold.
    lanes->openKeyposePopover({0, 0});
    ASSERT_EQ(recorder.seen.size(), 2u);
    EXPECT_EQ(recorder.seen[1].name, kQVStaticValuesPopoverDidNavigateNotification);
    EXPECT_DOUBLE_EQ(std::any_cast<double>(recorder.seen[1].userInfo.at("fraction")), 0.0);
    // The editor pointer taken at the opening is still used here, so navigating has to refill the
    // open editor rather than build another.
    ASSERT_TRUE(editor->holdToggle()->isVisibleTo(editor));
    editor->curvePicker()->setCurrentIndex(0);
    editor->holdToggle()->setChecked(true);
    // The picked curve and the hold live side by side on the first keypose's interval: the hold
    // reads back as endpointsLinked, and turning it on leaves curve at the picked index 0.
    EXPECT_EQ(stored.back().lanes[0].keyposes[0].outgoing->curve, 0);
    EXPECT_TRUE(stored.back().lanes[0].keyposes[0].outgoing->endpointsLinked);

    std::vector<Notification> sidebar;
    // The callback writes to the sidebar vector by reference, so the vector is declared first and
    // is destroyed after the observation.
    NotificationObservation sidebarChanges(
        NotificationCenter::defaultCenter(),
        NotificationCenter::defaultCenter().addObserver(kQVStaticValuesSidebarVisibilityDidChangeNotification, lanes,
                                                        [&](const Notification& n) { sidebar.push_back(n); }));
    lanes->setSidebarVisible(false);
    lanes->setSidebarVisible(false);  // no change, no notice
    ASSERT_EQ(sidebar.size(), 1u);
    EXPECT_FALSE(std::any_cast<bool>(sidebar[0].userInfo.at("visible")));
    EXPECT_EQ(std::any_cast<QWidget*>(sidebar[0].userInfo.at("contentView")), editor);

    // Closing must post exactly one more notification and leave the lanes view without an editor;
    // the old editor pointer is not used after this.
    lanes->closeKeyposePopover();
    ASSERT_EQ(recorder.seen.size(), 3u);
    EXPECT_EQ(recorder.seen[2].name, kQVStaticValuesPopoverDidCloseNotification);
    EXPECT_EQ(lanes->keyposeEditor(), nullptr);
}

// One long session in which each part starts from the state the part before left: the second
// opacity keypose stays near 0.5 after its drag, and Position must be back to one keypose before
// the mini viewer drags it.
TEST(QVTimelineInspectorView, DragsKeyposesScrubsAndEditsTheGraph) {
    testing::qtTestApplication();
    QVTimelineInspectorView inspector(sample());
    inspector.resize(QVTimelineInspectorView::kWidth, 300);
    auto renderer = std::make_shared<QVMiniViewerRenderer>();
    inspector.setMiniViewerDelegate(renderer);
    inspector.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&inspector));
    // Counts the drags now open: begin adds one and end takes it away. A value of 1 between move
    // and release shows that the begin was reported in time, and 0 afterwards shows that the two
    // calls were paired.
    int drags = 0;
    inspector.onDragBegin = [&] { ++drags; };
    inspector.onDragEnd = [&] { --drags; };
    std::vector<double> scrubbed;
    inspector.onEditFractionChanged = [&](double f) { scrubbed.push_back(f); };
    QVTimelineLanesView* lanes = inspector.basicLanesView();
    auto& model = lanes->model();

    const QPoint last = lanes->keyposePoint(0, 1);
    // The two opacity keyposes sit at times 0 and 1, so the point half way between their x
    // positions stands for time 0.5. The 0.02 tolerance below takes up the rounding to whole
    // pixels.
    const QPoint middle((lanes->keyposePoint(0, 0).x() + last.x()) / 2, last.y());
    QTest::mousePress(lanes, Qt::LeftButton, {}, last);
    QTest::mouseMove(lanes, middle);
    EXPECT_EQ(drags, 1);
    QTest::mouseRelease(lanes, Qt::LeftButton, {}, middle);
    EXPECT_EQ(drags, 0);
    EXPECT_NEAR(inspector.timeline().lanes[0].keyposes[1].time, 0.5, 0.02);
    EXPECT_EQ(lanes->keyposeEditor(), nullptr);  // a drag is not a click
    // The renderer was handed over as the mini viewer's delegate, and it must hold the dragged
    // timeline too, not only the inspector.
    EXPECT_NEAR(renderer->timeline().lanes[0].keyposes[1].time, 0.5, 0.02);

    // A click on an empty stretch of the position row moves the playhead, and the mini viewer with it.
    const QPoint track(middle.x(), lanes->keyposePoint(1, 0).y());
    QTest::mouseClick(lanes, Qt::LeftButton, {}, track);
    ASSERT_FALSE(scrubbed.empty());
    EXPECT_NEAR(scrubbed.back(), 0.5, 0.02);
    // Compared with the inspector's own fraction rather than with 0.5, so the two must agree
    // exactly whatever pixel the click landed on.
    EXPECT_DOUBLE_EQ(renderer->editFraction(), inspector.editFraction());

    // A double click there adds a keypose; Delete takes it away again.
    QTest::mouseDClick(lanes, Qt::LeftButton, {}, track);
    ASSERT_EQ(inspector.timeline().lanes[1].keyposes.size(), 2u);
    // Nothing is clicked between closing the popover and pressing Delete, so the new keypose has
    // to remain the one Delete acts on after its popover is gone.
    lanes->closeKeyposePopover();
    lanes->setFocus();
    QTest::keyClick(lanes, Qt::Key_Delete);
    EXPECT_EQ(inspector.timeline().lanes[1].keyposes.size(), 1u);

    // The graph: dragging the first opacity keypose's dot up raises its value.
    inspector.tabBar()->setCurrentIndex(QVTimelineInspectorView::advancedTab);
    QVTimelineCurveView* curve = inspector.curveView();
    // The lane is set and the keypose selection cleared first, so the drag does not depend on what
    // the steps above left selected. The dot's position is asked for only after the tab is
    // switched and the lane set, as it belongs to the curve as now shown.
    curve->setLane(0);
    model.selectKeypose(std::nullopt);
    const QPointF dot = curve->pointFor(0, 0);
    QTest::mousePress(curve, Qt::LeftButton, {}, dot.toPoint());
    // Widget y grows downwards, so taking 20 off moves the pointer up. The keypose starts at 0,
    // and a value above 1 shows a real rise and not a rounding error.
    QTest::mouseMove(curve, (dot - QPointF(0, 20)).toPoint());
    QTest::mouseRelease(curve, Qt::LeftButton, {}, (dot - QPointF(0, 20)).toPoint());
    EXPECT_GT(inspector.timeline().lanes[0].keyposes[0].values[0], 1);
    EXPECT_EQ(drags, 0);

    // A handle drag in the mini viewer reaches the lanes.
    QVMiniViewerCanvas& canvas = *inspector.miniViewer();
    // With a content area 200 wide and 100 high, the Position value (0.25, 0.5) lies at (50, 50),
    // where the drag begins. Ending at x = 150 gives 150 / 200 = 0.75, the value expected in the
    // lane's only keypose.
    const QVRect content{0, 0, 200, 100};
    ASSERT_TRUE(renderer->beginHandleDragAtPoint(canvas, {50, 50}, content));
    renderer->dragHandleToPoint(canvas, {150, 50}, content, kQVEventModifierCommand);
    renderer->endHandleDrag(canvas);
    EXPECT_NEAR(inspector.timeline().lanes[1].keyposes[0].values[0], 0.75, 1e-9);
}

// The graph can show a timeline of its own, fed through the lanes view, that joins the lanes of
// several layers. The test keeps the two timelines apart: edits to the fed one go to
// onGraphTimelineMutated, while the inspector's own timeline and its callback must stay untouched.
TEST(QVTimelineInspectorView, TheGraphPlotsAFedTimelineByLayerAndReportsItsEditsApart) {
    testing::qtTestApplication();
    QVTimelineInspectorView inspector(sample());
    inspector.resize(QVTimelineInspectorView::kWidth, 300);
    inspector.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&inspector));
    inspector.setActiveTab(QVTimelineInspectorView::advancedTab);
    QVTimelineGraphView* graph = inspector.graphView();
    QVTimelineLanesView* lanes = inspector.basicLanesView();
    EXPECT_FALSE(graph->layerMenu()->isVisible());  // the lanes' own timeline needs no menus
    int laneEdits = 0, drags = 0;
    std::vector<QVTimeline> graphEdits;
    inspector.onTimelineMutated = [&](const QVTimeline&) { ++laneEdits; };
    // Graph drags still report their begin and end through the inspector's ordinary drag
    // callbacks; only the edited timeline takes another way out.
    inspector.onDragBegin = [&] { ++drags; };
    inspector.onDragEnd = [&] { --drags; };
    lanes->onGraphTimelineMutated = [&](const QVTimeline& t) { graphEdits.push_back(t); };

    // Builds a lane whose key joins the label and the layer key with a separator byte, so that
    // Opacity can occur on three layers without a duplicate key, while the displayed label stays
    // plain. The key is built before layer is moved from.
    auto layerLane = [](std::string key, std::string layer, std::string title) {
        QVLane lane = QVLane::laneWithKey(key + "\x1f" + layer, key);
        lane.layerKey = std::move(layer);
        lane.layerLabel = std::move(title);
        lane.keyposes = {QVKeyPose::keyposeAtTime(0.5, {0.25})};
        return lane;
    };
    QVTimeline merged;
    // The indices used below are 0 for Opacity on A, 1 for Scale on A, 2 for Opacity on B and 3
    // for Opacity on C. B and C share the title Moon on purpose, so that the lane menu has two
    // equal labels to tell apart.
    merged.lanes = {layerLane("Opacity", "A", "Sun"), layerLane("Scale", "A", "Sun"), layerLane("Opacity", "B", "Moon"),
                    layerLane("Opacity", "C", "Moon")};
    // This order differs from the lanes' order in the timeline. C comes before B, so under Moon
    // the number 1 goes to C's Opacity, lane 3, and the number 2 to B's, lane 2. Numbering by
    // position in the timeline would give the reverse.
    lanes->setLayerOrder({"C", "B", "A"});
    lanes->setDropdownLayerTitles({"Sun", "Moon"});
    lanes->setGraphTimeline(merged);
    auto menuTexts = [](QComboBox* menu) {
        std::vector<std::string> texts;
        for (int i = 0; i < menu->count(); ++i) texts.push_back(menu->itemText(i).toStdString());
        return texts;
    };
    EXPECT_TRUE(graph->layerMenu()->isVisible());
    // Three layers give two entries, because the menu lists titles and not layer keys.
    EXPECT_EQ(menuTexts(graph->layerMenu()), (std::vector<std::string>{"Sun", "Moon"}));
    // The active layer brings its title; layers sharing one are told apart, in layer order.
    lanes->setActiveLayerKey("B");
    EXPECT_EQ(graph->layerMenu()->currentText(), "Moon");
    EXPECT_EQ(menuTexts(graph->laneMenu()), (std::vector<std::string>{"Opacity (1)", "Opacity (2)"}));
    EXPECT_EQ(graph->curveView()->lane(), 2u) << "the active layer's lane of the label";
    lanes->setActiveLayerKey("A");
    EXPECT_EQ(graph->layerMenu()->currentText(), "Sun");
    EXPECT_EQ(graph->curveView()->lane(), 0u) << "the same label on the new layer";
    // Sun holds Opacity and then Scale, so the second entry of its lane menu is lane 1 of the
    // merged timeline.
    graph->laneMenu()->setCurrentIndex(1);
    ASSERT_EQ(graph->curveView()->lane(), 1u);

    // Dragging the scale dot up reports the whole graph, not the lanes.
    QVTimelineCurveView* curve = graph->curveView();
    const QPointF dot = curve->pointFor(0, 0);
    QTest::mousePress(curve, Qt::LeftButton, {}, dot.toPoint());
    QTest::mouseMove(curve, (dot - QPointF(0, 20)).toPoint());
    // Checked before the release, while the drag is still open.
    EXPECT_EQ(drags, 1);
    QTest::mouseRelease(curve, Qt::LeftButton, {}, (dot - QPointF(0, 20)).toPoint());
    EXPECT_EQ(drags, 0);
    ASSERT_FALSE(graphEdits.empty());
    EXPECT_GT(graphEdits.back().lanes[1].keyposes[0].values[0], 0.25);
    // The other lanes come along unchanged in the reported timeline: Opacity on A keeps its 0.25
    // while Scale rises.
    EXPECT_EQ(graphEdits.back().lanes[0].keyposes[0].values[0], 0.25);
    EXPECT_EQ(laneEdits, 0);
    // Comparing the JSON covers the whole timeline at once, so a stray change to any stored field
    // would show.
    EXPECT_EQ(QVTimeline::jsonFromTimeline(inspector.timeline()), QVTimeline::jsonFromTimeline(sample()));
    // A new graph of the same lanes keeps the picked lane.
    lanes->setGraphTimeline(graphEdits.back());
    EXPECT_EQ(graph->laneMenu()->currentText(), "Scale");
    EXPECT_EQ(curve->lane(), 1u);
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// Plays the basic tour to its end by doing what each step asks, then breaks off the advanced tour.
// In both cases the timeline has to return to the snapshot taken before the first tour.
TEST(QVTimelineInspectorView, RunsATourOverTheUsersTimelineAndGivesItBack) {
    testing::qtTestApplication();
    QVTimelineInspectorView inspector(sample());
    inspector.resize(QVTimelineInspectorView::kWidth, 320);
    inspector.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&inspector));
    const std::string before = QVTimeline::jsonFromTimeline(inspector.timeline());
    int completed = 0;
    // Holds one entry for each tour that ended: true when it was completed and false when it was
    // skipped. onGuideCompleted fires only for the first kind, which is why the two are recorded
    // separately.
    std::vector<bool> ended;
    inspector.onGuideCompleted = [&] { ++completed; };
    inspector.onGuideRunDidEnd = [&](bool done) { ended.push_back(done); };
    // Asked for when a tour starts. It takes the inspector's own configuration and points the tour
    // at Position, which is why the card is titled Move Position and the edits below go to lane 1.
    inspector.timingGuideConfigProvider = [&] {
        QVTimingGuideConfig config = inspector.makeTimingGuideConfig();
        config.primaryLabel = "Position";
        return std::optional<QVTimingGuideConfig>(config);
    };

    // The renderer is attached before the tour starts, as the first step places its target mark in
    // the mini viewer right away.
    auto renderer = std::make_shared<QVMiniViewerRenderer>();
    inspector.setMiniViewerDelegate(renderer);
    inspector.restartBasicTimingGuide();
    ASSERT_NE(inspector.guideRun(), nullptr);
    EXPECT_EQ(renderer->guideTargets(), (std::vector<FxOSCPoint>{{0.7, 0.35}}));
    EXPECT_TRUE(inspector.guideOverlay()->cardVisible());
    EXPECT_EQ(inspector.guideOverlay()->titleLabel()->text(), "Move Position");
    auto& model = inspector.basicLanesView()->model();
    // Puts the first Position keypose exactly on the target, (0.7, 0.35), which completes step 0.
    // Each later step advances in the same way, from the edit or scrub itself, with no call to the
    // guide.
    model.setKeyposeValues({1, 0}, {0.7, 0.35});
    EXPECT_EQ(inspector.guideRun()->currentStepIndex(), 1u);
    // Calling onScrub directly stands for the user moving the playhead. Going to the end of the
    // clip completes step 1, and the new keypose is then added at that same time.
    inspector.basicLanesView()->onScrub(1.0);
    EXPECT_EQ(inspector.guideRun()->currentStepIndex(), 2u);
    ASSERT_TRUE(model.addKeypose(1, 1.0));
    // Adding the keypose is not the whole step: it also has to be moved to its place before the
    // index is expected to reach 3.
    model.setKeyposeValues({1, 1}, {0.3, 0.62});
    EXPECT_EQ(inspector.guideRun()->currentStepIndex(), 3u);
    // Scrubbing back near the start finishes the last step. The run is cleared at once, so
    // guideRun() must not be followed from here until another tour starts.
    inspector.basicLanesView()->onScrub(0.1);
    EXPECT_EQ(inspector.guideRun(), nullptr);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(ended, std::vector<bool>{true});
    EXPECT_TRUE(renderer->guideTargets().empty());
    EXPECT_EQ(QVTimeline::jsonFromTimeline(inspector.timeline()), before);
    EXPECT_FALSE(inspector.guideOverlay()->cardVisible());

    // Skipped half way: the user's timeline comes back all the same, not completed.
    inspector.restartAdvancedTimingGuide();
    inspector.tabBar()->setCurrentIndex(QVTimelineInspectorView::advancedTab);
    EXPECT_EQ(inspector.guideRun()->currentStepIndex(), 1u);
    inspector.guideOverlay()->skipButton()->click();
    // The false is added after the true of the first tour, and the completed count stays at 1.
    EXPECT_EQ(ended, (std::vector<bool>{true, false}));
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(QVTimeline::jsonFromTimeline(inspector.timeline()), before);
}

// A tour's starting state is shown, not stored: the host hears of nothing until the user edits
// during the tour, and then of the user's own timeline once more when the tour ends.
TEST(QVTimelineInspectorView, ATourWritesOnlyWhatTheUserEditedAndGivesItBack) {
    testing::qtTestApplication();
    QVTimelineInspectorView inspector(sample());
    const std::string before = QVTimeline::jsonFromTimeline(inspector.timeline());
    std::vector<std::string> written;
    inspector.onTimelineMutated = [&](const QVTimeline& edited) { written.push_back(QVTimeline::jsonFromTimeline(edited)); };
    inspector.timingGuideConfigProvider = [&] {
        QVTimingGuideConfig config = inspector.makeTimingGuideConfig();
        config.primaryLabel = "Position";
        return std::optional<QVTimingGuideConfig>(config);
    };

    // First round, without an edit: the shown timeline changes when the tour starts and again when
    // it ends, yet nothing may be written either time.
    inspector.restartBasicTimingGuide();
    EXPECT_NE(QVTimeline::jsonFromTimeline(inspector.timeline()), before);  // the tour's seed shows
    inspector.endTimingGuide();
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(QVTimeline::jsonFromTimeline(inspector.timeline()), before);

    // Second round, with one edit: the first write is the tour's timeline with that edit in it,
    // and the second, made at the end, puts the user's own timeline back in the host's store.
    inspector.restartBasicTimingGuide();
    inspector.basicLanesView()->model().setKeyposeValues({1, 0}, {0.6, 0.4});
    ASSERT_EQ(written.size(), 1u);
    inspector.endTimingGuide();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written.back(), before);
}

// The seen mark is kept in the defaults under the key passed in. The second call finds no tour
// running and must still refuse, so the refusal can only come from the stored mark.
TEST(QVTimelineInspectorView, StartsTheIntroTourOnlyOnce) {
    testing::qtTestApplication();
    // A fresh folder gives defaults in which the key is not yet set, and keeps the test away from
    // the user's real preferences.
    testing::TemporaryFolder folder;
    UserDefaults defaults("com.vantrel.test", folder.path());
    QVTimelineInspectorView inspector(sample());
    EXPECT_TRUE(inspector.autostartIntroGuideOnceWithSeenKey("TestIntroSeen", defaults));
    ASSERT_NE(inspector.guideRun(), nullptr);
    EXPECT_EQ(inspector.guideRun()->kind(), QVTimingGuideKind::basicTiming);
    inspector.endTimingGuide();
    EXPECT_FALSE(inspector.autostartIntroGuideOnceWithSeenKey("TestIntroSeen", defaults));
    EXPECT_EQ(inspector.guideRun(), nullptr);
}

// Each compound is a group of element labels that share one checklist row. The rows are derived
// from the compounds and from the labels the renderer hides.
TEST(QVTimelineInspectorView, TheChecklistRowsFollowTheHiddenElementsAndReportEachElement) {
    testing::qtTestApplication();
    QVTimelineInspectorView inspector(sample());
    auto renderer = std::make_shared<QVMiniViewerRenderer>();
    renderer->setHiddenHandleLabels({"c"});
    inspector.setMiniViewerDelegate(renderer);
    // The empty compound in the middle gets no row but still takes up an index, so the row for b
    // and c must be reported as compound 2 and not as 1. As c is hidden, that row shows as off
    // although b is visible.
    inspector.setOscVisibilityCompounds({{"a"}, {}, {"b", "c"}});
    inspector.refreshOpenOSCChecklist();
    using Row = QVInspectorHeader::VisibilityRow;
    EXPECT_EQ(inspector.header()->oscVisibilityRows(),
              (std::vector<Row>{{"a", {"a"}, true}, {"b", {"b", "c"}, false}}));
    // Without a plug-in callback the kit stores the row itself.
    EXPECT_FALSE(inspector.reportOSCRowToggled({"b", "c"}, true));
    // Each entry is the compound index, the element's index within the compound, and the new
    // visibility. One toggled row of two elements therefore gives two reports, (2, 0) and (2, 1).
    std::vector<std::tuple<int, int, bool>> reported;
    inspector.setOscVisibilityElementToggled([&](int c, int e, bool v) { reported.emplace_back(c, e, v); });
    EXPECT_TRUE(inspector.reportOSCRowToggled({"b", "c"}, true));
    EXPECT_EQ(reported, (std::vector<std::tuple<int, int, bool>>{{2, 0, true}, {2, 1, true}}));
    // The return value says that the plug-in's callback is in charge, not that something was
    // found: an unknown row still returns true but reports no element.
    EXPECT_TRUE(inspector.reportOSCRowToggled({"gone"}, false));  // a row no longer listed
    EXPECT_EQ(reported.size(), 2u);
}

// Two values left unanimated in two categories, beside an animated lane.
QVTimeline constantsTimeline() {
    QVTimeline timeline = sample();
    QVLane width = QVLane::laneWithKey("Stroke Width", "Stroke Width");
    // A lane that is not enabled and holds a single keypose is what counts as a constant; that
    // keypose's value is the one the popover edits.
    width.enabled = false;
    width.categoryKey = "Stroke";
    width.componentMin = {0};
    width.componentMax = {100};
    width.keyposes = {QVKeyPose::keyposeAtTime(0, {20})};
    QVLane scale = QVLane::laneWithKey("Scale", "Scale");
    scale.enabled = false;
    scale.categoryKey = "Transform";
    scale.keyposes = {QVKeyPose::keyposeAtTime(0, {100})};
    // The list is filled with copies before it is assigned, so reading lanes[0] from the same
    // timeline works. Position is dropped, which leaves Stroke Width at index 1 and Scale at index
    // 2.
    timeline.lanes = {timeline.lanes[0], width, scale};
    return timeline;
}

TEST(QVTimelineInspectorView, TheValuesButtonOpensTheConstantsPopoverAfterAskingTheOwner) {
    testing::qtTestApplication();
    QVTimelineInspectorView inspector(constantsTimeline());
    inspector.resize(QVTimelineInspectorView::kWidth, 300);
    inspector.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&inspector));
    QVTimelineLanesView* lanes = inspector.basicLanesView();
    // The timeline shown has values left unanimated: the button shows at once.
    EXPECT_TRUE(inspector.constantsButton()->isVisibleTo(&inspector));
    // The owner's answer wins over the lanes shown (it knows about values elsewhere).
    lanes->setOwnerConstantsAvailable(false);
    inspector.refreshConstantsButton();
    EXPECT_FALSE(inspector.constantsButton()->isVisibleTo(&inspector));
    lanes->setOwnerConstantsAvailable(true);
    inspector.refreshConstantsButton();
    ASSERT_TRUE(inspector.constantsButton()->isVisibleTo(&inspector));

    Recorder recorder(lanes);
    const std::vector<Notification>& seen = recorder.seen;
    std::vector<std::string> order;
    // Notes whether the editor already exists when the owner is asked. Only "will show" is
    // expected, so the owner can still bring its values up to date before the popover reads them.
    inspector.onConstantsWillShow = [&] {
        order.push_back(lanes->staticValuesEditor() ? "open" : "will show");
    };
    std::vector<QVTimeline> stored;
    inspector.onTimelineMutated = [&](const QVTimeline& timeline) { stored.push_back(timeline); };
    inspector.constantsButton()->click();
    EXPECT_EQ(order, std::vector<std::string>{"will show"});
    QVStaticValuesEditor* editor = lanes->staticValuesEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, kQVStaticValuesPopoverDidOpenNotification);
    EXPECT_EQ(std::any_cast<std::string>(seen[0].userInfo.at("kind")), "constants");
    EXPECT_EQ(std::any_cast<QWidget*>(seen[0].userInfo.at("contentView")), editor);

    // kSteps is the slider's upper end, which the lane's bounds of 0 to 100 turn into the value
    // 100. One move must give exactly one stored timeline.
    editor->sliderForLabel("Stroke Width")->setValue(QVLaneValueSlider::kSteps);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].lanes[1].keyposes.front().values, std::vector<double>{100});
    EXPECT_EQ(inspector.timeline().lanes[1].keyposes.front().values, std::vector<double>{100});

    // A category pick is a navigation, remembered for the next opening.
    editor->categoryPill("Transform")->click();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].name, kQVStaticValuesPopoverDidNavigateNotification);
    EXPECT_EQ(lanes->rememberedConstantCategory(), "Transform");
    // Measured while Transform is selected, the category the popover will reopen with, so the
    // later comparison differs only by the accessory.
    const int plainHeight = editor->height();
    lanes->closeStaticValuesPopover();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].name, kQVStaticValuesPopoverDidCloseNotification);
    // The editor's address is only compared here and not followed, since the lanes view has
    // already let go of it.
    EXPECT_EQ(std::any_cast<QWidget*>(seen[2].userInfo.at("contentView")), editor);
    EXPECT_EQ(lanes->staticValuesEditor(), nullptr);
    // The lanes view's accessory (a layer strip) shows above the popover's rows too: a copy of
    // its own, and the popover grows by it rather than squeezing the rows.
    lanes->setStaticValuesAccessoryHeight(30);
    // The provider makes a new widget at each call. A widget has only one parent, so handing out
    // the same one twice would take it away from the lanes view when the popover opened.
    lanes->setStaticValuesAccessoryProvider([] { return new QWidget; });
    inspector.showConstantsPopover();
    editor = lanes->staticValuesEditor();
    ASSERT_NE(editor, nullptr);
    // Without the remembered pick this would be Stroke, the first category.
    EXPECT_EQ(editor->selectedCategory(), "Transform");
    ASSERT_NE(editor->accessory(), nullptr);
    EXPECT_NE(editor->accessory(), lanes->staticValuesAccessory());
    EXPECT_GE(editor->height(), plainHeight + 30);
    lanes->closeStaticValuesPopover();

    // Everything animated: nothing left for the button.
    lanes->setOwnerConstantsAvailable(std::nullopt);
    // With nullopt the owner gives no answer and the lanes decide again. Neither lane of sample()
    // is a constant, so applying it must hide the button without a call to
    // refreshConstantsButton().
    inspector.applyTimeline(sample());
    EXPECT_FALSE(inspector.constantsButton()->isVisibleTo(&inspector));
}

// An inspector that puts the play button in a row of its own, as the plug-ins do, and runs
// playback on a clock the test moves.
class PlayingInspector : public QVTimelineInspectorView {
public:
    PlayingInspector() : QVTimelineInspectorView(sample()) {
        auto* rowWidget = new QWidget(this);
        auto* row = new QHBoxLayout(rowWidget);
        row->addStretch(1);
        addPlayButton(*row);
        // The cast relies on the base class having installed a vertical box layout in its
        // constructor; index 0 puts the row on top.
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, rowWidget);
        // The clock is read through this on each call, so moving now is enough to make time pass.
        // No test has to wait in real time.
        setPlaybackClock([this] { return now; });
        resize(kWidth, 400);
    }
    // Move this forward first and then call advancePlayback(), which turns the elapsed time into a
    // new playhead position.
    QVPreviewPlayback::Clock::time_point now{};
};

TEST(QVTimelineInspectorView, PlaysThePreviewFromThePlayheadLikeAScrubAndStopsAtTheEndOrWhenHidden) {
    using namespace std::chrono_literals;
    testing::qtTestApplication();
    PlayingInspector inspector;
    auto renderer = std::make_shared<QVMiniViewerRenderer>();
    inspector.setMiniViewerDelegate(renderer);
    // At four seconds, one second of the clock is a quarter of the clip; all the fractions below
    // follow from that.
    inspector.setClipDurationSeconds(4);
    inspector.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&inspector));
    std::vector<bool> toggles;
    inspector.onTogglePlayback = [&](bool playing) { toggles.push_back(playing); };
    std::vector<double> scrubbed;
    inspector.onEditFractionChanged = [&](double f) { scrubbed.push_back(f); };
    QToolButton* play = inspector.playButton();
    ASSERT_NE(play, nullptr);
    inspector.setPlayheadFraction(0.25);

    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_TRUE(inspector.isPlaying());
    EXPECT_TRUE(inspector.miniViewer()->livePlaybackActive());
    // From 0.25, one second adds 1 / 4 and gives 0.5. The inspector, the renderer, the lanes model
    // and the scrub callback must all arrive at that same value.
    inspector.now += 1s;
    inspector.advancePlayback();
    EXPECT_NEAR(inspector.editFraction(), 0.5, 1e-9);
    EXPECT_NEAR(renderer->editFraction(), 0.5, 1e-9);
    EXPECT_NEAR(inspector.basicLanesView()->model().playheadFraction(), 0.5, 1e-9);
    ASSERT_FALSE(scrubbed.empty());
    EXPECT_NEAR(scrubbed.back(), 0.5, 1e-9);
    // A scrub while playing moves where it plays from.
    inspector.basicLanesView()->onScrub(0.1);
    // The scrub to 0.1 becomes the new starting point, so one second later the playhead is at 0.1
    // + 0.25 = 0.35 and not at 0.75.
    inspector.now += 1s;
    inspector.advancePlayback();
    EXPECT_NEAR(inspector.editFraction(), 0.35, 1e-9);

    // The clip's end without the loop: the playhead stays there and playback stops by itself.
    inspector.now += 10s;
    // Ten seconds would lead to 0.35 + 2.5 = 2.85, which is held at 1.0. This stop is reported
    // through onTogglePlayback just like a pressed one.
    inspector.advancePlayback();
    EXPECT_DOUBLE_EQ(inspector.editFraction(), 1.0);
    EXPECT_FALSE(inspector.isPlaying());
    EXPECT_FALSE(inspector.miniViewer()->livePlaybackActive());
    EXPECT_EQ(toggles, (std::vector<bool>{true, false}));

    // From the end, a press plays from the start; with the loop on it goes round; a second press stops it.
    inspector.setLoopEnabled(true);
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(inspector.editFraction(), 0.0);
    // Five seconds from the start are 1.25 clip lengths; with the loop on, the whole turn drops
    // out and 0.25 is left.
    inspector.now += 5s;
    inspector.advancePlayback();
    EXPECT_NEAR(inspector.editFraction(), 0.25, 1e-9);
    EXPECT_TRUE(inspector.isPlaying());
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_FALSE(inspector.isPlaying());
    // Time that passes after the stop must not count, so the playhead stays at 0.25.
    inspector.now += 1s;
    inspector.advancePlayback();
    EXPECT_NEAR(inspector.editFraction(), 0.25, 1e-9);

    // Hiding the view stops it.
    QTest::mouseClick(play, Qt::LeftButton);
    inspector.hide();
    EXPECT_FALSE(inspector.isPlaying());
    // Three starts and three stops: at the clip's end, by the second press and by hiding the view.
    // Each of them is told to the host once.
    EXPECT_EQ(toggles, (std::vector<bool>{true, false, true, false, true, false}));
}

// Nothing plays unseen: a start asked of a hidden view (a guide's delayed start) plays nothing, and a
// scrub after the clip's length was lost stops the preview rather than leaving the button lit.
TEST(QVTimelineInspectorView, ThePreviewNeverPlaysUnseenOrWithoutTheClipsLength) {
    testing::qtTestApplication();
    PlayingInspector inspector;
    // The length is set before the first try, so being hidden is the only thing left that can keep
    // the preview from starting.
    inspector.setClipDurationSeconds(4);
    inspector.togglePlayback();
    EXPECT_FALSE(inspector.isPlaying());

    inspector.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&inspector));
    inspector.togglePlayback();
    ASSERT_TRUE(inspector.isPlaying());
    inspector.setClipDurationSeconds(0);
    inspector.basicLanesView()->onScrub(0.5);
    EXPECT_FALSE(inspector.isPlaying());
    // The button's look and its tooltip are checked as well as the state, since they have to fall
    // back together.
    EXPECT_FALSE(inspector.showsPlaying());
    EXPECT_EQ(inspector.playButton()->toolTip(), "Play the preview");
}

// While a guide owns the play state, a press only reaches the tap callback. Starting and stopping
// are then up to the guide, through togglePlayback() or the accent alone.
TEST(QVTimelineInspectorView, AGuideOwningThePlayStateOnlyHearsThePress) {
    testing::qtTestApplication();
    PlayingInspector inspector;
    inspector.setClipDurationSeconds(4);
    inspector.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&inspector));
    int taps = 0;
    inspector.setOnPlaybackToggleTapped([&] { ++taps; });
    QToolButton* play = inspector.playButton();
    EXPECT_FALSE(inspector.guidePlayButtonScreenRect().empty());

    inspector.setGuideOwnsPlayState(true);
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(inspector.isPlaying());
    // The guide lights the button without playing, then plays itself.
    const QImage idle = play->icon().pixmap(16).toImage();
    inspector.guideSetPlayingAccent(true);
    EXPECT_TRUE(inspector.showsPlaying());
    // The icons are compared by their rendered pixels, because QIcon has no equality operator
    // while QImage compares its content.
    EXPECT_NE(play->icon().pixmap(16).toImage(), idle);
    inspector.guideSetPlayingAccent(false);
    EXPECT_EQ(play->icon().pixmap(16).toImage(), idle);
    // Ownership holds back the button's press and not this call, so the guide can still start
    // playback itself.
    inspector.togglePlayback();
    EXPECT_TRUE(inspector.isPlaying());

    // Once ownership is given back, a press does both: the callback hears it, making two taps, and
    // it toggles the preview, which was playing and so stops.
    inspector.setGuideOwnsPlayState(false);
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_EQ(taps, 2);
    EXPECT_FALSE(inspector.isPlaying());

    // Without the clip's length nothing plays.
    inspector.setClipDurationSeconds(0);
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_FALSE(inspector.isPlaying());
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// A bake is asked for with schedule() and runs later from the main queue, so the test drains that
// queue before it looks at the count. Several asks close together must end in one bake.
TEST(QVLinkThumbnailBake, BakesOnceAfterABurstAndNeverForADetachedCopy) {
    testing::qtTestApplication();
    QVTimelineInspectorView inspector(sample());
    int bakes = 0;
    QVLinkThumbnailBake bake(inspector, [&] { ++bakes; });
    // With no delay, the pending bake is already due when the queue is drained, and the test need
    // not sleep.
    bake.delay = std::chrono::milliseconds(0);
    for (int i = 0; i < 5; ++i)
        bake.schedule();
    drainMainQueue();
    EXPECT_EQ(bakes, 1);
    // Gone before its time: nothing runs.
    {
        // Destroyed with its ask still pending. Draining the queue afterwards must neither run its
        // callback nor touch the object that is gone.
        QVLinkThumbnailBake gone(inspector, [&] { ++bakes; });
        gone.delay = std::chrono::milliseconds(0);
        gone.schedule();
    }
    drainMainQueue();
    EXPECT_EQ(bakes, 1);
    // A copy asks for nothing, and an ask from before it became one bakes nothing either.
    bake.schedule();
    // Set after the ask just above, so that ask is still waiting when the inspector becomes a copy
    // and has to be dropped when its turn comes.
    inspector.setDetachedCopy(true);
    // Read once the inspector is a copy. Neither schedule() nor bakeNow() may move it from here,
    // which shows that they turn back before starting anything.
    const auto generation = bake.generation();
    bake.schedule();
    bake.bakeNow();
    drainMainQueue();
    EXPECT_EQ(bakes, 1);
    EXPECT_EQ(bake.generation(), generation);
}

}  // namespace
}  // namespace vantrel
