/*
 * Drives the path edit controller with scripted mouse events and a scripted clock, and checks what
 * arrives in a recording surface. The tests place layers on the surface, press, drag and release
 * in surface units, and compare the stored points as JSON. A drag writes live and the release
 * makes one undo step, so some checks sit before mouseUp and others after it. Time moves only
 * where a test or the drag helper advances the clock, which decides whether two presses make a
 * double click. The drawing functions are called directly and the shapes they record are counted.
 */
#include "Skorra/Plugin/Tools/SkorraPathEditController.hpp"

#include <gtest/gtest.h>

#include "Skorra/Plugin/Geometry/SkorraPathEdits.hpp"
#include "Skorra/Plugin/Geometry/SkorraRoundedCorners.hpp"
#include "Skorra/Plugin/Tools/SkorraPathEditGeometry.hpp"
#include "Skorra/Plugin/Tools/SkorraPathOverlay.hpp"
#include "tests/Skorra/Plugin/Geometry/SkorraLaneFixtures.hpp"
#include "tests/Skorra/Plugin/Tools/SkorraToolsFixture.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "VantrelKit/QVUUID.hpp"

namespace vantrel {
namespace {

using nlohmann::json;
using testing::RecordingPenSurface;

// Path editing on a 1000 x 1000 drawing area: one surface unit is 0.001 in object space.
class SkorraPathEditControllerTest : public ::testing::Test {
protected:
    // The surface needs its own id because the anchor selection is published under it. The
    // scripted clock must be set before the first press, or double clicks would depend on real
    // time.
    SkorraPathEditControllerTest() {
        surface.uuid = QVMakeUUIDString();
        tool.setClock(clock.function());
    }

    // Makes the layer the only one, selected.
    void edit(QVBezierPath layer) {
        surface.stored = {std::move(layer)};
        // The id is read from the stored copy because the argument has been moved from by now.
        surface.selection = {surface.stored[0].layerID};
    }
    // Plays one whole gesture with the same modifiers throughout. The clock then jumps a second,
    // so that a following press at the same place is not taken for a double click.
    void drag(double x, double y, double toX, double toY, std::uint64_t mods = 0) {
        tool.mouseDown(x, y, mods);
        tool.mouseDragged(toX, toY, mods);
        tool.mouseUp();
        clock.now += 1;
    }
    // A point reads [x, y, type], followed by the in-handle and the out-handle as offsets from the
    // anchor when it has handles. Type 0 is a corner and 1 is smooth.
    json points() const { return testing::layerJSON(surface.stored.at(0))["points"]; }

