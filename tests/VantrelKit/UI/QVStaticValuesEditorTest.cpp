#include "VantrelKit/UI/QVStaticValuesEditor.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "VantrelKit/UI/QVLaneValueField.hpp"
#include "tests/Support/QtTestApplication.hpp"

namespace vantrel {
namespace {

QVLane constantLane(const char* key, const char* category, std::vector<double> values) {
    QVLane lane = QVLane::laneWithKey(key, key);
    lane.enabled = false;
    lane.categoryKey = category;
    lane.keyposes = {QVKeyPose::keyposeAtTime(0, std::move(values))};
    return lane;
}

// A drawing's lanes: a stroke switch, a bounded width, a marker that shows only with the stroke on,
// a two-component scale, and lanes the popover leaves out (animated, edited on the viewer only).
QVTimeline strokeTimeline() {
    QVLane enabled = constantLane("Enabled", "Stroke", {1});
    enabled.isToggle = true;
    enabled.animatable = false;
    QVLane width = constantLane("Stroke Width", "Stroke", {20});
    width.componentMin = {0};
    width.componentMax = {100};
    width.integerValued = true;
    QVLane marker = constantLane("End Marker", "Stroke", {0});
    marker.choiceLabels = {"None", "Arrow", "Circle"};
    marker.animatable = false;
    marker.visibleWhenKey = "Enabled";
    marker.visibleWhenValues = {1};
    QVLane scale = constantLane("Scale", "Transform", {100, 100});
    scale.componentLabels = {"X", "Y"};
    QVLane opacity = QVLane::laneWithKey("Opacity", "Opacity");
    opacity.categoryKey = "Transform";
    opacity.keyposes = {QVKeyPose::keyposeAtTime(0, {0}), QVKeyPose::keyposeAtTime(1, {100})};
    QVLane points = constantLane("Points", "Stroke", {});
    points.oscEditedOnly = true;
    QVTimeline timeline;
    timeline.lanes = {enabled, width, marker, scale, opacity, points};
    return timeline;
}

std::vector<std::string> shownKeys(const QVStaticValuesEditor& editor, const QVTimelineLanesModel& model) {
    std::vector<std::string> keys;
    for (std::size_t lane : editor.shownLanes()) keys.push_back(model.timeline().lanes[lane].key);
    return keys;
}

TEST(QVStaticValuesEditor, ListsTheUnanimatedValuesByCategoryAndEditsEachInOneStep) {
    testing::qtTestApplication();
    QVTimelineLanesModel model;
    model.setTimeline(strokeTimeline());
    std::vector<QVTimeline> mutations;
    model.onTimelineMutated = [&](const QVTimeline& timeline) { mutations.push_back(timeline); };
    QVStaticValuesEditor editor(model, nullptr);
    std::vector<std::pair<std::string, std::size_t>> choices;
    editor.onChoiceSelected = [&](const std::string& key, std::size_t index) { choices.emplace_back(key, index); };
    editor.show();

    EXPECT_EQ(editor.categories(), (std::vector<std::string>{"Stroke", "Transform"}));
    EXPECT_EQ(editor.selectedCategory(), "Stroke");
    EXPECT_EQ(shownKeys(editor, model), (std::vector<std::string>{"Enabled", "Stroke Width", "End Marker"}));
    // Switches and choices hold one value for the whole clip: they cannot be animated.
    EXPECT_EQ(editor.animateButton("Enabled"), nullptr);
    EXPECT_EQ(editor.animateButton("End Marker"), nullptr);

    // The slider and the field show the same bounded value; moving the slider writes it.
    QSlider* slider = editor.sliderForLabel("Stroke Width");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->value(), QVLaneValueSlider::kSteps / 5);
    slider->setValue(QVLaneValueSlider::kSteps / 2);
    ASSERT_EQ(mutations.size(), 1u);
    EXPECT_EQ(mutations.back().lanes[1].keyposes.front().values, std::vector<double>{50});
    EXPECT_FALSE(mutations.back().lanes[1].enabled);

