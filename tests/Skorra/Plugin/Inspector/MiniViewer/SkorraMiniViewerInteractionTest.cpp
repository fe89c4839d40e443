// Scripted mini viewer events: selection clicks, layer moves, the pen and shape tools, the toolbar
// and its UI-state patches, deletion and the grid.

#include "Skorra/Plugin/Geometry/SkorraLayerProjection.hpp"
#include "Skorra/Plugin/Tools/SkorraToolbar.hpp"
#include "tests/Skorra/Plugin/Inspector/MiniViewer/SkorraMiniViewerFixture.hpp"

namespace vantrel {
namespace {

using nlohmann::json;
using testing::rectangleLayer;

class SkorraMiniViewerInteractionTest : public testing::SkorraMiniViewerTest {
protected:
    SkorraMiniViewerInteractionTest() {
        renderer.layers = {rectangleLayer("a", 0.1f, 0.2f, 0.3f, 0.6f), rectangleLayer("b", 0.6f, 0.2f, 0.9f, 0.6f)};
    }
    // The layer a tool added (new layers go on top).
    static const QVBezierPath& added(const std::vector<QVBezierPath>& layers) {
        return *std::find_if(layers.begin(), layers.end(),
                             [](const QVBezierPath& layer) { return layer.layerID != "a" && layer.layerID != "b"; });
    }
    // A click on the top edge of a layer's rectangle (on its stroke).
    static FxOSCPoint onA() { return at(0.2, 0.2); }
    static FxOSCPoint onB() { return at(0.75, 0.2); }

