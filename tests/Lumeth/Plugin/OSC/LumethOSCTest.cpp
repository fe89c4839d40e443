// The shader's on-screen control against an in-memory host and a viewer of fixed geometry: hit
// priority, drags that write the instance's timeline as one undo step (Command gain, Shift and
// snapping), the compare toolbar and divider, and the guided tour's steps.
#include "Lumeth/Plugin/OSC/LumethOSC.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "Lumeth/Plugin/OSC/LumethOSCGuide.hpp"
#include "Platform/Foundation/Logger.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVInstanceState.hpp"

namespace vantrel {
namespace {

// The frame sits at (50, 50)..(450, 350) of a 500 x 400 canvas.
class FixedViewer final : public FxOnScreenControlAPI {
public:
    void convertPoint(FxDrawingCoordinates from, double x, double y, FxDrawingCoordinates to, double& ox,
                      double& oy) const override {
        if (from == FxDrawingCoordinates::object && to == FxDrawingCoordinates::canvas) {
            ox = 50 + 400 * x, oy = 50 + 300 * y;
        } else if (from == FxDrawingCoordinates::canvas && to == FxDrawingCoordinates::object) {
            ox = (x - 50) / 400, oy = (y - 50) / 300;
        } else {
            ox = x, oy = y;
        }
    }
    void canvasSize(double& w, double& h) const override { w = 500, h = 400; }
    void objectSize(double& w, double& h) const override { w = 400, h = 300; }
    double canvasZoom() const override { return 100; }
    void setCursor(FxCursor c) override { cursor = c; }
    void setToolTip(std::string_view text) override { toolTip = text; }
    FxCursor cursor = FxCursor::arrow;
    std::string toolTip;
};

// Counts what a draw asks for.
class CountingDrawing final : public FxOSCDrawing {
public:
    double width() const override { return 500; }
    double height() const override { return 400; }
    void strokePath(std::span<const FxOSCPoint> points, bool, FxColor, double, std::span<const double>) override {
        ++strokes;
        if (points.size() == 2 && points[0].x == points[1].x)
            verticalLines.push_back(points[0].x);
    }
    void fillPolygon(std::span<const FxOSCPoint>, FxColor) override { ++fills; }
    void strokeEllipse(FxOSCPoint, double, double, FxColor, double) override { ++ellipses; }
    void fillEllipse(FxOSCPoint, double, double, FxColor) override { ++ellipses; }
    void drawText(FxOSCPoint, std::string_view text, FxColor, double) override { texts.emplace_back(text); }
    int strokes = 0, fills = 0, ellipses = 0;
    std::vector<double> verticalLines;
    std::vector<std::string> texts;
};

const char* kSource =
    "// #point\nuniform vec2 uDot;\n"
    "// #point\nuniform vec2 uPos;\n"
    "// #float min=0 max=1\nuniform float uR;\n"
    "// #float min=0 max=1\nuniform float uHalf;\n"
    "// #float\nuniform float uTurn;\n"
    "// @osc Pos\n//   primitive = position\n//   binds = uPos\n\n"
    "// @osc Dot\n//   primitive = point\n//   binds = uDot\n//   toPos = uDot\n//   fromPos = mouse\n\n"
    "// @osc Ring\n//   primitive = ring\n//   binds = uR\n//   toR = uR\n//   fromR = r\n\n"
    "// @osc Box\n//   primitive = box\n//   binds = uHalf\n//   body = none\n//   half = vec2(uHalf)\n"
    "//   toRect = rect(center - half, center + half)\n//   fromRect = rect.width / 2\n\n"
    "// @osc Turn\n//   primitive = rotate\n//   binds = uTurn\n\n"
    "void mainImage(out vec4 o, in vec2 f) { o = vec4(1.0); }\n";

nlohmann::json lane(const std::string& key, std::vector<double> values) {
    return {{"key", key}, {"label", key}, {"keyposes", {{{"time", 0}, {"values", values}, {"outgoing", nullptr}}}}};
}

std::string timelineJSON(const std::string& source, nlohmann::json lanes) {
    nlohmann::json code = {
        {"key", "Lumeth"}, {"label", "Lumeth"}, {"code", source}, {"keyposes", nlohmann::json::array()}};
    lanes.insert(lanes.begin(), code);
    return nlohmann::json{{"lanes", lanes}}.dump();
}

class LumethOSCTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.addCustomStringParameter(
            kQVTimelineParameterID,
            timelineJSON(kSource, {lane("uDot", {0.15, 0.5}), lane("uPos", {0.5, 0.5}), lane("uR", {0.3}),
                                   lane("uHalf", {0.1}), lane("uTurn", {0})}));
        host.addCustomStringParameter(202);
        FxInMemoryHost::Timing timing;
        timing.effectDuration = FxTime::fromSeconds(2, 24000);
        timing.frameDuration = FxTime::fromSeconds(1.0 / 24, 24000);
        host.setTiming(timing);
        host.setOnScreenControlAPI(&viewer);
        control = std::make_unique<LumethOSC>(host);
        CountingDrawing warmUp;
        control->drawOSC(warmUp, 0, FxTime::zero());
    }
    void TearDown() override { QVInstanceStateRemoveForAPI(&host); }