    ASSERT_NE(editor.choicePill("End Marker", 1), nullptr);
    editor.choicePill("End Marker", 1)->click();
    ASSERT_EQ(mutations.size(), 2u);
    EXPECT_EQ(mutations.back().lanes[2].keyposes.front().values, std::vector<double>{1});
    EXPECT_EQ(choices, (std::vector<std::pair<std::string, std::size_t>>{{"End Marker", 1}}));

    // Switching the stroke off hides the marker that only applies to a stroke.
    editor.rowForLabel("Enabled")->findChild<QCheckBox*>()->setChecked(false);
    ASSERT_EQ(mutations.size(), 3u);
    EXPECT_EQ(mutations.back().lanes[0].keyposes.front().values, std::vector<double>{0});
    QApplication::processEvents();
    EXPECT_EQ(shownKeys(editor, model), (std::vector<std::string>{"Enabled", "Stroke Width"}));

    // Another category; its two-component value has a field per component and can be animated.
    // The shown editor keeps room for the new rows and pills at once.
    editor.categoryPill("Transform")->click();
    EXPECT_EQ(editor.selectedCategory(), "Transform");
    EXPECT_TRUE(editor.rowForLabel("Scale")->isVisible());
    EXPECT_TRUE(editor.categoryPill("Stroke")->isVisible());
    {
        QVStaticValuesEditor fresh(model, nullptr, "Transform");
        fresh.show();
        EXPECT_EQ(editor.height(), fresh.height());
    }
    EXPECT_EQ(shownKeys(editor, model), std::vector<std::string>{"Scale"});
    const auto fields = editor.rowForLabel("Scale")->findChildren<QDoubleSpinBox*>();
    ASSERT_EQ(fields.size(), 2u);
    fields[1]->setValue(50);
    EXPECT_EQ(mutations.back().lanes[3].keyposes.front().values, (std::vector<double>{100, 50}));
    editor.animateButton("Scale")->click();
    const QVLane& scale = model.timeline().lanes[3];
    EXPECT_TRUE(scale.enabled);
    ASSERT_EQ(scale.keyposes.size(), 2u);
    EXPECT_DOUBLE_EQ(scale.keyposes[1].time, 1.0);
    EXPECT_EQ(scale.keyposes[1].values, (std::vector<double>{100, 50}));
    EXPECT_TRUE(scale.keyposes[0].outgoing.has_value());
    EXPECT_NE(std::find(model.rowLanes().begin(), model.rowLanes().end(), 3u), model.rowLanes().end());
    // With nothing left in Transform the popover falls back to the first category.
    EXPECT_EQ(editor.categories(), std::vector<std::string>{"Stroke"});
}

// A number typed into a field is one edit, written on Return, not one per keystroke; the arrows
// still write at once. A choice marked as a drop-down is a menu, not a row of pills.
TEST(QVStaticValuesEditor, ATypedValueIsOneEditAndADropDownChoiceIsAMenu) {
    testing::qtTestApplication();
    QVTimeline timeline = strokeTimeline();
    timeline.lanes[2].isDropDown = true;
    QVTimelineLanesModel model;
    model.setTimeline(timeline);
    std::vector<QVTimeline> mutations;
    model.onTimelineMutated = [&](const QVTimeline& edited) { mutations.push_back(edited); };
    QVStaticValuesEditor editor(model, nullptr);
    editor.show();

    auto* field = editor.rowForLabel("Stroke Width")->findChild<QDoubleSpinBox*>();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "100");
    EXPECT_TRUE(mutations.empty()) << "a keystroke was written";
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(mutations.size(), 1u);
    EXPECT_EQ(mutations.back().lanes[1].keyposes.front().values, std::vector<double>{100});
    QTest::keyClick(field, Qt::Key_Down);
    ASSERT_EQ(mutations.size(), 2u);
    EXPECT_EQ(mutations.back().lanes[1].keyposes.front().values, std::vector<double>{99});

    EXPECT_EQ(editor.choicePill("End Marker", 0), nullptr);
    auto* menu = editor.rowForLabel("End Marker")->findChild<QComboBox*>("QVStaticChoiceMenu");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->count(), 3);
    EXPECT_EQ(menu->currentText(), "None");
    std::vector<std::pair<std::string, std::size_t>> choices;
    editor.onChoiceSelected = [&](const std::string& key, std::size_t index) { choices.emplace_back(key, index); };
    menu->setFocus();
    QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_EQ(mutations.size(), 3u);
    EXPECT_EQ(mutations.back().lanes[2].keyposes.front().values, std::vector<double>{1});
    EXPECT_EQ(choices, (std::vector<std::pair<std::string, std::size_t>>{{"End Marker", 1}}));
}