    // Lays the toolbar out and presses the button with the tag.
    bool pressToolbar(std::int32_t tag) {
        testing::NullDrawing drawing;
        renderer.drawToolbar(canvas, drawing, 320, 180);
        const QVRect r = renderer.toolbarButtonViewRectForTag(canvas, tag);
        EXPECT_FALSE(r.isEmpty()) << tag;
        const FxOSCPoint point{r.x + r.width / 2, 180 - (r.y + r.height / 2)};  // toolbar pixels, y down
        EXPECT_EQ(renderer.toolbarTagAtPoint(canvas, point), tag);
        return renderer.toolbarMouseDownAtPoint(canvas, point);
    }
};

TEST_F(SkorraMiniViewerInteractionTest, ClicksReportTheSelectionWithoutChangingItThemselves) {
    renderer.autoSelectEnabled = true;
    struct Case {
        std::vector<std::string> before;
        FxOSCPoint click;
        std::uint64_t modifiers;
        bool changed;
        Selection reported;
    };
    const Case cases[] = {
        {{"a"}, onB(), 0, true, {{"b"}, "b"}},
        {{"a"}, onB(), kQVEventModifierShift, true, {{"a", "b"}, "b"}},
        {{"a", "b"}, onA(), kQVEventModifierCommand, true, {{"b"}, "b"}},
        {{"a"}, onA(), kQVEventModifierShift, true, {{}, ""}},
        {{"a", "b"}, onA(), 0, true, {{"a"}, "a"}},
        {{"a"}, onA(), 0, false, {}},
        {{"a"}, at(0.5, 0.9), 0, false, {}},
    };
    for (const Case& c : cases) {
        select(c.before);
        selections.clear();
        canvas.modifiers = c.modifiers;
        EXPECT_EQ(renderer.backgroundClickAtPoint(canvas, c.click, content()), c.changed);
        EXPECT_EQ(selections, c.changed ? std::vector<Selection>{c.reported} : std::vector<Selection>{});
        EXPECT_EQ(renderer.selectedLayerIDs, c.before);
    }
    renderer.autoSelectEnabled = false;
    EXPECT_FALSE(renderer.backgroundClickAtPoint(canvas, onB(), content()));
}

TEST_F(SkorraMiniViewerInteractionTest, ABodyDragMovesTheSelectionAndAClickSelectsTheHitLayer) {
    select({"a", "b"});
    // Less than the dead zone: a click that keeps only the hit layer, nothing stored.
    drag(onA(), {onA().x + 0.5, onA().y});
    EXPECT_TRUE(persisted.empty());
    EXPECT_EQ(selections, (std::vector<Selection>{{{"a"}, "a"}}));
    // A real drag moves both selected layers and stores them once.
    const float before = renderer.layers[1].points()[0].position.x;
    drag(onA(), {onA().x + 32, onA().y});
    ASSERT_EQ(persisted.size(), 1u);
    EXPECT_NEAR(persisted[0].layers[1].points()[0].position.x - before, 0.1, 1e-4);
    EXPECT_EQ(persisted[0].selectID, "a");
    EXPECT_FALSE(renderer.layerMoveActive());
}

TEST_F(SkorraMiniViewerInteractionTest, HandlesFollowTheSelection) {
    select({"a"});
    EXPECT_TRUE(renderer.transformHandlesActive());
    EXPECT_EQ(renderer.rotationLabel(), "Rotation");
    EXPECT_TRUE(renderer.pathEditContext());
    EXPECT_FALSE(renderer.handleScene(canvas, content()).glyphs.empty());
    select({"a", "b"});
    EXPECT_FALSE(renderer.transformHandlesActive());
    EXPECT_EQ(renderer.rotationLabel(), "");
    EXPECT_FALSE(renderer.pathEditContext());
    EXPECT_TRUE(renderer.handleScene(canvas, content()).glyphs.empty());
    // Drawing tools hide the rotation ring; a tour's "Scale.y" hides the whole Scale handle.
    renderer.setToolbarTool(SkorraToolTag::pen);
    renderer.setPhaseSuppressedHandleLabels({"Scale.y"});
    EXPECT_EQ(renderer.suppressedHandleLabels(), (std::set<std::string>{"Rotation", "Scale"}));
    renderer.setToolbarTool(SkorraToolTag::select);
    EXPECT_EQ(renderer.suppressedHandleLabels(), (std::set<std::string>{"Scale"}));
}

// The Anchor mark and the Scale frame sit on the layer's pivot (its centre at rest).
class SkorraMiniViewerPivotHandleTest : public SkorraMiniViewerInteractionTest {
protected:
    SkorraMiniViewerPivotHandleTest() {
        renderer.onTimelinePersist = [this](const QVTimeline&) { ++timelinePersists; };
        select({"a"});
    }
    FxOSCPoint pivot() const {
        const auto fraction = renderer.rotationCenterFraction(content()).value();
        return QVSpaceForContentRect(content()).canvasFromObject({fraction[0], fraction[1]});
    }
    // Where a point of layer "a" is drawn with the inspector's timeline, in view points.
    FxOSCPoint drawn(float x, float y) const {
        std::vector<QVBezierPath> edited = renderer.layers;
        SkorraApplyTimelineToPath(&renderer.timeline(), &edited[0]);
        const simd::float2 p =
            SkorraProjectLayerPointObj(edited, &edited[0], renderer.editFraction(), 320.0f / 180.0f, x, y);
        return at(p.x, p.y);
    }
    // Layer "a" scaled 150 x 80 percent and turned by 30 degrees.
    void scaleAndTurn() {
        renderer.commitValues({150, 80}, "Scale", nullptr);
        renderer.commitValues({0, 0, 30}, "Rotation", nullptr);
    }
    int timelinePersists = 0;
};

TEST_F(SkorraMiniViewerPivotHandleTest, DraggingTheAnchorMovesThePivotAndWritesTheAnchorLane) {
    const FxOSCPoint start = pivot();
    ASSERT_EQ(renderer.handleScene(canvas, content()).anchorMarks.size(), 1u);
    EXPECT_NEAR(start.x, at(0.2, 0.4).x, 0.5);
    EXPECT_NEAR(start.y, at(0.2, 0.4).y, 0.5);
    drag(start, {start.x + 32, start.y});
    const auto anchor = renderer.valuesForLabel("Anchor");
    ASSERT_EQ(anchor.size(), 2u);
    EXPECT_NEAR(anchor[0], 0.6, 1e-3);
    EXPECT_NEAR(anchor[1], 0.5, 1e-3);
    const auto position = renderer.valuesForLabel("Position");  // an unturned layer keeps its place
    EXPECT_NEAR(position.at(0), 0.5, 1e-9);
    EXPECT_NEAR(position.at(1), 0.5, 1e-9);
    EXPECT_EQ(timelinePersists, 1);
    EXPECT_TRUE(persisted.empty());  // the layer itself was not moved
    EXPECT_NEAR(pivot().x, start.x + 32, 0.5);
}

TEST_F(SkorraMiniViewerPivotHandleTest, AnAnchorDragKeepsAScaledAndTurnedLayerInPlace) {
    scaleAndTurn();
    const FxOSCPoint corners[] = {drawn(0.1f, 0.2f), drawn(0.3f, 0.6f)};
    const FxOSCPoint start = pivot();
    const FxOSCPoint target{start.x + 40, start.y - 25};
    drag(start, target);
    EXPECT_NEAR(pivot().x, target.x, 0.5);
    EXPECT_NEAR(pivot().y, target.y, 0.5);
    EXPECT_NE(renderer.valuesForLabel("Position"), (std::vector<double>{0.5, 0.5}));
    const FxOSCPoint after[] = {drawn(0.1f, 0.2f), drawn(0.3f, 0.6f)};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(after[i].x, corners[i].x, 0.02) << i;
        EXPECT_NEAR(after[i].y, corners[i].y, 0.02) << i;
    }
    EXPECT_EQ(timelinePersists, 1);
}

TEST_F(SkorraMiniViewerPivotHandleTest, DraggingAScaleCornerWritesBothAxesInProportion) {
    const FxOSCPoint centre = pivot();
    const auto boxes = renderer.boxes(canvas, content());
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_EQ(boxes[0].handleCenters.size(), 4u);
    // The box stands just off the layer's rectangle, clear of the path's own corner points.
    const FxOSCPoint corner = boxes[0].handleCenters[2];
    const double pad = QVScaleMiniController::kPaddingPoints;
    EXPECT_NEAR(corner.x, at(0.3, 0.2).x + pad, 1e-3);
    EXPECT_NEAR(corner.y, at(0.3, 0.2).y + pad, 1e-3);
    // Twice as far from the pivot as the press: 200 percent.
    drag(corner, {centre.x + 2 * (corner.x - centre.x), centre.y + 2 * (corner.y - centre.y)});
    const auto scale = renderer.valuesForLabel("Scale");
    ASSERT_EQ(scale.size(), 2u);
    EXPECT_NEAR(scale[0], 200, 1e-6);
    EXPECT_NEAR(scale[1], 200, 1e-6);
    EXPECT_EQ(timelinePersists, 1);
    EXPECT_EQ(renderer.boxes(canvas, content())[0].readout, "200%");
    // A tour that hides "Scale.y" takes the whole box away.
    renderer.setPhaseSuppressedHandleLabels({"Scale.y"});
    EXPECT_TRUE(renderer.boxes(canvas, content()).empty());
}

TEST_F(SkorraMiniViewerPivotHandleTest, TheScaleBoxTurnsWithTheLayerAndScalesAboutItsAnchor) {
    scaleAndTurn();
    renderer.commitValues({0.55, 0.45}, "Anchor", nullptr);  // the pivot off the content's centre
    const FxOSCPoint anchorFrac = renderer.scaleAnchorFrac();
    EXPECT_NEAR(anchorFrac.x, 0.75, 1e-6);   // 0.05 right of the centre in a box 0.2 wide
    EXPECT_NEAR(anchorFrac.y, 0.375, 1e-6);  // 0.05 down in a box 0.4 high

    const auto box = renderer.boxes(canvas, content()).at(0);
    ASSERT_EQ(box.outline.size(), 4u);
    EXPECT_EQ(box.readout, "150% x 80%");
    // Round bottom-left, bottom-right, top-right, top-left of the content as drawn: each box corner
    // stands the padding off both edges that meet at the content's corner.
    const FxOSCPoint content[] = {drawn(0.1f, 0.6f), drawn(0.3f, 0.6f), drawn(0.3f, 0.2f), drawn(0.1f, 0.2f)};
    auto offEdge = [](FxOSCPoint p, FxOSCPoint a, FxOSCPoint b) {  // signed distance from the line a-b
        return ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / QVDistance(a, b);
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const FxOSCPoint next = content[(i + 1) % 4], previous = content[(i + 3) % 4];
        EXPECT_NEAR(std::fabs(offEdge(box.outline[i], content[i], next)), QVScaleMiniController::kPaddingPoints, 0.02);
        EXPECT_NEAR(std::fabs(offEdge(box.outline[i], previous, content[i])), QVScaleMiniController::kPaddingPoints,
                    0.02);
        EXPECT_GT(QVDistance(box.outline[i], content[(i + 2) % 4]), QVDistance(content[i], content[(i + 2) % 4]));
    }
    // A corner dragged half way to the pivot halves both axes; the pivot stays where it was.
    const FxOSCPoint centre = pivot();
    const FxOSCPoint corner = box.handleCenters[2];
    drag(corner, {(corner.x + centre.x) / 2, (corner.y + centre.y) / 2});
    const auto scale = renderer.valuesForLabel("Scale");
    EXPECT_NEAR(scale.at(0), 75, 1e-3);
    EXPECT_NEAR(scale.at(1), 40, 1e-3);
    EXPECT_NEAR(pivot().x, centre.x, 1e-3);
    EXPECT_NEAR(pivot().y, centre.y, 1e-3);
    const FxOSCPoint halfway = drawn(0.3f, 0.2f);
    EXPECT_NEAR(halfway.x, (content[2].x + centre.x) / 2, 0.02);
    EXPECT_NEAR(halfway.y, (content[2].y + centre.y) / 2, 0.02);
}

// While a handle drag is under way its edit is not stored yet; the path-edit anchors, their hit
// test and the layer hit test still follow the layer as drawn.
TEST_F(SkorraMiniViewerPivotHandleTest, DuringAScaleDragThePathEditAnchorsStayOnTheDrawnLayer) {
    const FxOSCPoint centre = pivot();
    const FxOSCPoint corner = renderer.boxes(canvas, content()).at(0).handleCenters[2];
    ASSERT_TRUE(renderer.beginHandleDragAtPoint(canvas, corner, content()));
    renderer.dragHandleToPoint(canvas, {centre.x + 1.5 * (corner.x - centre.x), centre.y + 1.5 * (corner.y - centre.y)},
                               content(), 0);
    ASSERT_EQ(timelinePersists, 0);
    ASSERT_NEAR(renderer.valuesForLabel("Scale").at(0), 150, 1e-3);

    canvas.clearDrawing();
    renderer.drawToolOverlay(canvas, content());
    const FxOSCPoint corners[] = {drawn(0.1f, 0.2f), drawn(0.3f, 0.2f), drawn(0.3f, 0.6f), drawn(0.1f, 0.6f)};
    ASSERT_EQ(canvas.dots.size(), 4u);
    for (const FxOSCPoint& expected : corners) {
        const bool shown = std::any_of(canvas.dots.begin(), canvas.dots.end(), [&](const auto& dot) {
            return QVDistance(dot.at, expected) < 0.5;
        });
        EXPECT_TRUE(shown) << expected.x << ", " << expected.y;
    }
    const FxOSCPoint stored = at(0.1, 0.2);
    EXPECT_GT(QVDistance(stored, corners[0]), 20);
    EXPECT_EQ(renderer.pathEditController().hitTest(corners[0].x, corners[0].y), SkorraPathEditHit::anchor);
    EXPECT_EQ(renderer.pathEditController().hitTest(stored.x, stored.y), SkorraPathEditHit::nothing);
    // A click on the drawn top edge hits the layer, one on its stored top edge (now inside) does not.
    renderer.autoSelectEnabled = true;
    renderer.selectedLayerIDs = {"a", "b"};
    EXPECT_FALSE(renderer.backgroundClickAtPoint(canvas, at(0.2, 0.2), content()));
    const FxOSCPoint edge{(corners[0].x + corners[1].x) / 2, (corners[0].y + corners[1].y) / 2};
    EXPECT_TRUE(renderer.backgroundClickAtPoint(canvas, edge, content()));
    EXPECT_EQ(selections, (std::vector<Selection>{{{"a"}, "a"}}));
    renderer.endHandleDrag(canvas);
}

// Layer "a" moving through three keyposes (linear timing), the middle one clear of the layers.
class SkorraMiniViewerMotionPathTest : public SkorraMiniViewerInteractionTest {
protected:
    SkorraMiniViewerMotionPathTest() {
        renderer.onTimelinePersist = [this](const QVTimeline&) { ++timelinePersists; };
        renderer.onHandleVisibilityToggled = [this](const std::string& label) { toggled.push_back(label); };
        select({"a"});
        QVTimeline timeline = renderer.timeline();
        QVLane* position = timeline.laneWithKey("Position");
        QVInterval linear;
        linear.curve = 0;
        position->keyposes.clear();
        for (const auto& [time, x, y] : {std::tuple{0.0, 0.5, 0.5}, {0.5, 0.8, 0.6}, {1.0, 0.8, 0.2}}) {
            QVKeyPose keypose = QVKeyPose::keyposeAtTime(time, {x, y});
            if (time < 1.0)
                keypose.outgoing = linear;
            position->insertKeypose(keypose);
        }
        renderer.setTimeline(timeline);
    }
    const QVKeyPose& keypose(std::size_t index) const {
        return renderer.timeline().laneWithKey("Position")->keyposes.at(index);
    }
    FxOSCPoint viewOf(double x, double y) const { return renderer.handlePointForContentRect(content(), {x, y}); }
    FxOSCPoint middle() const { return viewOf(0.8, 0.6); }
    QVMiniMotionPath path() { return renderer.handleScene(canvas, content()).motionPaths.at(0); }
    int timelinePersists = 0;
    std::vector<std::string> toggled;
};

TEST_F(SkorraMiniViewerMotionPathTest, APathShowsItsKeyposesAndADoubleClickMakesOneSmooth) {
    const QVMiniMotionPath straight = path();
    ASSERT_EQ(straight.keyposePoints.size(), 3u);
    EXPECT_NEAR(QVDistance(straight.keyposePoints[1], middle()), 0, 1e-6);
    EXPECT_TRUE(straight.handleSegments.empty());
    EXPECT_EQ(renderer.cursorAtPoint(canvas, middle(), content()), FxCursor::move);

    ASSERT_TRUE(renderer.doubleClickAtPoint(canvas, middle(), content()));
    EXPECT_EQ(timelinePersists, 1);
    // Handles along the line through the neighbours, a sixth of it either way.
    ASSERT_TRUE(keypose(1).spatialOut && keypose(1).spatialIn);
    EXPECT_NEAR((*keypose(1).spatialOut)[0], 0.05, 1e-9);
    EXPECT_NEAR((*keypose(1).spatialOut)[1], -0.05, 1e-9);
    EXPECT_NEAR((*keypose(1).spatialIn)[0], -0.05, 1e-9);
    const QVMiniMotionPath curved = path();
    EXPECT_EQ(curved.handleSegments.size(), 2u);
    // The path still meets the keypose, and now bends on the way there.
    const auto lane = *renderer.timeline().laneWithKey("Position");
    EXPECT_EQ(QVLaneDisplayValueAtFraction(lane, 0.5), (std::vector<double>{0.8, 0.6}));
    const auto quarter = QVLaneDisplayValueAtFraction(lane, 0.25);
    EXPECT_GT(std::fabs(quarter[0] - 0.65) + std::fabs(quarter[1] - 0.55), 0.01);

    // A second double-click makes it a corner again.
    ASSERT_TRUE(renderer.doubleClickAtPoint(canvas, middle(), content()));
    EXPECT_FALSE(keypose(1).spatialIn || keypose(1).spatialOut);
    EXPECT_EQ(timelinePersists, 2);
    EXPECT_FALSE(renderer.doubleClickAtPoint(canvas, viewOf(0.65, 0.9), content()));
}

TEST_F(SkorraMiniViewerMotionPathTest, DraggingAHandleBendsThePathAndTurnsItsPartner) {
    ASSERT_TRUE(renderer.doubleClickAtPoint(canvas, middle(), content()));
    timelinePersists = 0;
    const FxOSCPoint inEnd = viewOf(0.75, 0.65);
    const double inLength = QVDistance(inEnd, middle());
    const FxOSCPoint outEnd = viewOf(0.85, 0.55);
    const FxOSCPoint target{outEnd.x + 20, outEnd.y + 30};
    drag(outEnd, target);
    EXPECT_EQ(timelinePersists, 1);
    EXPECT_TRUE(persisted.empty());
    const auto out = *keypose(1).spatialOut;
    const FxOSCPoint movedOut = viewOf(0.8 + out[0], 0.6 + out[1]);
    EXPECT_NEAR(QVDistance(movedOut, target), 0, 0.5);
    // The other handle of a smooth keypose stays opposite, as long as it was.
    const auto in = *keypose(1).spatialIn;
    const FxOSCPoint movedIn = viewOf(0.8 + in[0], 0.6 + in[1]);
    EXPECT_NEAR(QVDistance(movedIn, middle()), inLength, 0.5);
    const FxOSCPoint a{movedOut.x - middle().x, movedOut.y - middle().y};
    const FxOSCPoint b{movedIn.x - middle().x, movedIn.y - middle().y};
    EXPECT_NEAR((a.x * b.y - a.y * b.x) / (QVDistance(movedOut, middle()) * inLength), 0, 1e-3);
    EXPECT_LT(a.x * b.x + a.y * b.y, 0);
}

TEST_F(SkorraMiniViewerMotionPathTest, DraggingAnAnchorMovesItsKeyposeAndOptionClickHidesThePath) {
    drag(middle(), {middle().x - 32, middle().y});
    EXPECT_EQ(timelinePersists, 1);
    EXPECT_NEAR(keypose(1).values[0], 0.7, 1e-4);
    EXPECT_NEAR(keypose(1).values[1], 0.6, 1e-4);
    EXPECT_EQ(keypose(1).time, 0.5);

    const FxOSCPoint moved = viewOf(0.7, 0.6);
    EXPECT_TRUE(renderer.optClickHandleAtPoint(canvas, moved, content()));
    EXPECT_EQ(toggled, (std::vector<std::string>{"Path"}));
    EXPECT_TRUE(renderer.handleScene(canvas, content()).motionPaths.empty());
    EXPECT_EQ(renderer.cursorAtPoint(canvas, moved, content()), FxCursor::crosshair);  // only a marquee there
}

TEST_F(SkorraMiniViewerPivotHandleTest, ALockedLayersHandlesShowButMoveNothing) {
    renderer.layers[0].locked = true;
    renderer.setHandlesLocked(true);
    EXPECT_FALSE(renderer.handleScene(canvas, content()).glyphs.empty());
    // The anchor mark, a corner of the path and the Position knob: nothing moves or is stored.
    for (const FxOSCPoint from : {pivot(), at(0.1, 0.2), drawn(0.25f, 0.3f)}) {
        renderer.beginHandleDragAtPoint(canvas, from, content());
        renderer.dragHandleToPoint(canvas, {from.x + 30, from.y + 20}, content(), 0);
        renderer.endHandleDrag(canvas);
    }
    EXPECT_EQ(timelinePersists, 0);
    EXPECT_TRUE(persisted.empty());
    EXPECT_FALSE(renderer.doubleClickAtPoint(canvas, at(0.1, 0.2), content()));
}

TEST_F(SkorraMiniViewerInteractionTest, TheSelectedPathsAnchorsAreDraggedByThePathEditTool) {
    select({"a"});
    const FxOSCPoint corner = at(0.1, 0.2);
    drag(corner, at(0.15, 0.1));
    ASSERT_EQ(persisted.size(), 1u);
    const auto& moved = persisted[0].layers[0].points()[0].position;
    EXPECT_NEAR(moved.x, 0.15, 1e-3);
    EXPECT_NEAR(moved.y, 0.1, 1e-3);
}

TEST_F(SkorraMiniViewerInteractionTest, PenAndShapeToolsStoreNewLayers) {
    renderer.setToolbarTool(SkorraToolTag::pen);
    ASSERT_TRUE(renderer.toolDrawingActive(canvas));
    for (const FxOSCPoint p : {at(0.4, 0.8), at(0.5, 0.9), at(0.6, 0.8)}) {
        renderer.toolDownAtPoint(canvas, p, content(), 0);
        renderer.toolUpAtPoint(canvas, p, content());
    }
    EXPECT_TRUE(renderer.toolKeyDown(canvas, 13));
    ASSERT_FALSE(persisted.empty());
    EXPECT_EQ(persisted.back().layers.size(), 3u);
    EXPECT_EQ(added(persisted.back().layers).points().size(), 3u);
    EXPECT_FALSE(renderer.penController().active());

    persisted.clear();
    renderer.setToolbarTool(SkorraToolTag::ellipse);
    renderer.toolDownAtPoint(canvas, at(0.4, 0.7), content(), 0);
    renderer.toolDraggedToPoint(canvas, at(0.6, 0.9), content(), 0);
    renderer.toolUpAtPoint(canvas, at(0.6, 0.9), content());
    ASSERT_EQ(persisted.size(), 1u);
    const QVBezierPath& ellipse = added(persisted[0].layers);
    EXPECT_TRUE(ellipse.closed());
    EXPECT_EQ(ellipse.points().size(), 4u);
    EXPECT_EQ(persisted[0].selectID, ellipse.layerID);
}

TEST_F(SkorraMiniViewerInteractionTest, AnIdlePenEditsTheSelectedPath) {
    select({"a"});
    renderer.setToolbarTool(SkorraToolTag::pen);
    // Option-click on an anchor removes it.
    renderer.toolDownAtPoint(canvas, at(0.1, 0.2), content(), kQVEventModifierOption);
    ASSERT_EQ(persisted.size(), 1u);
    EXPECT_EQ(persisted[0].layers[0].points().size(), 3u);
    // A click on a segment inserts an anchor (stored at mouse-up).
    renderer.layers = persisted[0].layers;
    persisted.clear();
    renderer.toolDownAtPoint(canvas, at(0.2, 0.6), content(), 0);
    renderer.toolUpAtPoint(canvas, at(0.2, 0.6), content());
    ASSERT_EQ(persisted.size(), 1u);
    EXPECT_EQ(persisted[0].layers[0].points().size(), 4u);
    EXPECT_FALSE(renderer.penController().active());
}

TEST_F(SkorraMiniViewerInteractionTest, ThePensPointerTellsWhatAClickWouldDo) {
    select({"a"});
    renderer.setToolbarTool(SkorraToolTag::pen);
    const auto shown = [&](FxOSCPoint point) -> std::string {
        const auto picture = renderer.toolCursorPictureAtPoint(canvas, point, content());
        return picture ? picture->file.stem().string() : "crosshair";
    };
    struct Case {
        const char* name;
        FxOSCPoint point;
        std::uint64_t modifiers;
        const char* expected;
    };
    const Case cases[] = {
        {"empty space", at(0.5, 0.9), 0, "Pen"},
        {"on a segment of the selected layer", at(0.2, 0.6), 0, "PenAddControlPoint"},
        {"on an anchor with Option", at(0.1, 0.2), kQVEventModifierOption, "PenX"},
        {"on an anchor without Option", at(0.1, 0.2), 0, "Pen"},
        {"on another layer's segment", onB(), 0, "Pen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas.modifiers = c.modifiers;
        EXPECT_EQ(shown(c.point), c.expected);
    }
    canvas.modifiers = 0;
    // While drawing, the ends of the path close or finish it.
    for (const FxOSCPoint p : {at(0.5, 0.85), at(0.7, 0.85)}) {
        renderer.toolDownAtPoint(canvas, p, content(), 0);
        renderer.toolUpAtPoint(canvas, p, content());
    }
    ASSERT_TRUE(renderer.penController().active());
    EXPECT_EQ(shown(at(0.5, 0.85)), "PenCloseShape");
    EXPECT_EQ(shown(at(0.6, 0.95)), "Pen");
    // The shape tools keep the crosshair.
    renderer.setToolbarTool(SkorraToolTag::rectangle);
    EXPECT_EQ(shown(at(0.5, 0.9)), "crosshair");
    EXPECT_EQ(renderer.toolCursorAtPoint(canvas, at(0.5, 0.9), content()), FxCursor::crosshair);
}

TEST_F(SkorraMiniViewerInteractionTest, NoToolChangesALockedLayersOutline) {
    // As the inspector shows a locked primary layer: its handles locked too.
    renderer.layers[0].locked = true;
    select({"a"});
    renderer.setHandlesLocked(true);
    const auto outline = [](const std::vector<QVBezierPath>& layers) {
        for (const QVBezierPath& layer : layers) {
            if (layer.layerID == "a")
                return testing::layerJSON(layer)["points"];
        }
        return json();
    };
    const json before = outline(renderer.layers);
    renderer.setToolbarTool(SkorraToolTag::pen);
    // An Option-click on an anchor and a click on a segment leave the layer as it is; the pen
    // draws a path of its own from them, which Escape drops.
    renderer.toolDownAtPoint(canvas, at(0.1, 0.2), content(), kQVEventModifierOption);
    renderer.toolUpAtPoint(canvas, at(0.1, 0.2), content());
    renderer.toolDownAtPoint(canvas, at(0.2, 0.6), content(), 0);
    renderer.toolUpAtPoint(canvas, at(0.2, 0.6), content());
    renderer.toolKeyDown(canvas, 27);
    // Anchors selected before the lock stay put under Delete.
    renderer.setToolbarTool(SkorraToolTag::select);
    renderer.pathEditController().setSelectedAnchorIndexes(SkorraAnchorIndexSet{1});
    renderer.toolKeyDown(canvas, 127);
    for (const Persisted& write : persisted)
        EXPECT_EQ(outline(write.layers), before);
    EXPECT_TRUE(deleted.empty());
}

TEST_F(SkorraMiniViewerInteractionTest, DeleteRemovesAnchorsThenLayersThenGoesToThePen) {
    select({"a"});
    renderer.pathEditController().setSelectedAnchorIndexes(SkorraAnchorIndexSet{1});
    EXPECT_TRUE(renderer.toolKeyDown(canvas, 127));
    ASSERT_EQ(persisted.size(), 1u);
    EXPECT_EQ(persisted[0].layers[0].points().size(), 3u);
    EXPECT_FALSE(persisted[0].layers[0].closed());  // the closed path opened where it lost the anchor

    renderer.pathEditController().setSelectedAnchorIndexes(SkorraAnchorIndexSet{});
    EXPECT_TRUE(renderer.toolKeyDown(canvas, 8));
    ASSERT_EQ(deleted.size(), 1u);
    ASSERT_EQ(deleted[0].size(), 1u);
    EXPECT_EQ(deleted[0][0].layerID, "b");
    EXPECT_EQ(renderer.selectedLayerID(), "");
    EXPECT_FALSE(renderer.toolKeyDown(canvas, 127));  // nothing selected: the pen, which is idle
}

TEST_F(SkorraMiniViewerInteractionTest, ToolbarButtonsAndKeysPatchTheUIState) {
    renderer.gridSpacingPixels = 10;
    EXPECT_FALSE(pressToolbar(SkorraToolTag::rectangle));
    EXPECT_EQ(renderer.toolbarTool(), SkorraToolTag::rectangle);
    // The handles' readouts learn where the toolbar covers the picture.
    const QVRect button = renderer.toolbarButtonViewRectForTag(canvas, SkorraToolTag::rectangle);
    const auto covered = renderer.handleScene(canvas, content()).toolbarRect;
    ASSERT_TRUE(covered.has_value());
    EXPECT_TRUE(covered->contains({button.x + button.width / 2, button.y + button.height / 2}));
    EXPECT_GT(covered->width, button.width);
    EXPECT_FALSE(pressToolbar(SkorraToolTag::gridShow));
    EXPECT_FALSE(pressToolbar(SkorraToolTag::gridSpacing));
    EXPECT_FALSE(pressToolbar(SkorraToolTag::gridSnap));
    EXPECT_FALSE(pressToolbar(SkorraToolTag::gridAdaptive));
    EXPECT_EQ(patches, (std::vector<json>{{{"tool", 103}},
                                          {{"gridEnabled", true}},
                                          {{"gridSpacing", 20}},
                                          {{"gridSnap", true}},
                                          {{"gridAdaptive", true}}}));
    patches.clear();
    EXPECT_FALSE(renderer.toolbarKeyDownChars(canvas, "g", 0));
    EXPECT_TRUE(renderer.toolbarKeyDownChars(canvas, "G", kQVEventModifierControl));
    EXPECT_EQ(renderer.toolbarTool(), SkorraToolTag::ellipse);
    EXPECT_EQ(patches, (std::vector<json>{{{"tool", 104}}}));

    // The grip drags the toolbar, pinned inside the view; the place is stored once, at the end.
    patches.clear();
    ASSERT_TRUE(pressToolbar(SkorraToolTag::grip));
    renderer.toolbarDraggedToPoint(canvas, {2000, 90});
    renderer.toolbarDraggedToPoint(canvas, {4000, 90});
    EXPECT_TRUE(patches.empty());
    renderer.toolbarMouseUp(canvas);
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0]["miniToolbarPos"][0], 1.0);
    EXPECT_EQ(renderer.toolbarNormPos.x, 1.0);
}

