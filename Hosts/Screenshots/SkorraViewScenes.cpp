// The drawing plug-in's own views: the layer list with a group, a hidden and a locked layer, and the
// list with no layers; its help panel (sections from its reference documents, shortcuts, guides);
// the mini viewer with the path of the selected layer being edited, with the card scaled, turned and
// moving along a path that curves at a keypose, and with two layers selected, a group hovered in the
// layer list and the subtract button under the pointer; the inspector of an instance with the card
// selected, and the same inspector in the arrow guide, its line's first point drawn and the second
// one glowing.
#include "Hosts/Screenshots/ScreenshotGallery.hpp"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/FxPlug/FxInMemoryHost.hpp"

#include "Skorra/Plugin/Core/Shell/SkorraHelpContent.hpp"
#include "Skorra/Plugin/Core/SkorraLaneSchema.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "Skorra/Plugin/Core/SkorraLocalization.hpp"
#include "Skorra/Plugin/Core/SkorraPlugin.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "Skorra/Plugin/Inspector/MiniViewer/SkorraMiniViewerRenderer.hpp"
#include "Skorra/Plugin/Inspector/SkorraCustomUI.hpp"
#include "Skorra/Plugin/Inspector/SkorraInspectorArrowGuide.hpp"
#include "Skorra/Plugin/Inspector/SkorraInspectorView.hpp"
#include "Skorra/Plugin/Inspector/SkorraLayerListView.hpp"
#include "Skorra/Plugin/Tools/SkorraToolbar.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/UI/QVGuideOverlay.hpp"
#include "VantrelKit/UI/QVHelpPanel.hpp"
#include "VantrelKit/UI/QVInspectorHeader.hpp"
#include "VantrelKit/UI/QVMiniViewerView.hpp"
#include "VantrelKit/UI/QVStaticValuesEditor.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"

