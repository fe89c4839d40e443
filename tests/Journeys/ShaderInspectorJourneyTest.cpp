// The shader plug-in's inspector in fxviewer, used with the mouse: the shader browser and the
// grading panel that open beside the Values popover, a value typed into it, and a library save from
// the detached window.
// What the user does must land in the stored timeline, the frame and the library folder.
#include "tests/Journeys/ViewerJourney.hpp"

#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVTimeline.hpp"

#include <QClipboard>
#include <QGuiApplication>

#include <filesystem>

namespace vantrel {
namespace {

using namespace testing;

// A grade with a hue wheel whose Balance puck moves Temperature and Tint and picks a target colour,
// and a light wheel for Lift.
constexpr const char* kGradeShader = R"(// #template color-transform
// #color-surface ring=hue xaxis="Cool,Warm" yaxis="Green,Magenta"
// #color-surface ring=light
// #float label="Temperature" surface="x:1 hue" puck="Balance" min=-1 max=1 default=0
uniform float uTemp;
// #float label="Tint" surface="y:1 hue" puck="Balance" min=-1 max=1 default=0
uniform float uTint;
// #float label="Lift" surface="y:1 light" puck="Lift" min=-1 max=1 default=0
uniform float uLift;
// #color label="Target" puck="Balance" pick=color default=#808080
uniform vec4 uTarget;
void mainImage(out vec4 c, in vec2 p) {
    c = texture(iChannel0, p / iResolution.xy) + vec4(uTemp, uTint, uLift, 0.0) * 0.5 * uTarget;
}
)";

const WidgetQuery kSearchField{.className = "LumethSearchField"};

TEST(ShaderInspectorJourney, SearchesTheBrowserPicksACardAndClosesBothWindowsWithAClickOutside) {
    ViewerJourney journey(LUMETH_PLUGIN_MODULE);
    ProgramApp& viewer = journey.app();
    const std::string plasma = storedShaderCode(journey);
    const ScreenImage before = journey.frame();

    viewer.click({.objectName = "QVConstantsButton"});
    viewer.click(kSearchField);
    viewer.waitUntil("the search field to take the keyboard", [&] {
        const auto search = viewer.widget(kSearchField);
        return search && search->focused;
    });

    // The search leaves the one card of that name; a click on it loads its shader.
    viewer.type("Frame");
    const WidgetQuery cardNames{.className = "QVInlineRenameField", .insideClass = "LumethBrowserView"};
    viewer.waitUntil("the search to leave the Frame card alone", [&] {
        const UiSnapshot snapshot = viewer.widgets();
        const auto shown = snapshot.all(cardNames);
        return shown.size() == 1 && shown.front()->shownText() == "Frame";
    });
    const UiWidget card = viewer.waitForWidget({.className = "LumethCard", .insideClass = "LumethBrowserView"});
    viewer.click(card.rect.at(0.5, 0.35));
    viewer.waitUntil("the effect to run the Frame shader", [&] {
        const std::string code = storedShaderCode(journey);
        return !code.empty() && code != plasma;
    });
    journey.waitForFrameChange(before, "the frame to show the Frame shader");

    // A click on no window closes the popover and the browser beside it.
    viewer.click(kJourneyScreen.at(0.9, 0.9));
    viewer.waitForNoWidget({.className = "LumethBrowserView"});
    viewer.waitForNoWidget({.objectName = "QVStaticValuesEditor"});
}

TEST(ShaderInspectorJourney, APuckDragAColourPickAndAResetAreEachOneUndoStep) {
    ViewerJourney journey(LUMETH_PLUGIN_MODULE);
    ProgramApp& viewer = journey.app();

    // The grade goes in through the code editor, pasted from the clipboard, and is applied.
    QGuiApplication::clipboard()->setText(kGradeShader);
    viewer.click({.objectName = "LumethCodeButton"});
    const WidgetQuery editor{.className = "QVCodeTextEdit", .insideClass = "QVCodeEditorView"};
    viewer.click(viewer.waitForWidget(editor).center());
    viewer.key("a", {.control = true});
    viewer.key("v", {.control = true});
    viewer.waitUntil("the grade in the editor", [&] { return viewer.widget(editor)->shownText() == kGradeShader; });
    viewer.click({.className = "QPushButton", .text = "Apply", .insideClass = "QVCodeEditorView"});
    viewer.waitUntil("the grade applied", [&] { return storedShaderCode(journey) == kGradeShader; });

    // The colour panel opens beside the Values popover; the Balance puck goes right, to warm.
    viewer.click(viewer.waitForWidget({.className = "ViewerCanvas"}).rect.at(0.02, 0.98));
    viewer.click({.objectName = "QVConstantsButton"});
    const UiWidget wheel = viewer.waitForWidget({.objectName = "LumethSurfaceCircleView", .nth = 0});
    std::size_t steps = journey.undoStepCount();
    viewer.drag(wheel.center(), wheel.rect.at(0.8, 0.5));
    viewer.waitUntil("the drag to warm the grade", [&] {
        return viewer.widget({.objectName = "LumethColorPanel"}) && storedLaneValue(journey, "uTemp").value_or(0) > 0.05;
    });
    EXPECT_EQ(journey.undoStepCount(), steps + 1) << "the drag is not one undo step";

    // The eyedropper aims the puck at a colour picked from the frame: the colour becomes the value
    // of the puck's pick=color control.
    steps = journey.undoStepCount();
    const double grey = storedLaneValue(journey, "uTarget").value_or(0.5);
    viewer.click({.objectName = "LumethPickSourceButton"});
    viewer.click(viewer.waitForWidget({.className = "ViewerCanvas"}).rect.at(0.15, 0.5));
    viewer.waitUntil("the picked colour to become the puck's target",
                     [&] { return storedLaneValue(journey, "uTarget").value_or(grey) != grey; });
    EXPECT_EQ(journey.undoStepCount(), steps + 1) << "the pick is not one undo step";

    // A double click on the wheel puts the puck back in the centre.
    steps = journey.undoStepCount();
    viewer.doubleClick(viewer.waitForWidget({.objectName = "LumethSurfaceCircleView", .nth = 0}).center());
    viewer.waitUntil("the reset", [&] {
        return storedLaneValue(journey, "uTemp") == 0.0 && storedLaneValue(journey, "uTint") == 0.0;
    });
    EXPECT_EQ(journey.undoStepCount(), steps + 1) << "the reset is not one undo step";
}

// A number typed into a value field of the Values popover is one edit: one undo step, no value on
// the way. A choice declared as a drop-down is a menu there.
TEST(ShaderInspectorJourney, ATypedValueIsOneUndoStepAndADropDownChoiceIsAMenu) {
    ViewerJourney journey(LUMETH_PLUGIN_MODULE);
    ProgramApp& viewer = journey.app();
    const std::string shader = R"(// #template filter
// #percent label="Mix" default=50
uniform float uMix;
// #choice label="Mode" options="Add,Multiply,Screen" dropdown
uniform int uMode;
void mainImage(out vec4 c, in vec2 p) {
    c = texture(iChannel0, p / iResolution.xy) * uMix / 100.0 + float(uMode) * 0.1;
}
)";
    QGuiApplication::clipboard()->setText(QString::fromStdString(shader));
    viewer.click({.objectName = "LumethCodeButton"});
    const WidgetQuery editor{.className = "QVCodeTextEdit", .insideClass = "QVCodeEditorView"};
    viewer.click(viewer.waitForWidget(editor).center());
    viewer.key("a", {.control = true});
    viewer.key("v", {.control = true});
    viewer.waitUntil("the shader in the editor", [&] { return viewer.widget(editor)->shownText() == shader; });
    viewer.click({.className = "QPushButton", .text = "Apply", .insideClass = "QVCodeEditorView"});
    viewer.waitUntil("the shader applied", [&] { return storedShaderCode(journey) == shader; });
    viewer.click(viewer.waitForWidget({.className = "ViewerCanvas"}).rect.at(0.02, 0.98));

