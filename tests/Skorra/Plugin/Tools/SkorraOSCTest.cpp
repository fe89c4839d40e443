// The drawing plug-in's on-screen control in a scripted viewer session: an in-memory host holds the
// instance's parameters, a fixed viewer places the frame, and every gesture goes through the host's
// on-screen-control calls (hit test, press, drags, release, keys), checked on the layers
// (parameter 211), the UI state (parameter 201) and the undo steps.
#include "Skorra/Plugin/Tools/SkorraOSC.hpp"

#include <gtest/gtest.h>

#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "Skorra/Plugin/Core/SkorraLaneSchema.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerProjection.hpp"
#include "Skorra/Plugin/Tools/SkorraToolbar.hpp"
#include "tests/Skorra/Plugin/Tools/SkorraToolsFixture.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVInstanceState.hpp"

namespace vantrel {
namespace {

using nlohmann::json;

// The 1600 x 900 frame sits at (100, 50)..(900, 500) of a 1000 x 600 canvas (y up).
class FixedViewer final : public FxOnScreenControlAPI {
public:
    void convertPoint(FxDrawingCoordinates from, double x, double y, FxDrawingCoordinates to, double& ox,
                      double& oy) const override {
        if (from == FxDrawingCoordinates::object && to == FxDrawingCoordinates::canvas) {
            ox = 100 + 800 * x, oy = 50 + 450 * y;
        } else if (from == FxDrawingCoordinates::canvas && to == FxDrawingCoordinates::object) {
            ox = (x - 100) / 800, oy = (y - 50) / 450;
        } else {
            ox = x, oy = y;
        }
    }
    void canvasSize(double& w, double& h) const override { w = 1000, h = 600; }
    void objectSize(double& w, double& h) const override { w = objectWidth, h = objectWidth * 9 / 16; }
    double canvasZoom() const override { return 50; }
    void setCursor(FxCursor c) override {
        cursor = c;
        picture.reset();
    }
    void setCursorPicture(const FxCursorPicture& p) override { picture = p; }
    // The canvas sits at (10, 20) of the screen.
    bool screenPointFromCanvas(double x, double y, double& sx, double& sy) const override {
        sx = x + 10, sy = y + 20;
        return true;
    }
    FxCursor cursor = FxCursor::arrow;
    std::optional<FxCursorPicture> picture;
    double objectWidth = 1600;
};

class RecordingDrawing final : public FxOSCDrawing {
public:
    double width() const override { return 1000; }
    double height() const override { return 600; }
    void strokePath(std::span<const FxOSCPoint> points, bool, FxColor color, double, std::span<const double>) override {
        strokes.emplace_back(points.begin(), points.end());
        colors.push_back(color);
    }
    void fillPolygon(std::span<const FxOSCPoint>, FxColor) override {}
    void strokeEllipse(FxOSCPoint, double, double, FxColor, double) override {}
    void fillEllipse(FxOSCPoint center, double, double, FxColor) override { dots.push_back(center); }
    void drawText(FxOSCPoint, std::string_view, FxColor, double) override {}
    void drawImage(std::span<const std::uint8_t>, std::uint32_t width, std::uint32_t) override { images.push_back(width); }
    std::vector<std::vector<FxOSCPoint>> strokes;
    std::vector<FxColor> colors;
    std::vector<FxOSCPoint> dots;
    std::vector<std::uint32_t> images;
};

class SkorraOSCTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.addCustomStringParameter(kSkorraLayerParameterID);
        host.addCustomStringParameter(201, "{}");
        FxInMemoryHost::Timing timing;
        timing.effectDuration = FxTime::fromSeconds(2, 24000);
        timing.frameDuration = FxTime::fromSeconds(1.0 / 24, 24000);
        host.setTiming(timing);
        host.setOnScreenControlAPI(&viewer);
        control = std::make_unique<SkorraOSC>(host);
    }
    void TearDown() override { QVInstanceStateRemoveForAPI(&host); }

