// The kit's shared views: the help panel as the drawing plug-in fills it.
#include "Hosts/Screenshots/ScreenshotGallery.hpp"
#include "VantrelKit/UI/QVHelpPanel.hpp"

namespace vantrel {

std::vector<ScreenshotScene> kitViewScenes() {
    std::vector<ScreenshotScene> scenes;
    scenes.push_back({"QVHelpPanel", [] {
                          QVHelpGuide arrow = QVHelpGuide::guideWithTitle("Animating an Arrow",
                                                                          "Draw an arrow and make it grow", [] {});
                          QVHelpGuide viewer = QVHelpGuide::guideWithTitle("On-Screen Controls",
                                                                           "Move, scale and turn in the viewer", [] {});
                          viewer.setEnabledProvider([] { return false; });
                          viewer.setDisabledSubtitle("Show the effect in the viewer to start this guide");
                          arrow.markCompleted();
                          QVHelpSection stroke = QVHelpSection::sectionWithTitle(
                              "Stroke", "Width, colour, dashes and markers of the selected layer's outline.", {});
                          stroke.setIcon("scribble");
                          QVHelpSection shortcuts = QVHelpSection::sectionWithTitle(
                              "Shortcuts", "",
                              {QVHelpShortcut::shortcutWithKeysMarkup(
                                   "<kbd>⌃ V</kbd> / <kbd>⌃ X</kbd> / <kbd>⌃ B</kbd> / <kbd>⌃ G</kbd>",
                                   "Cursor / pen / rectangle / ellipse tool"),
                               QVHelpShortcut::shortcutWithKeysMarkup("<kbd>⌘ Z</kbd> / <kbd>⇧ ⌘ Z</kbd>", "Undo / redo"),
                               QVHelpShortcut::shortcutWithKeysMarkup("<kbd>⇧</kbd> + drag a point or handle",
                                                                      "Lock the move to horizontal / vertical")});
                          shortcuts.setIcon("keyboard");
                          auto panel = std::make_unique<QVHelpPanel>("Skorra", "pencil.and.outline",
                                                                     std::vector<QVHelpGuide>{arrow, viewer},
                                                                     std::vector<QVHelpSection>{stroke, shortcuts});
                          panel->adjustSize();
                          return std::unique_ptr<QWidget>(std::move(panel));
                      }});
    return scenes;
}

}  // namespace vantrel
