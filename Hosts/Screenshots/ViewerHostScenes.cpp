// The viewer host with each plug-in, as a user opens it: the rendered frame, the playhead and the
// inspector (the plug-in's view, or the placeholder where its view will go).
#include "Hosts/Screenshots/ScreenshotGallery.hpp"
#include "Hosts/ViewerHost/ViewerCanvas.hpp"
#include "Hosts/ViewerHost/ViewerSession.hpp"
#include "Hosts/ViewerHost/ViewerWindow.hpp"

#include <QTest>

namespace vantrel {

namespace {

std::unique_ptr<QWidget> viewerWindow(const char* plugin, int frame) {
    ViewerSession::Options options;
    options.plugin = plugin;
    options.settings.width = 1280;
    options.settings.height = 720;
    options.settings.frameRate = 30;
    options.settings.durationSeconds = 10;
    auto window = std::make_unique<ViewerWindow>(std::make_unique<ViewerSession>(std::move(options)));
    window->resize(1320, 640);
    window->setFrame(frame);
    return window;
}

}  // namespace

std::vector<ScreenshotScene> viewerHostScenes() {
    std::vector<ScreenshotScene> scenes;
    scenes.push_back({"ViewerHost-Lumeth", [] { return viewerWindow(VANTREL_LUMETH_MODULE, 45); }});
    scenes.push_back({"ViewerHost-Skorra", [] { return viewerWindow(VANTREL_SKORRA_MODULE, 45); }});
#ifdef VANTREL_FX_TEST_PLUGIN_MODULE
    scenes.push_back({"ViewerHost-TestControl",
                      [] { return viewerWindow(VANTREL_FX_TEST_PLUGIN_MODULE, 0); },
                      [](QWidget& shown) -> QWidget* {
                          // The knob hovered, as the pointer rests on it.
                          auto* canvas = shown.findChild<ViewerCanvas*>();
                          const QRectF frame = canvas->frameRect();
                          QTest::mouseMove(canvas, frame.center().toPoint());
                          return &shown;
                      }});
#endif
    return scenes;
}

}  // namespace vantrel
