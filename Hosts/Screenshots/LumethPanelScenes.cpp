// The shader inspector's colour-grading panel with two rings, as a grading shader declares them.
#include "Hosts/Screenshots/ScreenshotGallery.hpp"
#include "Lumeth/Plugin/Inspector/GradingPanel/LumethColorPanelController.hpp"
#include "VantrelKit/QVLane.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"

#include <QVBoxLayout>

namespace vantrel {

namespace {

constexpr const char* kTwoRingShader = R"(// #template color-transform
// #color-surface ring=hue xaxis="Cool,Warm" yaxis="Green,Magenta"
// #color-surface ring=light
// #float surface="x:1 hue" puck="Balance" min=-1 max=1 default=0
uniform float uTemp;
// #float surface="y:1 hue" puck="Balance" min=-1 max=1 default=0
uniform float uTint;
// #float surface="r:1 light" puck={"Lift", "L"} min=0 max=1 default=0
uniform float uLift;
// #float surface="a:1 light" puck={"Lift", "L"} min=-1 max=1 default=0
uniform float uLiftHue;
void mainImage(out vec4 c, in vec2 p) { c = vec4(uTemp, uTint, uLift, 1.0); }
)";

// The panel over a lanes view that holds the shader and a graded timeline; both live in the window.
std::unique_ptr<QWidget> colourPanelWindow() {
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    auto* lanes = new QVTimelineLanesView(window.get());
    lanes->hide();
    QVLane code = QVLane::laneWithKey("Lumeth", "Lumeth");
    code.valueType = kQVValueTypeCode;
    code.codeString = kTwoRingShader;
    QVTimeline timeline;
    const auto keyed = [](const char* key, double value) {
        QVLane lane = QVLane::laneWithKey(key, key);
        lane.keyposes = {QVKeyPose::keyposeAtTime(0.5, {value})};
        return lane;
    };
    timeline.lanes = {code, keyed("uTemp", 0.35), keyed("uTint", -0.2), keyed("uLift", 0.6), keyed("uLiftHue", 0.5)};
    lanes->setGraphTimeline(timeline);
    lanes->setPlayheadFraction(0.5);
    // The controller belongs to the window: it goes with it.
    auto* controller = new LumethColorPanelController(lanes);
    layout->addWidget(controller->panel());
    QObject::connect(window.get(), &QObject::destroyed, [controller] { delete controller; });
    window->resize(420, 260);
    return window;
}

}  // namespace

std::vector<ScreenshotScene> lumethPanelScenes() { return {{"LumethColorPanel", colourPanelWindow}}; }

}  // namespace vantrel
