#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/FxPlug/FxHostAPI.hpp"
#include "Skorra/Plugin/Core/SkorraInspectorHooks.hpp"
#include "VantrelKit/QVBezierPath.hpp"
#include "VantrelKit/UI/QVHelpPopover.hpp"
#include "VantrelKit/UI/QVLinkThumbnailBake.hpp"
#include "VantrelKit/UI/QVTimelineInspectorView.hpp"

class QHBoxLayout;
class QToolButton;

namespace vantrel {

class SkorraInspectorArrowGuide;
class SkorraLayerListController;
class SkorraMiniViewerRenderer;

// The drawing plug-in's inspector: the kit's timeline inspector over a stack of layers. It owns the
// mini viewer's renderer and the layer list's controller and routes their callbacks, and holds the
// selection model: one primary layer, whose timeline the lanes show, and the layer list's
// multi-selection (with two or more layers selected every shown lane is locked). It feeds the graph
// (the Advanced tab) with the merged timeline of all layers, whose edits the plug-in splits back
// into the layers, shows the primary layer's timeline again whenever the layers change, publishes
// the timeline for the on-screen controls and inserts the layers of a preset.
//
// The plug-in wires it (SkorraCustomUI) and talks to it through SkorraInspectorHooks. Main thread.
class SkorraInspectorView final : public QVTimelineInspectorView, public SkorraInspectorHooks {
public:
    SkorraInspectorView(FxAPIManager* apiManager, bool loopEnabled, bool maintainTimingEnabled, int activeTab,
                        std::vector<QVLane> availableLanes, QVTimeline timeline, QWidget* parent = nullptr);
    ~SkorraInspectorView() override;

    SkorraMiniViewerRenderer& miniViewerRenderer() const { return *renderer_; }
    SkorraLayerListController& layerListController() const { return *controller_; }
    // The handle the plug-in keeps weakly (SkorraPlugin::setInspectorView); it expires with the view.
    std::weak_ptr<SkorraInspectorHooks> hooksHandle() const { return hooksHandle_; }

    // The primary layer as asked for; it may name a layer that is gone.
    const std::string& selectedLayerID() const { return selectedLayerID_; }
    bool dragging() const { return dragging_; }

    // --- SkorraInspectorHooks -----------------------------------------------------------------
    void setLoopEnabled(bool enabled) override { QVTimelineInspectorView::setLoopEnabled(enabled); }
    void setActiveTab(std::int64_t tab) override;
    void setAutoSelect(bool enabled) override;
    void setGridEnabled(bool enabled, bool adaptive, std::int64_t spacing, bool snap) override;
    void setToolbarTool(std::int64_t tool, double normX, double normY) override;
    // Nothing when the selection and primary are already these; none selects no layer.
    void restoreSelectedLayerIDs(const std::optional<std::vector<std::string>>& layerIDs,
                                 const std::optional<std::string>& primary) override;
    std::optional<std::string> resolvedSelectedLayerID() override;
    void reloadLayerList() override;
    void setOSCDefaultsScope(const std::string& scope) override { oscDefaultsScope_ = scope; }
    void showOSCVisibility(const std::vector<std::vector<std::string>>& checklistCompounds) override;
    const std::string& oscDefaultsScope() const { return oscDefaultsScope_; }

    void restoreSelectedLayerID(const std::string& layerID);
    // The mini viewer's handles and the header's checklist and master switch follow the instance
    // state (hidden elements, master switch); the handles also follow the primary layer's lock (a
    // locked layer's handles show but do not move).
    void syncMiniHandleVisibility();
    // The object the layer writes are recorded for (the plug-in).
    void setLayerParamActionTarget(const void* target);
    // Shows the timeline in the lanes and the mini viewer and publishes it for the viewer's controls.
    void applyTimeline(QVTimeline timeline) override;
    // Inserts the layers of a preset ("skorraLayers", or "skorraLayers.aspectX" fitted to the
    // output's aspect) on top, selected, in one write. Anything else, or a payload without layers,
    // changes nothing.
    void applyPresetPayload(const std::string& kind, const std::string& payload);
    // Before the constants popover opens (the kit's Values button, shown while some layer has a
    // value left unanimated): a lone primary layer without a constant property gives way to the
    // first layer that has one.
    void ensureConstantsLayerSelected();
    // Keeps `dragging()` in step with the kit's drag callbacks (call after they are installed).
    void trackDrags();

