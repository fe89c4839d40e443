// The drawing plug-in in fxviewer, used with the mouse and keyboard: a path drawn with the pen tool
// and a rectangle with the shape tool, both edited in the layer list beside the Values popover, and
// an SVG file dropped onto that list. What the user does must land in the layer parameter (211).
#include "tests/Journeys/ViewerJourney.hpp"

#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"

#include <QMimeData>

#include <algorithm>
#include <cmath>

namespace vantrel {
namespace {

using namespace testing;

std::vector<QVBezierPath> storedLayers(ViewerJourney& journey) {
    return SkorraLayerPathsFromParameterText(journey.textParameter(kSkorraLayerParameterID));
}

std::vector<std::string> layerNames(const std::vector<QVBezierPath>& layers) {
    std::vector<std::string> names;
    for (const QVBezierPath& layer : layers)
        names.push_back(layer.name);
    return names;
}

const QVBezierPath* layerNamed(const std::vector<QVBezierPath>& layers, const std::string& name) {
    const auto found =
        std::find_if(layers.begin(), layers.end(), [&](const QVBezierPath& layer) { return layer.name == name; });
    return found != layers.end() ? &*found : nullptr;
}

// How wide the layer's points (or its shape) reach, in layer space.
float width(const QVBezierPath& layer) {
    if (layer.shape)
        return std::abs(layer.shape->max.x - layer.shape->min.x);
    float left = 1e9f;
    float right = -1e9f;
    for (const QVBezierPoint& point : layer.points()) {
        left = std::min(left, point.position.x);
        right = std::max(right, point.position.x);
    }
    return right - left;
}

std::string namesText(const std::vector<QVBezierPath>& layers) {
    std::string text = "the layers are";
    for (const std::string& name : layerNames(layers))
        text += " \"" + name + "\"";
    return layers.empty() ? "there are no layers" : text;
}

// Waits until the stored layers satisfy the condition; says what they were when they do not.
void waitForLayers(ViewerJourney& journey, const std::string& what,
                   const std::function<bool(const std::vector<QVBezierPath>&)>& condition) {
    std::vector<QVBezierPath> layers;
    journey.app().waitUntil(
        what, [&] { return condition(layers = storedLayers(journey)); }, [&] { return namesText(layers); });
}

// The viewer gets the keyboard from a click on an empty corner of its canvas, and a tool from its
// shortcut: the toolbar's "^X" is the plug-in's Control key, which the viewer takes from Super.
void chooseTool(ProgramApp& viewer, const UiWidget& canvas, const char* letter) {
    viewer.click(canvas.rect.at(0.02, 0.98));
    viewer.key(letter, {.super = true});
}

// A layer-list row's name label, as the list shows it.
WidgetQuery rowNamed(const std::string& name) {
    return {.className = "QLabel", .objectName = "name", .text = name, .insideClass = "SkorraLayerListView"};
}

void drawPathAndRectangle(ViewerJourney& journey) {
    ProgramApp& viewer = journey.app();
    const UiWidget canvas = viewer.waitForWidget({.className = "ViewerCanvas"});
    const ScreenImage empty = journey.frame();

    // Two clicks set corner points; a drag sets the last point with handles, so the path curves.
    chooseTool(viewer, canvas, "x");
    viewer.click(canvas.rect.at(0.25, 0.35));
    viewer.click(canvas.rect.at(0.45, 0.3));
    viewer.drag(canvas.rect.at(0.6, 0.45), canvas.rect.at(0.7, 0.6));
    viewer.key("Return");
    waitForLayers(journey, "a curved pen path", [](const std::vector<QVBezierPath>& layers) {
        if (layers.size() != 1 || layers[0].count() < 3)
            return false;
        const QVBezierPoint last = layers[0].points().back();
        return std::hypot(last.outHandle.x - last.position.x, last.outHandle.y - last.position.y) > 0.01;
    });
    journey.waitForFrameChange(empty, "the path to show in the frame");

    chooseTool(viewer, canvas, "b");
    viewer.drag(canvas.rect.at(0.3, 0.65), canvas.rect.at(0.5, 0.85));
    waitForLayers(journey, "a rectangle above the path", [](const std::vector<QVBezierPath>& layers) {
        return layerNames(layers) == std::vector<std::string>{"Rectangle", "Pen Path"} && width(layers[0]) > 0.05;
    });
}

TEST(DrawingJourney, DrawsAPathAndARectangleThenEditsThemInTheLayerList) {
    ViewerJourney journey(SKORRA_PLUGIN_MODULE);
    ProgramApp& viewer = journey.app();
    drawPathAndRectangle(journey);
    const std::vector<QVBezierPath> drawn = storedLayers(journey);
    const std::string rectangle = drawn[0].name;
    const std::string path = drawn[1].name;
    const std::string pathID = drawn[1].layerID;

    // The layer list shows beside the Values popover, a row per layer, the newest on top.
    viewer.click({.objectName = "QVConstantsButton"});
    const UiWidget pathRow = viewer.waitForWidget(rowNamed(path));
    viewer.waitForWidget(rowNamed(rectangle));

    // Select the path by its row.
    viewer.click(pathRow.center());
    viewer.waitUntil("the path to be selected, the list still open", [&] {
        return viewer.widget(rowNamed(path)).has_value() &&
               journey.parameter(201).get<std::string>().find(pathID) != std::string::npos;
    });

    // Lock the path and hide the rectangle with the buttons of their rows.
    viewer.click({.objectName = "lock", .insideClass = "SkorraLayerRow", .nth = 1});
    waitForLayers(journey, "the path to be locked",
                  [&](const auto& layers) { return layerNamed(layers, path) && layerNamed(layers, path)->locked; });
    viewer.click({.objectName = "eye", .insideClass = "SkorraLayerRow", .nth = 0});
    waitForLayers(journey, "the rectangle to be hidden", [&](const auto& layers) {
        return layerNamed(layers, rectangle) && layerNamed(layers, rectangle)->hidden;
    });

    // Rename the path in place: a double click, the new name typed, Return.
    viewer.doubleClick(viewer.waitForWidget(rowNamed(path)).center());
    viewer.waitForWidget({.className = "QVInlineRenameField", .insideClass = "SkorraLayerListView"});
    viewer.key("a", {.control = true});
    viewer.type("Swoosh\n");
    waitForLayers(journey, "the path to be renamed", [&](const auto& layers) {
        return layerNames(layers) == std::vector<std::string>{rectangle, "Swoosh"};
    });

    // Drag the rectangle's row below the path's (the path is locked, and a locked row alone does
    // not move).
    const UiWidget renamed = viewer.waitForWidget(rowNamed("Swoosh"));
    const UiWidget top = viewer.waitForWidget({.className = "SkorraLayerRow", .nth = 0});
    viewer.drag(top.center(), renamed.rect.at(0.5, 0.9));
    waitForLayers(journey, "the path on top", [&](const auto& layers) {
        return layerNames(layers) == std::vector<std::string>{"Swoosh", rectangle};
    });

    // Delete the rectangle from the keyboard.
    viewer.click(viewer.waitForWidget(rowNamed(rectangle)).center());
    viewer.key("BackSpace");
    waitForLayers(journey, "the rectangle to be deleted",
                  [&](const auto& layers) { return layerNames(layers) == std::vector<std::string>{"Swoosh"}; });

    // A locked layer stays where it is when dragged in the viewer.
    viewer.key("Escape");
    const std::vector<QVBezierPoint> before = storedLayers(journey).at(0).points();
    const UiWidget canvas = viewer.waitForWidget({.className = "ViewerCanvas"});
    chooseTool(viewer, canvas, "v");
    viewer.drag(canvas.rect.at(0.45, 0.3), canvas.rect.at(0.55, 0.5));
    viewer.settle();
    EXPECT_EQ(storedLayers(journey).at(0).points(), before) << "the locked path moved";
}

TEST(DrawingJourney, DropsAnSVGFileOntoTheLayerList) {
    ViewerJourney journey(SKORRA_PLUGIN_MODULE);
    ProgramApp& viewer = journey.app();
    drawPathAndRectangle(journey);
    const ScreenImage before = journey.frame();

    viewer.click({.objectName = "QVConstantsButton"});
    const UiWidget list = viewer.waitForWidget({.className = "SkorraLayerDocView"});
    const Qt::DropAction action = dropFilesOn(viewer, {journeyTestData("Skorra/two-shapes.svg")},
                                              list.rect.at(0.5, 0.9), std::chrono::seconds(10));
    EXPECT_NE(action, Qt::IgnoreAction);

    // The file's two shapes come in as a group named after it, and draw.
    waitForLayers(journey, "the file's layers", [](const auto& layers) {
        const QVBezierPath* group = layerNamed(layers, "two-shapes");
        return layers.size() == 5 && group != nullptr && group->isGroup &&
               std::count_if(layers.begin(), layers.end(),
                             [&](const QVBezierPath& layer) { return layer.parentGroupID == group->groupID; }) == 2;
    });
    journey.waitForFrameChange(before, "the file's shapes to show in the frame");
}

}  // namespace
}  // namespace vantrel