    std::vector<double> valuesOf(const std::string& key) {
        const auto timeline =
            QVTimeline::timelineFromJSON(QVReadCustomParamString(host.parameterRetrievalAPI(), kQVTimelineParameterID));
        const QVLane* found = timeline ? timeline->laneWithKey(key) : nullptr;
        return found ? QVTimelineLaneValueAtFraction(*found, 0) : std::vector<double>{};
    }
    // Presses at a canvas point (hit-testing it first), drags through the points and lets go.
    std::int32_t drag(FxOSCPoint from, std::vector<FxOSCPoint> through, FxModifierKeys keys = FxModifierKeys::none) {
        bool force = false;
        const std::int32_t part = control->hitTestOSC(from.x, from.y, FxTime::zero());
        control->mouseDown(from.x, from.y, part, keys, force, FxTime::zero());
        for (const auto& p : through)
            control->mouseDragged(p.x, p.y, part, keys, force, FxTime::zero());
        control->mouseUp(through.back().x, through.back().y, part, keys, force, FxTime::zero());
        return part;
    }

    FxInMemoryHost host;
    FixedViewer viewer;
    std::unique_ptr<LumethOSC> control;
};

TEST_F(LumethOSCTest, HitsTheFrontmostPartInPriorityOrder) {
    // The position handle sits at the frame's centre (250, 200); the point at (110, 200).
    EXPECT_EQ(control->hitTestOSC(250, 200, FxTime::zero()), 1000);
    EXPECT_EQ(control->hitTestOSC(110, 200, FxTime::zero()), 5000);
    EXPECT_EQ(control->hitTestOSC(110 + 10, 200, FxTime::zero()), 5000);
    EXPECT_EQ(control->hitTestOSC(110 + 10.5, 200, FxTime::zero()), 0);
    // A point dragged onto the position handle takes the click from it.
    drag({110, 200}, {{250, 200}});
    EXPECT_EQ(control->hitTestOSC(250, 200, FxTime::zero()), 5000);
    // The ring of radius 0.3 of the shorter side (90 units) round the centre.
    EXPECT_EQ(control->hitTestOSC(250 + 90, 200, FxTime::zero()), 5001);
    // Box handles: its right edge is 0.1 of the width (40 units) right of the centre; a body without
    // movement gets nothing of its own.
    EXPECT_EQ(control->hitTestOSC(290, 200, FxTime::zero()), 5002);
    EXPECT_EQ(control->hitTestOSC(270, 215, FxTime::zero()), 0);
    // The rotation gizmo's ring, kRadiusPoints round the centre.
    EXPECT_EQ(control->hitTestOSC(250, 200 + QVRotationOSC::kRadiusPoints, FxTime::zero()), 5003);
    EXPECT_EQ(control->hitTestOSC(5, 5, FxTime::zero()), 0);
}

