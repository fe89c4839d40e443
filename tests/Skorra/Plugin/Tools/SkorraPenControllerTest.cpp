#include "Skorra/Plugin/Tools/SkorraPenController.hpp"

#include <gtest/gtest.h>

#include <set>

#include "Platform/Graphics/VectorCanvas.hpp"
#include "Skorra/Plugin/Tools/SkorraMarqueeWalk.hpp"
#include "Skorra/Plugin/Tools/SkorraPenCursor.hpp"
#include "tests/Skorra/Plugin/Tools/SkorraToolsFixture.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

using nlohmann::json;
using testing::RecordingPenSurface;
using testing::ScriptedClock;

// A pen session on a 1000 x 500 drawing area (aspect 2): events in surface units.
class SkorraPenControllerTest : public ::testing::Test {
protected:
    SkorraPenControllerTest() {
        surface.penActive = true;
        pen.setClock(clock.function());
    }

    void click(double x, double y, double seconds = 1) {
        pen.mouseDown(x, y, 0);
        pen.mouseUp();
        clock.now += seconds;
    }
    void drag(double x, double y, double dx, double dy, std::uint64_t mods = 0) {
        pen.mouseDown(x, y, mods);
        pen.mouseDragged(x + dx, y + dy, mods);
        pen.mouseUp();
        clock.now += 1;
    }
    json points() const { return surface.stored.empty() ? json() : testing::layerJSON(surface.stored[0])["points"]; }

    testing::TemporaryFolder runtimeFolder;
    testing::ScopedEnvironment runtime{"XDG_RUNTIME_DIR", runtimeFolder.path().string()};
    RecordingPenSurface surface{1000, 500};
    ScriptedClock clock;
    SkorraPenController pen{surface};
};

TEST_F(SkorraPenControllerTest, TheSecondClickCreatesASelectedRedPath) {
    click(100, 100);
    EXPECT_TRUE(surface.stored.empty());
    EXPECT_TRUE(pen.active());
    EXPECT_EQ(pen.inProgressPointCount(), 1u);
    click(500, 100);
    ASSERT_EQ(surface.stored.size(), 1u);
    EXPECT_EQ(testing::layerJSON(surface.stored[0]), json::parse(R"({"name":"Pen Path","closed":false,
        "stroke":[true,20.0,1.0,0.0,0.0],"points":[[0.1,0.2,0],[0.5,0.2,0]]})"));
    EXPECT_EQ(surface.selection, std::vector<std::string>{surface.stored[0].layerID});
    EXPECT_EQ(surface.undoSteps, 1);

    click(500, 400);
    EXPECT_EQ(points(), json::parse("[[0.1,0.2,0],[0.5,0.2,0],[0.5,0.8,0]]"));
    EXPECT_EQ(pen.inProgressPointCount(), 3u);
    EXPECT_EQ(surface.undoSteps, 2);
}

