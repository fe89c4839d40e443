#include "Lumeth/Plugin/Inspector/GradingPanel/LumethColorPanelController.hpp"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <cmath>

#include "Lumeth/Plugin/Inspector/GradingPanel/LumethSurfaceCircleView.hpp"
#include "Lumeth/Plugin/OSC/LumethOSCCompare.hpp"
#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "Platform/UI/Screenshot.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVInspectorNotifications.hpp"
#include "VantrelKit/QVLane.hpp"
#include "VantrelKit/QVMiniViewerRenderer.hpp"
#include "VantrelKit/QVSlots.hpp"
#include "VantrelKit/UI/QVFloatingPanel.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"
#include "tests/Support/QtTestApplication.hpp"

namespace vantrel {
namespace {

// Two rings: a hue ring whose "Balance" puck drives two lanes along x and y, and a light ring
// whose "Lift" puck drives one lane along y; a colour control the Balance puck picks.
constexpr const char* kGradeShader = R"(// #template color-transform
// #color-surface ring=hue xaxis="Cool,Warm" yaxis="Green,Magenta"
// #color-surface ring=light
// #float label="Temperature" surface="x:1 hue" puck="Balance" min=-1 max=1 default=0
uniform float uTemp;
// #float label="Tint" surface="y:1 hue" puck="Balance" min=-1 max=1 default=0
uniform float uTint;
// #float label="Lift" surface="y:1 light" puck="Lift" min=-1 max=1 default=0
uniform float uLift;
// #color label="Target" puck="Balance" pick=color default=#808080
uniform vec4 uTarget;
void mainImage(out vec4 c, in vec2 p) { c = vec4(uTemp, uTint, uLift, 1.0) * uTarget; }
)";

QVLane keyed(const std::string& key, std::vector<double> values, double min = -1, double max = 1) {
    QVLane lane = QVLane::laneWithKey(key, key);
    lane.keyposes = {QVKeyPose::keyposeAtTime(0.5, std::move(values))};
    lane.componentMin = {min};
    lane.componentMax = {max};
    return lane;
}

QVTimeline gradeTimeline(const std::string& code = kGradeShader, double temp = 0, double tint = 0, double lift = 0) {
    QVLane lane = QVLane::laneWithKey("Lumeth", "Lumeth");
    lane.valueType = kQVValueTypeCode;
    lane.animatable = false;
    lane.codeString = code;
    QVTimeline timeline;
    timeline.lanes = {lane, keyed("uTemp", {temp}), keyed("uTint", {tint}), keyed("uLift", {lift}),
                      keyed("uTarget", {0.5, 0.5, 0.5, 0.8}, 0, 1)};
    return timeline;
}

double valueOf(const QVTimeline& timeline, const std::string& key, std::size_t component = 0) {
    return timeline.laneWithKey(key)->keyposes[0].values[component];
}

// The panel over a lanes view and a values popover that is open, with an owner that stores every
// timeline the panel hands it.
class LumethColorPanelTest : public ::testing::Test {
protected:
    LumethColorPanelTest() {
        lanes.setTimeline(gradeTimeline());
        lanes.setPlayheadFraction(0.5);
        lanes.setMiniViewerDelegate(renderer);
        renderer->setEditFraction(0.5);
        controller = std::make_unique<LumethColorPanelController>(&lanes, &host);
        controller->onTimelineMutated = [this](const QVTimeline& timeline) {
            written.push_back(timeline);
            lanes.setTimeline(timeline);
            if (!controller->gestureInFlight()) controller->timelineDidChange();
        };
        controller->onDragBegin = [this] { events += "begin "; };
        controller->onDragEnd = [this] { events += "end "; };
        popover.setGeometry(100, 100, 240, 300);
        popover.show();
        openPopover("keypose");
    }

    void openPopover(const std::string& kind) {
        NotificationCenter::defaultCenter().post({kQVStaticValuesPopoverDidOpenNotification,
                                                  &lanes,
                                                  {{"kind", kind},
                                                   {"window", static_cast<QWidget*>(&popover)},
                                                   {"contentView", static_cast<QWidget*>(&popover)},
                                                   {"fraction", 0.5}}});
    }

    void closePopover() {
        NotificationCenter::defaultCenter().post(
            {kQVStaticValuesPopoverDidCloseNotification, &lanes, {{"contentView", static_cast<QWidget*>(&popover)}}});
    }

    void show(const QVTimeline& timeline) {
        lanes.setTimeline(timeline);
        controller->timelineDidChange();
    }

