#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vantrel {

// One picture: a named view in the states a reviewer should see. `build` makes the window;
// `capture`, when given, acts on the shown window (opens a popover, starts an edit) and returns the
// widget to render, else the window itself is rendered.
struct ScreenshotScene {
    QString name;
    std::function<std::unique_ptr<QWidget>()> build;
    std::function<QWidget*(QWidget& shown)> capture = nullptr;
};

// A window listing states of one control, each under a caption, on the application's background.
// The widgets become the window's children.
std::unique_ptr<QWidget> stateGallery(const std::vector<std::pair<QString, QWidget*>>& states, int width);

// Clicks a widget as a user would, for scenes that show a control mid-use.
void clickWidget(QWidget& widget, QPoint at);

// A picture of the shown window with the windows open over and beside it (popovers, panels), each
// where it stands on screen, for a capture to return. It belongs to the shown window.
QWidget* withOpenWindows(QWidget& shown);

std::vector<ScreenshotScene> sharedControlScenes();
// The viewer host with the shader plug-in, the drawing plug-in and the test plug-in's control.
std::vector<ScreenshotScene> viewerHostScenes();
// The shader plug-in's views: the inspector's mini viewer with a shader's handles.
std::vector<ScreenshotScene> lumethViewScenes();
// The shader inspector's colour-grading panel and rack strip.
std::vector<ScreenshotScene> lumethPanelScenes();
// The drawing plug-in's views: the layer list.
std::vector<ScreenshotScene> skorraViewScenes();
// The kit's shared views.
std::vector<ScreenshotScene> kitViewScenes();
// The extension's window, its Setup tab parts and the container application.
std::vector<ScreenshotScene> extensionWindowScenes();
// The caption tool's export column and its parts.
std::vector<ScreenshotScene> exportColumnScenes();
// The template publish and update forms.
std::vector<ScreenshotScene> templateFormScenes();
// The AI panel: button, popover and its tabs, provider menu, models list, badges.
std::vector<ScreenshotScene> aiPanelScenes();

}  // namespace vantrel