    viewer.click({.objectName = "QVConstantsButton"});
    const UiWidget mix = viewer.waitForWidget({.className = "QLineEdit", .insideClass = "QVStaticValuesEditor"});
    const std::size_t steps = journey.undoStepCount();
    viewer.click(mix.center());
    viewer.key("a", {.control = true});
    viewer.type("100");
    viewer.key("Return");
    viewer.waitUntil("the typed value stored", [&] { return storedLaneValue(journey, "uMix") == 100.0; });
    viewer.settle();
    EXPECT_EQ(journey.undoStepCount(), steps + 1) << "each keystroke was an edit of its own";
    EXPECT_TRUE(viewer.widget({.objectName = "QVStaticChoiceMenu"}).has_value());
    EXPECT_FALSE(viewer.widget({.objectName = "QVStaticChoicePill", .text = "Multiply"}).has_value());
}

// A new effect opened for the first time starts its tour; neither the tour nor leaving it is an
// undo step of the user's, and the effect's stored timeline stays as the host made it.
TEST(ShaderInspectorJourney, ANewEffectsTourLeavesTheUndoHistoryAsItWas) {
    UserFolders folders;
    ProgramApp viewer(journeyInput(), folders,
                      {.program = "fxviewer", .arguments = {LUMETH_PLUGIN_MODULE, "--size", "480x270"}});
    const WidgetQuery skip{.className = "QPushButton", .text = "Skip Tour"};
    const WidgetQuery undo{.className = "QToolButton", .text = "Undo"};
    const auto expectHistoryUntouched = [&](const char* when) {
        viewer.settle();
        const nlohmann::json state = viewer.state();
        EXPECT_TRUE(state.at("undoSteps").empty()) << when << ": " << state.at("undoSteps").dump();
        EXPECT_EQ(state.at("parameters").value(std::to_string(kQVTimelineParameterID), "?"), "") << when;
        EXPECT_FALSE(viewer.waitForWidget(undo).enabled) << when;
    };
    viewer.waitForWidget(skip);
    expectHistoryUntouched("with the tour open");
    viewer.click(skip);
    viewer.waitForNoWidget(skip);
    expectHistoryUntouched("after the tour");
}