    QPoint at(std::size_t ring, LumethPuckPoint position) {
        return controller->circle(ring)->pointForPosition(position).toPoint();
    }

    QApplication& application = testing::qtTestApplication();  // before any widget
    FxInMemoryHost host;
    QVTimelineLanesView lanes;
    std::shared_ptr<QVMiniViewerRenderer> renderer = std::make_shared<QVMiniViewerRenderer>();
    QWidget popover;
    std::unique_ptr<LumethColorPanelController> controller;
    std::vector<QVTimeline> written;
    std::string events;
};

TEST_F(LumethColorPanelTest, ShowsTwoRingsBesideTheOpenPopoverAndHidesWithIt) {
    ASSERT_TRUE(controller->surfaceEnabled());
    ASSERT_TRUE(controller->panelVisible());
    EXPECT_EQ(controller->circle(0)->ring(), LumethRingKind::hue);
    EXPECT_EQ(controller->circle(1)->ring(), LumethRingKind::light);
    ASSERT_EQ(controller->circle(0)->pucks().size(), 1u);
    EXPECT_EQ(controller->circle(0)->pucks()[0]->name, "Balance");
    EXPECT_EQ(controller->circle(1)->pucks()[0]->name, "Lift");
    // Two rings and the set-from-screen button in the well row: 24 + 8 + 2 × 288 + 8 + 92.
    EXPECT_FALSE(controller->pickSourceButton()->isHidden());
    EXPECT_EQ(controller->panel()->window()->height(), 708);
    EXPECT_EQ(LumethColorPanelController::panelSize(1, 0), QSize(320, 388));
    // Ring 0 is on top, the well row right above the hue ring.
    EXPECT_LT(controller->circle(0)->y(), controller->circle(1)->y());
    EXPECT_LT(controller->pickSourceButton()->y(), controller->circle(0)->y());

    // Another kind of popover neither shows nor hides; closing another popover's content leaves it.
    QWidget other;
    NotificationCenter::defaultCenter().post(
        {kQVStaticValuesPopoverDidCloseNotification, &lanes, {{"contentView", static_cast<QWidget*>(&other)}}});
    EXPECT_TRUE(controller->panelVisible());
    closePopover();
    EXPECT_FALSE(controller->panelVisible());
    openPopover("filter");
    EXPECT_FALSE(controller->panelVisible());
    openPopover("keypose");
    EXPECT_TRUE(controller->panelVisible());
    controller->setUserVisible(false);
    EXPECT_FALSE(controller->panelVisible());
}

TEST_F(LumethColorPanelTest, SurfaceEnablementFollowsTheDeclaredRingsAndSpace) {
    const std::string body = "// #float surface=\"x:1\" default=0\nuniform float uTemp;\n";
    struct Case {
        const char* surfaces;
        bool enabled;
    };
    for (const Case c : {Case{"// #color-surface ring=light\n// #color-surface ring=hue\n", true},
                         Case{"// #color-surface ring=hue\n// #color-surface ring=hue\n", false},
                         Case{"// #color-surface\n// #color-surface ring=hue\n", false},
                         Case{"// #color-surface ring=hue space=srgb\n", false},
                         Case{"// #color-surface ring=hue space=Linear-Rec709\n", true},
                         Case{"// #color-surface\n// #color-surface\n// #color-surface\n", false},
                         Case{"", false}}) {
        show(gradeTimeline(std::string("// #template filter\n") + c.surfaces + body));
        EXPECT_EQ(controller->surfaceEnabled(), c.enabled) << c.surfaces;
        EXPECT_EQ(controller->panelVisible(), c.enabled) << c.surfaces;
    }
}

TEST_F(LumethColorPanelTest, ADragWritesBothPairedLanesOnEveryMoveInOneWriteGroupShownLive) {
    auto* circle = controller->circle(0);
    QTest::mousePress(circle, Qt::LeftButton, {}, at(0, {0, 0}));
    EXPECT_TRUE(controller->gestureInFlight());
    QTest::mouseMove(circle, at(0, {0.3, 0.1}));
    QTest::mouseMove(circle, at(0, {0.5, 0.5}));
    // The mini viewer draws the dragged values before the host returns them.
    EXPECT_NEAR(renderer->valuesForLabel("uTemp")[0], valueOf(written.back(), "uTemp"), 1e-9);
    EXPECT_EQ(controller->readoutRows().front().name, "Balance");
    QTest::mouseRelease(circle, Qt::LeftButton, {}, at(0, {0.5, 0.5}));
    EXPECT_EQ(events, "begin end ");
    EXPECT_FALSE(controller->gestureInFlight());
    ASSERT_EQ(written.size(), 2u);
    for (const auto& timeline : written) {
        EXPECT_GT(valueOf(timeline, "uTemp"), 0);
        EXPECT_GT(valueOf(timeline, "uTint"), 0);
        EXPECT_EQ(valueOf(timeline, "uLift"), 0);  // another puck's lane
    }
    // Released at 45 degrees (to a pixel): the square's diagonal, both lanes alike; the puck stays
    // where it was let go.
    EXPECT_NEAR(valueOf(written.back(), "uTemp"), valueOf(written.back(), "uTint"), 0.02);
    const auto placed = controller->circle(0)->pucks()[0]->position;
    const double pixel = 1.0 / controller->circle(0)->geometry().travelRadius;
    EXPECT_NEAR(placed.x, 0.5, 2 * pixel);
    EXPECT_NEAR(placed.y, 0.5, 2 * pixel);

    // A press on the other ring without a mouse-up closes the first group before the next opens.
    events.clear();
    QTest::mousePress(circle, Qt::LeftButton, {}, at(0, {0.5, 0.5}));
    QTest::mousePress(controller->circle(1), Qt::LeftButton, {}, at(1, {0, 0}));
    EXPECT_EQ(events, "begin end begin ");
    controller->endPuckDrag("mouse-up");
    EXPECT_EQ(events, "begin end begin end ");
}

TEST_F(LumethColorPanelTest, ADoubleClickPutsThePucksLanesBackAsOneGroup) {
    show(gradeTimeline(kGradeShader, 0.4, -0.3, 0.2));
    const auto puck = LumethSurfaceDrawnPosition(*controller->circle(0)->pucks()[0], true, true).position;
    QTest::mouseDClick(controller->circle(0), Qt::LeftButton, {}, at(0, puck));
    EXPECT_EQ(events.substr(events.size() - 10), "begin end ");
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(valueOf(written.back(), "uTemp"), 0);
    EXPECT_EQ(valueOf(written.back(), "uTint"), 0);
    EXPECT_EQ(valueOf(written.back(), "uLift"), 0.2);
}

TEST_F(LumethColorPanelTest, PickingArmsAndDisarms) {
    controller->choosePickDeclaration(3);
    EXPECT_TRUE(controller->picking());
    EXPECT_EQ(controller->pickButton()->text().toStdString(), "Sample sky");
    // A press off the mini viewer passes on and the pick stays armed; Escape ends it.
    EXPECT_FALSE(controller->handlePickPress(QPointF(-5000, -5000)));
    EXPECT_TRUE(controller->picking());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(controller->pickButton(), &escape);
    EXPECT_FALSE(controller->picking());
    // The declaration outlives the pick until the popover closes.
    EXPECT_EQ(controller->pickDeclaration(), 3);
    closePopover();
    EXPECT_EQ(controller->pickDeclaration(), 0);

    openPopover("keypose");
    controller->togglePickFromClip();
    EXPECT_TRUE(controller->screenPickArmed());
    controller->choosePickDeclaration(1);  // arming the other pick ends this one
    EXPECT_FALSE(controller->screenPickArmed());
    EXPECT_TRUE(controller->picking());
    controller->setUserVisible(false);  // hiding stops sampling, which disarms
    EXPECT_FALSE(controller->picking());
}

TEST_F(LumethColorPanelTest, AViewerPickRequestOfThisInstanceMeasuresThePickPoint) {
    controller->choosePickDeclaration(2);
    EXPECT_EQ(QVInstanceStateForAPI(&host)->value("lumethViewerPickMode"), 1);
    const auto request = [](const std::string& uuid, int mode) {
        NotificationCenter::defaultCenter().post(
            {kLumethViewerPickDidRequestNotification, nullptr, {{"uuid", uuid}, {"mode", mode}, {"u", 0.25}, {"v", 0.75}}});
    };
    request("another instance", 1);
    EXPECT_TRUE(controller->picking());
    request(QVInstanceUUIDForAPI(&host), 0);
    EXPECT_TRUE(controller->picking());
    request(QVInstanceUUIDForAPI(&host), 1);
    EXPECT_FALSE(controller->picking());
    EXPECT_EQ(QVInstanceStateForAPI(&host)->value("lumethViewerPickMode"), 0);
    // The viewer counts v up from the bottom of the frame, the sampler from its first row.
    EXPECT_EQ(controller->sampler()->pickUV, (LumethUV{0.25, 0.25}));
    EXPECT_EQ(controller->sampler()->pickDeclaration, 2);
}

TEST_F(LumethColorPanelTest, TheGuidePositionNotificationPlacesThePucksAgain) {
    lanes.setTimeline(gradeTimeline(kGradeShader, 0.5));  // the panel is not told
    EXPECT_NEAR(controller->circle(0)->pucks()[0]->position.x, 0, 1e-6);
    NotificationCenter::defaultCenter().post({kLumethOSCPositionNotification, nullptr, {}});
    EXPECT_GT(controller->circle(0)->pucks()[0]->position.x, 0.1);
}

TEST_F(LumethColorPanelTest, APickedColourSetsThePickedControlsAtTheNearestKeypose) {
    struct Case {
        const char* pick;
        double min, max;
        std::array<double, 3> rgb;
        std::optional<double> expected;  // none: nothing written
    };
    const Case cases[] = {
        {"luma-linear", 0, 100, {1, 1, 1}, 100},
        {"luma-linear", 0, 1, {1, 1, 1}, 1},
        {"luma", 0, 1, {0.5, 0.5, 0.5}, 0.5},
        {"saturation", 0, 1, {0.5, 0.5, 0.5}, 0},
        {"hue", -180, 180, {0.5, 0.5, 0.5}, std::nullopt},  // a grey has no hue
        {"hue", -180, 180, {0, 0, 1}, -95.95},
        {"hue", 0, 360, {0, 0, 1}, 264.05},
    };
    for (const Case& c : cases) {
        const std::string code = std::string("// #template filter\n// #color-surface ring=hue\n// #float surface=\"x:1\" "
                                             "default=0 pick=") +
                                 c.pick + "\nuniform float uTemp;\n";
        QVTimeline timeline = gradeTimeline(code);
        timeline.lanes[1] = keyed("uTemp", {7}, c.min, c.max);
        show(timeline);
        written.clear();
        controller->applyPickedRGB(c.rgb, true);
        if (!c.expected) {
            EXPECT_TRUE(written.empty()) << c.pick;
            continue;
        }
        ASSERT_EQ(written.size(), 1u) << c.pick;
        EXPECT_NEAR(valueOf(written[0], "uTemp"), *c.expected, 0.05) << c.pick << " " << c.min;
    }

    // A colour pick takes the components as picked and keeps the alpha, in one write group.
    show(gradeTimeline());
    written.clear();
    events.clear();
    controller->applyPickedRGB({0.2, 0.4, 0.6}, true);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(events, "begin end ");
    EXPECT_EQ(written[0].laneWithKey("uTarget")->keyposes[0].values, (std::vector<double>{0.2, 0.4, 0.6, 0.8}));

    // Without a keypose nothing is written and no group opens.
    QVTimeline bare = gradeTimeline();
    bare.lanes[4].keyposes.clear();
    show(bare);
    written.clear();
    controller->applyPickedRGB({0.2, 0.4, 0.6}, true);
    EXPECT_TRUE(written.empty());
}

// A slot group of "Spot" pucks on the hue ring, one to three instances.
constexpr const char* kSlotShader = R"(// #template color-transform
// #color-surface ring=hue
// #slots name="Spot" max=3 min=1 default=1
// #float label="Spot {n}" surface="x:1" puck="Spot {n}" min=-1 max=1 default=0 pick=hue
uniform float uSpot;
// #slots-end
void mainImage(out vec4 c, in vec2 p) { c = vec4(uSpot); }
)";