// A section whose lanes name a symbol shows it in its pill, when it is one that can be drawn.
TEST(QVStaticValuesEditor, ASectionPillShowsItsSymbolWhenItCanBeDrawn) {
    testing::qtTestApplication();
    QVTimeline timeline = strokeTimeline();
    for (QVLane& lane : timeline.lanes) {
        lane.categorySymbol = lane.categoryKey == "Stroke" ? "star" : "no.such.symbol";
    }
    QVTimelineLanesModel model;
    model.setTimeline(timeline);
    QVStaticValuesEditor editor(model, nullptr);
    auto* stroke = qobject_cast<QToolButton*>(editor.categoryPill("Stroke"));
    auto* transform = qobject_cast<QToolButton*>(editor.categoryPill("Transform"));
    ASSERT_NE(stroke, nullptr);
    ASSERT_NE(transform, nullptr);
    EXPECT_FALSE(stroke->icon().isNull());
    EXPECT_EQ(stroke->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_TRUE(transform->icon().isNull());
}

TEST(QVStaticValuesEditor, LockedAndFilteredLanesAreNotEditable) {
    testing::qtTestApplication();
    QVTimelineLanesModel model;
    QVTimeline timeline = strokeTimeline();
    for (QVLane& lane : timeline.lanes) lane.locked = true;
    model.setTimeline(timeline);
    int mutations = 0;
    model.onTimelineMutated = [&](const QVTimeline&) { ++mutations; };
    QVStaticValuesEditor editor(model, [](const QVLane& lane) { return lane.key != "End Marker"; });
    EXPECT_EQ(shownKeys(editor, model), (std::vector<std::string>{"Enabled", "Stroke Width"}));
    EXPECT_FALSE(editor.sliderForLabel("Stroke Width")->isEnabledTo(&editor));
    EXPECT_FALSE(model.setConstantValues(1, {5}));
    EXPECT_FALSE(model.optInLane(1));
    // An animated lane holds no constant.
    model.setTimeline(strokeTimeline());
    EXPECT_FALSE(model.setConstantValues(4, {5}));
    EXPECT_FALSE(model.setConstantValues(1, {std::nan("")}));
    EXPECT_EQ(mutations, 0);
}

// The popover is as tall as what it shows: the accessory, the category pills and every row, one
// under the other, with a few rows or many.
TEST(QVStaticValuesEditor, FitsTheAccessoryThePillsAndItsRowsWithoutOverlap) {
    testing::qtTestApplication();
    for (const std::size_t rowCount : {std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE(rowCount);
        QVTimeline timeline;
        for (std::size_t row = 0; row < rowCount; ++row) {
            QVLane speed = constantLane(row == 0 ? "Speed" : "Scale", "Options", {1});
            speed.key += std::to_string(row);
            speed.componentMin = {0};
            speed.componentMax = {4};
            timeline.lanes.push_back(speed);
        }
        timeline.lanes.push_back(constantLane("Hue", "Pattern", {1}));
        QVTimelineLanesModel model;
        model.setTimeline(timeline);
        QVStaticValuesEditor editor(model, nullptr);
        editor.setAccessory(new QWidget, 40);
        editor.show();
        QApplication::processEvents();

        const QWidget* pills = editor.findChild<QWidget*>("QVStaticCategoryPills");
        const auto* scroll = editor.findChild<QScrollArea*>();
        ASSERT_TRUE(pills && scroll && pills->isVisible());
        EXPECT_EQ(editor.accessory()->height(), 40);
        EXPECT_LE(editor.accessory()->geometry().bottom(), pills->geometry().top());
        EXPECT_LE(pills->geometry().bottom(), scroll->geometry().top());
        EXPECT_GE(scroll->height(), scroll->widget()->sizeHint().height());
    }
}

}  // namespace
}  // namespace vantrel