    testing::TemporaryFolder runtimeFolder;
    // Member order matters: the folder must exist before the variable points at it, and the
    // variable is set before the tool is built. Destruction runs in reverse, so the tool also goes
    // before the surface it refers to.
    testing::ScopedEnvironment runtime{"XDG_RUNTIME_DIR", runtimeFolder.path().string()};
    RecordingPenSurface surface{1000, 1000};
    testing::ScriptedClock clock;
    SkorraPathEditController tool{surface};
};

// Works on its own copy of the layer and gives the point two opposite handles of equal length,
// with out as an offset from the anchor.
QVBezierPath withHandle(QVBezierPath layer, std::size_t index, QVFloat2 out) {
    layer.setType(kQVPointTypeSmooth, index);
    layer.setOutHandle(out, index);
    layer.setInHandle({-out.x, -out.y}, index);
    return layer;
}

TEST_F(SkorraPathEditControllerTest, HitsHandlesBeforeAnchorsButNotHandlesInsideTheAnchor) {
    QVBezierPath layer = testing::strokedPath({{0.2f, 0.2f}, {0.5f, 0.2f}, {0.8f, 0.2f}});
    layer = withHandle(layer, 1, {0.0f, 0.05f});    // ends 50 units away
    layer = withHandle(layer, 2, {0.0f, 0.008f});  // ends inside the anchor's 10 units
    edit(layer);
    struct Case {
        const char* name;
        double x, y;
        SkorraPathEditHit hit;
    };
    // With a reach of 10 units, (205, 206) is 7.8 from anchor 0 and hits, while (211, 200) is 11
    // away and misses. The handles of anchor 1 end at (500, 250) and (500, 150), so those two
    // cases are 6 and 5 units off. (800, 208) is exactly the end of a handle, yet the anchor wins.
    const Case cases[] = {
        {"anchor", 205, 206, SkorraPathEditHit::anchor},
        {"out-handle", 506, 250, SkorraPathEditHit::handle},
        {"in-handle", 500, 145, SkorraPathEditHit::handle},
        {"short handle counts as its anchor", 800, 208, SkorraPathEditHit::anchor},
        {"just outside", 211, 200, SkorraPathEditHit::nothing},
        {"segment", 350, 183, SkorraPathEditHit::nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tool.hitTest(c.x, c.y), c.hit);
    }
    // The first segment bows up to y = 181.25 at its middle.
    EXPECT_TRUE(tool.segmentHit(350, 183));
    EXPECT_FALSE(tool.segmentHit(350, 200));
    // Close to the curve, but an anchor is under the pointer, and the anchor takes precedence over
    // its segment.
    EXPECT_FALSE(tool.segmentHit(205, 206));

    // An image, a layer without stroke and fill, or no selection: nothing to edit.
    surface.stored[0].strokeEnabled = false;
    EXPECT_EQ(tool.hitTest(205, 206), SkorraPathEditHit::nothing);
    surface.stored[0].strokeEnabled = true;
    surface.selection.clear();
    EXPECT_EQ(tool.hitTest(205, 206), SkorraPathEditHit::nothing);
}

TEST_F(SkorraPathEditControllerTest, DragsAnchorsLiveAndStoresOneStepOnRelease) {
    edit(testing::strokedPath({{0.2f, 0.2f}, {0.5f, 0.2f}, {0.8f, 0.2f}}));
    tool.mouseDown(500, 200, 0);
    tool.mouseDragged(550, 230, 0);
    tool.mouseDragged(600, 250, 0);  // every step starts again from the press
    // Both moves have reached the surface already, while the undo step waits for the release.
    EXPECT_EQ(surface.liveWrites, 2);
    EXPECT_EQ(surface.undoSteps, 0);
    tool.mouseUp();
    EXPECT_EQ(surface.undoSteps, 1);
    EXPECT_EQ(points(), json::parse("[[0.2,0.2,0],[0.6,0.25,0],[0.8,0.2,0]]"));
    EXPECT_EQ(tool.selectedAnchors(), SkorraAnchorIndexSet{1});
    // The release published the selection for the other surface.
    EXPECT_EQ(SkorraConsumeAnchorSelection(surface.uuid, "mini", surface.selection[0]), SkorraAnchorIndexSet{1});

    // Shift adds an anchor; the whole selection moves, Shift locking it to the longer axis.
    clock.now += 1;
    // A click without movement, so this only extends the selection to anchors 1 and 2.
    tool.mouseDown(800, 200, SkorraPenMods::shift);
    tool.mouseUp();
    clock.now += 1;
    // Pressing an anchor that is already selected, without Shift, keeps the whole selection, so
    // both anchors follow the drag.
    tool.mouseDown(800, 200, 0);
    // The movement is (40, -10). Shift keeps the longer axis, so both anchors gain 0.04 in x (0.6
    // to 0.64, 0.8 to 0.84) and keep their y.
    tool.mouseDragged(840, 190, SkorraPenMods::shift);
    tool.mouseUp();
    clock.now += 1;
    EXPECT_EQ(points(), json::parse("[[0.2,0.2,0],[0.64,0.25,0],[0.84,0.2,0]]"));

    // Shift-clicking a selected anchor deselects it without dragging it.
    tool.mouseDown(840, 200, SkorraPenMods::shift);
    tool.mouseDragged(900, 300, SkorraPenMods::shift);
    tool.mouseUp();
    EXPECT_EQ(tool.selectedAnchors(), SkorraAnchorIndexSet{1});
    EXPECT_EQ(points()[2], json::parse("[0.84,0.2,0]"));
}

TEST_F(SkorraPathEditControllerTest, CommandSnapsAnAnchorToOthersPerAxis) {
    edit(testing::strokedPath({{0.2f, 0.2f}, {0.5f, 0.5f}, {0.8f, 0.3f}}));
    // The press is exactly on the anchor, so the pointer position and the dragged anchor position
    // agree in the snap distances below.
    tool.mouseDown(500, 500, 0);
    tool.mouseDragged(205, 600, SkorraPenMods::command);  // x within 8 units of anchor 0
    // x = 205 is 5 units from anchor 0 at 200. y = 600 is 300 units from the nearest other anchor,
    // so that axis stays free.
    EXPECT_TRUE(tool.snapGuideShowX());
    EXPECT_FALSE(tool.snapGuideShowY());
    EXPECT_NEAR(tool.snapGuideObjX(), 0.2, 1e-6);
    tool.mouseDragged(600, 296, SkorraPenMods::command);  // y within 8 units of anchor 2
    EXPECT_FALSE(tool.snapGuideShowX());
    EXPECT_TRUE(tool.snapGuideShowY());
    tool.mouseUp();
    EXPECT_FALSE(tool.snapGuideShowY());
    // x is free at 0.6, and y went from 0.296 to the 0.3 of anchor 2. The x snap of the earlier
    // move left no trace.
    EXPECT_EQ(points()[1], json::parse("[0.6,0.3,0]"));
}

TEST_F(SkorraPathEditControllerTest, DraggingAHandleMirrorsItUnlessControlIsHeld) {
    struct Case {
        const char* name;
        std::uint64_t mods;
        double toX, toY;
        json point;
    };
    // Pressing at (500, 400) grabs the out-handle of the anchor at (500, 500). In the last case
    // the pointer is (120, -150) from the anchor, so the lock picks y and gives -0.15. Measured
    // from the press it would be (120, -50) and pick x, so the lock must be taken from the anchor.
    const Case cases[] = {
        {"mirrored", 0, 500, 300, json::parse("[0.5,0.5,1,0.0,0.2,0.0,-0.2]")},
        {"control keeps the opposite handle, but the point turns smooth", SkorraPenMods::control, 500, 300,
         json::parse("[0.5,0.5,1,0.0,0.0,0.0,-0.2]")},
        {"shift and command: only the axis lock", SkorraPenMods::shift | SkorraPenMods::command, 620, 350,
         json::parse("[0.5,0.5,1,0.0,0.15,0.0,-0.15]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVBezierPath layer = testing::strokedPath({{0.2f, 0.5f}, {0.5f, 0.5f}, {0.8f, 0.5f}});
        layer.setOutHandle({0.0f, -0.1f}, 1);  // a corner with a leftover handle still offers it
        edit(layer);
        drag(500, 400, c.toX, c.toY, c.mods);
        EXPECT_EQ(points()[1], c.point);
    }
    // A drawing area whose size is not a number leaves the handle as it was.
    QVBezierPath layer = testing::strokedPath({{0.2f, 0.5f}, {0.5f, 0.5f}, {0.8f, 0.5f}});
    layer.setOutHandle({0.0f, -0.1f}, 1);
    edit(layer);
    surface.aspectOverride = std::numeric_limits<double>::quiet_NaN();
    drag(500, 400, 500, 300);
    // The type is still 0 as well: the failed drag must not turn the corner smooth.
    EXPECT_EQ(points()[1], json::parse("[0.5,0.5,0,0.0,0.0,0.0,-0.1]"));
}

TEST_F(SkorraPathEditControllerTest, ADoubleClickTogglesCornerAndSmooth) {
    edit(testing::strokedPath({{0.2f, 0.5f}, {0.5f, 0.2f}, {0.8f, 0.5f}}));
    // The second press comes 0.2 s after the first and toggles the point at once, so no release is
    // needed before checking the result. It must not start a drag either. The extra second keeps
    // the next call from pairing with this press.
    auto doubleClick = [&] {
        tool.mouseDown(500, 200, 0);
        tool.mouseUp();
        clock.now += 0.2;
        tool.mouseDown(500, 200, 0);
        EXPECT_FALSE(tool.dragging());
        clock.now += 1;
    };
    // Handles lie along prev -> next, each a third of the distance to its neighbour.
    doubleClick();
    // Prev to next runs from (0.2, 0.5) to (0.8, 0.5), so the handles are horizontal. Each
    // neighbour is sqrt(0.3 * 0.3 + 0.3 * 0.3) = 0.4243 away, and a third of that is 0.1414.
    EXPECT_EQ(points()[1], json::parse("[0.5,0.2,1,-0.1414,0.0,0.1414,0.0]"));
    doubleClick();
    EXPECT_EQ(points()[1], json::parse("[0.5,0.2,0]"));
    // Clicks 0.4 s apart are two single clicks.
    tool.mouseDown(500, 200, 0);
    tool.mouseUp();
    clock.now += 0.4;
    tool.mouseDown(500, 200, 0);
    tool.mouseUp();
    EXPECT_EQ(points()[1], json::parse("[0.5,0.2,0]"));
}

TEST_F(SkorraPathEditControllerTest, RemovingAnchorsOpensOrDeletesThePath) {
    const QVBezierPath square = testing::strokedPath({{0.2f, 0.2f}, {0.8f, 0.2f}, {0.8f, 0.8f}, {0.2f, 0.8f}}, true);
    edit(square);
    tool.setSelectedAnchorIndexes(SkorraAnchorIndexSet{1});
    // Deleting with break path opens the closed path after the deleted anchor.
    EXPECT_TRUE(tool.removeAnchorsAtIndexes({1}, true));
    EXPECT_EQ(testing::layerJSON(surface.stored[0])["closed"], false);
    // The points are renumbered to start just after the gap: old anchors 2, 3 and 0. That way the
    // opening falls between the last and the first point.
    EXPECT_EQ(points(), json::parse("[[0.8,0.8,0],[0.2,0.8,0],[0.2,0.2,0]]"));
    EXPECT_TRUE(tool.selectedAnchors().empty());
    EXPECT_EQ(surface.undoSteps, 1);

    // Without break path the path stays closed; an Option-click removes the anchor under it.
    edit(square);
    EXPECT_TRUE(tool.removeAnchor(800, 800));
    EXPECT_EQ(testing::layerJSON(surface.stored[0])["closed"], true);
    EXPECT_EQ(points().size(), 3u);
    // The middle of the square has no anchor within reach. Like an empty set or an index past the
    // end, it must report that nothing was removed.
    EXPECT_FALSE(tool.removeAnchor(500, 500));
    EXPECT_FALSE(tool.removeAnchorsAtIndexes({}));
    EXPECT_FALSE(tool.removeAnchorsAtIndexes({9}));

    // Down to one point, a layer without shape keyposes goes.
    EXPECT_TRUE(tool.removeAnchorsAtIndexes({0, 1}, true));
    EXPECT_TRUE(surface.stored.empty());
}

TEST_F(SkorraPathEditControllerTest, InsertsAnAnchorOnASegmentAndStoresItOnRelease) {
    QVBezierPath layer = testing::strokedPath({{0.2f, 0.5f}, {0.8f, 0.5f}});
    edit(layer);
    // The click is 3 units below the line and still counts as on the segment. penInsert stands in
    // for mouseDown here: the drag and release that follow carry on its gesture.
    ASSERT_TRUE(tool.penInsert(500, 503));
    EXPECT_TRUE(surface.previewPending);
    // The new anchor exists only as a preview so far; the stored layer keeps its two points until
    // the release.
    EXPECT_EQ(surface.stored[0].count(), 2u);
    tool.mouseDragged(500, 400, 0);
    tool.mouseUp();
    EXPECT_EQ(points(), json::parse("[[0.2,0.5,0],[0.5,0.4,0],[0.8,0.5,0]]"));
    EXPECT_EQ(surface.undoSteps, 1);
    EXPECT_FALSE(tool.penInsert(200, 500));  // on an anchor

    // Splitting a curve keeps its shape.
    QVBezierPath curve = testing::strokedPath({{0.2f, 0.5f}, {0.8f, 0.5f}});
    curve = withHandle(curve, 0, {0.1f, -0.3f});
    curve = withHandle(curve, 1, {0.1f, 0.3f});
    // The split at 0.5 makes the old first half a segment of its own, so parameter 0.25 on the
    // whole curve becomes 0.25 / 0.5 = 0.5 on the new first segment. Both evaluations must give
    // the same place.
    const QVFloat2 before = curve.evaluatePointAtIndex(0, 1, 0.25f);
    const QVBezierPath split = SkorraPathByInsertingAnchor(curve, 0, 0.5);
    ASSERT_EQ(split.count(), 3u);
    const QVFloat2 after = split.evaluatePointAtIndex(0, 1, 0.5f);
    EXPECT_NEAR(after.x, before.x, 1e-6);
    EXPECT_NEAR(after.y, before.y, 1e-6);
}

TEST_F(SkorraPathEditControllerTest, ShiftDraggingACornerWidgetRoundsEveryCornerWithinItsLimit) {
    edit(testing::strokedPath({{0.2f, 0.2f}, {0.8f, 0.2f}, {0.8f, 0.5f}, {0.2f, 0.5f}}, true));
    const SkorraCornerWidget widget = SkorraCornerWidgetObj(surface.stored, surface.stored[0], 0, 0, 1);
    ASSERT_TRUE(widget.valid);
    // The widget position is in object space, and the 1000-unit surface turns it into mouse
    // coordinates.
    const double x = widget.position.x * 1000;
    const double y = widget.position.y * 1000;
    EXPECT_TRUE(tool.cornerWidgetHit(x, y));
    surface.clearDrawing();
    SkorraPathEditOverlay overlay;
    SkorraDrawPathEditOSC(surface, surface.stored, surface.stored[0], overlay, 0, 1);
    // One ring for each corner of the closed rectangle.
    EXPECT_EQ(surface.rings.size(), 4u);

    // Far along the bisector: every corner gets its own largest radius.
    drag(x, y, x + 600, y + 600, SkorraPenMods::shift);
    const json radii = testing::layerJSON(surface.stored[0])["radii"];
    ASSERT_EQ(radii.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        // The limit is asked for again on the stored, already rounded layer. A corner at its limit
        // reports maxed, or offers no valid widget any more.
        const SkorraCornerWidget own = SkorraCornerWidgetObj(surface.stored, surface.stored[0], i, 0, 1);
        EXPECT_GT(radii[i].get<double>(), 0.1) << i;
        EXPECT_TRUE(own.maxed || !own.valid) << i;
    }
    EXPECT_FALSE(tool.cornerWidgetHit(-100, -100));
    tool.setCornerWidgetsActive(false);
    EXPECT_FALSE(tool.cornerWidgetHit(x, y));
}

TEST_F(SkorraPathEditControllerTest, MarqueeSelectsAnchorsLayersOrNothing) {
    QVBezierPath edited = testing::strokedPath({{0.2f, 0.2f}, {0.4f, 0.2f}, {0.6f, 0.2f}});
    QVBezierPath other = testing::strokedPath({{0.7f, 0.7f}, {0.8f, 0.8f}});
    surface.stored = {edited, other};
    surface.selection = {edited.layerID};

    // The press lands on empty space, which starts a marquee instead of an anchor drag. Its box
    // spans x 300 to 700 and y 100 to 300, so anchor 0 at x = 200 stays out.
    drag(300, 100, 700, 300);  // encloses anchors 1 and 2 of the edited layer
    EXPECT_EQ(tool.selectedAnchors(), (SkorraAnchorIndexSet{1, 2}));
    // This box starts at x = 550 and holds only anchor 2, which leaves anchor 1 from the previous
    // selection.
    drag(550, 100, 700, 300, SkorraPenMods::option);  // Option takes anchors out
    EXPECT_EQ(tool.selectedAnchors(), SkorraAnchorIndexSet{1});

    // Enclosing another layer selects layers instead; Shift adds them.
    drag(650, 650, 850, 850, SkorraPenMods::shift);
    EXPECT_EQ(surface.selection, (std::vector<std::string>{edited.layerID, other.layerID}));
    // A layer that may not be selected is skipped.
    surface.selection = {edited.layerID};
    surface.nonSelectable = std::set<std::string>{other.layerID};
    drag(650, 650, 850, 850);
    // A marquee that encloses nothing selectable leaves the former selection alone, even without
    // Shift.
    EXPECT_EQ(surface.selection, std::vector<std::string>{edited.layerID});

    // A click on empty space clears the layer selection.
    tool.mouseDown(950, 950, 0);
    // The marquee is active from the press on, before any movement.
    EXPECT_TRUE(tool.marqueeActive());
    tool.mouseUp();
    EXPECT_TRUE(surface.selection.empty());
    // Counts the click alone: none of the marquees above went through a deselect.
    EXPECT_EQ(surface.deselects, 1);
}

TEST_F(SkorraPathEditControllerTest, AnimatedGeometryIsLockedAwayFromItsShapeKeyposes) {
    QVBezierPath layer = testing::strokedPath({{0.2f, 0.5f}, {0.8f, 0.5f}});
    QVBezierPath other = layer;
    other.moveAtIndex(1, {0.8f, 0.6f});
    QVLane lane = QVLane::laneWithKey(kSkorraShapeLaneKey, kSkorraShapeLaneKey);
    lane.valueType = kQVValueTypePosition;
    QVKeyPose first = QVKeyPose::keyposeAtTime(0.0, {});
    // The snapshots hold the geometry itself: the second anchor is at y = 0.5 in the first keypose
    // and at 0.6 in the second.
    first.geometrySnapshot = QVMorphSnapshotCapture(layer);
    QVKeyPose second = QVKeyPose::keyposeAtTime(1.0, {});
    second.geometrySnapshot = QVMorphSnapshotCapture(other);
    lane.keyposes = {first, second};
    // The lanes must be on the layer before edit moves it into the surface.
    SkorraTestSetLayerLanes(layer, {lane});
    edit(layer);

    surface.editFraction = 0.5;
    // Anchor 0 is at (200, 500) in both keyposes, so the miss comes from the lock between keyposes
    // and not from a moved anchor.
    EXPECT_EQ(tool.hitTest(200, 500), SkorraPathEditHit::nothing);
    EXPECT_FALSE(tool.removeAnchorsAtIndexes({0}));
    // On a keypose the edit goes into that keypose.
    surface.editFraction = 1.0;
    // At fraction 1 the second anchor is drawn at y = 0.6, so the press has to aim at 600, not at
    // the layer's own 0.5.
    drag(800, 600, 800, 700);
    EXPECT_NEAR(SkorraPathDrawnAtFraction(surface.stored[0], 1.0).pointAtIndex(1).position.y, 0.7f, 1e-6f);
    // The keypose at time 0 must not pick up the edit.
    EXPECT_NEAR(SkorraPathDrawnAtFraction(surface.stored[0], 0.0).pointAtIndex(1).position.y, 0.5f, 1e-6f);
}

TEST_F(SkorraPathEditControllerTest, DrawsOutlineHandlesAnchorsAndMarquee) {
    QVBezierPath layer = testing::strokedPath({{0.2f, 0.5f}, {0.5f, 0.5f}, {0.8f, 0.5f}});
    layer = withHandle(layer, 1, {0.1f, 0.0f});
    edit(layer);
    const SkorraAnchorIndexSet selected{1};
    SkorraPathEditOverlay overlay;
    // The overlay keeps a pointer, so the set must outlive the draw call.
    overlay.selectedAnchors = &selected;
    overlay.showMarquee = true;
    overlay.marqueeRect = {1, 2, 3, 4};
    SkorraDrawPathEditOSC(surface, surface.stored, surface.stored[0], overlay, 0, 1);
    // The two segments are recorded as one curve running from the first anchor to the last.
    ASSERT_EQ(surface.curves.size(), 1u);
    EXPECT_NEAR(surface.curves[0].front().x, 0.2f, 1e-6f);
    EXPECT_NEAR(surface.curves[0].back().x, 0.8f, 1e-6f);
    // Both belong to anchor 1; the plain corners add no handles.
    EXPECT_EQ(surface.handles.size(), 2u);
    ASSERT_EQ(surface.dots.size(), 3u);
    EXPECT_TRUE(surface.dots[1].active);
    EXPECT_FALSE(surface.dots[0].active);
    EXPECT_EQ(surface.marquees.size(), 1u);

    surface.clearDrawing();
    SkorraDrawLayerBoxOSC(surface, surface.stored, &surface.stored[0], 0, 1);
    ASSERT_EQ(surface.loops.size(), 1u);
    EXPECT_EQ(surface.loops[0].size(), 5u);
    // The path ends at x = 0.8, yet the box corner is at (1, 1): the box covers the whole object
    // space and does not follow the path's bounds.
    EXPECT_NEAR(surface.loops[0][2].x, 1.0f, 1e-6f);
    EXPECT_NEAR(surface.loops[0][2].y, 1.0f, 1e-6f);
    SkorraDrawLayerBoxOSC(surface, surface.stored, nullptr, 0, 1);
    // A null layer draws nothing, so the count stays at the loop from the call before.
    EXPECT_EQ(surface.loops.size(), 1u);
}

}  // namespace
}  // namespace vantrel
