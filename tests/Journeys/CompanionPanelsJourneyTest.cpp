// The panels beside the inspector's values popover in fxviewer, used as a user uses them: the
// shader browser and the grading panel of the shader plug-in, the layer list of the drawing
// plug-in. Every press, drag, wheel turn and key goes through the X server, so the popover's hold
// on the pointer (or its lack of one) stands between the input and the panels as it does for a
// user; a picture comes from another program by drag and drop.
#include "tests/Journeys/ViewerJourney.hpp"

#include <nlohmann/json.hpp>

#include <fstream>

#include "Platform/Foundation/Base64.hpp"
#include "VantrelKit/QVBezierPath.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVTimeline.hpp"
#include "tests/Support/TinyPng.hpp"

namespace vantrel {
namespace {

using namespace testing;

constexpr int kUIStateParameter = 201;
constexpr int kLayerParameter = 211;
// The drawing tools' values in the UI state's "tool".
constexpr int kRectangleTool = 103;
constexpr int kEllipseTool = 104;

// A hue ring whose "Balance" puck drives Temperature along x and Tint along y, and a light ring
// with "Lift"; the frame is the two values as colours, so any move of the puck shows.
constexpr const char* kGradeShader = R"(// #template color-transform
// #color-surface ring=hue xaxis="Cool,Warm" yaxis="Green,Magenta"
// #color-surface ring=light
// #float label="Temperature" surface="x:1 hue" puck="Balance" min=-1 max=1 default=0
uniform float uTemp;
// #float label="Tint" surface="y:1 hue" puck="Balance" min=-1 max=1 default=0
uniform float uTint;
// #float label="Lift" surface="y:1 light" puck="Lift" min=-1 max=1 default=0
uniform float uLift;
void mainImage(out vec4 c, in vec2 p) { c = vec4(0.5 + 0.5 * uTemp, 0.5 + 0.5 * uTint, 0.5 + 0.5 * uLift, 1.0); }
)";

// Opens the values popover with the Values button; returns the panel beside it by its name.
UiWidget openValues(ProgramApp& app, const std::string& panelName) {
    app.click({.objectName = "QVConstantsButton"});
    app.waitForWidget({.className = "QVStaticValuesEditor"});
    return app.waitForWidget({.objectName = panelName});
}

bool popoverOpen(ProgramApp& app) { return app.widget({.className = "QVStaticValuesEditor"}).has_value(); }

void waitUntilClosed(ProgramApp& app, const std::string& panelName) {
    app.waitForNoWidget({.className = "QVStaticValuesEditor"});
    app.waitForNoWidget({.objectName = panelName});
}

// A press on the viewer's frame, outside the popover and its panels, closes them all.
void closeByPressingOutside(ProgramApp& app, const std::string& panelName) {
    app.click(app.waitForWidget({.className = "ViewerCanvas"}).rect.at(0.2, 0.8));
    waitUntilClosed(app, panelName);
}

// The value of a lane of the stored timeline at its first keypose; nothing while the lane has none.
std::optional<double> laneValue(ViewerJourney& viewer, const std::string& key) {
    const auto timeline = QVTimeline::timelineFromJSON(viewer.textParameter(kQVTimelineParameterID));
    const QVLane* lane = timeline ? timeline->laneWithKey(key) : nullptr;
    if (lane == nullptr || lane->keyposes.empty() || lane->keyposes.front().values.empty()) return std::nullopt;
    return lane->keyposes.front().values.front();
}

// A shader the user saved to the library, as the library keeps it on disk.
void saveToLibrary(const UserFolders& folders, const std::string& name, const std::string& category,
                   const std::string& image) {
    const auto entry = folders.data() / "Vantrel" / "Shaders" / name;
    std::filesystem::create_directories(entry);
    std::ofstream(entry / "metadata.json")
        << nlohmann::json{{"id", name}, {"name", name}, {"category", category}, {"version", 1}}.dump();
    std::ofstream(entry / "image.glsl") << image;
}

// The card of a library entry in the shader browser, by its name.
UiWidget browserCard(ProgramApp& app, const std::string& name) {
    UiWidget card;
    app.waitUntil("the browser to show the card \"" + name + "\"", [&] {
        const UiSnapshot shown = app.widgets();
        const UiWidget* field = shown.find({.className = "QVInlineRenameField", .text = name, .insideClass = "LumethCard"});
        if (field != nullptr) card = shown.widgets[std::size_t(field->parent)];
        return field != nullptr;
    });
    return card;
}

// The grading shader, saved earlier, loaded from the browser's card: the grading panel joins it.
void loadGradingShaderFromTheBrowser(ViewerJourney& viewer) {
    ProgramApp& app = viewer.app();
    saveToLibrary(viewer.folders(), "Graded", "color-transform", kGradeShader);
    openValues(app, "BrowserCompanionPanel");
    app.click(browserCard(app, "Graded").rect.at(0.5, 0.3));
    app.waitUntil("the grading shader to be loaded", [&] {
        return viewer.textParameter(kQVTimelineParameterID).find("Balance") != std::string::npos;
    });
}

TEST(CompanionPanelsJourney, TheShaderBrowserTakesTypingTheWheelAndACardThatLoads) {
    ViewerJourney viewer(LUMETH_PLUGIN_MODULE);
    ProgramApp& app = viewer.app();
    openValues(app, "BrowserCompanionPanel");

    // A search typed into the browser's field reaches it, with the popover still open.
    app.click({.className = "LumethSearchField"});
    app.type("fra");
    app.waitUntil("the search field to hold what was typed",
                  [&] { return app.waitForWidget({.className = "LumethSearchField"}).shownText() == "fra"; });
    EXPECT_TRUE(popoverOpen(app));
    app.scroll(app.waitForWidget({.objectName = "BrowserCompanionPanel"}).center(), -3);
    EXPECT_TRUE(popoverOpen(app));

    // A click on the "Frame" card loads that shader: the stored timeline and the frame change.
    const UiWidget card = browserCard(app, "Frame");
    const std::string timelineBefore = viewer.textParameter(kQVTimelineParameterID);
    const ScreenImage frameBefore = viewer.frame();
    app.click(card.rect.at(0.5, 0.3));
    app.waitUntil("the card's shader to be loaded",
                  [&] { return viewer.textParameter(kQVTimelineParameterID) != timelineBefore; });
    viewer.waitForFrameChange(frameBefore, "the loaded shader to be rendered");
    EXPECT_TRUE(popoverOpen(app));

    // The press outside closes the popover and the panel and goes no further: no undo step.
    const std::size_t steps = viewer.undoStepCount();
    closeByPressingOutside(app, "BrowserCompanionPanel");
    EXPECT_EQ(viewer.undoStepCount(), steps);

    // Escape in the panel, once its field has let go of it, closes both too.
    openValues(app, "BrowserCompanionPanel");
    app.click({.className = "LumethSearchField"});
    app.key("Escape");  // ends the field's editing
    EXPECT_TRUE(popoverOpen(app));
    app.key("Escape");
    waitUntilClosed(app, "BrowserCompanionPanel");
}

TEST(CompanionPanelsJourney, AGradingPuckDraggedWarmsTheFrame) {
    ViewerJourney viewer(LUMETH_PLUGIN_MODULE);
    ProgramApp& app = viewer.app();
    loadGradingShaderFromTheBrowser(viewer);
    app.waitForWidget({.objectName = "QVFloatingPanel"});
    const UiWidget wheel = app.waitForWidget({.className = "LumethSurfaceCircleView"});
    const ScreenImage frameBefore = viewer.frame();

    // The Balance puck dragged from the wheel's centre to the right: warmer.
    app.drag(wheel.center(), {wheel.center().x + wheel.rect.width / 4, wheel.center().y});
    app.waitUntil(
        "Temperature to rise", [&] { return laneValue(viewer, "uTemp").value_or(0) > 0.1; },
        [&] { return viewer.textParameter(kQVTimelineParameterID); });
    viewer.waitForFrameChange(frameBefore, "the warmer frame to be rendered");
    EXPECT_TRUE(popoverOpen(app));

    closeByPressingOutside(app, "QVFloatingPanel");
}

// The header's side panel switch, off: the Values popover opens without the browser (the compact
// editor), and with the host viewer's controls hidden the grading panel offers no pick, which
// would have nowhere to land. On again: the browser and the pick are back.
TEST(CompanionPanelsJourney, TheSidePanelSwitchLeavesThePanelsOutAndBringsThemBack) {
    ViewerJourney viewer(LUMETH_PLUGIN_MODULE);
    ProgramApp& app = viewer.app();
    loadGradingShaderFromTheBrowser(viewer);
    app.waitForWidget({.objectName = "LumethPickButton"});
    closeByPressingOutside(app, "BrowserCompanionPanel");

    app.click({.objectName = "QVOSCVisibilityButton"});
    const UiWidget menu = app.waitForWidget({.className = "QMenu", .inPopup = true});
    const auto showControls = menu.item("Show On-Screen Controls");
    ASSERT_TRUE(showControls.has_value());
    app.click(showControls->rect.center());
    app.waitForNoWidget({.className = "QMenu", .inPopup = true});

    const WidgetQuery sidePanelSwitch{.objectName = "QVSidebarToggle"};
    app.click(sidePanelSwitch);
    app.waitUntil("the switch to show the side panel off",
                  [&] { return app.waitForWidget(sidePanelSwitch).checked == false; });
    app.click({.objectName = "QVConstantsButton"});
    app.waitForWidget({.className = "QVStaticValuesEditor"});
    app.waitForWidget({.className = "LumethSurfaceCircleView"});
    EXPECT_FALSE(app.widget({.objectName = "BrowserCompanionPanel"}).has_value());
    app.waitForNoWidget({.objectName = "LumethPickButton"});
    closeByPressingOutside(app, "QVFloatingPanel");

    app.click(sidePanelSwitch);
    app.waitUntil("the switch to show the side panel on",
                  [&] { return app.waitForWidget(sidePanelSwitch).checked == true; });
    openValues(app, "BrowserCompanionPanel");
    app.waitForWidget({.objectName = "LumethPickButton"});
}

struct ShownLayers {
    std::vector<QVBezierPath> layers;
    std::string selectedLayerID;