    void setLayers(std::vector<QVBezierPath> layers) {
        host.hostSetValue(kSkorraLayerParameterID, FxParameterValue{SkorraParameterTextFromLayerPaths(layers)});
    }
    void setState(const json& state) { host.hostSetValue(201, FxParameterValue{state.dump()}); }
    std::vector<QVBezierPath> layers() {
        return SkorraLayerPathsFromParameterText(QVReadCustomParamString(host.parameterRetrievalAPI(), 211));
    }
    json state() { return json::parse(QVReadCustomParamString(host.parameterRetrievalAPI(), 201)); }
    std::vector<std::string> selection() { return state().value("selectedLayerIDs", std::vector<std::string>{}); }

    // Canvas point of a drawing-area point (0..1, y down).
    static FxOSCPoint at(double x, double y) { return {100 + 800 * x, 50 + 450 * (1 - y)}; }

    RecordingDrawing draw() {
        RecordingDrawing drawing;
        control->drawOSC(drawing, 0, FxTime::zero());
        return drawing;
    }
    std::int32_t click(FxOSCPoint p, FxModifierKeys keys = FxModifierKeys::none) {
        return drag(p, {}, keys);
    }
    std::int32_t drag(FxOSCPoint from, std::vector<FxOSCPoint> through, FxModifierKeys keys = FxModifierKeys::none) {
        bool force = false;
        const std::int32_t part = control->hitTestOSC(from.x, from.y, FxTime::zero());
        control->mouseDown(from.x, from.y, part, keys, force, FxTime::zero());
        for (const FxOSCPoint& p : through) control->mouseDragged(p.x, p.y, part, keys, force, FxTime::zero());
        const FxOSCPoint end = through.empty() ? from : through.back();
        control->mouseUp(end.x, end.y, part, keys, force, FxTime::zero());
        return part;
    }
    bool key(std::uint32_t code, FxModifierKeys keys = FxModifierKeys::none) {
        bool force = false;
        return control->keyDown(code, keys, force, FxTime::zero());
    }
    // Presses a toolbar button by its tag.
    void pressToolbar(std::int32_t tag) {
        draw();
        const auto& items = control->toolbar().items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].tag != tag) continue;
            const QVToolbar::Rect r = control->toolbar().buttonRectAtIndex(i);
            ASSERT_EQ(click({r.x + r.width / 2, r.y + r.height / 2}), tag);
            return;
        }
        FAIL() << "no toolbar button " << tag;
    }

    testing::TemporaryFolder runtimeFolder;
    testing::ScopedEnvironment runtime{"XDG_RUNTIME_DIR", runtimeFolder.path().string()};
    FxInMemoryHost host;
    FixedViewer viewer;
    std::unique_ptr<SkorraOSC> control;
};