namespace vantrel {

namespace {

// A layer parameter kept in memory, as the host would keep it.
class MemoryLayerStore : public SkorraLayerListStore {
public:
    explicit MemoryLayerStore(const std::vector<QVBezierPath>& layers)
        : text_(SkorraParameterTextFromLayerPaths(layers)) {}
    std::string readLayerText() override { return text_; }
    bool writeLayerText(const std::string& text) override {
        text_ = text;
        return true;
    }
    void runInUndoGroup(const std::string&, const std::function<void()>& edit) override { edit(); }
    void performHostCommand(int) override {}

private:
    std::string text_;
};

QVBezierPath layer(const std::string& name, const std::string& parent = "") {
    QVBezierPath made;
    made.name = name;
    made.parentGroupID = parent;
    return made;
}

std::unique_ptr<QWidget> layerList(std::vector<QVBezierPath> layers, std::optional<std::size_t> selected) {
    auto view = std::make_unique<SkorraLayerListView>(std::make_unique<MemoryLayerStore>(layers));
    view->resize(200, 300);
    if (selected)
        view->model().selectIndex(*selected, 0);
    return view;
}

// More layers than the list shows at once.
std::vector<QVBezierPath> manyLayers() {
    std::vector<QVBezierPath> layers;
    for (const char* name : {"Title", "Subtitle", "Arrow", "Circle", "Underline", "Highlight", "Checkmark", "Frame",
                             "Sparkle", "Logo", "Shadow", "Background"}) {
        layers.push_back(layer(name));
    }
    return layers;
}

std::vector<QVBezierPath> sampleLayers() {
    QVBezierPath group = layer("Logo");
    group.isGroup = true;
    group.groupID = "logo";
    QVBezierPath hidden = layer("Shadow", "logo");
    hidden.hidden = true;
    QVBezierPath locked = layer("Background");
    locked.locked = true;
    return {layer("Arrow"), group, layer("Letters", "logo"), hidden, layer(""), locked};
}

// A dusky 16:9 clip frame, lighter towards the top.
std::shared_ptr<GPUTexture> clipFrame(GPUDevice& device) {
    constexpr std::uint32_t width = 320, height = 180;
    std::vector<std::uint8_t> pixels(width * height * 4, 255);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(y * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(70 - y / 4);
            p[1] = static_cast<std::uint8_t>(80 - y / 4);
            p[2] = static_cast<std::uint8_t>(110 - y / 3);
        }
    }
    auto texture = device.makeTexture({width, height, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead, 1});
    texture->replaceRegion({0, 0, width, height}, pixels.data(), width * 4);
    return texture;
}

QVBezierPath shape(const std::string& id, std::vector<QVFloat2> points, bool closed, std::array<float, 3> colour) {
    QVBezierPath made;
    made.layerID = id;
    made.name = id;
    made.strokeEnabled = true;
    made.strokeWidth = 8;
    made.strokeR = colour[0], made.strokeG = colour[1], made.strokeB = colour[2];
    made.setLinearPositions(points, closed);
    return made;
}

std::vector<QVBezierPath> miniViewerLayers() {
    QVBezierPath card =
        shape("Card", {{0.12f, 0.22f}, {0.42f, 0.22f}, {0.42f, 0.72f}, {0.12f, 0.72f}}, true, {1.0f, 0.8f, 0.2f});
    card.fillEnabled = true;
    card.fillR = 0.55f, card.fillG = 0.25f, card.fillB = 0.1f;
    QVBezierPath badge =
        shape("Badge", {{0.3f, 0.4f}, {0.55f, 0.4f}, {0.55f, 0.85f}, {0.3f, 0.85f}}, true, {0.3f, 0.8f, 1.0f});
    badge.fillEnabled = true;
    badge.fillR = 0.1f, badge.fillG = 0.3f, badge.fillB = 0.5f;
    QVBezierPath group;
    group.layerID = "Marks";
    group.name = "Marks";
    group.isGroup = true;
    group.groupID = "Marks";
    QVBezierPath tick = shape("Tick", {{0.65f, 0.5f}, {0.72f, 0.62f}, {0.88f, 0.3f}}, false, {1.0f, 0.3f, 0.3f});
    tick.parentGroupID = "Marks";
    return {card, badge, group, tick};
}

// The mini viewer over a clip frame with the drawing's layers, `select` selected.
std::unique_ptr<QVMiniViewerView> miniViewer(const std::vector<std::string>& select) {
    auto device = GPUDevice::systemDefault();
    auto view = std::make_unique<QVMiniViewerView>(device);
    view->resize(480, 290);
    view->setSourceTexture(clipFrame(*device), {1920, 1080});
    auto renderer = std::make_shared<SkorraMiniViewerRenderer>();
    renderer->laneTemplates = SkorraAvailableLanes();
    renderer->layers = miniViewerLayers();
    renderer->selectedLayerIDs = select;
    renderer->setSelectedLayerID(select.front());
    for (const QVBezierPath& layer : renderer->layers) {
        if (layer.layerID == select.front()) {
            renderer->setTimeline(SkorraLayerTimelineForPath(&layer, renderer->laneTemplates));
        }
    }
    renderer->setToolbarTool(SkorraToolTag::select);
    renderer->gridEnabled = true;
    renderer->gridAdaptive = true;
    renderer->pathEditController().setSelectedAnchorIndexes(SkorraAnchorIndexSet{1});
    view->setRenderer(renderer);
    return view;
}

// The card scaled, turned about an anchor off its centre, and moving right along a path that curves
// at its middle keypose.
std::unique_ptr<QVMiniViewerView> movingCardMiniViewer() {
    auto view = miniViewer({"Card"});
    auto* renderer = static_cast<SkorraMiniViewerRenderer*>(view->renderer());
    QVTimeline timeline = renderer->timeline();
    for (QVLane& lane : timeline.lanes) {
        if (lane.key == "Scale") {
            lane.keyposes = {QVKeyPose::keyposeAtTime(0, {80, 95})};
        } else if (lane.key == "Rotation") {
            lane.keyposes = {QVKeyPose::keyposeAtTime(0, {0, 0, 12})};
        } else if (lane.key == "Anchor") {
            lane.keyposes = {QVKeyPose::keyposeAtTime(0, {0.45, 0.55})};
        } else if (lane.key == "Position") {
            QVInterval linear;
            linear.curve = 0;
            QVKeyPose start = QVKeyPose::keyposeAtTime(0, {0.5, 0.5});
            start.outgoing = linear;
            QVKeyPose middle = QVKeyPose::keyposeAtTime(0.5, {0.68, 0.66});
            middle.outgoing = linear;
            middle.spatialIn = std::array{-0.08, 0.0};
            middle.spatialOut = std::array{0.08, 0.0};
            lane.keyposes = {start, middle, QVKeyPose::keyposeAtTime(1, {0.86, 0.48})};
        }
    }
    // As the inspector leaves it after storing the edit: the layer carries the timeline too.
    SkorraApplyTimelineToPath(&timeline, &renderer->layers.front());
    renderer->setTimeline(timeline);
    return view;
}

// Moves the pointer over a toolbar button of the shown view.
QWidget* hoverToolbarButton(QWidget& shown, std::int32_t tag) {
    auto& view = static_cast<QVMiniViewerView&>(shown);
    view.repaint();  // lays the toolbar out
    auto* renderer = static_cast<SkorraMiniViewerRenderer*>(view.renderer());
    const QVRect r = renderer->toolbarButtonViewRectForTag(view, tag);
    QTest::mouseMove(
        &view, QPoint(static_cast<int>(r.x + r.width / 2), static_cast<int>(view.height() - (r.y + r.height / 2))));
    return &shown;
}

// The drawing inspector of an instance on a host in memory: three layers, the card selected in the
// mini viewer over a clip frame.
std::unique_ptr<QWidget> inspector() {
    struct Shown : QWidget {
        FxInMemoryHost host;
        std::unique_ptr<SkorraPlugin> plugin;
        ~Shown() override {
            delete findChild<SkorraInspectorView*>();
            plugin.reset();
            QVInstanceStateRemoveForAPI(&host);
        }
    };
    auto shown = std::make_unique<Shown>();
    UserDefaults::standard().set("SkorraIntroSeen", true);  // the inspector, not its first-run tour
    shown->plugin = std::make_unique<SkorraPlugin>(shown->host);
    FxError error;
    shown->plugin->addParameters(&error);
    shown->host.hostSetValue(SkorraParameterID::layers,
                             FxParameterValue(SkorraParameterTextFromLayerPaths(miniViewerLayers())));
    shown->host.hostSetValue(
        SkorraParameterID::uiState,
        FxParameterValue(R"({"selectedLayerID":"Card","selectedLayerIDs":["Card"],"gridEnabled":true})"));
    auto* view = static_cast<SkorraInspectorView*>(SkorraCustomUI::createViewForParameterID(*shown->plugin, 200));
    view->setParent(shown.get());
    if (auto* mini = view->miniViewer())
        mini->setSourceTexture(clipFrame(*GPUDevice::systemDefault()), {1920, 1080});
    auto* layout = new QVBoxLayout(shown.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    shown->resize(QVTimelineInspectorView::kWidth, 620);
    return shown;
}

// The shown inspector in the arrow guide: past the constants step, the pen picked in the mini
// viewer's toolbar and the line's first point clicked, as a user does it.
QWidget* arrowGuideSecondPoint(QWidget& shown) {
    auto* view = shown.findChild<SkorraInspectorView*>();
    QVMiniViewerView& mini = *view->miniViewer();
    mini.repaint();  // lays the toolbar out
    view->runArrowGuide();
    SkorraInspectorArrowGuide& guide = view->arrowGuide();
    view->guideOverlay()->nextButton()->click();
    for (int click = 0; click < 2; ++click) {
        const QVScreenRect target = guide.targetRect();
        const QPointF at = QVWidgetPointOfScreenPoint(mini, {target.x + target.width / 2, target.y + target.height / 2});
        QTest::mouseClick(&mini, Qt::LeftButton, {}, at.toPoint());
    }
    guide.refresh();
    mini.repaint();
    return &shown;
}

}  // namespace

std::vector<ScreenshotScene> skorraViewScenes() {
    return {{"SkorraLayerList", [] { return layerList(sampleLayers(), 2); }},
            {"SkorraLayerList-Empty", [] { return layerList({}, std::nullopt); }},
            {"SkorraLayerList-Scrolled", [] { return layerList(manyLayers(), 5); },
             [](QWidget& shown) -> QWidget* {
                 // Half way down: rows lie beyond both edges, and both shades show.
                 QApplication::processEvents();
                 QScrollBar* bar = shown.findChild<QScrollArea*>()->verticalScrollBar();
                 bar->setValue(bar->maximum() / 2);
                 return &shown;
             }},
            {"SkorraHelpPanel",
             [] {
                 auto panel = std::make_unique<QVHelpPanel>(
                     QString::fromStdString(SkorraLocalized("Skorra")),
                     QString::fromStdString(SkorraHelpContent::headerIcon()), SkorraHelpContent::guides({}),
                     SkorraHelpContent::sections());
                 panel->resize(QVHelpPanel::kWidth, panel->sizeHint().height());
                 return std::unique_ptr<QWidget>(std::move(panel));
             }},
            {"SkorraInspector", inspector},
            {"SkorraInspector-Constants", inspector,
             [](QWidget& shown) -> QWidget* {
                 // The Values button clicked: the constants popover over the lanes, the layer list beside it.
                 if (auto* view = shown.findChild<SkorraInspectorView*>()) view->constantsButton()->click();
                 return withOpenWindows(shown);
             }},
            {"SkorraInspector-ConstantsOpenPath", inspector,
             [](QWidget& shown) -> QWidget* {
                 // The open tick's stroke values: its caps and markers as pictures.
                 auto* view = shown.findChild<SkorraInspectorView*>();
                 if (!view) return &shown;
                 view->restoreSelectedLayerID("Tick");
                 view->constantsButton()->click();
                 if (auto* editor = view->basicLanesView()->staticValuesEditor()) {
                     editor->selectCategory("Stroke");
                     editor->scrollRowIntoView("End Marker");
                 }
                 return withOpenWindows(shown);
             }},
            {"SkorraInspector-Presets", inspector,
             [](QWidget& shown) -> QWidget* {
                 // The header's Presets button pressed: its menu of the four built-in presets.
                 auto* view = shown.findChild<SkorraInspectorView*>();
                 if (!view) return &shown;
                 QToolButton* button = view->header()->presetsButton();
                 view->header()->presetsMenu()->popup(button->mapToGlobal(QPoint(0, button->height())));
                 return withOpenWindows(shown);
             }},
            {"SkorraInspector-ArrowGuide", inspector, arrowGuideSecondPoint},
            {"SkorraMiniViewer-PathEdit", [] { return std::unique_ptr<QWidget>(miniViewer({"Card"})); }},
            {"SkorraMiniViewer-Transform", [] { return std::unique_ptr<QWidget>(movingCardMiniViewer()); }},
            {"SkorraMiniViewer-Selection",
             [] {
                 auto view = miniViewer({"Card", "Badge"});
                 static_cast<SkorraMiniViewerRenderer*>(view->renderer())->setHoveredLayerID("Marks");
                 return std::unique_ptr<QWidget>(std::move(view));
             },
             [](QWidget& shown) { return hoverToolbarButton(shown, SkorraToolTag::booleanSubtract); }}};
}

}  // namespace vantrel