TEST_F(SkorraPenControllerTest, DraggingPastTheDeadZonePullsOutHandles) {
    struct Case {
        const char* name;
        double dx, dy;
        std::uint64_t mods;
        json first;
    };
    const Case cases[] = {
        {"five units stay a corner", 3, 4, 0, json::parse("[0.1,0.2,0]")},
        {"seven units mirror the handles", 7, 0, 0, json::parse("[0.1,0.2,1,-0.007,0.0,0.007,0.0]")},
        {"control gives only the out-handle", 0, 10, SkorraPenMods::control,
         json::parse("[0.1,0.2,1,0.0,0.0,0.0,0.02]")},
        {"shift locks the longer screen axis", 20, 8, SkorraPenMods::shift,
         json::parse("[0.1,0.2,1,-0.02,0.0,0.02,0.0]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        surface.stored.clear();
        drag(100, 100, c.dx, c.dy, c.mods);
        click(500, 100);
        EXPECT_EQ(points()[0], c.first);
        pen.keyDown(13);
    }
}

TEST_F(SkorraPenControllerTest, ClickingAnEndClosesOrFinishesThePath) {
    click(100, 100);
    click(500, 100);
    click(500, 400);
    // Clicking the first anchor and dragging shapes the closing curve.
    pen.mouseDown(102, 101, 0);
    pen.mouseDragged(102, 141, 0);
    pen.mouseUp();
    EXPECT_FALSE(pen.active());
    EXPECT_EQ(testing::layerJSON(surface.stored[0])["closed"], true);
    EXPECT_EQ(points()[0], json::parse("[0.1,0.2,1,0.0,-0.08,0.0,0.08]"));

    // Clicking the last anchor finishes without adding one; the next click starts a new path.
    surface.stored.clear();
    surface.selection.clear();
    click(100, 100);
    click(500, 100);
    click(503, 104);
    EXPECT_FALSE(pen.active());
    EXPECT_EQ(points().size(), 2u);
}

TEST_F(SkorraPenControllerTest, ADoubleClickFinishesWithoutAnAnchor) {
    surface.gridSnap = true;
    surface.gridStep = 100;
    click(100, 100);
    click(400, 100);
    // Snapping puts the anchor at (300, 300), so the clicks are not on it: only the double click ends.
    click(330, 330, 0.1);
    click(332, 331);
    EXPECT_FALSE(pen.active());
    EXPECT_EQ(points(), json::parse("[[0.1,0.2,0],[0.4,0.2,0],[0.3,0.6,0]]"));
}

TEST_F(SkorraPenControllerTest, EscapeDiscardsOnlyAPathBegunInTheRun) {
    click(100, 100);
    click(500, 100);
    click(500, 400);
    EXPECT_TRUE(pen.keyDown(27));
    EXPECT_TRUE(surface.stored.empty());
    EXPECT_FALSE(pen.keyDown(27));  // no run: not handled

    surface.stored = {testing::strokedPath({{0.2f, 0.5f}, {0.6f, 0.5f}})};
    surface.selection = {surface.stored[0].layerID};
    click(600, 250);  // resumes at the last anchor
    click(700, 400);
    EXPECT_TRUE(pen.keyDown(27));
    EXPECT_EQ(points(), json::parse("[[0.2,0.5,0],[0.6,0.5,0],[0.7,0.8,0]]"));
}

TEST_F(SkorraPenControllerTest, ResumesTheSelectedOpenPathFromEitherEnd) {
    surface.stored = {testing::strokedPath({{0.2f, 0.5f}, {0.4f, 0.5f}, {0.6f, 0.5f}})};
    surface.selection = {surface.stored[0].layerID};
    // Near the first anchor: the path is turned around and drawing continues from there.
    click(203, 252);
    click(100, 350);
    EXPECT_EQ(points(), json::parse("[[0.6,0.5,0],[0.4,0.5,0],[0.2,0.5,0],[0.1,0.7,0]]"));
    EXPECT_EQ(surface.stored.size(), 1u);
    pen.keyDown(13);

    // A closed path, or one without a stroke, is not resumed: the click starts a new path.
    surface.stored[0].setClosed(true);
    click(100, 350);
    EXPECT_EQ(surface.stored.size(), 1u);
    EXPECT_EQ(pen.inProgressPointCount(), 1u);
}

TEST_F(SkorraPenControllerTest, NeverExtendsALockedPath) {
    surface.stored = {testing::strokedPath({{0.2f, 0.5f}, {0.4f, 0.5f}})};
    surface.stored[0].locked = true;
    const QVBezierPath locked = surface.stored[0];
    surface.selection = {locked.layerID};
    // Its ends show no hint and take no click: drawing there begins a new path beside it.
    pen.mouseMoved(403, 252);
    pen.draw();
    EXPECT_TRUE(surface.warnDots.empty());
    click(403, 252);
    click(600, 350);
    ASSERT_EQ(surface.stored.size(), 2u);
    const auto kept = std::find_if(surface.stored.begin(), surface.stored.end(),
                                   [&](const QVBezierPath& layer) { return layer.layerID == locked.layerID; });
    ASSERT_NE(kept, surface.stored.end());
    EXPECT_EQ(testing::layerJSON(*kept), testing::layerJSON(locked));
}

TEST_F(SkorraPenControllerTest, ARunEndsWhenItsContextGoes) {
    click(100, 100);
    click(500, 100);
    const std::string id = surface.stored[0].layerID;
    pen.confirmIfContextLost();  // its layer is shown selected
    surface.selection = {"other"};
    pen.confirmIfContextLost();
    EXPECT_FALSE(pen.active());

    // Switching to another tool keeps what was stored.
    click(100, 300);
    click(500, 300);
    surface.penActive = false;
    pen.confirmIfContextLost();
    EXPECT_FALSE(pen.active());
    EXPECT_EQ(surface.stored.size(), 2u);

    // A layer deleted elsewhere ends the run on the next draw.
    surface.penActive = true;
    click(100, 450);
    click(500, 450);
    surface.stored.erase(surface.stored.begin());
    pen.draw();
    EXPECT_FALSE(pen.active());
}

TEST_F(SkorraPenControllerTest, DrawsTheRubberBandHandlesAndHints) {
    surface.gridSnap = true;
    click(100, 100);
    pen.mouseDown(500, 100, 0);
    pen.mouseDragged(550, 100, 0);
    surface.clearDrawing();
    pen.draw();
    ASSERT_EQ(surface.curves.size(), 1u);
    EXPECT_EQ(surface.curves[0].size(), 25u);  // from the first anchor to the pending one
    EXPECT_EQ(surface.handles.size(), 2u);     // the pending anchor's pair
    ASSERT_EQ(surface.dots.size(), 2u);
    EXPECT_TRUE(surface.dots[1].active);
    pen.mouseUp();

    // Hovering the first anchor of a path highlights it; the grid shows a ghost at the cursor.
    pen.mouseMoved(104, 98);
    surface.clearDrawing();
    pen.draw();
    ASSERT_EQ(surface.dots.size(), 3u);
    EXPECT_TRUE(surface.dots[0].ghost);
    EXPECT_TRUE(surface.dots[1].hovered);
    EXPECT_EQ(pen.cursorKindAt(104, 98), 1);
    EXPECT_EQ(pen.cursorKindAt(300, 300), 0);

    // With no run, hovering an end of the selected open path shows the resume hint.
    pen.keyDown(13);
    pen.mouseMoved(505, 102);
    surface.clearDrawing();
    pen.draw();
    EXPECT_EQ(surface.warnDots.size(), 1u);
}

TEST(SkorraPenMarqueeWalk, WalksDashesAndGapsOnPixelCentres) {
    struct Piece {
        bool dash;
        double sx, sy, ex, ey;
    };
    std::vector<Piece> pieces;
    const SkorraMarqueePiece record = [&](bool dash, double sx, double sy, double ex, double ey) {
        pieces.push_back({dash, sx, sy, ex, ey});
    };
    // A flat rectangle has only its two horizontal edges.
    SkorraPenMarqueeWalk(record, 4, 2, {10.2, 5.7, 20, 0});
    ASSERT_EQ(pieces.size(), 14u);
    EXPECT_TRUE(pieces[0].dash);
    EXPECT_DOUBLE_EQ(pieces[0].sx, 10.5);
    EXPECT_DOUBLE_EQ(pieces[0].sy, 5.5);
    EXPECT_DOUBLE_EQ(pieces[0].ex, 14.5);
    EXPECT_FALSE(pieces[1].dash);
    EXPECT_DOUBLE_EQ(pieces[6].ex, 30.5);  // the last piece stops at the corner

    pieces.clear();
    SkorraPenMarqueeWalk(record, 1, 1, {0, 0, std::numeric_limits<double>::infinity(), 5});
    EXPECT_TRUE(pieces.empty());
    SkorraPenMarqueeWalk(record, 0, 0, {0, 0, 100, 100});
    EXPECT_EQ(pieces.size(), 4096u);  // lengths that never advance still stop
}

TEST(SkorraPenCursor, EveryRoleHasAPictureOfItsOwnAroundItsHotSpot) {
    std::set<std::filesystem::path> files;
    for (int role = 0; role <= 3; ++role) {
        SCOPED_TRACE(role);
        const auto picture = SkorraPenCursorForRole(role).picture();
        ASSERT_TRUE(picture);
        const auto image = readPNGImage(picture->file);
        ASSERT_TRUE(image) << picture->file;
        EXPECT_EQ(image->width, 48u);
        EXPECT_EQ(image->height, 48u);
        // The tip is drawn where the pointer points.
        const auto px = static_cast<std::size_t>(picture->hotSpotX * picture->pixelsPerPoint);
        const auto py = static_cast<std::size_t>(picture->hotSpotY * picture->pixelsPerPoint) + 1;
        EXPECT_GT(image->rgba[(py * image->width + px) * 4 + 3], 0);
        files.insert(picture->file);
    }
    EXPECT_EQ(files.size(), 4u);
}

TEST(SkorraPenCursor, FallsBackToTheCrosshairWithoutPictures) {
    const SkorraPenCursor& close = SkorraPenCursorForRole(1);
    EXPECT_EQ(close.imageName, "PenCloseShape");
    EXPECT_EQ(close.hotSpotX, 10);
    EXPECT_EQ(SkorraPenCursorForRole(7).imageName, "Pen");
    EXPECT_EQ(SkorraPenCursorForRole(3).hotSpotX, 15);
}

}  // namespace
}  // namespace vantrel
