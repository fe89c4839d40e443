#include "Lumeth/Plugin/Inspector/GradingPanel/LumethColorPanelController.hpp"

#include <gtest/gtest.h>

#include <QTest>

#include <cmath>

#include "Lumeth/Plugin/Inspector/GradingPanel/LumethSurfaceCircleView.hpp"
#include "VantrelKit/QVLane.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"
#include "tests/Support/QtTestApplication.hpp"

namespace vantrel {
namespace {

// Two rings: a hue ring whose "Balance" puck drives two lanes along x and y, and a light ring
// whose "Lift" puck drives one lane along y.
constexpr const char* kGradeShader = R"(// #template color-transform
// #color-surface ring=hue xaxis="Cool,Warm" yaxis="Green,Magenta"
// #color-surface ring=light
// #float surface="x:1 hue" puck="Balance" min=-1 max=1 default=0
uniform float uTemp;
// #float surface="y:1 hue" puck="Balance" min=-1 max=1 default=0
uniform float uTint;
// #float surface="y:1 light" puck="Lift" min=-1 max=1 default=0
uniform float uLift;
void mainImage(out vec4 c, in vec2 p) { c = vec4(uTemp, uTint, uLift, 1.0); }
)";

QVLane keyed(const std::string& key, double value) {
    QVLane lane = QVLane::laneWithKey(key, key);
    lane.keyposes = {QVKeyPose::keyposeAtTime(0.5, {value})};
    return lane;
}

QVTimeline gradeTimeline(double temp = 0, double tint = 0, double lift = 0) {
    QVLane code = QVLane::laneWithKey("Lumeth", "Lumeth");
    code.valueType = kQVValueTypeCode;
    code.animatable = false;
    code.codeString = kGradeShader;
    QVTimeline timeline;
    timeline.lanes = {code, keyed("uTemp", temp), keyed("uTint", tint), keyed("uLift", lift)};
    return timeline;
}

double valueOf(const QVTimeline& timeline, const char* key) { return timeline.laneWithKey(key)->keyposes[0].values[0]; }

// The panel over a lanes view, with an owner that stores every timeline the panel hands it.
class LumethColorPanelTest : public ::testing::Test {
protected:
    LumethColorPanelTest() {
        lanes.setGraphTimeline(gradeTimeline());
        lanes.setPlayheadFraction(0.5);
        controller = std::make_unique<LumethColorPanelController>(&lanes);
        controller->onTimelineMutated = [this](const QVTimeline& timeline) {
            written.push_back(timeline);
            lanes.setGraphTimeline(timeline);
            if (!controller->gestureInFlight()) controller->timelineDidChange();
        };
        controller->onDragBegin = [this] { events += "begin "; };
        controller->onDragEnd = [this] { events += "end "; };
        controller->panel()->resize(400, 240);
        controller->panel()->show();
    }

    QPoint at(std::size_t ring, LumethPuckPoint position) {
        return controller->circle(ring)->pointForPosition(position).toPoint();
    }

    QApplication& application = testing::qtTestApplication();  // before any widget
    QVTimelineLanesView lanes;
    std::unique_ptr<LumethColorPanelController> controller;
    std::vector<QVTimeline> written;
    std::string events;
};

TEST_F(LumethColorPanelTest, TheSurfaceShowsTwoRingsWithTheirPucks) {
    EXPECT_TRUE(controller->surfaceEnabled());
    ASSERT_TRUE(controller->circle(1)->isVisible());
    EXPECT_EQ(controller->circle(0)->ring(), LumethRingKind::hue);
    EXPECT_EQ(controller->circle(1)->ring(), LumethRingKind::light);
    ASSERT_EQ(controller->circle(0)->pucks().size(), 1u);
    EXPECT_EQ(controller->circle(0)->pucks()[0].name, "Balance");
    EXPECT_EQ(controller->circle(1)->pucks()[0].name, "Lift");
}

TEST_F(LumethColorPanelTest, ADragWritesBothPairedLanesOnEveryMoveInOneWriteGroup) {
    auto* circle = controller->circle(0);
    QTest::mousePress(circle, Qt::LeftButton, {}, at(0, {0, 0}));
    EXPECT_TRUE(controller->gestureInFlight());
    QTest::mouseMove(circle, at(0, {0.3, 0.1}));
    QTest::mouseMove(circle, at(0, {0.5, 0.5}));
    QTest::mouseRelease(circle, Qt::LeftButton, {}, at(0, {0.5, 0.5}));
    EXPECT_EQ(events, "begin end ");
    EXPECT_FALSE(controller->gestureInFlight());
    ASSERT_EQ(written.size(), 2u);
    for (const auto& timeline : written) {
        EXPECT_GT(valueOf(timeline, "uTemp"), 0);
        EXPECT_GT(valueOf(timeline, "uTint"), 0);
        EXPECT_EQ(valueOf(timeline, "uLift"), 0);  // another puck's lane
    }
    // Released at 45 degrees: the square's diagonal, both lanes alike; the puck stays where it was let go.
    EXPECT_NEAR(valueOf(written.back(), "uTemp"), valueOf(written.back(), "uTint"), 1e-6);
    const auto placed = controller->circle(0)->pucks()[0].position;
    const auto pixel = 1.0 / (controller->circle(0)->width() / 2.0 - LumethSurfaceCircleView::kRimInset);
    EXPECT_NEAR(placed.x, 0.5, 2 * pixel);
    EXPECT_NEAR(placed.y, 0.5, 2 * pixel);
}

TEST_F(LumethColorPanelTest, ADoubleClickPutsThePucksLanesBackAsOneGroup) {
    lanes.setGraphTimeline(gradeTimeline(0.4, -0.3, 0.2));
    controller->timelineDidChange();
    const auto puck = controller->circle(0)->drawnPosition(controller->circle(0)->pucks()[0]);
    QTest::mouseDClick(controller->circle(0), Qt::LeftButton, {}, at(0, puck));
    EXPECT_EQ(events, "begin end ");
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(valueOf(written.back(), "uTemp"), 0);
    EXPECT_EQ(valueOf(written.back(), "uTint"), 0);
    EXPECT_EQ(valueOf(written.back(), "uLift"), 0.2);
}

TEST_F(LumethColorPanelTest, AShaderWithoutASurfaceDisablesThePanel) {
    bool reported = true;
    controller->onSurfaceAvailabilityChanged = [&](bool enabled) { reported = enabled; };
    QVTimeline plain = gradeTimeline();
    plain.lanes[0].codeString = "// #template generator\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n";
    lanes.setGraphTimeline(plain);
    controller->timelineDidChange();
    EXPECT_FALSE(controller->surfaceEnabled());
    EXPECT_FALSE(reported);
    EXPECT_FALSE(controller->panel()->isVisible());
}

}  // namespace
}  // namespace vantrel