TEST_F(SkorraMiniViewerInteractionTest, PathOperationsReplaceTheSelection) {
    QVBezierPath left = rectangleLayer("l", 0.2f, 0.2f, 0.5f, 0.6f);
    QVBezierPath right = rectangleLayer("r", 0.4f, 0.3f, 0.7f, 0.7f);
    left.fillEnabled = right.fillEnabled = true;
    renderer.layers = {left, right};
    select({"l", "r"});
    EXPECT_FALSE(pressToolbar(SkorraToolTag::booleanUnion));
    ASSERT_EQ(persisted.size(), 1u);
    EXPECT_EQ(persisted[0].layers.size(), 1u);
    EXPECT_EQ(renderer.selectedLayerIDs, std::vector<std::string>{persisted[0].selectID});
    // The toolbar showed the booleans for two vector layers, and shows only outline and
    // centerline for the one result.
    EXPECT_EQ(renderer.toolbarTagAtPoint(canvas, {-100, -100}), 0);
}

TEST_F(SkorraMiniViewerInteractionTest, TheGridAdaptsToTheViewAndSnapsFromTheBottom) {
    renderer.gridEnabled = true;
    renderer.gridAdaptive = true;
    // 320 render pixels shown 50 points wide (the ratio of 1920 shown at 300): 10, 20, 40, 80, then
    // 160 pixels, the first at least 24 points wide.
    renderFrame();
    const QVRect narrow{0, 0, 50, 28.125};
    auto cell = renderer.effectiveGridCell(narrow);
    ASSERT_TRUE(cell);
    EXPECT_DOUBLE_EQ((*cell)[0], 160.0 / 320);
    renderer.gridAdaptive = false;
    EXPECT_DOUBLE_EQ((*renderer.effectiveGridCell(narrow))[0], 10.0 / 320);

    // A 0.05 x 0.1 cell: (0.27, 0.33) snaps to (0.25, 0.3), y measured from the bottom.
    renderFrame(320, 160);
    renderer.gridAdaptive = false;
    renderer.gridSpacingPixels = 16;
    renderer.gridSnap = true;
    ASSERT_TRUE(renderer.gridSpacing(canvas, content()));
    EXPECT_DOUBLE_EQ(renderer.drawnGridNY(), 0.1);
    renderer.setPenContentRect(content());
    const simd::float2 snapped = renderer.penSnappedObjFromSurface(0.27 * 320, (1 - 0.33) * 180);
    EXPECT_NEAR(snapped.x, 0.25, 1e-5);
    EXPECT_NEAR(snapped.y, 0.3, 1e-5);
    renderer.gridSnap = false;
    EXPECT_NEAR(renderer.penSnappedObjFromSurface(0.27 * 320, (1 - 0.33) * 180).x, 0.27, 1e-5);
}

TEST_F(SkorraMiniViewerInteractionTest, SurfaceMappingBeforeAnyEventIsTheCentre) {
    SkorraMiniViewerRenderer fresh;
    EXPECT_EQ(fresh.penObjFromSurface(10, 10).x, 0.5f);
    EXPECT_EQ(fresh.penCanvasAspect(), 1.0);
}

}  // namespace
}  // namespace vantrel
