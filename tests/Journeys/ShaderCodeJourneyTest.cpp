// The shader plug-in's code editor in fxviewer, used from the keyboard: a new shader typed, the
// editor closed and opened again, the code applied, undone and redone; and a paste with nothing on
// the clipboard. What the user types must reach the timeline parameter's code lane and the frame.
#include "tests/Journeys/ViewerJourney.hpp"

#include <QClipboard>
#include <QGuiApplication>

namespace vantrel {
namespace {

using namespace testing;

// A shader whose frame is one colour a journey can read off the screen.
const std::string kGreenShader = "void mainImage(out vec4 c, in vec2 p) { c = vec4(0.1, 0.8, 0.3, 1.0); }";
constexpr Rgb kGreen{26, 204, 77};

const WidgetQuery kEditor{.className = "QVCodeTextEdit", .insideClass = "QVCodeEditorView"};

bool near(Rgb a, Rgb b) {
    return std::abs(a.red - b.red) <= 12 && std::abs(a.green - b.green) <= 12 && std::abs(a.blue - b.blue) <= 12;
}

// The colour at the middle of the frame as the viewer shows it.
Rgb frameMiddle(ViewerJourney& journey) {
    const ScreenImage frame = journey.frame();
    return frame.at(frame.rect.width / 2, frame.rect.height / 2);
}

UiWidget openEditor(ProgramApp& viewer) {
    viewer.click({.objectName = "LumethCodeButton"});
    return viewer.waitForWidget(kEditor);
}

TEST(ShaderCodeJourney, TypedCodeOutlivesTheEditorThenAppliesUndoesAndRedoes) {
    ViewerJourney journey(LUMETH_PLUGIN_MODULE);
    ProgramApp& viewer = journey.app();
    // A new effect stores no code yet; its editor shows the default shader.
    ASSERT_TRUE(storedShaderCode(journey).empty());
    const UiWidget editor = openEditor(viewer);
    const std::string original = editor.shownText();
    ASSERT_FALSE(original.empty());

    // Everything selected and typed over.
    viewer.click(editor.center());
    viewer.key("a", {.control = true});
    viewer.type(kGreenShader);
    viewer.waitUntil("the editor to show the typed code",
                     [&] { return viewer.widget(kEditor)->shownText() == kGreenShader; });

    // A click beside the popover closes it; opened again, the editor still holds what was typed.
    const UiWidget canvas = viewer.waitForWidget({.className = "ViewerCanvas"});
    viewer.click(canvas.rect.at(0.02, 0.98));
    viewer.waitForNoWidget(kEditor);
    EXPECT_EQ(openEditor(viewer).shownText(), kGreenShader);

    // Apply: the code lane holds the new shader and the frame turns green.
    viewer.click({.className = "QPushButton", .text = "Apply", .insideClass = "QVCodeEditorView"});
    viewer.waitUntil("the code lane to hold the typed shader",
                     [&] { return storedShaderCode(journey) == kGreenShader; });
    viewer.waitUntil("the frame to turn green", [&] { return near(frameMiddle(journey), kGreen); });

    // Undo and redo, from the keyboard, bring each state back in the editor and the frame.
    viewer.click(canvas.rect.at(0.02, 0.98));
    viewer.key("z", {.control = true});
    viewer.waitUntil("undo to bring the new effect's empty code back", [&] { return storedShaderCode(journey).empty(); });
    viewer.waitUntil("the frame to lose its green", [&] { return !near(frameMiddle(journey), kGreen); });
    EXPECT_EQ(openEditor(viewer).shownText(), original);
    viewer.click(canvas.rect.at(0.02, 0.98));
    viewer.key("z", {.shift = true, .control = true});
    viewer.waitUntil("redo to bring the typed shader back", [&] { return storedShaderCode(journey) == kGreenShader; });
    viewer.waitUntil("the frame to turn green again", [&] { return near(frameMiddle(journey), kGreen); });
    EXPECT_EQ(openEditor(viewer).shownText(), kGreenShader);
}

// Control-V with nothing on the clipboard used to end fxviewer: Qt's text control reads the first
// format of the paste without checking that there is one.
TEST(ShaderCodeJourney, PastingWithAnEmptyClipboardLeavesTheCodeAsItWas) {
    ViewerJourney journey(LUMETH_PLUGIN_MODULE);
    ProgramApp& viewer = journey.app();
    QGuiApplication::clipboard()->clear();
    const UiWidget editor = openEditor(viewer);
    viewer.click(editor.center());
    viewer.key("v", {.control = true});
    EXPECT_EQ(viewer.waitForWidget(kEditor).shownText(), editor.shownText());
    EXPECT_FALSE(viewer.exitStatus()) << viewer.printed();
}

}  // namespace
}  // namespace vantrel