    const QVBezierPath* named(const std::string& name) const {
        for (const QVBezierPath& layer : layers) {
            if (layer.name == name) return &layer;
        }
        return nullptr;
    }
};

ShownLayers shownLayers(ViewerJourney& viewer) {
    ShownLayers shown;
    if (const auto blob = Base64::decode(viewer.textParameter(kLayerParameter))) {
        shown.layers = QVBezierPath::pathsFromBlob(*blob).value_or(std::vector<QVBezierPath>{});
    }
    const auto state = nlohmann::json::parse(viewer.textParameter(kUIStateParameter), nullptr, false);
    if (state.is_object()) shown.selectedLayerID = state.value("selectedLayerID", "");
    return shown;
}

// The layer list's row that names a layer, and its lock button.
struct ListRow {
    UiWidget row;
    UiWidget lock;
};

ListRow listRow(ProgramApp& app, const std::string& name) {
    ListRow found;
    app.waitUntil("the layer list to show a row \"" + name + "\"", [&] {
        const UiSnapshot shown = app.widgets();
        const UiWidget* label = shown.find({.objectName = "name", .text = name, .insideClass = "SkorraLayerRow"});
        if (label == nullptr) return false;
        found.row = shown.widgets[std::size_t(label->parent)];
        found.lock = {};
        for (const UiWidget* lock : shown.all({.objectName = "lock"})) {
            if (lock->parent == found.row.index) found.lock = *lock;
        }
        // A row the list has just rebuilt is used once it is laid out: its lock button inside it.
        return found.lock.index >= 0 && found.row.rect.contains(found.lock.center()) &&
               found.row.rect.width > 4 * found.lock.rect.width;
    });
    return found;
}

TEST(CompanionPanelsJourney, TheLayerListSelectsLocksAndTakesAPictureFromAnotherProgram) {
    ViewerJourney viewer(SKORRA_PLUGIN_MODULE);
    ProgramApp& app = viewer.app();
    // A rectangle and an ellipse drawn with the viewer's tools, chosen with their keys (the
    // toolbar's "^B" and "^G": the control key of the editing host's keyboard, Super here). The
    // keys go to the frame once a click gave it the keyboard.
    const ScreenRect frame = app.waitForWidget({.className = "ViewerCanvas"}).rect;
    const auto chooseTool = [&](const char* letter, int tool) {
        app.waitUntil(std::string("the tool of key ") + letter + " to be chosen", [&] {
            app.click(frame.at(0.9, 0.9));
            app.key(letter, {.super = true});
            const auto state = nlohmann::json::parse(viewer.textParameter(kUIStateParameter), nullptr, false);
            return state.is_object() && state.value("tool", 0) == tool;
        });
    };
    chooseTool("b", kRectangleTool);
    app.drag(frame.at(0.2, 0.3), frame.at(0.4, 0.6));
    chooseTool("g", kEllipseTool);
    app.drag(frame.at(0.6, 0.3), frame.at(0.8, 0.6));
    app.waitUntil("two layers to be drawn", [&] { return shownLayers(viewer).layers.size() == 2; });
    const ShownLayers drawn = shownLayers(viewer);
    ASSERT_NE(drawn.named("Ellipse"), nullptr);
    const std::string ellipseID = drawn.named("Ellipse")->layerID;

    openValues(app, "LayerListCompanionPanel");
    // A row clicked selects its layer; the popover stays open.
    app.click(listRow(app, "Ellipse").row.rect.at(0.5, 0.5));
    app.waitUntil("the ellipse to be selected", [&] { return shownLayers(viewer).selectedLayerID == ellipseID; });
    EXPECT_TRUE(popoverOpen(app));

    // The lock is written into the layer and holds through closing and opening the popover.
    app.click(listRow(app, "Rectangle").lock.center());
    const auto rectangleLocked = [&] {
        const ShownLayers shown = shownLayers(viewer);
        return shown.named("Rectangle") != nullptr && shown.named("Rectangle")->locked;
    };
    app.waitUntil("the rectangle to be locked", rectangleLocked);
    EXPECT_TRUE(popoverOpen(app));

    // A picture dragged in from another program (this test) becomes a layer of its own.
    TemporaryFolder folder;
    const auto picture = folder / "Dropped.png";
    writeTinyPng(picture, 2, 2, std::vector<std::uint8_t>(16, 200));
    // Dropped below the rows, in the list's well.
    const ScreenRect list = app.waitForWidget({.objectName = "LayerListCompanionPanel"}).rect;
    EXPECT_EQ(dragFilesTo(journeyInput(), {picture}, list.at(0.5, 0.7)), Qt::CopyAction);
    app.waitUntil("the picture to become a layer", [&] { return shownLayers(viewer).named("Dropped") != nullptr; });
    EXPECT_TRUE(popoverOpen(app));

    closeByPressingOutside(app, "LayerListCompanionPanel");
    openValues(app, "LayerListCompanionPanel");
    listRow(app, "Rectangle");
    EXPECT_TRUE(rectangleLocked());
}

}  // namespace
}  // namespace vantrel