TEST_F(LumethOSCTest, APointDragWritesTheTimelineAsOneUndoStep) {
    const std::size_t stepsBefore = host.undoStepCount();
    EXPECT_EQ(drag({110, 200}, {{130, 200}, {150, 230}}), 5000);
    const auto values = valuesOf("uDot");
    ASSERT_EQ(values.size(), 2u);
    EXPECT_NEAR(values[0], 0.25, 1e-6);
    EXPECT_NEAR(values[1], 0.6, 1e-6);
    EXPECT_EQ(host.undoStepCount(), stepsBefore + 1);
    EXPECT_TRUE(control->expressionDragKey().empty());
    ASSERT_TRUE(host.undo());
    EXPECT_NEAR(valuesOf("uDot")[0], 0.15, 1e-6);

    // With Command the point snaps to the frame's quarter lines; without, it follows the mouse.
    drag({110, 200}, {{247, 203}}, FxModifierKeys::command);
    EXPECT_NEAR(valuesOf("uDot")[0], 0.5, 1e-6);
    EXPECT_NEAR(valuesOf("uDot")[1], 0.5, 1e-6);
    drag({250, 200}, {{255, 203}});
    EXPECT_NEAR(valuesOf("uDot")[0], 0.5125, 1e-6);
}

TEST_F(LumethOSCTest, ABoxHandleDragWithCommandMovesAFifthAndKeepsItsPlace) {
    // Right edge at x 290; with Command 10 units of mouse move the handle 2.
    bool force = false;
    const std::int32_t part = control->hitTestOSC(290, 200, FxTime::zero());
    ASSERT_EQ(part, 5002);
    control->mouseDown(290, 200, part, FxModifierKeys::none, force, FxTime::zero());
    control->mouseDragged(300, 200, part, FxModifierKeys::command, force, FxTime::zero());
    EXPECT_NEAR(valuesOf("uHalf")[0], 42.0 / 400, 1e-6);
    // Command let go: the handle moves on from 292 with the mouse's next 10 units.
    control->mouseDragged(310, 200, part, FxModifierKeys::none, force, FxTime::zero());
    EXPECT_NEAR(valuesOf("uHalf")[0], 52.0 / 400, 1e-6);
    control->mouseUp(310, 200, part, FxModifierKeys::none, force, FxTime::zero());
}

// The box resizes about its centre from whichever handle is pulled: its top edge (y 230) follows the
// mouse up, its top-right corner (290, 230) follows it out, its bottom edge down.
TEST_F(LumethOSCTest, BoxEdgesAndCornersResizeAlongTheirOwnAxes) {
    struct Case {
        FxOSCPoint from, to;
        double half;
    };
    for (const Case& c : {Case{{250, 230}, {252, 245}, 45.0 / 300}, Case{{290, 230}, {310, 232}, 60.0 / 400},
                          Case{{250, 170}, {251, 164}, 36.0 / 300}}) {
        SCOPED_TRACE(testing::Message() << c.from.x << ", " << c.from.y);
        host.hostSetValue(kQVTimelineParameterID,
                          timelineJSON(kSource, {lane("uDot", {0.15, 0.5}), lane("uPos", {0.5, 0.5}),
                                                 lane("uR", {0.3}), lane("uHalf", {0.1}), lane("uTurn", {0})}));
        EXPECT_EQ(drag(c.from, {c.to}), 5002);
        EXPECT_NEAR(valuesOf("uHalf")[0], c.half, 1e-3);
    }
}

TEST_F(LumethOSCTest, RingAndPositionDragsWriteTheirLanes) {
    drag({340, 200}, {{370, 200}});
    EXPECT_NEAR(valuesOf("uR")[0], 0.4, 1e-3);
    EXPECT_EQ(drag({250, 200}, {{290, 230}}), 1000);
    EXPECT_NEAR(valuesOf("uPos")[0], 0.6, 1e-6);
    EXPECT_NEAR(valuesOf("uPos")[1], 0.6, 1e-6);
    // No drag state is left: a drag without a press writes nothing.
    const std::string before = QVReadCustomParamString(host.parameterRetrievalAPI(), kQVTimelineParameterID);
    bool force = false;
    control->mouseDragged(100, 100, 0, FxModifierKeys::none, force, FxTime::zero());
    EXPECT_EQ(QVReadCustomParamString(host.parameterRetrievalAPI(), kQVTimelineParameterID), before);
}

