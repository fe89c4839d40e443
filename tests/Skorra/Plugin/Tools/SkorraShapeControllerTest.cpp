/*
 * Plays whole mouse gestures into a shape controller and checks what reaches the recording
 * surface: stored layers and selection after the release, curves and dots during the drag.
 * Coordinates go in as surface units and come out as fractions of the 1600 x 900 area, so x is
 * divided by 1600 and y by 900.
 */
#include "Skorra/Plugin/Tools/SkorraShapeController.hpp"

#include <gtest/gtest.h>

#include "tests/Skorra/Plugin/Tools/SkorraToolsFixture.hpp"

namespace vantrel {
namespace {

using nlohmann::json;
using testing::RecordingPenSurface;

// Copies of the surface's results, needed because the surface itself ends with dragShape.
struct Drawn {
    std::vector<QVBezierPath> layers;
    std::vector<std::string> selection;
};

// One drag on a 1600 x 900 drawing area.
Drawn dragShape(SkorraShapeKind kind, SkorraSurfacePoint from, SkorraSurfacePoint to, std::uint64_t mods) {
    RecordingPenSurface surface(1600, 900);
    // One layer exists beforehand, so a count of 2 means a shape was added and 1 means nothing
    // was. A new shape is expected in front, at index 0.
    surface.stored = {testing::strokedPath({{0.1f, 0.1f}, {0.2f, 0.2f}})};
    SkorraShapeController tool(surface);
    tool.setKind(kind);
    tool.mouseDown(from.x, from.y, mods);
    tool.mouseDragged(to.x, to.y, mods);
    tool.mouseUp();
    return {surface.stored, surface.selection};
}

TEST(SkorraShapeController, DragsOutRectanglesAndEllipses) {
    // Shift on 16:9: the object-space width is the height over 1.777..., square on screen.
    const Drawn square = dragShape(SkorraShapeKind::rectangle, {400, 300}, {700, 400}, SkorraPenMods::shift);
    ASSERT_EQ(square.layers.size(), 2u);
    // The drag is 300 by 100 and Shift raises the height to 300. The right edge is then 0.25 +
    // 300/1600 = 0.4375 and the bottom 300/900 + 300/900 = 0.6667.
    EXPECT_EQ(testing::layerJSON(square.layers[0]), json::parse(R"({"name":"Rectangle","closed":true,
        "stroke":[true,20.0,1.0,0.0,0.0],
        "points":[[0.25,0.3333,0],[0.4375,0.3333,0],[0.4375,0.6667,0],[0.25,0.6667,0]]})"));
    EXPECT_EQ(square.selection, std::vector<std::string>{square.layers[0].layerID});

    // Option and Shift: a circle centred on the click.
    const Drawn circle =
        dragShape(SkorraShapeKind::ellipse, {800, 450}, {710, 480}, SkorraPenMods::shift | SkorraPenMods::option);
    // The drag is 90 left and 30 down, so the longer side, 90, becomes the radius both ways. k is
    // the usual handle length, as a share of the radius, for a quarter circle drawn as one cubic
    // curve.
    const double rx = 90.0 / 1600, ry = 90.0 / 900, k = 0.5522847498307936;
    const QVBezierPath& ellipse = circle.layers[0];
    EXPECT_EQ(ellipse.name, "Ellipse");
    ASSERT_EQ(ellipse.count(), 4u);
    EXPECT_NEAR(ellipse.pointAtIndex(0).position.x, 0.5 + rx, 1e-6);
    EXPECT_NEAR(ellipse.pointAtIndex(1).position.y, 0.5 + ry, 1e-6);
    EXPECT_NEAR(ellipse.pointAtIndex(0).outHandle.y, k * ry, 1e-6);
    EXPECT_NEAR(ellipse.pointAtIndex(1).outHandle.x, -k * rx, 1e-6);
    EXPECT_EQ(ellipse.pointAtIndex(3).type, kQVPointTypeSmooth);
    EXPECT_TRUE(ellipse.closed());

    // A plain drag spans the two points whichever way it goes.
    const Drawn plain = dragShape(SkorraShapeKind::rectangle, {800, 450}, {640, 540}, 0);
    // The drag runs leftwards, yet point 0 is still the corner with the smallest x and y: 640/1600
    // = 0.4 and 450/900 = 0.5.
    EXPECT_EQ(testing::layerJSON(plain.layers[0])["points"][0], json::parse("[0.4,0.5,0]"));
    EXPECT_EQ(testing::layerJSON(plain.layers[0])["points"][2], json::parse("[0.5,0.6,0]"));
}

TEST(SkorraShapeController, AClickOrAFlatDragCreatesNothing) {
    struct Case {
        const char* name;
        SkorraSurfacePoint to;
    };
    for (const Case& c : {Case{"click", {800, 450}}, Case{"under three units", {802, 452}},
                          Case{"flat", {900, 450}}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dragShape(SkorraShapeKind::rectangle, {800, 450}, c.to, 0).layers.size(), 1u);
    }
}

TEST(SkorraShapeController, PreviewsTheShapeWhileDragging) {
    RecordingPenSurface surface(1600, 900);
    SkorraShapeController tool(surface);
    tool.setKind(SkorraShapeKind::ellipse);
    tool.mouseDown(100, 100, 0);
    tool.draw();
    EXPECT_TRUE(surface.curves.empty());  // not grown yet
    tool.mouseDragged(300, 300, 0);
    tool.draw();
    ASSERT_EQ(surface.curves.size(), 1u);
    EXPECT_EQ(surface.curves[0].size(), 97u);  // 4 x 24 samples, closed
    EXPECT_EQ(surface.dots.size(), 4u);
}

}  // namespace
}  // namespace vantrel
