// The drawing plug-in's own views: the layer list with a group, a hidden and a locked layer, and the
// list with no layers; its help panel (sections from its reference documents, shortcuts, guides).
#include "Hosts/Screenshots/ScreenshotGallery.hpp"

#include "Skorra/Plugin/Core/Shell/SkorraHelpContent.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "Skorra/Plugin/Core/SkorraLocalization.hpp"
#include "VantrelKit/UI/QVHelpPanel.hpp"
#include "Skorra/Plugin/Inspector/SkorraLayerListView.hpp"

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

}  // namespace

std::vector<ScreenshotScene> skorraViewScenes() {
    return {{"SkorraLayerList", [] { return layerList(sampleLayers(), 2); }},
            {"SkorraLayerList-Empty", [] { return layerList({}, std::nullopt); }},
            {"SkorraHelpPanel", [] {
                 auto panel = std::make_unique<QVHelpPanel>(
                     QString::fromStdString(SkorraLocalized("Skorra")),
                     QString::fromStdString(SkorraHelpContent::headerIcon()), SkorraHelpContent::guides({}),
                     SkorraHelpContent::sections());
                 panel->resize(QVHelpPanel::kWidth, panel->sizeHint().height());
                 return std::unique_ptr<QWidget>(std::move(panel));
             }}};
}

}  // namespace vantrel