TEST_F(LumethColorPanelTest, SlotInstancesAreAddedAndRemovedKeepingTheSelection) {
    QVTimeline timeline = gradeTimeline(kSlotShader);
    timeline.lanes.resize(1);
    show(timeline);
    const auto instances = [&] { return QVTimelineSlotInstanceIDs(lanes.currentTimeline(), "Spot"); };
    ASSERT_FALSE(controller->addSlotButton()->isHidden());
    while (instances().size() < 3) controller->addSlotInstance();
    EXPECT_TRUE(controller->addSlotButton()->isHidden());  // the group is full
    // The new instance's puck is selected and a pick from the frame starts for it.
    EXPECT_EQ(controller->circle(0)->pucks().size(), 3u);
    EXPECT_EQ(controller->circle(0)->activePuck(), 2u);
    EXPECT_TRUE(controller->screenPickArmed());
    EXPECT_EQ(controller->circle(0)->pucks()[2]->name, "Spot 3");

    // Removing the first of three selects the old second; removing the last selects the one before.
    const auto ids = instances();
    controller->circle(0)->setActivePuck(0);
    controller->removeSlotInstance();
    EXPECT_EQ(instances(), (std::vector<std::string>{ids[1], ids[2]}));
    EXPECT_EQ(controller->circle(0)->activePuck(), 0u);
    EXPECT_EQ(controller->circle(0)->pucks()[0]->name, "Spot 1");  // renumbered
    controller->circle(0)->setActivePuck(1);
    controller->removeSlotInstance();
    EXPECT_EQ(instances(), (std::vector<std::string>{ids[1]}));
    // At the group's minimum the remove button hides and removing does nothing.
    controller->refreshPuck();
    EXPECT_TRUE(controller->removeSlotButton()->isHidden());
    controller->removeSlotInstance();
    EXPECT_EQ(instances().size(), 1u);
}

