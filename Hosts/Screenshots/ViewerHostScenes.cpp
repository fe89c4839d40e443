// The viewer host with each plug-in, as a user opens it: the rendered frame, the playhead and the
// inspector (the plug-in's view, or the placeholder where its view will go).
#include "Hosts/Screenshots/ScreenshotGallery.hpp"
#include "Hosts/ViewerHost/ViewerCanvas.hpp"
#include "Hosts/ViewerHost/ViewerSession.hpp"
#include "Hosts/ViewerHost/ViewerWindow.hpp"

#include <QTest>

#include <nlohmann/json.hpp>

#include "VantrelKit/QVCustomParams.hpp"

namespace vantrel {

namespace {

// A 720p clip of ten seconds at 30 frames a second with the plug-in applied.
std::unique_ptr<ViewerSession> viewerSession(const char* plugin) {
    ViewerSession::Options options;
    options.plugin = plugin;
    options.settings.width = 1280;
    options.settings.height = 720;
    options.settings.frameRate = 30;
    options.settings.durationSeconds = 10;
    return std::make_unique<ViewerSession>(std::move(options));
}

std::unique_ptr<QWidget> viewerWindow(const char* plugin, int frame) {
    auto window = std::make_unique<ViewerWindow>(viewerSession(plugin));
    window->resize(1320, 640);
    window->setFrame(frame);
    return window;
}

// A shader with one control of each kind: a position handle moving the glow, a ring for its size,
// a box, a rotation gizmo and a square point handle.
constexpr const char* kControlsShader = R"(// #point
uniform vec2 uCenter;
// #float min=0 max=1
uniform float uRadius;
// #point
uniform vec2 uBox;
// #float min=0 max=0.5
uniform float uHalf;
// #float min=-180 max=180
uniform float uTurn;
// #point
uniform vec2 uTint;
// @osc Center
//   primitive = position
//   binds = uCenter
// @osc Radius
//   primitive = ring
//   binds = uRadius
//   center = uCenter
//   toR = uRadius
//   fromR = r
// @osc Box
//   primitive = box
//   binds = uHalf
//   toRect = rect(uBox - vec2(uHalf), uBox + vec2(uHalf))
//   fromRect = rect.width / 2
// @osc Turn
//   primitive = rotate
//   binds = uTurn
//   center = uBox
// @osc Tint
//   primitive = point
//   binds = uTint
//   style = square
//   toPos = uTint
//   fromPos = mouse
void mainImage(out vec4 fragColor, in vec2 fragCoord) {
    vec2 uv = fragCoord / iResolution.xy;
    vec2 p = (uv - uCenter) * vec2(iResolution.x / iResolution.y, 1.0);
    float glow = 1.0 - smoothstep(0.0, max(uRadius, 0.001), length(p));
    vec2 q = abs(uv - uBox);
    float box = step(max(q.x, q.y * iResolution.y / iResolution.x), uHalf);
    vec3 base = mix(vec3(0.08, 0.1, 0.16), vec3(uTint, 0.9), glow);
    fragColor = vec4(mix(base, vec3(0.9, 0.5, 0.2), 0.35 * box), 1.0);
}
)";

nlohmann::json laneAt(const std::string& key, std::vector<double> values) {
    return {{"key", key}, {"label", key}, {"keyposes", {{{"time", 0}, {"values", values}, {"outgoing", nullptr}}}}};
}

// The shader plug-in with the controls shader in its timeline; `splitCompare` turns the compare
// split on.
std::unique_ptr<QWidget> lumethControlsWindow(bool splitCompare) {
    auto session = viewerSession(VANTREL_LUMETH_MODULE);
    const nlohmann::json code = {
        {"key", "Lumeth"}, {"label", "Lumeth"}, {"code", kControlsShader}, {"keyposes", nlohmann::json::array()}};
    const nlohmann::json timeline = {
        {"lanes",
         {code, laneAt("uCenter", {0.35, 0.55}), laneAt("uRadius", {0.3}), laneAt("uBox", {0.72, 0.4}),
          laneAt("uHalf", {0.1}), laneAt("uTurn", {30}), laneAt("uTint", {0.2, 0.75})}}};
    session->parameters().hostSetValue(kQVTimelineParameterID, timeline.dump());
    FxOnScreenControl* control = session->onScreenControl();
    auto window = std::make_unique<ViewerWindow>(std::move(session));
    window->resize(1320, 640);
    if (splitCompare && control) {
        // The split item clicked, as a user turns the compare on; the state lives inside the plug-in.
        bool redraw = false;
        control->mouseDown(0, 0, 9002, FxModifierKeys::none, redraw, FxTime::zero());
        control->mouseUp(0, 0, 9002, FxModifierKeys::none, redraw, FxTime::zero());
    }
    return window;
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
    scenes.push_back({"ViewerHost-Lumeth", [] { return viewerWindow(VANTREL_LUMETH_MODULE, 45); }});
    scenes.push_back({"ViewerHost-LumethControls", [] { return lumethControlsWindow(false); },
                      [](QWidget& shown) { return hoverObjectPoint(shown, 0.2, 0.75); }});
    scenes.push_back({"ViewerHost-LumethCompare", [] { return lumethControlsWindow(true); },
                      [](QWidget& shown) { return hoverObjectPoint(shown, 0.5, 0.5); }});
    scenes.push_back({"ViewerHost-Skorra", [] { return viewerWindow(VANTREL_SKORRA_MODULE, 45); }});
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
