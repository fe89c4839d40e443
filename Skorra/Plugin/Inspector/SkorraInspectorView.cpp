/*
 * Ties the kit's timeline inspector to the layer list, the mini viewer's renderer and the arrow
 * guide, so that one layer selection drives them together. The controller holds the layers and the
 * set of selected ids, while selectedLayerID_ names the primary one. The lanes show the primary
 * layer's timeline and the graph shows the merge of all layers. Edits from the mini viewer arrive
 * through renderer callbacks, are written by the controller and then copied back with
 * syncLayersToRenderer. Reloads go through reloadLayerList, which leaves the lanes alone during a
 * drag unless their structure changed.
 */
#include "Skorra/Plugin/Inspector/SkorraInspectorView.hpp"

#include <QBoxLayout>
#include <QImage>
#include <QPointer>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>
#include <set>

#include "Platform/Foundation/UUID.hpp"
#include "Platform/GPU/GPUDevice.hpp"
#include "Platform/UI/Symbols.hpp"
#include "Skorra/Plugin/Core/Shell/SkorraHelpContent.hpp"
#include "Skorra/Plugin/Core/SkorraBuiltinPresets.hpp"
#include "Skorra/Plugin/Core/SkorraLaneSchema.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "Skorra/Plugin/Core/SkorraThumbnail.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerTree.hpp"
#include "Skorra/Plugin/Geometry/SkorraMergedTimeline.hpp"
#include "Skorra/Plugin/Inspector/MiniViewer/SkorraMiniViewerRenderer.hpp"
#include "Skorra/Plugin/Inspector/SkorraInspectorArrowGuide.hpp"
#include "Skorra/Plugin/Inspector/SkorraLayerListController.hpp"
#include "Skorra/Plugin/Inspector/SkorraLayerListView.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVLinkManifest.hpp"
#include "VantrelKit/QVMiniViewerFeed.hpp"
#include "VantrelKit/QVProcessState.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"