    // --- callbacks the plug-in sets --------------------------------------------------------------
    std::function<void(const std::optional<std::string>& primary, const std::vector<std::string>& selected)>
        onSelectedLayerChanged;
    std::function<void(bool)> onAutoSelectChanged;
    std::function<void(const std::string& key, const nlohmann::json& value)> onUIStatePatch;
    std::function<void()> onGuideSceneBegin;
    std::function<void()> onGuidePresetsSceneBegin;
    std::function<void()> onGuideArrowSceneBegin;

    // --- "Animating an Arrow" -------------------------------------------------------------------
    // Ends any tour under way, has the plug-in stage the arrow scene (onGuideArrowSceneBegin) and
    // starts the guide as a run of the kit's guide host (onGuideRunWillBegin, and at its end
    // onGuideRunDidEnd). The run takes onGuideCompleted as set when it starts and calls it only when
    // the guide went through to its end. Nothing in a detached copy.
    void runArrowGuide();
    // Ends the arrow guide under way, as its Skip does.
    void cancelArrowGuide();
    SkorraInspectorArrowGuide& arrowGuide() const { return *arrowGuide_; }

    // The link thumbnails (the whole drawing and each layer), baked again once changes stop.
    QVLinkThumbnailBake& thumbnailBake() { return thumbnailBake_; }

    // The kit's tours run over the guide's demo scene: onGuideSceneBegin stages it first.
    void restartBasicTimingGuide() override { restartKitGuide(QVTimingGuideKind::basicTiming); }
    void restartAdvancedTimingGuide() override { restartKitGuide(QVTimingGuideKind::advancedTiming); }
    void restartMiniViewerGuide() override { restartKitGuide(QVTimingGuideKind::miniViewer); }
    void restartOSCGuide() override { restartKitGuide(QVTimingGuideKind::onScreenControl); }
    void restartKitGuide(QVTimingGuideKind kind);

    // One line per lane ("key|label|layer label|locked"), to tell a change of the lanes' structure.
    static std::string laneStructureSignature(const QVTimeline& timeline);

protected:
    // The first show of the original (not a detached copy) starts the intro tour once per user and
    // bakes the thumbnails.
    void showEvent(QShowEvent* event) override;

private:
    void installRendererCallbacks();
    void bakeLinkThumbnails();
    void installControllerCallbacks();
    std::vector<QVBezierPath> layers() const;
    std::vector<std::string> effectiveSelection(const QVBezierPath* layer) const;
    void selectLayer(const std::string& layerID);
    void selectAndHighlightLayer(const std::string& layerID);
    void selectNoLayer();
    // The graph gets every layer's timeline, the layers' order and titles; the mini viewer and
    // the list get the primary layer.
    void feedGraph();
    void feedConstants(const std::vector<QVBezierPath>& all);
    void syncLayersToRenderer();
    void refeedTimelineIfStructureChanged();
    void publishViewerSnapshot(QVTimeline timeline);
    void retainMiniClipDuration(const QVTimeline& timeline);
    void persistLayers(const std::vector<QVBezierPath>& layers, const std::string& selectLayerID);

    FxAPIManager* apiManager_;
    std::vector<QVLane> availableLanes_;
    std::shared_ptr<SkorraMiniViewerRenderer> renderer_;
    std::unique_ptr<SkorraLayerListController> controller_;
    std::string laneSignature_;
    std::string selectedLayerID_;
    std::string oscDefaultsScope_;
    bool dragging_ = false;
    std::shared_ptr<SkorraInspectorHooks> hooksHandle_;
    QHBoxLayout* headerRow_ = nullptr;
    std::unique_ptr<SkorraInspectorArrowGuide> arrowGuide_;
    QVLinkThumbnailBake thumbnailBake_{*this, [this] { bakeLinkThumbnails(); }};
};

}  // namespace vantrel
