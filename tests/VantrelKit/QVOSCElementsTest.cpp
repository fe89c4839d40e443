// Geometry, hit tests and drags of the on-screen control elements, on one frame placed at
// (100, 50)-(500, 350) on the canvas: 400 x 300 canvas pixels, so the shorter side is 300.
#include <gtest/gtest.h>

#include <cmath>

#include "VantrelKit/QVBoxOSC.hpp"
#include "VantrelKit/QVPointOSC.hpp"
#include "VantrelKit/QVPositionOSC.hpp"
#include "VantrelKit/QVRingOSC.hpp"
#include "VantrelKit/QVRotationOSC.hpp"
#include "VantrelKit/QVScaleOSC.hpp"

namespace vantrel {
namespace {

// One object unit spans 400 canvas pixels in x but 300 in y, so equal pixel moves on the two axes
// are different object distances.
QVOSCSpace frame(double backingScale = 1) { return {{100, 50}, {500, 350}, backingScale}; }

void expectPoint(FxOSCPoint actual, FxOSCPoint expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

TEST(QVOSCSpace, ConvertsBetweenObjectAndCanvas) {
    const QVOSCSpace space = frame();
    struct Case {
        FxOSCPoint object, canvas;
    };
    // The last case lies outside the frame and is not clamped: x is 100 - 0.5 x 400 = -100 and y
    // is 50 + 2 x 300 = 650.
    const Case cases[] = {{{0, 0}, {100, 50}}, {{1, 1}, {500, 350}}, {{0.5, 0.5}, {300, 200}}, {{-0.5, 2}, {-100, 650}}};
    for (const Case& c : cases) {
        expectPoint(space.canvasFromObject(c.object), c.canvas);
        expectPoint(space.objectFromCanvas(c.canvas), c.object);
    }
    EXPECT_DOUBLE_EQ(space.canvasMinDimension(), 300);
    EXPECT_NEAR(space.aspect(), 4.0 / 3.0, 1e-12);
    // A frame without area converts nothing instead of dividing by zero.
    const QVOSCSpace flat{{10, 10}, {10, 10}, 1};
    expectPoint(flat.objectFromCanvas({50, 50}), {0, 0});
    EXPECT_DOUBLE_EQ(flat.aspect(), 1);
}

TEST(QVLanePointMapping, StoresObjectPointsAsTheLaneAsks) {
    struct Case {
        const char* name;
        QVLanePointMapping mapping;
        FxOSCPoint object;
        std::vector<double> lane;
    };
    // Lane values are the object point times the scale, with y flipped first if asked. Percent
    // turns 0.254 into 25.4 and rounds it to 25, y down stores 1 - 0.75 = 0.25, and the limits
    // hold -50 at 0 and 150 at 100.
    const Case cases[] = {
        {"fractions", {}, {0.25, 0.75}, {0.25, 0.75}},
        {"percent", {100, false, -1e9, 1e9, true}, {0.254, 0.756}, {25, 76}},
        {"y down", {1, true}, {0.25, 0.75}, {0.25, 0.25}},
        {"limited", {100, false, 0, 100, false}, {-0.5, 1.5}, {0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lane = c.mapping.laneValues(c.object);
        // Fatal on a wrong count, since both elements are read next.
        ASSERT_EQ(lane.size(), 2u);
        EXPECT_NEAR(lane[0], c.lane[0], 1e-12);
        EXPECT_NEAR(lane[1], c.lane[1], 1e-12);
    }
    expectPoint(QVLanePointMapping{1, true}.objectPoint({0.25, 0.25}), {0.25, 0.75});
    // A lane with a single value uses it for both axes, 40 / 100 = 0.4, and an empty lane gives
    // the origin.
    expectPoint(QVLanePointMapping{100}.objectPoint({40}), {0.4, 0.4});
    expectPoint(QVLanePointMapping{}.objectPoint({}), {0, 0});
}

TEST(QVPointOSC, HitsWithinARadiusThatKeepsItsSizeOnScreen) {
    const QVPointOSC point;
    struct Case {
        const char* name;
        double backing;
        FxOSCPoint mouse;
        bool hit;
    };
    // The reach is a true distance, not a square: (6, 6) is about 8.5 pixels away and hits, while
    // (7, 7) is about 9.9 and misses. With a backing scale of 2 even 17 pixels is within reach.
    const Case cases[] = {
        {"centre", 1, {300, 200}, true},
        {"at the radius", 1, {309, 200}, true},
        {"past the radius", 1, {309.5, 200}, false},
        {"doubled screen reaches twice as far", 2, {317, 200}, true},
        {"diagonal inside", 1, {306, 206}, true},
        {"diagonal outside", 1, {307, 207}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(point.hitTest(c.mouse, {300, 200}, frame(c.backing)), c.hit);
    }
}

TEST(QVPointOSC, DragKeepsThePressOffsetAndShiftLocksTheAxis) {
    const QVOSCSpace space = frame();
    QVPointOSC point;
    // Without a drag the pointer's own object point.
    expectPoint(point.dragTo({300, 200}, FxModifierKeys::none, space), {0.5, 0.5});
    // Pressed 4 pixels right of a knob at the centre: the knob stays 4 pixels left of the pointer.
    point.beginDrag({304, 200}, {0.5, 0.5}, space);
    // Taking off the 4 pixel press offset leaves (340, 230), which is 240 / 400 = 0.6 in x and 180
    // / 300 = 0.6 in y.
    expectPoint(point.dragTo({344, 230}, FxModifierKeys::none, space), {0.6, 0.6});
    // Shift: moved further in x on screen (40 px against 30 px), so y stays.
    expectPoint(point.dragTo({344, 230}, FxModifierKeys::shift, space), {0.6, 0.5});
    // Now y leads, 60 pixels against 10, so x keeps its value from the press and y becomes 210 /
    // 300 = 0.7.
    expectPoint(point.dragTo({314, 260}, FxModifierKeys::shift, space), {0.5, 0.7});
    point.endDrag();
    EXPECT_FALSE(point.isDragging());
}

TEST(QVRingOSC, HitsOnlyTheOutline) {
    const QVOSCSpace space = frame();
    QVRingOSC ring;
    ring.setCenter({0.5, 0.5});  // canvas (300, 200)
    // Both radii are fractions of the shorter side, 300 pixels, so equal values draw a circle even
    // though the frame is wider than it is high.
    ring.setRadii(0.2, 0.1);     // 60 by 30 canvas pixels
    struct Case {
        const char* name;
        FxOSCPoint mouse;
        bool hit;
    };
    // The outline catches the pointer 5 pixels away but not 7, and the interior does not count, so
    // a press at the centre is left for other elements.
    const Case cases[] = {
        {"on the x radius", {360, 200}, true},  {"inside the band", {365, 200}, true},
        {"outside the band", {367, 200}, false}, {"on the y radius", {300, 230}, true},
        {"centre", {300, 200}, false},           {"far away", {450, 320}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ring.hitTest(c.mouse, space), c.hit);
    }
}

TEST(QVRingOSC, DragsRadiiLinkedOrApart) {
    const QVOSCSpace space = frame();
    QVRingOSC ring;
    ring.setCenter({0.5, 0.5});
    ring.setRadii(0.2, 0.1);
    ring.beginDrag({360, 200}, space);
    // Unlinked: each radius is the pointer's distance on its axis, over the shorter side.
    const auto [apartX, apartY] = ring.dragTo({390, 245}, false, space);
    // The pointer is 90 pixels from the centre in x and 45 in y, and over 300 that gives 0.3 and
    // 0.15.
    EXPECT_NEAR(apartX, 0.3, 1e-12);
    EXPECT_NEAR(apartY, 0.15, 1e-12);
    // Linked: the pointer at twice the press radius on x doubles both radii.
    const auto [linkedX, linkedY] = ring.dragTo({420, 200}, true, space);
    // The press was 60 pixels out and the pointer is now at 120, a factor of 2 that takes 0.2 to
    // 0.4 and 0.1 to 0.2 and so keeps the ring's proportions.
    EXPECT_NEAR(linkedX, 0.4, 1e-12);
    EXPECT_NEAR(linkedY, 0.2, 1e-12);
    // Lane values go through the ring curve and back.
    for (double value : {0.0, 0.5, 1.5, 2.0}) {
        EXPECT_NEAR(QVRingOSC::laneValueForRadius(QVRingOSC::radiusForLaneValue(value, 0, 2), 0, 2), value, 1e-12);
    }
    // A span that is not positive counts as 1.
    EXPECT_DOUBLE_EQ(QVRingOSC::radiusForLaneValue(0.5, 0, 0), QVRingOSC::radiusForLaneValue(0.5, 0, 1));
}

TEST(QVBoxOSC, NumbersItsHandlesRoundTheBox) {
    const FxOSCPoint topRight{0.8, 0.6}, bottomLeft{0.2, 0.4};
    // Numbering starts at the bottom left and runs counter-clockwise with y pointing up: even
    // numbers are corners, odd ones the middles of edges.
    const FxOSCPoint expected[8] = {{0.2, 0.4}, {0.5, 0.4}, {0.8, 0.4}, {0.8, 0.5},
                                    {0.8, 0.6}, {0.5, 0.6}, {0.2, 0.6}, {0.2, 0.5}};
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        expectPoint(QVBoxOSC::handlePositionForIndex(k, topRight, bottomLeft), expected[k]);
    }
    // The index just past the last handle gives the centre of the box.
    expectPoint(QVBoxOSC::handlePositionForIndex(8, topRight, bottomLeft), {0.5, 0.5});
}

TEST(QVBoxOSC, HitTestsHandlesBeforeTheBody) {
    const QVOSCSpace space = frame();
    QVBoxOSC box;
    box.setRect({0.25, 0.25, 0.75, 0.75});  // canvas (200, 125)-(400, 275)
    struct Case {
        const char* name;
        FxOSCPoint mouse;
        std::int32_t part;
    };
    // Part 0 is a miss and 1 the body, and handle k is part k + 2. Handles have some slack, so
    // (405, 120), about 7 pixels off its corner and outside the box, still hits it.
    const Case cases[] = {
        {"bottom-left corner", {200, 125}, 2}, {"bottom edge", {300, 127}, 3}, {"bottom-right", {405, 120}, 4},
        {"right edge", {400, 200}, 5},         {"top-right", {400, 275}, 6},    {"top edge", {300, 275}, 7},
        {"top-left", {200, 275}, 8},           {"left edge", {192, 200}, 9},    {"body", {250, 180}, 1},
        {"outside", {150, 200}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(box.hitTest(c.mouse, space), c.part);
    }
    // With the body switched off, a point inside the box counts as a miss.
    box.setBodyMoves(false);
    EXPECT_EQ(box.hitTest({250, 180}, space), 0);
    box.setHitPadding(10);
    // This point is 18 pixels left of the edge's handle, within reach only because of the added
    // padding.
    EXPECT_EQ(box.hitTest({182, 200}, space), 9);
}

TEST(QVBoxOSC, DragsEdgesCornersAndBody) {
    const QVOSCSpace space = frame();
    struct Case {
        const char* name;
        std::int32_t part;
        FxOSCPoint to;  // the pointer, pressed at the handle
        FxModifierKeys modifiers;
        bool allowsOutside;
        QVObjectRect expected;
    };
    const QVObjectRect start{0.25, 0.25, 0.75, 0.75};
    // A move of 40 pixels is 0.1 in x. Option mirrors it on the opposite edge. With shift the
    // corner grows 0.1 in x but only 0.05 in y, so the larger factor, 0.6 / 0.5 = 1.2, sets both
    // sides. The body would move by 0.5 but stops at the frame's edge with its width unchanged.
    const Case cases[] = {
        {"right edge out", 5, {440, 200}, FxModifierKeys::none, false, {0.25, 0.25, 0.85, 0.75}},
        {"top-right corner", 6, {440, 305}, FxModifierKeys::none, false, {0.25, 0.25, 0.85, 0.85}},
        {"right edge from the centre", 5, {440, 200}, FxModifierKeys::option, false, {0.15, 0.25, 0.85, 0.75}},
        {"corner keeping proportions", 6, {440, 290}, FxModifierKeys::shift, false, {0.25, 0.25, 0.85, 0.85}},
        {"edge past the other edge stops", 5, {100, 200}, FxModifierKeys::none, false,
         {0.25, 0.25, 0.25 + QVBoxOSC::kMinimumSize, 0.75}},
        {"edge kept in the frame", 5, {600, 200}, FxModifierKeys::none, false, {0.25, 0.25, 1, 0.75}},
        {"edge may leave the frame", 5, {600, 200}, FxModifierKeys::none, true, {0.25, 0.25, 1.25, 0.75}},
        {"body kept in the frame", 1, {500, 200}, FxModifierKeys::none, false, {0.5, 0.25, 1, 0.75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new box for each case keeps the result of one drag from becoming the start of the
        // next.
        QVBoxOSC box;
        box.setRect(start);
        box.setAllowsOutsideCanvas(c.allowsOutside);
        // Pressing exactly on the handle makes the press offset zero, so the expected edges follow
        // from the pointer alone. The helper takes the top-right corner first, then the
        // bottom-left.
        const FxOSCPoint press =
            c.part == 1 ? FxOSCPoint{300, 200}
                        : space.canvasFromObject(QVBoxOSC::handlePositionForIndex(c.part - 2, {0.75, 0.75}, {0.25, 0.25}));
        box.beginDrag(c.part, press, space);
        const QVObjectRect r = box.dragTo(c.to, c.modifiers, space);
        EXPECT_NEAR(r.minX, c.expected.minX, 1e-9);
        EXPECT_NEAR(r.minY, c.expected.minY, 1e-9);
        EXPECT_NEAR(r.maxX, c.expected.maxX, 1e-9);
        EXPECT_NEAR(r.maxY, c.expected.maxY, 1e-9);
    }
}

TEST(QVBoxOSC, CropModelRoundTrips) {
    const QVObjectRect rect{0.1, 0.2, 0.7, 0.9};
    // The model holds width, height and the centre's offset from the middle: 0.7 - 0.1 = 0.6, 0.9
    // - 0.2 = 0.7, 0.4 - 0.5 = -0.1, and 0.5 - 0.55 = -0.05 for y.
    const auto model = QVCropModelFromRect(rect);
    EXPECT_NEAR(model[0], 0.6, 1e-12);
    EXPECT_NEAR(model[1], 0.7, 1e-12);
    EXPECT_NEAR(model[2], -0.1, 1e-12);
    EXPECT_NEAR(model[3], -0.05, 1e-12);  // the centre is above the middle: offset y is measured downwards
    const QVObjectRect back = QVRectFromCropModel({model.begin(), model.end()});
    EXPECT_NEAR(back.minX, rect.minX, 1e-12);
    EXPECT_NEAR(back.maxY, rect.maxY, 1e-12);
    // An empty model stands for no crop, the full frame.
    EXPECT_EQ(QVRectFromCropModel({}), (QVObjectRect{0, 0, 1, 1}));
}

TEST(QVRotationOSC, HitsTheRingOfEachEnabledAxis) {
    const QVOSCSpace space = frame();
    QVRotationOSC rotation;  // centre (300, 200), radius 60
    rotation.setEnabledAxes(7);
    struct Case {
        const char* name;
        FxOSCPoint mouse;
        std::int32_t axis;
    };
    // The z ring is hit 60 pixels from the centre, while the x and y rings are hit just 18 pixels
    // out where they cross the vertical and horizontal axes. A miss is -1 because the hit result
    // is an axis number.
    const Case cases[] = {
        {"z ring right", {360, 200}, QVRotationOSC::z}, {"x ring top", {300, 218}, QVRotationOSC::x},
        {"y ring left", {282, 200}, QVRotationOSC::y},   {"centre", {300, 200}, -1},
        {"outside", {380, 200}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rotation.hitTestRing(c.mouse, space), c.axis);
    }
    // The axes are a bit mask, and 4 leaves out the x ring, so the point that hit it above now
    // misses.
    rotation.setEnabledAxes(4);
    EXPECT_EQ(rotation.hitTestRing({300, 218}, space), -1);
}

TEST(QVRotationOSC, DragTurnsUnwrappedAndSnapsWithShift) {
    const QVOSCSpace space = frame();
    QVRotationOSC rotation;
    // The press is at angle 0 with the value at 10, so each result below is 10 plus the angle
    // turned since the press.
    rotation.beginDrag(QVRotationOSC::z, {360, 200}, 10, space);
    // A quarter turn counter-clockwise, then on past the half turn: no jump at 180 degrees.
    EXPECT_NEAR(rotation.dragTo({300, 260}, FxModifierKeys::none, space), 100, 1e-9);
    EXPECT_NEAR(rotation.dragTo({240, 200}, FxModifierKeys::none, space), 190, 1e-9);
    EXPECT_NEAR(rotation.dragTo({300, 140}, FxModifierKeys::none, space), 280, 1e-9);
    // The pointer has gone once round and about 0.95 degrees further, so the value is near 370.95
    // and does not fall back to 10.95.
    EXPECT_NEAR(rotation.dragTo({360, 201}, FxModifierKeys::none, space), 10 + 360 + std::atan2(1, 60) * 180 / M_PI,
                1e-9);
    // Shift snaps the final value, not the turn: 370.95 goes to 375, a multiple of 15, although
    // the drag began at 10.
    EXPECT_NEAR(rotation.dragTo({360, 201}, FxModifierKeys::shift, space), 375, 1e-9);
    // The x ring follows vertical motion: 20 points up is 10 degrees.
    rotation.beginDrag(QVRotationOSC::x, {300, 218}, 0, space);
    // The 30 pixels to the right add nothing, and the 20 upwards count half a degree each.
    EXPECT_NEAR(rotation.dragTo({330, 238}, FxModifierKeys::none, space), 10, 1e-9);
    rotation.endDrag();
    EXPECT_EQ(rotation.dragAxis(), -1);
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

TEST(QVPositionOSC, HitsTheHandleBeforeItsPathAndFindsTheFractionAlongIt) {
    const QVOSCSpace space{{100, 50}, {500, 350}, 1};
    QVPositionOSC position("Position", "Position Path");
    position.setPosition({0.5, 0.5});                          // canvas (300, 200)
    position.setPath({{0.0, 0.5}, {0.5, 0.5}, {1.0, 0.5}});  // a line across the middle
    struct Case {
        const char* name;
        FxOSCPoint mouse;
        std::int32_t part;
    };
    // At (308, 200) the pointer is exactly on the path but within reach of the handle, which wins.
    // The path itself is hit 4 pixels away but not 7, and it does not extend past its last point
    // at x 500.
    const Case cases[] = {
        {"handle", {303, 203}, QVPositionOSC::kHandlePart},
        {"path near the handle is the handle", {308, 200}, QVPositionOSC::kHandlePart},
        {"path", {150, 204}, QVPositionOSC::kPathPart},
        {"off the path", {150, 207}, 0},
        {"past the path's end", {520, 200}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(position.hitTest(c.mouse, space), c.part);
    }
    // The fraction belongs to the nearest point on the path, so being 10 pixels off it does not
    // matter: (200 - 100) / 400 = 0.25. Beyond the end it stays at 1.
    EXPECT_NEAR(position.pathFractionAt({200, 210}, space), 0.25, 1e-12);
    EXPECT_NEAR(position.pathFractionAt({600, 200}, space), 1.0, 1e-12);
    position.setPath({});
    EXPECT_EQ(position.hitTest({150, 200}, space), 0);
    // Fraction 0 is a valid place, the start of the path, so having no path is reported as -1.
    EXPECT_EQ(position.pathFractionAt({150, 200}, space), -1);
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

TEST(QVScaleOSC, ScalesByTheCornersDistanceFromTheCentre) {
    const QVOSCSpace space{{100, 50}, {500, 350}, 1};
    QVScaleOSC scale("Scale");  // centre (300, 200), corners 50 points out at 100 %
    struct Case {
        const char* name;
        FxOSCPoint mouse;
        std::int32_t part;
    };
    // Corners count counter-clockwise from the bottom left, starting at 1 so that 0 can mean a
    // miss. Edge middles have no handle here.
    const Case cases[] = {
        {"bottom-left", {250, 150}, 1}, {"bottom-right", {355, 145}, 2}, {"top-right", {350, 250}, 3},
        {"top-left", {250, 250}, 4},    {"centre", {300, 200}, 0},       {"edge middle", {300, 250}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scale.hitTest(c.mouse, space), c.part);
    }
    scale.beginDrag(3, {350, 250}, space);
    // The scale is the pointer's distance from the centre over its distance at the press: twice as
    // far out takes 100 % to 200 %.
    EXPECT_NEAR(scale.dragTo({400, 300}, FxModifierKeys::none, space), 200, 1e-9);
    // 26 / 50 gives 52 %, measured from the press and not from the 200 % just returned. Shift then
    // snaps 52 to 50.
    EXPECT_NEAR(scale.dragTo({326, 226}, FxModifierKeys::none, space), 52, 1e-9);
    EXPECT_NEAR(scale.dragTo({326, 226}, FxModifierKeys::shift, space), 50, 1e-9);
    // At the centre the ratio is zero, and the lower limit keeps the scale from collapsing to
    // nothing.
    EXPECT_DOUBLE_EQ(scale.dragTo({300, 200}, FxModifierKeys::none, space), QVScaleOSC::kMinimumPercent);
    scale.setScalePercent(200);
    // The handles follow the scale: at 200 % the corners lie 100 pixels out, which puts the top
    // right at (400, 300).
    EXPECT_EQ(scale.hitTest({400, 300}, space), 3);
}

}  // namespace
}  // namespace vantrel