TEST_F(LumethOSCTest, CompareToolbarTogglesAndTheDividerFollowsTheMouse) {
    int posts = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(kLumethCompareStateDidChangeNotification, nullptr,
                                                                 [&](const Notification&) { ++posts; });
    auto state = [&] { return QVInstanceStateEnsureForAPI(&host); };
    bool force = false;
    control->mouseDown(0, 0, kLumethOSCCompareSplitPart, FxModifierKeys::none, force, FxTime::zero());
    EXPECT_TRUE(force);
    EXPECT_TRUE(state()->boolValue("lumethCompareSplitEnabled"));
    EXPECT_DOUBLE_EQ(state()->value("lumethCompareSplitFraction").get<double>(), 0.5);  // the render agrees
    EXPECT_EQ(posts, 1);

    // The divider is drawn at the split fraction and hit within reach of it.
    CountingDrawing drawing;
    control->drawOSC(drawing, 0, FxTime::zero());
    ASSERT_FALSE(drawing.verticalLines.empty());
    EXPECT_NEAR(drawing.verticalLines.front(), 250.5, 0.6);
    EXPECT_EQ(control->hitTestOSC(255, 300, FxTime::zero()), kLumethOSCCompareDividerPart);
    EXPECT_EQ(viewer.cursor, FxCursor::resizeLeftRight);
    control->mouseDown(255, 300, kLumethOSCCompareDividerPart, FxModifierKeys::none, force, FxTime::zero());
    control->mouseDragged(150, 300, kLumethOSCCompareDividerPart, FxModifierKeys::none, force, FxTime::zero());
    EXPECT_TRUE(control->compareDividerDragging());
    control->mouseUp(10, 300, kLumethOSCCompareDividerPart, FxModifierKeys::none, force, FxTime::zero());
    EXPECT_FALSE(control->compareDividerDragging());
    EXPECT_DOUBLE_EQ(state()->value("lumethCompareSplitFraction").get<double>(), 0.02);
    EXPECT_EQ(viewer.cursor, FxCursor::arrow);

    // Holding the before item bypasses until the mouse is let go, wherever that is.
    control->mouseDown(0, 0, kLumethOSCCompareBeforePart, FxModifierKeys::none, force, FxTime::zero());
    EXPECT_TRUE(state()->boolValue("lumethCompareBypassing"));
    control->mouseUp(400, 10, 0, FxModifierKeys::none, force, FxTime::zero());
    EXPECT_FALSE(state()->boolValue("lumethCompareBypassing"));
    EXPECT_FALSE(control->compareBeforeMouseHeld());

    // A toolbar hit without an item only asks for a redraw.
    const std::size_t steps = host.undoStepCount();
    force = false;
    control->mouseDown(0, 0, kLumethOSCCompareToolbarPart, FxModifierKeys::none, force, FxTime::zero());
    EXPECT_TRUE(force);
    EXPECT_EQ(host.undoStepCount(), steps);
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(LumethOSCTest, AGeneratorDrawsNoDivider) {
    const std::string generator = std::string("// #template generator\n") + kSource;
    ASSERT_TRUE(host.hostSetValue(kQVTimelineParameterID, timelineJSON(generator, nlohmann::json::array())));
    QVInstanceStateEnsureForAPI(&host)->setValue("lumethCompareSplitEnabled", true);
    CountingDrawing drawing;
    control->drawOSC(drawing, 0, FxTime::zero());
    EXPECT_TRUE(drawing.verticalLines.empty());
    // Two template lines name no type: the divider shows.
    const std::string twice = std::string("// #template generator\n// #template filter\n") + kSource;
    ASSERT_TRUE(host.hostSetValue(kQVTimelineParameterID, timelineJSON(twice, nlohmann::json::array())));
    CountingDrawing again;
    control->drawOSC(again, 0, FxTime::zero());
    EXPECT_FALSE(again.verticalLines.empty());
}

TEST_F(LumethOSCTest, TheGuidedTourAdvancesWithThePressAndTheFinishedDrag) {
    QVOSCGuideBridge& guide = LumethSharedOSCGuideBridge();
    guide.setGuideStep(1);
    bool force = false;
    control->mouseDown(150, 200, 5000, FxModifierKeys::none, force, FxTime::zero());
    EXPECT_EQ(guide.guideStep(), 2);
    control->mouseUp(150, 200, 5000, FxModifierKeys::none, force, FxTime::zero());
    EXPECT_EQ(guide.guideStep(), 3);
    // A mouse up without a drag leaves step 2 as it is.
    guide.setGuideStep(2);
    control->mouseUp(5, 5, 0, FxModifierKeys::none, force, FxTime::zero());
    EXPECT_EQ(guide.guideStep(), 2);
    guide.setGuideStep(0);
}

TEST_F(LumethOSCTest, OptionClickHidesAnElementThatOptionRevealsAsAGhost) {
    bool force = false;
    const std::size_t steps = host.undoStepCount();
    control->mouseDown(110, 200, 5000, FxModifierKeys::option, force, FxTime::zero());
    control->mouseUp(110, 200, 5000, FxModifierKeys::option, force, FxTime::zero());
    EXPECT_TRUE(QVInstanceStateForAPI(&host)->hiddenOSCElements().count("Dot"));
    EXPECT_EQ(host.undoStepCount(), steps);  // the click reached no drag
    EXPECT_EQ(control->hitTestOSC(110, 200, FxTime::zero()), 0);
    control->mouseMoved(110, 200, 0, FxModifierKeys::option, force, FxTime::zero());
    EXPECT_EQ(control->hitTestOSC(110, 200, FxTime::zero()), 5000);
    control->mouseDown(110, 200, 5000, FxModifierKeys::option, force, FxTime::zero());
    EXPECT_FALSE(QVInstanceStateForAPI(&host)->hiddenOSCElements().count("Dot"));
}

TEST_F(LumethOSCTest, KeysAreNeverHandled) {
    bool force = true;
    EXPECT_FALSE(control->keyDown('r', FxModifierKeys::none, force, FxTime::zero()));
    EXPECT_FALSE(force);
}

// The two compare buttons sit in a toolbar centred at (77, 362); each names itself under the pointer.
TEST_F(LumethOSCTest, TheCompareToolbarNamesTheButtonUnderThePointer) {
    std::map<std::int32_t, std::string> tips;
    for (double x = 20; x <= 140; x += 2) {
        const std::int32_t part = control->hitTestOSC(x, 362, FxTime::zero());
        if (part == kLumethOSCCompareBeforePart || part == kLumethOSCCompareSplitPart) tips[part] = viewer.toolTip;
    }
    EXPECT_EQ(tips[kLumethOSCCompareBeforePart], "Hold to see the frame without this effect.");
    EXPECT_EQ(tips[kLumethOSCCompareSplitPart], "Show the graded frame beside the original.");
    control->hitTestOSC(110, 200, FxTime::zero());
    EXPECT_EQ(viewer.toolTip, "");
}

// A box of one value without units shows that value beside it, whether its body moves or not.
TEST_F(LumethOSCTest, ABoxOfOneValueShowsItPlain) {
    CountingDrawing fixed;
    control->drawOSC(fixed, 0, FxTime::zero());
    EXPECT_EQ(fixed.texts, std::vector<std::string>{"0.10"});

    std::string moving = kSource;
    moving.erase(moving.find("//   body = none\n"), std::string("//   body = none\n").size());
    ASSERT_TRUE(host.hostSetValue(kQVTimelineParameterID,
                                  timelineJSON(moving, {lane("uDot", {0.15, 0.5}), lane("uPos", {0.5, 0.5}),
                                                        lane("uR", {0.3}), lane("uHalf", {0.25}), lane("uTurn", {0})})));
    CountingDrawing movable;
    control->drawOSC(movable, 0, FxTime::zero());
    EXPECT_EQ(movable.texts, std::vector<std::string>{"0.25"});
}

// Every draw and hit test tells the guide where the frame and the guided handle (the first position
// handle) are; while a step runs the draw adds the target and logs one line.
TEST_F(LumethOSCTest, TellsTheGuideWhereTheFrameHandleAndTargetAre) {
    QVOSCGuideBridge& guide = LumethSharedOSCGuideBridge();
    auto guideLines = [](const LogCapture& capture) {
        std::vector<std::string> found;
        for (const LogRecord& record : capture.records()) {
            if (record.message.rfind("[GuideOSC]", 0) == 0) found.push_back(record.message);
        }
        return found;
    };
    CountingDrawing drawing;
    {
        LogCapture capture;
        control->drawOSC(drawing, 0, FxTime::zero());
        const auto tick = guide.lastDrawTick();
        ASSERT_TRUE(tick);
        EXPECT_FALSE(tick->hasTarget);
        EXPECT_EQ(tick->handleCanvasPos, (FxOSCPoint{250, 200}));
        EXPECT_EQ(tick->canvasTopRight, (FxOSCPoint{450, 350}));
        EXPECT_EQ(tick->canvasBottomLeft, (FxOSCPoint{50, 50}));
        EXPECT_DOUBLE_EQ(tick->canvasScale, 1);
        EXPECT_TRUE(guideLines(capture).empty());
    }
    guide.setGuideStep(1);
    LogCapture capture;
    control->drawOSC(drawing, 0, FxTime::zero());
    const auto tick = guide.lastDrawTick();
    ASSERT_TRUE(tick);
    EXPECT_TRUE(tick->hasTarget);
    EXPECT_NEAR(tick->targetCanvasPos.x, 330, 1e-9);
    EXPECT_NEAR(tick->targetCanvasPos.y, 155, 1e-9);
    const auto lines = guideLines(capture);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[GuideOSC] step=1 pts=1 handleCanvas=(250.0,200.0) tr=(450.0,350.0) bl=(50.0,50.0) "
                             "handleScreen=(",
                             0),
              0u)
        << lines[0];

    control->hitTestOSC(120, 80, FxTime::zero());
    const auto hit = guide.lastHitTick();
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->canvasPos, (FxOSCPoint{120, 80}));
    EXPECT_EQ(hit->handleCanvasPos, (FxOSCPoint{250, 200}));
    EXPECT_DOUBLE_EQ(hit->canvasScale, 1);
    EXPECT_FALSE(hit->onHandle);
    guide.setGuideStep(0);
}

