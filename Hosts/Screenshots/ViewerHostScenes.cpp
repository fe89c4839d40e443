// The viewer host with each plug-in, as a user opens it: the rendered frame, the playhead and the
// inspector (the plug-in's view, or the placeholder where its view will go).
#include "Hosts/Screenshots/LumethControlsScene.hpp"
#include "Hosts/Screenshots/ScreenshotGallery.hpp"
#include "Hosts/ViewerHost/ViewerCanvas.hpp"
#include "Hosts/ViewerHost/ViewerSession.hpp"
#include "Hosts/ViewerHost/ViewerWindow.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include "Platform/Foundation/Base64.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Skorra/Plugin/Core/SkorraLaneSchema.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "VantrelKit/QVBezierPath.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/UI/QVMiniViewerView.hpp"

namespace vantrel {

namespace {

// A 720p clip of ten seconds at 30 frames a second with the plug-in applied, and its view module
// when it has one.
std::unique_ptr<ViewerSession> viewerSession(const char* plugin, const char* viewModule = nullptr) {
    ViewerSession::Options options;
    options.plugin = plugin;
    if (viewModule != nullptr) options.viewModule = viewModule;
    options.settings.width = 1280;
    options.settings.height = 720;
    options.settings.frameRate = 30;
    options.settings.durationSeconds = 10;
    return std::make_unique<ViewerSession>(std::move(options));
}

// The viewer renders off the main thread; a picture of it shows the frame, not the one before.
void shownWhenRendered(ViewerWindow& window) { (void)window.waitForFrame(std::chrono::seconds(60)); }

std::unique_ptr<QWidget> viewerWindow(const char* plugin, int frame, const char* viewModule = nullptr) {
    auto window = std::make_unique<ViewerWindow>(viewerSession(plugin, viewModule));
    window->resize(1320, 640);
    window->setFrame(frame);
    shownWhenRendered(*window);
    return window;
}

// The inspectors show themselves, not the tours they start the first time they are shown.
void skipSkorraIntroTour() { UserDefaults::standard().set("SkorraIntroSeen", true); }
void skipLumethIntroTour() { UserDefaults::standard().set("LumethIntroSeen", true); }

// The shader plug-in with the controls shader in its timeline; `splitCompare` turns the compare
// split on.
std::unique_ptr<QWidget> lumethControlsWindow(bool splitCompare) {
    skipLumethIntroTour();
    auto session = viewerSession(VANTREL_LUMETH_MODULE, VANTREL_LUMETH_VIEWS_MODULE);
    session->parameters().hostSetValue(kQVTimelineParameterID, lumethControlsTimeline().dump());
    FxOnScreenControl* control = session->onScreenControl();
    auto window = std::make_unique<ViewerWindow>(std::move(session));
    window->resize(1320, 640);
    if (splitCompare && control) {
        // The split item clicked, as a user turns the compare on; the state lives inside the plug-in.
        bool redraw = false;
        control->mouseDown(0, 0, 9002, FxModifierKeys::none, redraw, FxTime::zero());
        control->mouseUp(0, 0, 9002, FxModifierKeys::none, redraw, FxTime::zero());
    }
    shownWhenRendered(*window);
    return window;
}

// The shader plug-in with a grading shader that offers a colour surface.
std::unique_ptr<QWidget> lumethGradingWindow() {
    skipLumethIntroTour();
    auto session = viewerSession(VANTREL_LUMETH_MODULE, VANTREL_LUMETH_VIEWS_MODULE);
    session->parameters().hostSetValue(kQVTimelineParameterID, lumethGradingTimeline().dump());
    auto window = std::make_unique<ViewerWindow>(std::move(session));
    window->resize(1320, 640);
    shownWhenRendered(*window);
    return window;
}

// The drawing plug-in with a small drawing and its grid on: with `both` the two shapes are selected
// (their faint outlines, and the toolbar offers the path operations), else the curved one is edited
// (its anchors, handles and corner widgets).
// What the drawing plug-in's control scene shows: the wave's path edit, both layers selected, or the
// box alone with its transform gizmo (turned a little, its anchor moved off its centre).
enum class SkorraControls { pathEdit, selection, transform };

std::unique_ptr<QWidget> skorraControlsWindow(SkorraControls shown) {
    skipSkorraIntroTour();
    auto session = viewerSession(VANTREL_SKORRA_MODULE, VANTREL_SKORRA_VIEWS_MODULE);
    QVBezierPath wave;
    wave.name = "Wave";
    wave.strokeWidth = 14;
    wave.strokeR = 1, wave.strokeG = 0.8f, wave.strokeB = 0.2f;
    const std::vector<QVBezierPoint> points{{{0.15f, 0.6f}, {}, {}, 0},
                                            {{0.35f, 0.35f}, {-0.08f, 0}, {0.08f, 0}, 1},
                                            {{0.55f, 0.6f}, {}, {}, 0},
                                            {{0.45f, 0.75f}, {}, {}, 0}};
    wave.setBezierPoints(points, true);
    wave.setCornerRadius(0.03f, 2);
    QVBezierPath box;
    box.name = "Box";
    box.strokeR = 0.3f, box.strokeG = 0.7f, box.strokeB = 1;
    box.fillEnabled = true;
    box.fillR = 0.2f, box.fillG = 0.4f, box.fillB = 0.9f;
    const std::vector<QVFloat2> corners{{0.5f, 0.3f}, {0.8f, 0.3f}, {0.8f, 0.65f}, {0.5f, 0.65f}};
    box.setLinearPositions(corners, true);
    if (shown == SkorraControls::transform) {
        QVTimeline timeline = SkorraLayerTimelineForPath(&box, SkorraAvailableLanes());
        timeline = *QVTimelineSettingValuesNearestFraction(timeline, "Rotation", 0, {0, 0, 15});
        timeline = *QVTimelineSettingValuesNearestFraction(timeline, "Anchor", 0, {0.58, 0.42});
        SkorraApplyTimelineToPath(&timeline, &box);
    }
    const std::vector<QVBezierPath> layers{wave, box};
    session->parameters().hostSetValue(211, FxParameterValue{Base64::encode(QVBezierPath::blobFromPaths(layers))});
    nlohmann::json state = {{"tool", 101}, {"gridEnabled", 1}, {"selectedLayerID", wave.layerID}};
    state["selectedLayerIDs"] = shown == SkorraControls::selection
                                    ? std::vector<std::string>{wave.layerID, box.layerID}
                                    : std::vector<std::string>{wave.layerID};
    if (shown == SkorraControls::transform) {
        state["selectedLayerID"] = box.layerID;
        state["selectedLayerIDs"] = {box.layerID};
        state["oscElementsByLayer"][box.layerID] = {{"Position", 1}, {"Scale", 1}, {"Rotation", 1}, {"Anchor", 1}};
    }
    session->parameters().hostSetValue(201, FxParameterValue{state.dump()});
    auto window = std::make_unique<ViewerWindow>(std::move(session));
    window->resize(1320, 640);
    window->setFrame(45);
    shownWhenRendered(*window);
    return window;
}

// The render hands its frame to the inspector's mini viewer through the feed files, written off the
// render's thread, and the mini viewer reads them at its next poll or paint: the picture waits for
// that (two seconds at most), so the mini viewer shows the clip rather than its placeholder. The
// view comes from the plug-in's view module, so it is found by name.
QWidget* withMiniViewerFrame(QWidget& shown) {
    auto* mini = static_cast<QVMiniViewerView*>(shown.findChild<QWidget*>("QVMiniViewerView"));
    // A clip that never comes shows as it is: the placeholder is then what the picture should show.
    if (mini != nullptr) (void)QTest::qWaitFor([mini] { return !mini->processedImage().isNull(); }, 2000);
    return &shown;
}

// Rests the pointer on an object point of the frame.
QWidget* hoverObjectPoint(QWidget& shown, double x, double y) {
    auto* canvas = shown.findChild<ViewerCanvas*>();
    const QRectF frame = canvas->frameRect();
    QTest::mouseMove(canvas, QPointF(frame.left() + x * frame.width(), frame.bottom() - y * frame.height()).toPoint());
    return &shown;
}

}  // namespace

std::vector<ScreenshotScene> viewerHostScenes() {
    std::vector<ScreenshotScene> scenes;
    scenes.push_back({"ViewerHost-Lumeth",
                      [] {
                          skipLumethIntroTour();
                          return viewerWindow(VANTREL_LUMETH_MODULE, 45, VANTREL_LUMETH_VIEWS_MODULE);
                      },
                      withMiniViewerFrame});
    scenes.push_back({"ViewerHost-LumethValues",
                      [] {
                          skipLumethIntroTour();
                          return viewerWindow(VANTREL_LUMETH_MODULE, 45, VANTREL_LUMETH_VIEWS_MODULE);
                      },
                      [](QWidget& shown) -> QWidget* {
                          // Nothing animated yet: the Values button opens the shader's values, the
                          // rack strip above them and the shader browser beside them.
                          withMiniViewerFrame(shown);
                          auto* values = shown.findChild<QAbstractButton*>("QVConstantsButton");
                          if (values == nullptr) return &shown;
                          values->click();
                          return withOpenWindows(shown);
                      }});
    scenes.push_back({"ViewerHost-LumethGrading", lumethGradingWindow, [](QWidget& shown) -> QWidget* {
                          // The Values button clicked: the popover with its side-panel toggle, and the
                          // grading panel beside it.
                          withMiniViewerFrame(shown);
                          auto* values = shown.findChild<QAbstractButton*>("QVConstantsButton");
                          if (values == nullptr) return &shown;
                          values->click();
                          return withOpenWindows(shown);
                      }});
    scenes.push_back({"ViewerHost-LumethControls", [] { return lumethControlsWindow(false); },
                      [](QWidget& shown) { return hoverObjectPoint(shown, 0.2, 0.75); }});
    scenes.push_back({"ViewerHost-LumethCompare", [] { return lumethControlsWindow(true); },
                      [](QWidget& shown) { return hoverObjectPoint(shown, 0.5, 0.5); }});
    scenes.push_back({"ViewerHost-LumethHelp", [] { return lumethControlsWindow(false); },
                      [](QWidget& shown) -> QWidget* {
                          // The help button clicked: the panel opens in its popover. The view comes from
                          // the plug-in's view module, so it is found by name, not by type.
                          auto* help = shown.findChild<QAbstractButton*>("LumethHelpButton");
                          if (help == nullptr) return &shown;
                          help->click();
                          auto* popover = shown.findChild<QWidget*>("LumethHelpPopover");
                          return popover ? popover : &shown;
                      }});
    scenes.push_back({"ViewerHost-LumethDetached", [] { return lumethControlsWindow(false); },
                      [](QWidget& shown) -> QWidget* {
                          // The inspector's detach button clicked: a copy opens in a window of its own.
                          auto* detach = shown.findChild<QAbstractButton*>("QVDetachButton");
                          if (detach == nullptr) return &shown;
                          detach->click();
                          QApplication::processEvents();
                          for (QWidget* window : QApplication::topLevelWidgets()) {
                              if (window->objectName() == "QVDetachedInspectorWindow" && window->isVisible()) return window;
                          }
                          return &shown;
                      }});
    scenes.push_back({"ViewerHost-Skorra",
                      [] {
                          skipSkorraIntroTour();
                          return viewerWindow(VANTREL_SKORRA_MODULE, 45, VANTREL_SKORRA_VIEWS_MODULE);
                      },
                      withMiniViewerFrame});
    scenes.push_back({"ViewerHost-SkorraPathEdit", [] { return skorraControlsWindow(SkorraControls::pathEdit); }, withMiniViewerFrame});
    scenes.push_back({"ViewerHost-SkorraSelection", [] { return skorraControlsWindow(SkorraControls::selection); }, withMiniViewerFrame});
    scenes.push_back({"ViewerHost-SkorraTransform", [] { return skorraControlsWindow(SkorraControls::transform); }, withMiniViewerFrame});
#ifdef VANTREL_FX_TEST_PLUGIN_MODULE
    scenes.push_back({"ViewerHost-TestControl", [] { return viewerWindow(VANTREL_FX_TEST_PLUGIN_MODULE, 0); },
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