namespace vantrel {
namespace {

// Link thumbnails, in pixels.
constexpr std::uint32_t kThumbnailWidth = 320;
constexpr std::uint32_t kThumbnailHeight = 180;

// The aspect a preset fitted to the output uses while the output's size is unknown (16:9).
constexpr double kDefaultPresetAspect = 0.5625;
// The choice pictures are drawn for double-density screens and scale down elsewhere.
constexpr double kChoiceIconPixelsPerPoint = 2.0;

// Applied when two or more layers are selected, since the lanes then still show only the primary
// layer's timeline. The flag is part of laneStructureSignature, so going from one selected layer
// to two changes the signature even when the lanes are otherwise the same.
void lockLanes(QVTimeline& timeline) {
    for (QVLane& lane : timeline.lanes)
        lane.locked = true;
}

}  // namespace

// The order of the steps matters. The renderer gets its timeline, lane templates and callbacks
// before it becomes the mini viewer's delegate, and the controller must exist before
// syncLayersToRenderer and feedGraph, which read the layers through it. The arrow guide comes
// last, on a finished view; both of those calls reach feedConstants earlier, which is why it tests
// arrowGuide_ for null.
SkorraInspectorView::SkorraInspectorView(FxAPIManager* apiManager, bool loopEnabled, bool, int activeTab,
                                         std::vector<QVLane> availableLanes, QVTimeline timeline, QWidget* parent)
    : QVTimelineInspectorView(timeline, activeTab, parent),
      apiManager_(apiManager),
      availableLanes_(std::move(availableLanes)),
      renderer_(std::make_shared<SkorraMiniViewerRenderer>()) {
    setObjectName("SkorraInspectorView");
    setLoopEnabled(loopEnabled);
    // The header row above the tabs: play, help and the AI button.
    auto* column = static_cast<QVBoxLayout*>(layout());
    auto* header = new QWidget(this);
    headerRow_ = new QHBoxLayout(header);
    headerRow_->setContentsMargins(8, 0, 8, 0);
    headerRow_->addStretch(1);
    addHelpButton(*headerRow_, "SkorraHelpButton", "SkorraHelpPopover");
    addPlayButton(*headerRow_);
    // Inserting at the tab bar's own index pushes the tab bar down by one, which puts the header
    // directly above it. The unchecked cast of layout() relies on the base class having installed
    // a QVBoxLayout.
    column->insertWidget(column->indexOf(tabBar()), header);
    // The plug-in holds the view weakly through this handle, which goes with the view.
    hooksHandle_ =
        std::shared_ptr<SkorraInspectorHooks>(static_cast<SkorraInspectorHooks*>(this), [](SkorraInspectorHooks*) {});
    // Describes the timeline the base class was built with, so that the first refeed has something
    // to compare against.
    laneSignature_ = laneStructureSignature(timeline);
    renderer_->setTimeline(timeline);
    renderer_->laneTemplates = availableLanes_;
    renderer_->instanceUUID = QVInstanceUUIDForAPI(apiManager_);
    retainMiniClipDuration(timeline);
    QVSetProcessTimelineSnapshot(&timeline);
    renderer_->setHandlesHidden(false);
    installRendererCallbacks();
    setMiniViewerDelegate(renderer_);
    setMiniGrabsKeyFocusOnClick(true);

    controller_ = std::make_unique<SkorraLayerListController>(basicLanesView(), apiManager_);
    controller_->templateLaneCount = availableLanes_.size();
    installControllerCallbacks();
    QPointer<SkorraInspectorView> self(this);
    // The layer already shown is skipped, because selecting it again would apply its timeline to
    // the lanes once more for nothing.
    basicLanesView()->onKeyposeLayerActivated = [self](const std::string& layerID) {
        if (self && !layerID.empty() && layerID != self->selectedLayerID_)
            self->selectAndHighlightLayer(layerID);
    };
    onConstantsWillShow = [self] {
        if (self)
            self->ensureConstantsLayerSelected();
    };
    // The stroke and fill choices show their pictures in the constants popover.
    basicLanesView()->setChoiceIconProvider([](const std::string& name) {
        const auto glyph = SkorraChoiceIconNamed(name, kChoiceIconPixelsPerPoint);
        // QImage reads the buffer without knowing its length, so a buffer that is not exactly
        // width × height × 4 bytes is refused: a 32 × 32 picture must bring 4096. The first factor
        // is widened to size_t to keep the product from wrapping at 32 bits.
        if (!glyph || glyph->image.rgba.size() != std::size_t{glyph->image.width} * glyph->image.height * 4)
            return QImage();
        QImage image(glyph->image.rgba.data(), static_cast<int>(glyph->image.width),
                     static_cast<int>(glyph->image.height), static_cast<qsizetype>(glyph->image.width) * 4,
                     QImage::Format_RGBA8888);
        image = image.copy();  // the glyph's pixels go with it
        // At a ratio of 2, a picture 40 pixels wide takes up 20 points in the layout.
        image.setDevicePixelRatio(kChoiceIconPixelsPerPoint);
        return image;
    });
    onApplyPresetPayload = [self](const std::string& kind, const std::string& payload) {
        if (self)
            self->applyPresetPayload(kind, payload);
    };
    syncLayersToRenderer();
    feedGraph();
    arrowGuide_ = std::make_unique<SkorraInspectorArrowGuide>(*this);
}

SkorraInspectorView::~SkorraInspectorView() {
    // A guide still under way gives the user's layers back while the plug-in can reach this view.
    cancelArrowGuide();
    // The guide holds a plain reference to this view, so it goes first, while the controller and
    // the hooks are still in place. Resetting the handle then lets the plug-in's weak pointers
    // expire before the controller is invalidated.
    arrowGuide_.reset();
    hooksHandle_.reset();
    controller_->invalidate();
}

// ---- Wiring ------------------------------------------------------------------------------------

void SkorraInspectorView::installRendererCallbacks() {
    // The callbacks capture a QPointer instead of this, because the renderer is held by a
    // shared_ptr and may outlive the view. The pointer reads null once the view is destroyed,
    // hence the test at the start of each callback.
    QPointer<SkorraInspectorView> self(this);
    renderer_->onTimelinePersist = [self](const QVTimeline& timeline) {
        if (self && self->onTimelineMutated)
            self->onTimelineMutated(timeline);
    };
    renderer_->onSelectLayer = [self](const std::string& layerID) {
        if (self)
            self->selectAndHighlightLayer(layerID);
    };
    renderer_->onSelectLayers = [self](const std::vector<std::string>& ids, const std::string& primary) {
        if (!self)
            return;
        // The set must reach the controller first, because selectLayer reads it back through
        // effectiveSelection. With ids A, B, C and no primary, A becomes the primary and all three
        // stay selected; in the other order the old set would decide.
        self->controller_->setSelectionLayerIDs(ids);
        if (ids.empty()) {
            self->selectNoLayer();
        } else {
            self->selectLayer(primary.empty() ? ids.front() : primary);
        }
    };
    renderer_->onPatchUIState = [self](const std::string& key, const nlohmann::json& value) {
        if (self && self->onUIStatePatch)
            self->onUIStatePatch(key, value);
    };
    renderer_->onPersistLayers = [self](const std::vector<QVBezierPath>& layers, const std::string& selectID) {
        if (self)
            self->persistLayers(layers, selectID);
    };
    renderer_->onDeleteLayers = [self](const std::vector<QVBezierPath>& remaining) {
        if (!self)
            return;
        self->controller_->writePathsClearingSelection(remaining, true);
        self->syncLayersToRenderer();
    };
}

void SkorraInspectorView::installControllerCallbacks() {
    QPointer<SkorraInspectorView> self(this);
    controller_->onPrimaryLayerSelected = [self](const std::optional<std::string>& layerID) {
        if (!self)
            return;
        // A null id and an empty one both mean that there is no primary. Only when the
        // controller's set is empty as well is the selection cleared; otherwise selectLayer gets
        // the empty id and leaves the choice to SkorraSelectedLayerForPaths.
        if (layerID.value_or("").empty() && self->controller_->currentSelectionLayerIDs().empty()) {
            self->selectNoLayer();
        } else {
            self->selectLayer(layerID.value_or(""));
        }
    };
    controller_->onAutoSelectToggled = [self](bool enabled) {
        if (self && self->onAutoSelectChanged)
            self->onAutoSelectChanged(enabled);
    };
    controller_->onLayerHovered = [self](const std::optional<std::string>& layerID) {
        if (self)
            self->renderer_->setHoveredLayerID(layerID.value_or(""));
    };
    controller_->onNonSelectableLayersChanged = [self](const std::optional<std::set<std::string>>& ids) {
        if (self)
            self->renderer_->nonSelectableLayerIDs = ids.value_or(std::set<std::string>{});
    };
    // The optional is passed on as it is, so the renderer can tell no value from an empty set. The
    // callback above folds both into an empty set.
    controller_->onMarqueeNonSelectableLayersChanged = [self](const std::optional<std::set<std::string>>& ids) {
        if (self)
            self->renderer_->marqueeNonSelectableLayerIDs = ids;
    };
}

// Wraps the drag callbacks that are set at this moment, so it has to run after they are assigned.
// Assigning onDragBegin later would drop the wrapper, dragging_ would stay false, and a reload in
// the middle of a drag would replace the lanes under the user's hand.
void SkorraInspectorView::trackDrags() {
    auto begin = std::move(onDragBegin);
    auto end = std::move(onDragEnd);
    QPointer<SkorraInspectorView> self(this);
    onDragBegin = [self, begin] {
        if (self)
            self->dragging_ = true;
        if (begin)
            begin();
    };
    onDragEnd = [self, end] {
        // Cleared before the kept callback runs, so a reload which that callback sets off already
        // applies the timeline.
        if (self)
            self->dragging_ = false;
        if (end)
            end();
    };
}

// The id is handed on for selection only if the controller allows that layer in the popover that
// is open; otherwise writePaths gets nullopt, which is not the same as an empty list. The sync
// must follow the write, because it reads the layers back from the controller.
void SkorraInspectorView::persistLayers(const std::vector<QVBezierPath>& layers, const std::string& selectID) {
    std::optional<std::vector<std::string>> selecting;
    if (!selectID.empty() && controller_->isLayerSelectableInOpenPopover(selectID)) {
        selecting = std::vector<std::string>{selectID};
    }
    controller_->writePaths(layers, selecting);
    syncLayersToRenderer();
}

// ---- Settings from the UI state ------------------------------------------------------------------

void SkorraInspectorView::setActiveTab(std::int64_t tab) {
    // Any value other than advancedTab falls back to the basic tab, so an unknown number from a
    // saved state still gives a valid tab.
    QVTimelineInspectorView::setActiveTab(tab == advancedTab ? advancedTab : basicTab);
}

// The setting is kept in two places, the layer list's controller and the renderer, and both have
// to change together or the list and the mini viewer would disagree.
void SkorraInspectorView::setAutoSelect(bool enabled) {
    controller_->setAutoSelect(enabled);
    renderer_->autoSelectEnabled = enabled;
}

void SkorraInspectorView::setGridEnabled(bool enabled, bool adaptive, std::int64_t spacing, bool snap) {
    renderer_->gridEnabled = enabled;
    renderer_->gridAdaptive = adaptive;
    renderer_->gridSpacingPixels = spacing;
    renderer_->gridSnap = snap;
}

void SkorraInspectorView::setToolbarTool(std::int64_t tool, double normX, double normY) {
    renderer_->setToolbarTool(tool);
    renderer_->toolbarNormPos = {normX, normY};
    // Reported after the renderer has switched, so the guide finds the new tool in place when it
    // reacts.
    arrowGuide_->toolSelected(static_cast<int>(tool));
}

void SkorraInspectorView::setLayerParamActionTarget(const void* target) {
    controller_->paramActionTarget = target;
    syncLayersToRenderer();
}

// ---- Selection model ---------------------------------------------------------------------------

std::vector<QVBezierPath> SkorraInspectorView::layers() const {
    return controller_->currentLayerPaths();
}

std::optional<std::string> SkorraInspectorView::resolvedSelectedLayerID() {
    // The layer pointer refers into this vector, so the vector needs a name and must live as long
    // as the pointer is used.
    const auto all = layers();
    const QVBezierPath* layer = SkorraSelectedLayerForPaths(all, selectedLayerID_);
    if (!layer)
        return std::nullopt;
    return layer->layerID;
}

// Gives the set that goes with a primary layer: the controller's whole set when the layer is in
// it, otherwise the layer alone. With A and B selected, primary B keeps both, while primary C
// gives only C. No layer, or one without an id, gives an empty set.
std::vector<std::string> SkorraInspectorView::effectiveSelection(const QVBezierPath* layer) const {
    if (!layer || layer->layerID.empty())
        return {};
    const auto selection = controller_->currentSelectionLayerIDs();
    if (std::find(selection.begin(), selection.end(), layer->layerID) != selection.end())
        return selection;
    return {layer->layerID};
}

// Makes a layer the primary one and carries that to the lanes, the renderer, the keypose popover,
// the controller and, last, the listener. selectedLayerID_ keeps the id that was asked for,
// whereas primary is the id of the layer actually found, empty when there is none. The member is
// set first because syncMiniHandleVisibility reads it further down.
void SkorraInspectorView::selectLayer(const std::string& layerID) {
    selectedLayerID_ = layerID;
    const auto all = layers();
    const QVBezierPath* layer = SkorraSelectedLayerForPaths(all, selectedLayerID_);
    const std::vector<std::string> selection = effectiveSelection(layer);
    QVTimeline timeline = SkorraLayerTimelineForPath(layer, availableLanes_);
    if (selection.size() >= 2)
        lockLanes(timeline);
    // Taken after locking, because the signature includes the locked flag. Taken before, the next
    // refeed would see a change of structure that never happened and apply the timeline even
    // during a drag.
    laneSignature_ = laneStructureSignature(timeline);
    applyTimeline(timeline);
    const std::string primary = layer ? layer->layerID : std::string();
    renderer_->setSelectedLayerID(primary);
    syncMiniHandleVisibility();
    controller_->selectedLayerID = selectedLayerID_;
    basicLanesView()->retargetKeyposePopoverToLayerKey(layerID);
    basicLanesView()->setActiveLayerKey(layerID);
    controller_->setSelectionLayerIDs(selection);
    renderer_->selectedLayerIDs = selection;
    // Called once everything above agrees, so a listener that hands the same selection back to
    // restoreSelectedLayerIDs gets an immediate return.
    if (onSelectedLayerChanged)
        onSelectedLayerChanged(layer ? std::optional(primary) : std::nullopt, selection);
}

void SkorraInspectorView::selectAndHighlightLayer(const std::string& layerID) {
    selectLayer(layerID);
    controller_->highlightLayerID(layerID);
}

void SkorraInspectorView::selectNoLayer() {
    selectedLayerID_.clear();
    controller_->setSelectionLayerIDs({});
    renderer_->setSelectedLayerID({});
    renderer_->selectedLayerIDs.clear();
    // A null layer still yields a timeline to apply, so the lanes are replaced instead of going on
    // showing the last layer.
    QVTimeline timeline = SkorraLayerTimelineForPath(nullptr, availableLanes_);
    laneSignature_ = laneStructureSignature(timeline);
    applyTimeline(timeline);
    syncMiniHandleVisibility();
    if (onSelectedLayerChanged)
        onSelectedLayerChanged(std::nullopt, {});
}

void SkorraInspectorView::restoreSelectedLayerIDs(const std::optional<std::vector<std::string>>& layerIDs,
                                                  const std::optional<std::string>& primary) {
    const std::vector<std::string> ids = layerIDs.value_or(std::vector<std::string>{});
    const auto current = controller_->currentSelectionLayerIDs();
    // Compared as sets, so neither order nor duplicates count: A, B equals B, A. When the primary
    // matches too, nothing runs, which keeps a selection this view has just reported from being
    // applied a second time.
    const bool sameSet =
        std::set<std::string>(current.begin(), current.end()) == std::set<std::string>(ids.begin(), ids.end());
    // A missing primary and an empty one both match only an empty selectedLayerID_. So ids holding
    // just A, with no primary given while A is current, do not match, and A is selected again.
    const bool samePrimary = primary.value_or("").empty() ? selectedLayerID_.empty() : *primary == selectedLayerID_;
    if (sameSet && samePrimary)
        return;
    controller_->setSelectionLayerIDs(ids);
    if (ids.empty()) {
        selectNoLayer();
    } else {
        selectLayer(!primary.value_or("").empty() ? *primary : ids.front());
    }
}

void SkorraInspectorView::restoreSelectedLayerID(const std::string& layerID) {
    // An empty id has to become an empty list, which clears the selection; a list holding one
    // empty string would go to selectLayer instead.
    restoreSelectedLayerIDs(layerID.empty() ? std::vector<std::string>{} : std::vector<std::string>{layerID}, layerID);
}

// Sees to it that the constants popover has something to show. A multiple selection is left alone,
// as is a primary layer that already has a constant. Otherwise the first layer in list order that
// has one is selected, and if none has, the selection stays as it was.
void SkorraInspectorView::ensureConstantsLayerSelected() {
    if (controller_->currentSelectionLayerIDs().size() > 1)
        return;
    const auto all = layers();
    if (SkorraLayerHasConstant(SkorraSelectedLayerForPaths(all, selectedLayerID_), availableLanes_))
        return;
    for (const QVBezierPath& layer : all) {
        if (SkorraLayerHasConstant(&layer, availableLanes_)) {
            selectAndHighlightLayer(layer.layerID);
            return;
        }
    }
}

// ---- Layers, graph and timeline --------------------------------------------------------------------

// The lanes show the primary layer's timeline (applyTimeline); the graph shows every layer's.
void SkorraInspectorView::feedGraph() {
    const auto all = layers();
    const QVTimeline merged = SkorraMergedTimeline(all, availableLanes_);
    std::vector<std::string> order;
    for (const QVBezierPath& layer : all) {
        if (!layer.layerID.empty())
            order.push_back(layer.layerID);
    }
    // Keeps the first appearance of each label in lane order: lanes labelled A, A, B, A give the
    // titles A, B.
    std::vector<std::string> titles;
    for (const QVLane& lane : merged.lanes) {
        if (!lane.layerLabel.empty() && std::find(titles.begin(), titles.end(), lane.layerLabel) == titles.end())
            titles.push_back(lane.layerLabel);
    }
    QVTimelineLanesView* lanes = basicLanesView();
    lanes->setLayerOrder(std::move(order));
    lanes->setDropdownLayerTitles(std::move(titles));
    lanes->setGraphTimeline(merged);
    feedConstants(all);
    // The primary layer, when it still exists, in the mini viewer and the list.
    const QVBezierPath* layer = selectedLayerID_.empty() ? nullptr : SkorraSelectedLayerForPaths(all, selectedLayerID_);
    // A primary that can no longer be found leaves the renderer and the controller with an empty
    // id. selectedLayerID_ itself is not changed here.
    renderer_->setSelectedLayerID(layer ? layer->layerID : std::string());
    syncMiniHandleVisibility();
    controller_->selectedLayerID = layer ? layer->layerID : std::string();
}

void SkorraInspectorView::feedConstants(const std::vector<QVBezierPath>& all) {
    // Some layer has a value left unanimated: the popover can show it (it selects such a layer first).
    // The arrow guide begins on the button, in a scene without layers: the popover then shows the
    // values a new layer starts with.
    const bool guided = arrowGuide_ && arrowGuide_->active();
    basicLanesView()->setOwnerConstantsAvailable(guided || SkorraAnyLayerHasConstant(all, availableLanes_));
    refreshConstantsButton();
}

void SkorraInspectorView::syncLayersToRenderer() {
    // The renderer works on its own copy of the layers, so this has to follow each write or reload
    // made through the controller. The same copy feeds the snapshot and the Values button, which
    // keeps the three in step.
    renderer_->layers = layers();
    SkorraSetLayerBlobSnapshot(SkorraParameterTextFromLayerPaths(renderer_->layers));
    // The Values button follows the layers as soon as they are written (a line drawn in the mini
    // viewer), not only when the host's change comes back as a reload.
    feedConstants(renderer_->layers);
}

// The controller reloads first, because both calls after it read the layers through the
// controller.
void SkorraInspectorView::reloadLayerList() {
    controller_->reload();
    syncLayersToRenderer();
    refeedTimelineIfStructureChanged();
}

// Outside a drag the timeline is applied on every call, whether or not the structure changed, so
// new values reach the lanes. The signature matters only while dragging_ is set: unchanged lanes
// are then left as they are, but a lane added, removed, renamed or locked during the drag still
// forces the timeline in. The snapshot and the graph are updated in either case.
void SkorraInspectorView::refeedTimelineIfStructureChanged() {
    const auto all = layers();
    const QVBezierPath* layer = selectedLayerID_.empty() ? nullptr : SkorraSelectedLayerForPaths(all, selectedLayerID_);
    QVTimeline timeline = SkorraLayerTimelineForPath(layer, availableLanes_);
    if (controller_->currentSelectionLayerIDs().size() >= 2)
        lockLanes(timeline);
    publishViewerSnapshot(timeline);
    feedGraph();
    const std::string signature = laneStructureSignature(timeline);
    const bool unchanged = signature == laneSignature_;
    laneSignature_ = signature;
    // The lanes keep the values being dragged.
    if (unchanged && dragging_)
        return;
    applyTimeline(std::move(timeline));
}

// Gives the same timeline to the lanes, the renderer and the process snapshot, so none of them is
// left showing an older one. The move has to stay in the last use, since the calls before it still
// read the timeline.
void SkorraInspectorView::applyTimeline(QVTimeline timeline) {
    QVTimelineInspectorView::applyTimeline(timeline);
    renderer_->setTimeline(timeline);
    retainMiniClipDuration(timeline);
    publishViewerSnapshot(std::move(timeline));
    thumbnailBake_.schedule();
}

// Writes one picture of the whole scene under the instance's UUID, and one more for each layer
// that has an id. Without a UUID there is no key to write under, and without a GPU device nothing
// to render with, so either case ends the bake quietly.
void SkorraInspectorView::bakeLinkThumbnails() {
    const std::string uuid = QVInstanceUUIDForAPI(apiManager_);
    const auto device = GPUDevice::systemDefault();
    if (uuid.empty() || !device)
        return;
    // The last frame the render published for the mini viewer; without one, black.
    const auto source = QVMiniViewerFeedLoadPrimarySource(SkorraMiniViewerDescriptorPathForUUID(uuid), *device);
    const SkorraThumbnailScene scene{renderer_->layers, renderer_->editFraction(), renderer_->strokeScaleOverride,
                                     renderer_->shownTimelineOverride(), &renderer_->imageTextureCache()};
    // A null layer id stands for the whole scene. A render that fails or comes back empty writes
    // nothing, and the remaining layers are still tried.
    auto publish = [&](const std::optional<std::string>& layerID) {
        const auto jpeg = SkorraRenderThumbnailJPEG(scene, kThumbnailWidth, kThumbnailHeight, source, layerID);
        if (!jpeg || jpeg->empty())
            return;
        // The view only borrows the bytes of jpeg, so it is valid no longer than this one call.
        const std::string_view bytes(reinterpret_cast<const char*>(jpeg->data()), jpeg->size());
        if (layerID) {
            QVLinkBus::writeThumbnailJPEG(bytes, uuid, *layerID);
        } else {
            QVLinkBus::writeThumbnailJPEG(bytes, uuid);
        }
    };
    publish(std::nullopt);
    for (const QVBezierPath& layer : renderer_->layers) {
        if (!layer.layerID.empty())
            publish(layer.layerID);
    }
}

void SkorraInspectorView::showEvent(QShowEvent* event) {
    QVTimelineInspectorView::showEvent(event);
    // A detached copy shows no intro guide and schedules no thumbnails.
    if (isDetachedCopy())
        return;
    // Filled in before the intro guide can start, and only when nobody has given a provider of
    // their own.
    if (!timingGuideConfigProvider)
        timingGuideConfigProvider = [] { return std::optional(SkorraHelpContent::timingGuideConfig()); };
    autostartIntroGuideOnceWithSeenKey("SkorraIntroSeen");
    thumbnailBake_.schedule();
}

void SkorraInspectorView::restartKitGuide(QVTimingGuideKind kind) {
    if (onGuideSceneBegin)
        onGuideSceneBegin();
    startTimingGuide(kind);
}

// Raises the renderer's clip duration to the longest one the lanes know and does not lower it.
// From 10, lanes with 0 and 12 bring it to 12, and a later timeline with 8 leaves it there, so
// lanes that do not know the duration cannot reset it.
void SkorraInspectorView::retainMiniClipDuration(const QVTimeline& timeline) {
    for (const QVLane& lane : timeline.lanes) {
        if (renderer_->clipDurationSeconds() < lane.lastKnownClipDuration) {
            renderer_->setClipDurationSeconds(lane.lastKnownClipDuration);
        }
    }
}

// Takes the timeline by value because it stamps the current clip duration on the lanes before
// publishing; the caller's timeline stays as it was. A duration of 0 counts as unknown and leaves
// the lanes' own values.
void SkorraInspectorView::publishViewerSnapshot(QVTimeline timeline) {
    if (clipDurationSeconds() > 0) {
        for (QVLane& lane : timeline.lanes)
            lane.lastKnownClipDuration = clipDurationSeconds();
    }
    QVSetProcessTimelineSnapshot(&timeline);
}

void SkorraInspectorView::syncMiniHandleVisibility() {
    // There may be no state for this instance; then no labels are hidden and the handles show. The
    // visibility settings come from the instance but the lock comes from the primary layer, so
    // this runs again whenever the selection changes.
    const auto state = QVInstanceStateForAPI(apiManager_);
    renderer_->setHiddenHandleLabels(state ? state->hiddenOSCElements() : std::set<std::string>{});
    renderer_->setHandlesHidden(state ? !state->oscMasterVisible() : false);
    setOSCVisible(state ? state->oscMasterVisible() : true);
    refreshOpenOSCChecklist();
    const auto all = layers();
    const QVBezierPath* primary = SkorraSelectedLayerForPaths(all, selectedLayerID_);
    renderer_->setHandlesLocked(primary != nullptr && primary->locked);
}

void SkorraInspectorView::showOSCVisibility(const std::vector<std::vector<std::string>>& checklistCompounds) {
    setOscVisibilityCompounds(checklistCompounds);
    // Must follow the new compounds, because it also refreshes a checklist that is already open.
    syncMiniHandleVisibility();
}

// Writes one line per lane with its key, label, layer label and lock: a locked lane with key a,
// label B and layer label C gives "a|B|C|1". Values and keyposes are left out on purpose, so
// dragging a value does not count as a change of structure, whereas reordering lanes does.
std::string SkorraInspectorView::laneStructureSignature(const QVTimeline& timeline) {
    std::string signature;
    for (std::size_t i = 0; i < timeline.lanes.size(); ++i) {
        const QVLane& lane = timeline.lanes[i];
        if (i > 0)
            signature += '\n';
        signature += lane.key + '|' + lane.label + '|' + lane.layerLabel + '|' + (lane.locked ? '1' : '0');
    }
    return signature;
}

// ---- Arrow guide -------------------------------------------------------------------------------

void SkorraInspectorView::runArrowGuide() {
    // The completion callback is this run's (the help's start sets it just before): a later kit
    // tour must not call it, even where no run starts.
    auto onCompleted = std::exchange(onGuideCompleted, nullptr);
    if (isDetachedCopy())
        return;
    // One tour at a time: the one under way gives the user's work back first.
    cancelArrowGuide();
    endTimingGuide();
    if (onGuideArrowSceneBegin)
        onGuideArrowSceneBegin();
    if (onGuideRunWillBegin)
        onGuideRunWillBegin();
    QPointer<SkorraInspectorView> self(this);
    arrowGuide_->start([self, onCompleted = std::move(onCompleted)](bool completed) {
        if (!self)
            return;
        // onCompleted runs only when the guide was walked to its end, while onGuideRunDidEnd also
        // hears of a cancelled run, so whatever must be put back after either belongs in the
        // latter.
        if (completed && onCompleted)
            onCompleted();
        if (self->onGuideRunDidEnd)
            self->onGuideRunDidEnd(completed);
        self->feedConstants(self->layers());
    });
    // The first step points at the Values button, which shows while the guide runs.
    feedConstants(layers());
    // The guide had to be active before feedConstants would bring up the Values button, so start
    // came first and the step's target has to be looked up again now.
    arrowGuide_->refresh();
}

// Cancelling ends the run through the callback given to start, with completed false. With no guide
// under way this does nothing, so callers need not check first.
void SkorraInspectorView::cancelArrowGuide() {
    if (arrowGuide_ && arrowGuide_->active())
        arrowGuide_->cancel();
}

// ---- Presets -------------------------------------------------------------------------------------

void SkorraInspectorView::applyPresetPayload(const std::string& kind, const std::string& payload) {
    // Puts the preset's layers in front of the existing ones and selects them. Another kind of
    // payload, an empty one, or one that yields no layers leaves everything as it was.
    const bool fitted = kind == kSkorraPresetPayloadLayersAspectX;
    if ((kind != kSkorraPresetPayloadLayers && !fitted) || payload.empty())
        return;
    std::vector<QVBezierPath> preset = SkorraLayerPathsFromParameterText(payload);
    if (preset.empty())
        return;
    if (fitted) {
        // Shapes drawn for a square frame keep their proportions in the output.
        const auto size = SkorraOutputSize();
        const double aspect = size && size->width > 0 ? size->height / size->width : kDefaultPresetAspect;
        for (QVBezierPath& layer : preset) {
            if (layer.points().empty())
                continue;
            std::vector<QVFloat2> positions;
            for (const QVBezierPoint& point : layer.points()) {
                // Squeezes x about the centre and leaves y alone. For an output of 1920 × 1080 the
                // aspect is 0.5625, so x 0 becomes 0.21875, 0.5 stays, and 1 becomes 0.78125: that
                // span is 1080 pixels wide, the same as the full height.
                positions.push_back({static_cast<float>((point.position.x - 0.5) * aspect + 0.5), point.position.y});
            }
            layer.setLinearPositions(positions, layer.closed());
        }
    }
    std::vector<std::string> ids;
    for (QVBezierPath& layer : preset) {
        // Fresh ids keep the layers distinct when the same preset is applied twice; with the
        // payload's own ids, selection by id could not tell the two copies apart.
        layer.layerID = newUUIDString();
        ids.push_back(layer.layerID);
    }
    std::vector<QVBezierPath> next = preset;
    const auto current = layers();
    next.insert(next.end(), current.begin(), current.end());
    controller_->writePaths(next, ids);
    syncLayersToRenderer();
}

}  // namespace vantrel