// With Option held a click toggles whether an element shows: shown and revealed elements alike get
// the pointing hand, and a click beside them inside the frame stays with the controls.
TEST_F(LumethOSCTest, OptionShowsTheShowHidePointerAndKeepsClicksBesideTheElements) {
    bool force = false;
    EXPECT_EQ(control->hitTestOSC(290, 200, FxTime::zero()), 5002);  // the box's right edge
    EXPECT_EQ(viewer.cursor, FxCursor::resizeLeftRight);
    EXPECT_EQ(control->visibilityHintForKey("Box"), QVOSCVisibilityHint::none);
    EXPECT_EQ(control->hitTestOSC(270, 215, FxTime::zero()), 0);

    control->mouseMoved(5, 5, 0, FxModifierKeys::option, force, FxTime::zero());
    EXPECT_EQ(control->hitTestOSC(290, 200, FxTime::zero()), 5002);
    EXPECT_EQ(viewer.cursor, FxCursor::pointingHand);
    EXPECT_EQ(control->visibilityHintForKey("Box"), QVOSCVisibilityHint::shown);
    EXPECT_EQ(control->hitTestOSC(270, 215, FxTime::zero()), kQVOSCBackgroundPart);
    EXPECT_EQ(control->hitTestOSC(5, 5, FxTime::zero()), 0);  // beside the frame the host keeps it

    QVInstanceStateEnsureForAPI(&host)->setHiddenOSCElements({"Box"});
    EXPECT_EQ(control->hitTestOSC(290, 200, FxTime::zero()), 5002);
    EXPECT_EQ(viewer.cursor, FxCursor::pointingHand);
    EXPECT_EQ(control->visibilityHintForKey("Box"), QVOSCVisibilityHint::revealed);
    const std::size_t steps = host.undoStepCount();
    control->mouseDown(270, 215, kQVOSCBackgroundPart, FxModifierKeys::option, force, FxTime::zero());
    control->mouseUp(270, 215, kQVOSCBackgroundPart, FxModifierKeys::option, force, FxTime::zero());
    EXPECT_EQ(QVInstanceStateForAPI(&host)->hiddenOSCElements(), std::set<std::string>{"Box"});
    EXPECT_EQ(host.undoStepCount(), steps);

    // With the master switch off Option reveals nothing, and the host keeps every click.
    QVInstanceStateEnsureForAPI(&host)->setOscMasterVisible(false);
    EXPECT_EQ(control->hitTestOSC(290, 200, FxTime::zero()), 0);
    EXPECT_EQ(control->visibilityHintForKey("Box"), QVOSCVisibilityHint::none);
}

}  // namespace
}  // namespace vantrel
