// The shader inspector's colour-grading panel with two rings, as a grading shader declares them,
// the shader rack strip in its states, and the dialog that publishes a library entry.
#include "Hosts/Screenshots/ScreenshotGallery.hpp"
#include "Lumeth/Plugin/Inspector/GradingPanel/LumethColorPanelController.hpp"
#include "Lumeth/Plugin/Inspector/LumethPublishDialog.hpp"
#include "Lumeth/Plugin/Inspector/LumethShaderRackView.hpp"
#include "Lumeth/Plugin/Library/LumethCatalogEntry.hpp"
#include "VantrelKit/QVInspectorNotifications.hpp"
#include "VantrelKit/QVLane.hpp"
#include "VantrelKit/UI/QVFloatingPanel.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"

#include <QCoreApplication>
#include <QLabel>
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

// The panel as it opens beside a values popover over a lanes view that holds the shader and a
// graded timeline. The panel is a window of its own: the scene shows a picture of it.
std::unique_ptr<QWidget> colourPanelWindow() {
    QVTimelineLanesView lanes;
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
    lanes.setTimeline(timeline);
    lanes.setPlayheadFraction(0.5);
    LumethColorPanelController controller(&lanes, nullptr);
    QWidget popover;
    popover.setGeometry(40, 40, 240, 300);
    popover.show();
    NotificationCenter::defaultCenter().post({kQVStaticValuesPopoverDidOpenNotification,
                                              &lanes,
                                              {{"kind", std::string("keypose")},
                                               {"window", static_cast<QWidget*>(&popover)},
                                               {"contentView", static_cast<QWidget*>(&popover)},
                                               {"fraction", 0.5}}});
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* picture = new QLabel(window.get());
    if (controller.panel() != nullptr) {
        QCoreApplication::processEvents();
        picture->setPixmap(controller.panel()->window()->grab());
    }
    layout->addWidget(picture);
    return window;
}

// The rack strip: one shader; three with the middle one switched off and the last previewed alone;
// the same while the keypose popover refuses the last entry; a rack too long for the strip.
std::unique_ptr<QWidget> rackStripStates() {
    const auto strip = [](std::vector<LumethRackEntry> rows, std::string selected, long mode,
                          std::optional<std::string> previewEntry, std::optional<std::set<std::string>> refused) {
        auto* made = new LumethShaderRackView;
        made->setFixedWidth(380);
        std::optional<std::string> reason;
        if (refused) reason = "No keypose at the current frame";
        made->applyEntries(std::move(rows), selected, mode, previewEntry, refused, reason);
        return made;
    };
    const std::vector<LumethRackEntry> three{{"1", "Plasma", "sparkles", true},
                                             {"2", "Glow", "camera.filters", false},
                                             {"3", "Shader", "paintbrush.fill", true}};
    std::vector<LumethRackEntry> many;
    for (int i = 1; i <= 6; ++i) many.push_back({std::to_string(i), i == 1 ? "Shader" : "Shader " + std::to_string(i), "sparkles", true});
    return stateGallery({{"One shader", strip({{"0", "Shader", "sparkles", true}}, "0", 0, std::nullopt, std::nullopt)},
                         {"Second off, third previewed alone", strip(three, "1", 2, "3", std::nullopt)},
                         {"Popover open: the third has no keypose here", strip(three, "2", 0, std::nullopt, std::set<std::string>{"3"})},
                         {"More than fits", strip(many, "2", 1, "2", std::nullopt)}},
                        400);
}

// The publish dialog of a library entry, with the author it already names.
std::unique_ptr<QWidget> publishDialog() {
    LumethCatalogEntry entry;
    entry.name = "Soft Glow";
    entry.author = "Ann Example";
    return std::make_unique<LumethPublishDialog>(entry, nullptr);
}

}  // namespace

std::vector<ScreenshotScene> lumethPanelScenes() {
    return {{"LumethColorPanel", colourPanelWindow}, {"LumethRackStrip", rackStripStates},
            {"LumethPublishDialog", publishDialog}};
}

}  // namespace vantrel
