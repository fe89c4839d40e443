/*
 * Drives a QVTimelineLanesView through its public calls and reads the results back from its model,
 * its popover editors and the toggles under its rows. Most tests load a timeline, from a small
 * builder or built in place, open a popover by lane and keypose index, and then edit, click, swap
 * the timeline or close. Counters and vectors filled by callbacks record what an owner would be
 * told and in which order. The view must have a timeline before a popover opens, and some checks
 * run the event loop first so that work queued by a close is finished.
 */
#include "VantrelKit/UI/QVTimelineLanesView.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QTest>

#include "Platform/Foundation/NotificationCenter.hpp"
#include "VantrelKit/QVInspectorNotifications.hpp"
#include "VantrelKit/QVLane.hpp"
#include "VantrelKit/UI/QVKeyposeEditor.hpp"
#include "VantrelKit/UI/QVLaneValueField.hpp"
#include "VantrelKit/UI/QVStaticValuesEditor.hpp"
#include "tests/Support/QtTestApplication.hpp"

namespace vantrel {
namespace {

// The one key fills both arguments of laneWithKey, so tests can tell lanes apart by key alone. The
// layer is set separately, and the single keypose makes the lane count as keyed at the given time.
QVLane keyedLane(std::string key, std::string layer, double time) {
    QVLane lane = QVLane::laneWithKey(key, key);
    lane.layerKey = std::move(layer);
    lane.keyposes = {QVKeyPose::keyposeAtTime(time, {1.0})};
    return lane;
}

// rowLanes() holds indexes into the timeline's lanes, so each is looked up there. The result
// follows row order, and a lane hidden by a filter is simply absent.
std::vector<std::string> rows(QVTimelineLanesView& view) {
    std::vector<std::string> keys;
    for (std::size_t lane : view.model().rowLanes()) keys.push_back(view.model().timeline().lanes[lane].key);
    return keys;
}

TEST(QVTimelineLanesView, RowsPassBothFiltersAndLeaveRoomForTheAccessory) {
    testing::qtTestApplication();
    QVTimelineLanesView view;
    view.resize(360, 200);
    QVTimeline timeline;
    timeline.lanes = {keyedLane("a1", "A", 0), keyedLane("a2", "A", 0), keyedLane("b1", "B", 0)};
    view.setTimeline(timeline);
    // The filters combine as an and: this one drops a2, the next drops b1 for its layer B, and a1
    // alone passes both.
    view.setRowFilter([](const QVLane& lane) { return lane.key != "a2"; });
    view.setConstantsLaneFilter([](const QVLane& lane) { return lane.layerKey == "A"; });
    EXPECT_EQ(rows(view), std::vector<std::string>{"a1"});
    // A null filter lets every lane through, but the row filter stays in force, so b1 returns and
    // a2 does not.
    view.setConstantsLaneFilter(nullptr);
    EXPECT_EQ(rows(view), (std::vector<std::string>{"a1", "b1"}));

    int built = 0;
    // The height is what moves the rows down: with 40 reserved, the first row starts at y 40. A
    // hit at y 52 is then 12 into that row, while y 20 falls in the accessory and hits nothing.
    view.setStaticValuesAccessoryHeight(40);
    view.setStaticValuesAccessoryProvider([&]() -> QWidget* {
        ++built;
        return new QWidget;
    });
    ASSERT_NE(view.staticValuesAccessory(), nullptr);
    EXPECT_EQ(view.staticValuesAccessory()->parentWidget(), &view);
    EXPECT_EQ(view.staticValuesAccessory()->geometry(), QRect(0, 0, 360, 40));
    EXPECT_DOUBLE_EQ(view.model().rowTop(0), 40);
    // A click on the first row lands on it below the accessory.
    EXPECT_EQ(view.model().hitTest(200, 52).lane, 0u);
    EXPECT_EQ(view.model().hitTest(200, 20).kind, QVTimelineLanesModel::Hit::Kind::none);
    // Only the reload may build a second accessory. The final count of 2 also proves that the
    // reads of staticValuesAccessory() above did not call the provider again.
    view.reloadStaticValuesAccessory();
    EXPECT_EQ(built, 2);
}

TEST(QVTimelineLanesView, AnOpenPopoverCoversTheLayersKeyedAtItsTime) {
    testing::qtTestApplication();
    QVTimelineLanesView view;
    view.resize(360, 200);
    QVTimeline timeline;
    timeline.lanes = {keyedLane("a", "A", 0.4), keyedLane("b", "B", 0.4), keyedLane("c", "C", 0.1)};
    view.setTimeline(timeline);
    view.show();
    std::vector<std::string> activated;
    view.onKeyposeLayerActivated = [&](const std::string& layer) { activated.push_back(layer); };
    EXPECT_TRUE(view.openKeyposePopoverLayerKeys().empty());
    view.openKeyposePopover({0, 0});
    // Without strict co-timing only the layer of the opened lane counts, although lane b has a
    // keypose at 0.4 as well.
    EXPECT_EQ(view.openKeyposePopoverLayerKeys(), std::set<std::string>{"A"});
    EXPECT_EQ(activated, std::vector<std::string>{"A"});
    // The set is worked out for the open popover, so the switch shows without reopening it. Lanes
    // a and b share time 0.4 and bring in A and B; c at 0.1 stays out.
    view.setKeyposeStrictCoTimed(true);
    EXPECT_EQ(view.openKeyposePopoverLayerKeys(), (std::set<std::string>{"A", "B"}));
    // The callback takes precedence over the lane's own layerKey. With b mapped to A, both lanes
    // at 0.4 give the same layer and the set shrinks to one entry.
    view.layerKeyForLane = [](const QVLane& lane) { return lane.key == "b" ? std::string("A") : lane.layerKey; };
    EXPECT_EQ(view.openKeyposePopoverLayerKeys(), std::set<std::string>{"A"});
    view.closeKeyposePopover();
    QApplication::processEvents();
    EXPECT_TRUE(view.openKeyposePopoverLayerKeys().empty());
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

TEST(QVTimelineLanesView, APopoverRetargetsToTheSameLaneAndTimeOfAnotherLayer) {
    testing::qtTestApplication();
    QVTimelineLanesView view;
    view.resize(360, 200);
    view.show();
    // Scale takes index 0 and has no keyposes, so the references in this test all point at lane 1,
    // Opacity, and their second number is the position in the given times.
    auto timelineAt = [](std::vector<double> times) {
        QVTimeline timeline;
        QVLane lane = QVLane::laneWithKey("Opacity", "Opacity");
        for (double time : times) lane.keyposes.push_back(QVKeyPose::keyposeAtTime(time, {1.0}));
        timeline.lanes = {QVLane::laneWithKey("Scale", "Scale"), lane};
        return timeline;
    };
    // Pending events run first, so that a popover on its way out is not mistaken for an open one.
    // No editor is reported as nullopt, which compares directly with an expected reference.
    auto openAt = [&]() -> std::optional<QVTimelineLanesModel::KeyposeRef> {
        QApplication::processEvents();
        if (!view.keyposeEditor()) return std::nullopt;
        return view.keyposeEditor()->keypose();
    };
    view.setTimeline(timelineAt({0.2, 0.6}));
    // Lane 1, keypose 1 is the one at 0.6. The popover has to hold on to that time, since index 1
    // no longer exists once the next timeline is set.
    view.openKeyposePopover({1, 1});
    // The other layer has its keypose at 0.6 first: the popover follows it, though the index it
    // showed is gone.
    view.setTimeline(timelineAt({0.6}));
    // The new timeline must be in place before this call, because the match by lane and time is
    // made against the timeline the view holds now.
    view.retargetKeyposePopoverToLayerKey("B");
    EXPECT_EQ(openAt(), (QVTimelineLanesModel::KeyposeRef{1, 0}));
    // A layer without a keypose at that time closes it.
    view.setTimeline(timelineAt({0.1, 0.3}));
    // The time must match: 0.6 is not moved to 0.3, the nearest one on offer.
    view.retargetKeyposePopoverToLayerKey("C");
    EXPECT_EQ(openAt(), std::nullopt);
    // A popover the user closed stays closed.
    view.setTimeline(timelineAt({0.6}));
    view.openKeyposePopover({1, 0});
    view.closeKeyposePopover();
    // This timeline does have a keypose at 0.6, so only the earlier close can explain why no
    // popover comes back.
    view.setTimeline(timelineAt({0.6}));
    view.retargetKeyposePopoverToLayerKey("A");
    EXPECT_EQ(openAt(), std::nullopt);
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// "Draw On End" (0..1) animated from 1 to 1 linearly, "Position" with two components, and the
// constant "Width" (0..10).
QVTimeline drawOnTimeline() {
    QVLane draw = QVLane::laneWithKey("Draw On End", "Draw On End");
    draw.componentMin = {0};
    draw.componentMax = {1};
    draw.keyposes = {QVKeyPose::keyposeAtTime(0, {1}), QVKeyPose::keyposeAtTime(1, {1})};
    // The outgoing interval carries the easing from the first keypose to the second. The ease test
    // reads it through the optional without a check, so lane 0 must keep it.
    draw.keyposes[0].outgoing = QVInterval{};
    // Curve 0 is linear. The ease test sees 1 with only the first toggle on, 2 with only the
    // second and 3 with both.
    draw.keyposes[0].outgoing->curve = 0;
    QVLane position = QVLane::laneWithKey("Position", "Position");
    position.keyposes = {QVKeyPose::keyposeAtTime(0.5, {0.2, 0.3})};
    QVLane width = QVLane::laneWithKey("Width", "Width");
    // Disabling the lane makes it a constant: it gets no row, leaving two rows for the three
    // lanes, and its value is edited in the static-values popover instead.
    width.enabled = false;
    width.sliderMin = {0};
    width.sliderMax = {10};
    width.keyposes = {QVKeyPose::keyposeAtTime(0, {4})};
    QVTimeline timeline;
    timeline.lanes = {draw, position, width};
    return timeline;
}

TEST(QVTimelineLanesView, EaseTogglesUnderTheRowsWriteTheEasingInOneEdit) {
    testing::qtTestApplication();
    QVTimelineLanesView view;
    view.resize(360, 200);
    view.show();
    std::vector<int> curves;
    // One entry is added for each mutation, so the vector shows both the curve written and that a
    // click causes a single edit.
    view.model().onTimelineMutated = [&](const QVTimeline& timeline) {
        curves.push_back(timeline.lanes[0].keyposes[0].outgoing->curve);
    };
    std::vector<std::pair<int, bool>> toggled;
    NotificationObservation observation(
        NotificationCenter::defaultCenter(),
        NotificationCenter::defaultCenter().addObserver(kQVTimelineEasingPhaseDidToggleNotification, &view,
                                                        [&](const Notification& n) {
                                                            // The fallback of -1 is neither phase, so a
                                                            // notification without its phase cannot pass the
                                                            // comparison below.
                                                            toggled.emplace_back(notificationValueOr<int>(n, "phase", -1),
                                                                                 notificationValueOr<bool>(n, "on", false));
                                                        }));
    view.setTimeline(drawOnTimeline());
    QAbstractButton* in = view.easingPhaseToggle(0);
    QAbstractButton* out = view.easingPhaseToggle(1);
    ASSERT_TRUE(in && out);
    EXPECT_EQ(view.easingPhaseToggle(2), nullptr);
    // Under the two rows, both off while the animation runs linearly.
    EXPECT_TRUE(in->isVisible());
    // The toggles add a strip of 30 below the rows, which contentHeight() counts and the model's
    // height does not. At the end of the test, with the toggles gone, the two heights are equal.
    EXPECT_EQ(view.contentHeight(), static_cast<int>(view.model().height()) + 30);
    EXPECT_GE(in->mapTo(&view, QPoint(0, 0)).y(), static_cast<int>(view.model().height()));
    EXPECT_FALSE(in->isChecked() || out->isChecked());
    EXPECT_FALSE(view.guidePhaseToggleScreenRect(0).empty());

    // The three clicks trace the combinations: the first phase on gives 1, adding the second gives
    // 3, and taking the first away leaves 2.
    in->click();
    EXPECT_EQ(curves, std::vector<int>{1});
    EXPECT_TRUE(in->isChecked());
    out->click();
    EXPECT_EQ(curves, (std::vector<int>{1, 3}));
    in->click();
    EXPECT_EQ(curves, (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(toggled, (std::vector<std::pair<int, bool>>{{0, true}, {1, true}, {0, false}}));
    EXPECT_FALSE(in->isChecked());
    EXPECT_TRUE(out->isChecked());

    // An edit in the keypose popover shows in the toggles.
    view.openKeyposePopover({0, 0});
    // Picker index 1 is the curve with only the first phase on, so this edit has to flip both
    // toggles from the state the clicks left.
    view.keyposeEditor()->curvePicker()->setCurrentIndex(1);
    EXPECT_TRUE(in->isChecked());
    EXPECT_FALSE(out->isChecked());
    view.closeKeyposePopover();

    // Locked rows show their easing but cannot change it; without a transition the toggles go.
    QVTimeline locked = drawOnTimeline();
    locked.lanes[0].locked = true;
    view.setTimeline(locked);
    EXPECT_TRUE(in->isVisible());
    EXPECT_FALSE(in->isEnabled());
    QVTimeline still = drawOnTimeline();
    // The remaining keypose still has its outgoing interval, but with no second keypose to run to
    // there is no transition. The interval alone must not keep the toggles on screen.
    still.lanes[0].keyposes.pop_back();
    view.setTimeline(still);
    EXPECT_FALSE(in->isVisible());
    EXPECT_TRUE(view.guidePhaseToggleScreenRect(0).empty());
    EXPECT_EQ(view.contentHeight(), static_cast<int>(view.model().height()));
}

TEST(QVTimelineLanesView, TheKeyposePopoverSlidesABoundedValueAsOneDragThatSurvivesAStore) {
    testing::qtTestApplication();
    QVTimelineLanesView view;
    view.resize(360, 200);
    view.show();
    int drags = 0, mutations = 0;
    // Begin adds one and end takes one away, so drags returns to 0 only when the drag that began
    // has also been ended.
    view.model().onDragBegin = [&] { ++drags; };
    view.model().onDragEnd = [&] { --drags; };
    view.model().onTimelineMutated = [&](const QVTimeline&) { ++mutations; };
    view.setTimeline(drawOnTimeline());
    // The lookup finds sliders in open popovers only; the lane itself is already loaded here.
    EXPECT_EQ(view.valueSliderForLabel("Draw On End"), nullptr);

    view.openKeyposePopover({0, 0});
    QVLaneValueSlider* slider = view.keyposeEditor()->valueSlider();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(view.valueSliderForLabel("Draw On End"), slider);
    EXPECT_EQ(view.valueSliderForLabel("Position"), nullptr);
    // The slider counts in whole steps. The lane's value 1 is the top of its 0 to 1 range, so it
    // lands on the last step.
    EXPECT_EQ(slider->value(), QVLaneValueSlider::kSteps);
    // Value and x map onto each other along the groove, the knob centred on its value.
    EXPECT_NEAR(slider->valueForX(slider->xForValue(0.25)), 0.25, 1e-9);
    // The knob rectangle has whole-pixel coordinates while xForValue() is fractional, hence the
    // tolerance.
    EXPECT_NEAR(slider->knobRect().center().x(), slider->xForValue(1), 1.5);
    EXPECT_TRUE(slider->trackRect().contains(QPoint(static_cast<int>(slider->xForValue(0)), slider->trackRect().center().y())));
    // A position far left of the groove is held at the lowest value instead of running below the
    // range.
    EXPECT_EQ(slider->valueForX(-1000), 0);

    // setSliderDown() makes Qt emit the pressed and released signals without a mouse, which is
    // enough to begin and end the drag.
    slider->setSliderDown(true);
    EXPECT_EQ(drags, 1);
    // setLaneValue() takes the lane's own units and not slider steps. The value must reach the
    // keypose and the number field beside the slider at once.
    slider->setLaneValue(0.5);
    EXPECT_EQ(view.model().timeline().lanes[0].keyposes[0].values, std::vector<double>{0.5});
    EXPECT_EQ(view.keyposeEditor()->valueFields()[0]->value(), 0.5);
    // The owner stores the dragged value and gives the timeline back: the same slider goes on.
    view.setTimeline(view.model().timeline());
    EXPECT_EQ(view.keyposeEditor()->valueSlider(), slider);
    EXPECT_TRUE(slider->isSliderDown());
    slider->setLaneValue(0);
    slider->setSliderDown(false);
    EXPECT_EQ(drags, 0);
    // The two mutations are the values 0.5 and 0. Neither handing the timeline back nor releasing
    // the slider counts as an edit.
    EXPECT_EQ(mutations, 2);
    EXPECT_EQ(view.model().timeline().lanes[0].keyposes[0].values, std::vector<double>{0});

    // Two components: fields only. The static-values popover's slider answers for its lane.
    view.openKeyposePopover({1, 0});
    EXPECT_EQ(view.keyposeEditor()->valueSlider(), nullptr);
    view.openStaticValuesPopover(nullptr);
    ASSERT_NE(view.staticValuesEditor(), nullptr);
    EXPECT_EQ(view.valueSliderForLabel("Width"), view.staticValuesEditor()->sliderForLabel("Width"));
    // Two null pointers would pass the comparison above, so this check makes sure there is a
    // slider at all.
    EXPECT_NE(view.valueSliderForLabel("Width"), nullptr);
    view.closeStaticValuesPopover();
    QApplication::processEvents();
}

// The popover can close under a held knob (Escape, the window losing focus): the release then goes
// elsewhere, and the owner would go on keeping the dragged value.
TEST(QVTimelineLanesView, APopoverClosedInTheMiddleOfASliderDragEndsTheDrag) {
    testing::qtTestApplication();
    QVTimelineLanesView view;
    view.resize(360, 200);
    view.show();
    int drags = 0;
    view.model().onDragBegin = [&] { ++drags; };
    view.model().onDragEnd = [&] { --drags; };
    view.setTimeline(drawOnTimeline());
    // A real press on the knob, with no release sent afterwards. The ASSERT macros return from
    // this lambda only, so a failed check here does not stop the test that calls it.
    const auto pressKnob = [](QVLaneValueSlider* slider) {
        ASSERT_NE(slider, nullptr);
        QTest::mousePress(slider, Qt::LeftButton, {}, slider->knobRect().center());
        ASSERT_TRUE(slider->isSliderDown());
    };

    view.openKeyposePopover({0, 0});
    pressKnob(view.keyposeEditor()->valueSlider());
    EXPECT_EQ(drags, 1);
    view.closeKeyposePopover();
    // The count is read before any events are processed, so the close itself has to end the drag
    // and may not leave that to queued work.
    EXPECT_EQ(drags, 0);

    view.openStaticValuesPopover(nullptr);
    pressKnob(view.staticValuesEditor()->sliderForLabel("Width"));
    EXPECT_EQ(drags, 1);
    view.closeStaticValuesPopover();
    EXPECT_EQ(drags, 0);
    // Lets work queued by the two closes run while the view still exists.
    QApplication::processEvents();
}

// A plug-in's panel beside the values popovers: the toggle at their top shows while the panel has
// something to offer, reports each switch and shows the same state in the next popover; the editor
// is compact while no panel may open beside it; the spotlit lane's row stands out.
TEST(QVTimelineLanesView, ThePopoversCarryTheRightPanelToggleAndTheSpotlight) {
    testing::qtTestApplication();
    QVTimelineLanesView view;
    view.resize(360, 200);
    view.show();
    view.setTimeline(drawOnTimeline());
    std::vector<bool> reported;
    int compactChanges = 0;
    view.setOnEditorRightPanelVisibilityChanged([&](bool visible) { reported.push_back(visible); });
    view.setOnEditorCompactModeChanged([&] { ++compactChanges; });
    view.openKeyposePopover({0, 0});
    EXPECT_EQ(view.editorRightPanelToggle(), nullptr);  // a plug-in without such a panel
    view.closeKeyposePopover();

    view.setEditorRightPanelToggleSupported(true);
    // Set before the popover opens; the row for this label then carries the spotlight property
    // that is read below.
    view.setManagePopoverSpotlightLabel("Width");
    view.openStaticValuesPopover(nullptr);
    QAbstractButton* toggle = view.editorRightPanelToggle();
    ASSERT_NE(toggle, nullptr);
    // Support and availability are separate: support alone creates the toggle, but it stays hidden
    // until the panel becomes available.
    EXPECT_FALSE(toggle->isVisible());
    view.setEditorRightPanelToggleAvailable(true);
    EXPECT_TRUE(toggle->isVisible());
    EXPECT_TRUE(toggle->isChecked());
    // The panel starts out visible, so one click switches it off. The view keeps that state itself
    // and reports it once.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(view.editorRightPanelVisible());
    EXPECT_EQ(reported, std::vector<bool>{false});
    QWidget* row = view.staticValuesEditor()->rowForLabel("Width");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->property("spotlight").toBool());
    view.closeStaticValuesPopover();

    view.openKeyposePopover({0, 0});
    ASSERT_NE(view.keyposeEditor(), nullptr);
    ASSERT_NE(view.editorRightPanelToggle(), nullptr);
    // The other popover opens with the toggle off, since the state belongs to the view and
    // outlives the popover in which it was changed.
    EXPECT_FALSE(view.editorRightPanelToggle()->isChecked());
    EXPECT_FALSE(view.editorCompactMode());
    // Hiding the sidebar is what makes the editor compact. The panel was already switched off at
    // the check above, and that alone did not do it.
    view.setSidebarVisible(false);
    EXPECT_TRUE(view.editorCompactMode());
    EXPECT_EQ(compactChanges, 1);
    view.closeKeyposePopover();
    QApplication::processEvents();
}

}  // namespace
}  // namespace vantrel