TEST_F(LumethColorPanelTest, TheReadoutListsTheActivePucksControls) {
    controller->refreshPuck();
    // Two rings with different puck names: a header per puck, its values, then the colour pick.
    const auto rows = controller->readoutRows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], (LumethReadoutRow{"Balance", std::nullopt, std::nullopt}));
    EXPECT_EQ(rows[1], (LumethReadoutRow{"uTemp", "0.00", std::nullopt}));
    EXPECT_EQ(rows[3].name, "Lift");
    EXPECT_EQ(rows[5], (LumethReadoutRow{"uTarget", std::nullopt, std::array<double, 4>{0.5, 0.5, 0.5, 0.8}}));
    EXPECT_EQ(controller->readoutRowViewCount(), 6u);
    EXPECT_TRUE(controller->readoutHint()->isHidden());

    // A single ring whose unnamed puck drives one control: the hint shows instead.
    show(gradeTimeline("// #template filter\n// #color-surface\n// #float surface=\"x:1\" min=0 max=1 "
                       "default=0\nuniform float uTemp;\n"));
    EXPECT_TRUE(controller->readoutRows().empty());
    EXPECT_EQ(controller->readoutRowViewCount(), 0u);
    EXPECT_EQ(controller->readoutHint()->text().toStdString(), "The controls this puck drives are listed here.");

    LumethSurfaceResponse response;
    struct Format {
        bool hasRange;
        double max, value;
        const char* text;
    };
    for (const Format f : {Format{true, 1, 0.5, "0.50"}, Format{true, 10, 5, "5.0"}, Format{true, 100, 50, "50"},
                           Format{false, 0, 50, "50"}}) {
        response.hasRange = f.hasRange;
        response.maxValue = f.max;
        EXPECT_EQ(LumethReadoutValueText(response, f.value), f.text);
    }
    // A cast 0.2 long pointing clockwise from skin's 50 degrees reads "slightly too pink".
    const double clockwise = (50 - 30) * M_PI / 180;
    EXPECT_EQ(LumethDeclarationSentence(1, 0.2 * std::cos(clockwise), 0.2 * std::sin(clockwise)),
              "Skin is slightly too pink.");
    EXPECT_EQ(LumethDeclarationSentence(1, 0.35 * std::cos(clockwise), 0.35 * std::sin(clockwise)),
              "Skin is clearly too pink.");
    EXPECT_EQ(LumethDeclarationSentence(3, 0, 0), "Sky looks right.");
    EXPECT_EQ(LumethDeclarationSentence(0, 0.5, 0), std::nullopt);
}

TEST_F(LumethColorPanelTest, PreviewOverridesReachTheMiniViewerOnlyWhenTheyChange) {
    show(gradeTimeline("// #template filter\n// #color-surface\n// #float surface=\"x:1\" default=0\nuniform float "
                       "uTemp;\n// #bool preview=selection\nuniform bool uShowSelection;\n"));
    controller->setShowSelectionActive(true);
    EXPECT_EQ(renderer->valuesForLabel("uShowSelection"), std::vector<double>{1});
    controller->setShowSelectionActive(false);
    EXPECT_EQ(renderer->valuesForLabel("uShowSelection"), std::vector<double>{0});
    EXPECT_EQ(LumethPreviewRoleUniform("// #choice preview=active-key\nuniform float uKey;\n", 2, "choice", "int"),
              std::nullopt);  // a uniform of another type
}

TEST_F(LumethColorPanelTest, Screenshot) {
    controller->refreshPuck();
    QCoreApplication::processEvents();
    ASSERT_TRUE(Screenshot::save(*controller->panel()->window(), Screenshot::directory() / "LumethColorPanel.png"));
}

}  // namespace
}  // namespace vantrel