QVBezierPath square(float x0, float y0, float x1, float y1) {
    return testing::strokedPath({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true);
}

// The layer with one lane of its timeline holding `values`.
QVBezierPath withLane(QVBezierPath layer, const char* key, std::vector<double> values) {
    const QVTimeline timeline = SkorraLayerTimelineForPath(&layer, SkorraAvailableLanes());
    const auto changed = QVTimelineSettingValuesNearestFraction(timeline, key, 0, std::move(values));
    SkorraApplyTimelineToPath(&*changed, &layer);
    return layer;
}

TEST_F(SkorraOSCTest, PicksAndMovesLayersInOneUndoStepEach) {
    const QVBezierPath a = testing::strokedPath({{0.2f, 0.3f}, {0.4f, 0.3f}});
    const QVBezierPath b = testing::strokedPath({{0.6f, 0.7f}, {0.8f, 0.7f}});
    setLayers({a, b});
    // Without a saved selection the first layer counts as selected: start from an empty one.
    setState({{"selectedLayerID", ""}, {"selectedLayerIDs", json::array()}});
    draw();

    EXPECT_EQ(click(at(0.3, 0.3)), SkorraOSC::pick);
    EXPECT_EQ(state()["selectedLayerID"], a.layerID);
    EXPECT_EQ(selection(), std::vector<std::string>{a.layerID});
    EXPECT_EQ(host.undoStepCount(), 1u);

    // Shift-click adds; Shift-click on a selected layer takes it out again.
    click(at(0.7, 0.7), FxModifierKeys::shift);
    EXPECT_EQ(selection(), (std::vector<std::string>{a.layerID, b.layerID}));
    click(at(0.3, 0.3), FxModifierKeys::shift);
    EXPECT_EQ(selection(), std::vector<std::string>{b.layerID});
    EXPECT_EQ(state()["selectedLayerID"], b.layerID);

    // A drag on the selected layer moves it; the whole drag is one undo step.
    const std::size_t steps = host.undoStepCount();
    EXPECT_EQ(drag(at(0.7, 0.7), {at(0.72, 0.7), at(0.75, 0.6)}), SkorraOSC::move);
    EXPECT_EQ(host.undoStepCount(), steps + 1);
    EXPECT_NEAR(layers()[1].pointAtIndex(0).position.x, 0.65f, 1e-4f);
    EXPECT_NEAR(layers()[1].pointAtIndex(0).position.y, 0.6f, 1e-4f);
    EXPECT_EQ(layers()[0], a);
    ASSERT_TRUE(host.undo());
    EXPECT_EQ(layers()[1].pointAtIndex(0).position.x, 0.6f);

    // A press that does not move counts as a click on the layer.
    setState({{"selectedLayerID", b.layerID}, {"selectedLayerIDs", {a.layerID, b.layerID}}});
    EXPECT_EQ(drag(at(0.7, 0.7), {at(0.7005, 0.7)}), SkorraOSC::move);
    EXPECT_EQ(selection(), std::vector<std::string>{b.layerID});
}

TEST_F(SkorraOSCTest, MarqueeAndPathEditWriteTheLayersAndSelection) {
    const QVBezierPath a = testing::strokedPath({{0.2f, 0.3f}, {0.4f, 0.3f}});
    const QVBezierPath b = testing::strokedPath({{0.6f, 0.7f}, {0.8f, 0.7f}});
    setLayers({a, b});
    setState({{"selectedLayerID", a.layerID}, {"selectedLayerIDs", {a.layerID}}});
    draw();

    // Dragging an anchor of the selected layer: one undo step, both parameters consistent.
    const std::size_t steps = host.undoStepCount();
    EXPECT_EQ(drag(at(0.4, 0.3), {at(0.42, 0.3), at(0.45, 0.35)}), SkorraOSC::pathEdit);
    EXPECT_EQ(host.undoStepCount(), steps + 1);
    EXPECT_NEAR(layers()[0].pointAtIndex(1).position.x, 0.45f, 1e-4f);
    EXPECT_NEAR(layers()[0].pointAtIndex(1).position.y, 0.35f, 1e-4f);

    // A marquee that encloses the other layer selects it.
    EXPECT_EQ(drag(at(0.55, 0.6), {at(0.7, 0.7), at(0.85, 0.8)}), SkorraOSC::pathEdit);
    EXPECT_EQ(selection(), std::vector<std::string>{b.layerID});

    // A click on empty space clears the selection.
    click(at(0.1, 0.9));
    EXPECT_EQ(selection(), std::vector<std::string>{});
    EXPECT_EQ(state()["selectedLayerID"], "");
}

TEST_F(SkorraOSCTest, PenAndShapeToolsCreateSelectedLayers) {
    draw();
    EXPECT_TRUE(key('x' - 96, FxModifierKeys::control));  // Control-X: the pen
    EXPECT_EQ(state()["tool"], SkorraToolTag::pen);
    const std::size_t steps = host.undoStepCount();
    EXPECT_EQ(click(at(0.2, 0.2)), SkorraOSC::pen);
    click(at(0.5, 0.2));
    EXPECT_TRUE(key(13));
    ASSERT_EQ(layers().size(), 1u);
    EXPECT_EQ(testing::layerJSON(layers()[0])["points"], json::parse("[[0.2,0.2,0],[0.5,0.2,0]]"));
    EXPECT_EQ(selection(), std::vector<std::string>{layers()[0].layerID});
    EXPECT_EQ(host.undoStepCount(), steps + 1);

    // Control-B works with the pen active: the rectangle tool.
    EXPECT_TRUE(key('b' - 96, FxModifierKeys::control));
    EXPECT_EQ(drag(at(0.4, 0.4), {at(0.5, 0.5), at(0.6, 0.6)}), SkorraOSC::shape);
    ASSERT_EQ(layers().size(), 2u);
    EXPECT_EQ(testing::layerJSON(layers()[0])["points"],
              json::parse("[[0.4,0.4,0],[0.6,0.4,0],[0.6,0.6,0],[0.4,0.6,0]]"));
    EXPECT_EQ(state()["selectedLayerID"], layers()[0].layerID);
}

TEST_F(SkorraOSCTest, PathOperationsAndDeleteReplaceTheSelection) {
    const QVBezierPath a = square(0.2f, 0.2f, 0.5f, 0.5f);
    const QVBezierPath b = square(0.4f, 0.4f, 0.7f, 0.7f);
    setLayers({a, b});
    setState({{"selectedLayerID", a.layerID}, {"selectedLayerIDs", {a.layerID, b.layerID}}});

    // Hovering Union previews it over the frame.
    draw();
    bool force = false;
    const auto& items = control->toolbar().items();
    std::size_t unionIndex = 0;
    while (unionIndex < items.size() && items[unionIndex].tag != SkorraToolTag::booleanUnion) ++unionIndex;
    ASSERT_LT(unionIndex, items.size());
    const QVToolbar::Rect r = control->toolbar().buttonRectAtIndex(unionIndex);
    control->mouseMoved(r.x + r.width / 2, r.y + r.height / 2, 0, FxModifierKeys::none, force, FxTime::zero());
    EXPECT_EQ(draw().images, std::vector<std::uint32_t>{1000});

    const std::size_t steps = host.undoStepCount();
    pressToolbar(SkorraToolTag::booleanUnion);
    EXPECT_EQ(host.undoStepCount(), steps + 1);
    ASSERT_EQ(layers().size(), 1u);
    EXPECT_EQ(selection(), std::vector<std::string>{layers()[0].layerID});
    EXPECT_TRUE(draw().images.empty());  // nothing hovered any more

    pressToolbar(SkorraToolTag::outline);
    ASSERT_EQ(layers().size(), 2u);
    EXPECT_TRUE(layers()[1].fillEnabled);
    EXPECT_FALSE(layers()[0].strokeEnabled);
    EXPECT_EQ(selection(), std::vector<std::string>{layers()[1].layerID});

    // The outline is a filled shape: centerline tracing turns it into a stroke in its place.
    const std::string outlineID = layers()[1].layerID;
    pressToolbar(SkorraToolTag::centerline);
    ASSERT_EQ(layers().size(), 2u);
    EXPECT_NE(layers()[1].layerID, outlineID);
    EXPECT_TRUE(layers()[1].strokeEnabled);
    EXPECT_FALSE(layers()[1].fillEnabled);
    EXPECT_EQ(selection(), std::vector<std::string>{layers()[1].layerID});

    EXPECT_TRUE(key(127));
    EXPECT_EQ(layers().size(), 1u);
    EXPECT_EQ(selection(), std::vector<std::string>{});
    EXPECT_FALSE(key(127));  // nothing selected: the host gets the key
}

TEST_F(SkorraOSCTest, ThePensPointerTellsWhatAClickWouldDo) {
    const QVBezierPath a = testing::strokedPath({{0.2f, 0.3f}, {0.6f, 0.3f}});
    setLayers({a});
    setState({{"selectedLayerID", a.layerID}, {"selectedLayerIDs", {a.layerID}}, {"tool", SkorraToolTag::pen}});
    draw();
    const auto shownAt = [&](FxOSCPoint p, FxModifierKeys keys) -> std::string {
        bool force = false;
        control->mouseMoved(p.x, p.y, 0, keys, force, FxTime::zero());
        EXPECT_EQ(control->hitTestOSC(p.x, p.y, FxTime::zero()), SkorraOSC::pen);
        return viewer.picture ? viewer.picture->file.stem().string() : "crosshair";
    };
    EXPECT_EQ(shownAt(at(0.4, 0.3), FxModifierKeys::none), "PenAddControlPoint");
    EXPECT_EQ(shownAt(at(0.2, 0.3), FxModifierKeys::option), "PenX");
    EXPECT_EQ(shownAt(at(0.4, 0.8), FxModifierKeys::none), "Pen");
    // Leaving the pen for the toolbar gives the arrow back.
    const QVToolbar::Rect r = control->toolbar().buttonRectAtIndex(1);
    control->hitTestOSC(r.x + r.width / 2, r.y + r.height / 2, FxTime::zero());
    EXPECT_FALSE(viewer.picture);
    EXPECT_EQ(viewer.cursor, FxCursor::arrow);
}

TEST_F(SkorraOSCTest, NoToolChangesALockedLayersOutline) {
    QVBezierPath a = testing::strokedPath({{0.2f, 0.3f}, {0.4f, 0.3f}, {0.6f, 0.3f}});
    setLayers({a});
    setState({{"selectedLayerID", a.layerID}, {"selectedLayerIDs", {a.layerID}}});
    draw();
    click(at(0.4, 0.3));  // selects the middle anchor while the layer can still be edited
    ASSERT_EQ(control->pathEditController().selectedAnchors(), SkorraAnchorIndexSet{1});
    a.locked = true;
    setLayers({a});
    draw();
    const json before = testing::layerJSON(layers()[0])["points"];

    key(127);  // Delete with the anchor still selected
    EXPECT_EQ(testing::layerJSON(layers()[0])["points"], before);
    EXPECT_TRUE(key('x' - 96, FxModifierKeys::control));  // the pen
    // An Option-click on an anchor and a click on a segment leave the layer as it is; the pen
    // draws a path of its own from them, which Escape drops.
    click(at(0.4, 0.3), FxModifierKeys::option);
    click(at(0.3, 0.3));
    key(27);
    ASSERT_EQ(layers().size(), 1u);
    EXPECT_EQ(testing::layerJSON(layers()[0])["points"], before);
}

TEST_F(SkorraOSCTest, TheGridAdaptsAndSnapsThePen) {
    // Ten frame pixels are 5 canvas pixels at this zoom: the spacing doubles three times to 80.
    setState({{"gridEnabled", 1}, {"gridSnap", 1}});
    const RecordingDrawing grid = draw();
    EXPECT_NEAR(control->drawnGridObjSpacingX(), 80.0 / 1600, 1e-12);
    EXPECT_NEAR(control->drawnGridObjSpacingY(), 80.0 / 900, 1e-12);
    EXPECT_GT(grid.strokes.size(), 20u);

    setState({{"gridEnabled", 1}, {"gridSnap", 1}, {"tool", SkorraToolTag::pen}, {"gridAdaptive", 0}, {"gridSpacing", 100}});
    draw();
    click(at(0.07, 0.1));
    click(at(0.5, 0.12));
    ASSERT_EQ(layers().size(), 1u);
    EXPECT_NEAR(layers()[0].pointAtIndex(0).position.x, 0.0625f, 1e-4f);  // 100 of 1600 pixels
    EXPECT_NEAR(layers()[0].pointAtIndex(1).position.x, 0.5f, 1e-4f);

    // A spacing of 1 frame pixel on a 4K frame is too dense to draw.
    viewer.objectWidth = 3840 * 2;
    setState({{"gridEnabled", 1}, {"gridAdaptive", 0}, {"gridSpacing", 1}});
    EXPECT_TRUE(draw().strokes.size() < 50u);

    // The toolbar toggles the grid and cycles the spacing.
    setState(json::object());
    pressToolbar(SkorraToolTag::gridShow);
    EXPECT_EQ(state()["gridEnabled"], 1);
    pressToolbar(SkorraToolTag::gridSpacing);
    EXPECT_EQ(state()["gridSpacing"], 20);
}

TEST_F(SkorraOSCTest, TheToolbarCanBeMovedAndRemembersWhere) {
    draw();
    const QVToolbar::Rect frame = control->toolbar().toolbarFrame();
    const QVToolbar::Rect grip = control->toolbar().buttonRectAtIndex(0);
    const FxOSCPoint press{grip.x + grip.width / 2, grip.y + grip.height / 2};
    const FxOSCPoint centre{frame.x + frame.width / 2, frame.y + frame.height / 2};
    EXPECT_EQ(drag(press, {{press.x + 500 - centre.x, press.y + 300 - centre.y}}), SkorraToolTag::grip);
    const json position = state()["toolbarPos"];
    EXPECT_NEAR(position[0].get<double>(), 0.5, 1e-9);
    EXPECT_NEAR(position[1].get<double>(), 0.5, 1e-9);
}

TEST_F(SkorraOSCTest, TheTransformGizmoWritesTheSelectedLayersLanes) {
    const QVBezierPath a = square(0.2f, 0.2f, 0.4f, 0.4f);  // centre (0.3, 0.3), y down
    setLayers({a});
    // A vector layer shows no transform handles until the user shows them.
    setState({{"selectedLayerID", a.layerID}, {"selectedLayerIDs", {a.layerID}}});
    draw();
    const FxOSCPoint ring{at(0.3, 0.3).x + QVRotationOSC::kRadiusPoints, at(0.3, 0.3).y};
    EXPECT_NE(control->hitTestOSC(ring.x, ring.y, FxTime::zero()), SkorraOSCGizmo::kRotationPart);
    // Shown when the user shows them (a vector layer hides them by default).
    setState({{"selectedLayerID", a.layerID},
              {"selectedLayerIDs", {a.layerID}},
              {"oscElementsByLayer", {{a.layerID, {{"Position", 1}, {"Scale", 1}, {"Rotation", 1}}}}}});
    draw();

    auto laneValues = [&](const char* key) {
        const QVTimeline timeline = SkorraLayerTimelineForPath(&layers()[0], SkorraAvailableLanes());
        const QVLane* lane = timeline.laneWithKey(key);
        return lane ? QVTimelineLaneValueAtFraction(*lane, 0) : std::vector<double>{};
    };
    const std::size_t steps = host.undoStepCount();
    EXPECT_EQ(drag(at(0.3, 0.3), {at(0.32, 0.3), at(0.35, 0.25)}), SkorraOSCGizmo::kPositionPart);
    EXPECT_EQ(host.undoStepCount(), steps + 1);
    const auto position = laneValues("Position");
    ASSERT_EQ(position.size(), 2u);
    EXPECT_NEAR(position[0], 0.55, 1e-4);
    EXPECT_NEAR(position[1], 0.55, 1e-4);  // y counts upward
    EXPECT_EQ(layers()[0].points(), a.points());  // the geometry itself stays

    // The scale frame's corner is 50 points from the pivot each way at 100 %: twice as far gives 200 %.
    draw();
    const FxOSCPoint pivot = at(0.35, 0.25);
    const double half = QVScaleOSC::kBasePoints;
    EXPECT_EQ(drag({pivot.x + half, pivot.y + half}, {{pivot.x + 2 * half, pivot.y + 2 * half}}),
              SkorraOSCGizmo::kScalePart);
    EXPECT_NEAR(laneValues("Scale")[0], 200, 1);
    EXPECT_EQ(host.undoStepCount(), steps + 2);

    // A quarter turn round the z ring, 60 points out, turns the layer 90 degrees.
    draw();
    const double radius = QVRotationOSC::kRadiusPoints;
    EXPECT_EQ(drag({pivot.x + radius, pivot.y}, {{pivot.x + radius * 0.7, pivot.y + radius * 0.7}, {pivot.x, pivot.y + radius}}),
              SkorraOSCGizmo::kRotationPart);
    EXPECT_NEAR(laneValues("Rotation")[2], 90, 1);
    EXPECT_EQ(host.undoStepCount(), steps + 3);
}

TEST_F(SkorraOSCTest, GizmoDragsInsideAGroupFollowThePointer) {
    // The group doubles its members about the frame's centre: the member's content centre
    // (0.45, 0.45) shows at (0.4, 0.4).
    QVBezierPath group = withLane(QVBezierPath{}, "Scale", {200, 200});
    group.isGroup = true;
    group.groupID = "G";
    group.layerID = "group";
    QVBezierPath member = square(0.4f, 0.4f, 0.5f, 0.5f);
    member.parentGroupID = "G";
    setLayers({group, member});
    setState({{"selectedLayerID", member.layerID},
              {"selectedLayerIDs", {member.layerID}},
              {"oscElementsByLayer", {{member.layerID, {{"Position", 1}}}}}});
    const float aspect = 16.0f / 9.0f;
    auto shownCentre = [&] {
        const auto now = layers();
        return SkorraProjectLayerPointObj(now, &now[1], 0, aspect, 0.45f, 0.45f);
    };
    draw();
    EXPECT_NEAR(shownCentre().x, 0.4f, 1e-4f);

    // Dragging the handle 0.1 to the right moves what the viewer shows 0.1, not twice that.
    EXPECT_EQ(drag(at(0.4, 0.4), {at(0.45, 0.4), at(0.5, 0.4)}), SkorraOSCGizmo::kPositionPart);
    EXPECT_NEAR(shownCentre().x, 0.5f, 1e-4f);
    EXPECT_NEAR(shownCentre().y, 0.4f, 1e-4f);
}

TEST_F(SkorraOSCTest, DraggingTheAnchorMovesThePivotAndKeepsTheLayerInPlace) {
    // A square turned a quarter, its pivot at its centre (0.3, 0.3).
    const QVBezierPath a = withLane(square(0.2f, 0.2f, 0.4f, 0.4f), "Rotation", {0, 0, 90});
    setLayers({a});
    setState({{"selectedLayerID", a.layerID},
              {"selectedLayerIDs", {a.layerID}},
              {"oscElementsByLayer", {{a.layerID, {{"Anchor", 1}}}}}});
    const float aspect = 16.0f / 9.0f;
    auto shownCorner = [&] {
        const auto now = layers();
        return SkorraProjectLayerPointObj(now, &now[0], 0, aspect, 0.2f, 0.2f);
    };
    const simd::float2 before = shownCorner();
    draw();
    const std::size_t steps = host.undoStepCount();
    EXPECT_EQ(drag(at(0.3, 0.3), {at(0.33, 0.32), at(0.35, 0.34)}), SkorraOSCGizmo::kAnchorPart);
    EXPECT_EQ(host.undoStepCount(), steps + 1);
    const simd::float2 after = shownCorner();
    EXPECT_NEAR(after.x, before.x, 1e-4f);
    EXPECT_NEAR(after.y, before.y, 1e-4f);
    // The pivot (where scale and rotation swing round) is now under the pointer.
    draw();
    EXPECT_EQ(control->hitTestOSC(at(0.35, 0.34).x, at(0.35, 0.34).y, FxTime::zero()), SkorraOSCGizmo::kAnchorPart);
    EXPECT_NE(control->hitTestOSC(at(0.3, 0.3).x, at(0.3, 0.3).y, FxTime::zero()), SkorraOSCGizmo::kAnchorPart);
}

TEST_F(SkorraOSCTest, FeedsTheGuidedToursTheViewerGeometry) {
    QVOSCGuideBridge& bridge = SkorraSharedOSCGuideBridge();
    int posted = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        bridge.guidePositionNotificationName(), &bridge, [&](const Notification&) { ++posted; });

    // A hit test places the frame on screen from the pointer alone.
    bridge.setEstimatedViewerScreenRect({});
    control->hitTestOSC(500, 300, FxTime::zero());
    EXPECT_EQ(bridge.estimatedViewerScreenRect(), (QVScreenRect{110, 70, 800, 450}));
    EXPECT_TRUE(bridge.geometryValid());
    EXPECT_EQ(posted, 2);  // emptied, then placed
    const auto hit = bridge.lastHitTick();
    ASSERT_TRUE(hit);
    EXPECT_DOUBLE_EQ(hit->screen.x, 510);
    EXPECT_DOUBLE_EQ(hit->canvasScale, 0.5);  // zoom 50 % on a plain display
    control->hitTestOSC(520, 300, FxTime::zero());
    EXPECT_EQ(posted, 2) << "an unchanged place is not posted again";

    // While a tour runs, each draw tells it where the handle should go.
    draw();
    EXPECT_FALSE(bridge.lastDrawTick()->hasTarget);
    bridge.setGuideStep(1);
    draw();
    const auto tick = bridge.lastDrawTick();
    bridge.setGuideStep(0);
    ASSERT_TRUE(tick && tick->hasTarget);
    EXPECT_DOUBLE_EQ(tick->targetCanvasPos.x, 340);
    EXPECT_DOUBLE_EQ(tick->targetCanvasPos.y, 365);
    EXPECT_DOUBLE_EQ(tick->canvasTopRight.x, 900);
    const auto screen = bridge.screenPointForCanvasPoint(tick->targetCanvasPos);
    ASSERT_TRUE(screen);
    EXPECT_DOUBLE_EQ(screen->x, 350);
    EXPECT_DOUBLE_EQ(screen->y, 385);
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(SkorraOSCTest, OptionClickHidesAndRevealsTheAnchorsOfTheLayer) {
    const QVBezierPath a = testing::strokedPath({{0.2f, 0.3f}, {0.4f, 0.3f}});
    setLayers({a});
    setState({{"selectedLayerID", a.layerID}, {"selectedLayerIDs", {a.layerID}}});
    EXPECT_EQ(draw().dots.size(), 2u);

    EXPECT_EQ(click(at(0.4, 0.3), FxModifierKeys::option), SkorraOSC::pathEdit);
    EXPECT_EQ(state()["oscElementsByLayer"][a.layerID]["Points"], 0);
    EXPECT_EQ(state()["oscElementsByLayer"][a.layerID]["Corners"], 1);
    EXPECT_EQ(layers()[0], a);
    bool force = false;
    control->mouseMoved(0, 0, 0, FxModifierKeys::none, force, FxTime::zero());
    EXPECT_TRUE(draw().dots.empty());

    // A guide forcing the points into view shows them until it ends.
    const auto instance = QVInstanceStateEnsureForAPI(&host);
    instance->beginOSCForcing({"Points"});
    EXPECT_EQ(draw().dots.size(), 2u);
    instance->endOSCForcing();
    EXPECT_TRUE(draw().dots.empty());

    // Held Option shows them as ghosts; a press on one shows them again and moves nothing.
    control->mouseMoved(0, 0, 0, FxModifierKeys::option, force, FxTime::zero());
    EXPECT_EQ(draw().dots.size(), 2u);
    EXPECT_EQ(drag(at(0.4, 0.3), {at(0.5, 0.4)}, FxModifierKeys::option), SkorraOSC::pathEdit);
    EXPECT_EQ(state()["oscElementsByLayer"][a.layerID]["Points"], 1);
    EXPECT_EQ(layers()[0], a);

    // The guided tours learn where the frame is on screen.
    const QVScreenRect rect = SkorraSharedOSCGuideBridge().estimatedViewerScreenRect();
    EXPECT_EQ(rect, (QVScreenRect{110, 70, 800, 450}));
}

}  // namespace
}  // namespace vantrel