std::size_t libraryEntryCount(const UserFolders& folders) {
    const auto library = folders.data() / "Vantrel" / "Shaders";
    std::size_t count = 0;
    if (std::filesystem::is_directory(library)) {
        for (const auto& entry : std::filesystem::directory_iterator(library))
            count += entry.is_directory() ? 1 : 0;
    }
    return count;
}

TEST(ShaderInspectorJourney, OneSaveFromTheDetachedWindowMakesOneLibraryEntry) {
    ViewerJourney journey(LUMETH_PLUGIN_MODULE);
    ProgramApp& viewer = journey.app();
    const std::size_t before = libraryEntryCount(journey.folders());

    // The inspector opens in a window of its own; its code editor saves under a typed name.
    viewer.click({.objectName = "QVDetachButton"});
    viewer.waitUntil("the detached window",
                     [&] { return viewer.widgets().all({.objectName = "LumethCodeButton"}).size() == 2; });
    viewer.click({.objectName = "LumethCodeButton", .nth = 1});
    const UiWidget name = viewer.waitForWidget({.className = "QLineEdit", .insideClass = "QVCodeEditorView"});
    viewer.click(name.center());
    viewer.type("Warm Plasma");
    viewer.click({.className = "QPushButton", .text = "Save", .insideClass = "QVCodeEditorView"});
    viewer.waitUntil("the library entry", [&] { return libraryEntryCount(journey.folders()) > before; });
    viewer.settle();
    EXPECT_EQ(libraryEntryCount(journey.folders()), before + 1);
    // The effect's code names that entry as the one it was saved as.
    const auto timeline = QVTimeline::timelineFromJSON(journey.textParameter(kQVTimelineParameterID));
    const QVLane* code = timeline ? timeline->laneWithKey("Lumeth") : nullptr;
    ASSERT_NE(code, nullptr);
    EXPECT_FALSE(code->codeSaveID.empty());
    EXPECT_TRUE(std::filesystem::is_directory(journey.folders().data() / "Vantrel" / "Shaders" / code->codeSaveID));
}

}  // namespace
}  // namespace vantrel
