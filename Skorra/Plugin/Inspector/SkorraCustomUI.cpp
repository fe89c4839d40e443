/*
 * Builds the inspector widget for one parameter of the plug-in and connects the two in both
 * directions. Creation reads the layers and the saved UI state, makes the view, then restores
 * visibility, selection and tool settings into it. From then on the view's callbacks carry edits
 * back: timeline changes rewrite the layers parameter as one undo step, while selection, grid and
 * tool choices are patched into the UI state. The callbacks can outlive their targets, so they
 * check a lifetime token for the plug-in and a QPointer for the view before use.
 */
#include "Skorra/Plugin/Inspector/SkorraCustomUI.hpp"

#include <QPointer>

#include <memory>
#include <optional>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Skorra/Plugin/Core/Shell/SkorraHelpContent.hpp"
#include "Skorra/Plugin/Core/SkorraBuiltinPresets.hpp"
#include "Skorra/Plugin/Core/SkorraGuideScenes.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "Skorra/Plugin/Core/SkorraLocalization.hpp"
#include "Skorra/Plugin/Core/SkorraPlugin.hpp"
#include "Skorra/Plugin/Core/SkorraUIState.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerTree.hpp"
#include "Skorra/Plugin/Geometry/SkorraMergedTimeline.hpp"
#include "Skorra/Plugin/Inspector/MiniViewer/SkorraMiniViewerRenderer.hpp"
#include "Skorra/Plugin/Inspector/SkorraAIAccessory.hpp"
#include "Skorra/Plugin/Inspector/SkorraInspectorView.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVLinkWatcher.hpp"
#include "VantrelKit/QVOSCVisibility.hpp"
#include "VantrelKit/QVProcessState.hpp"
#include "VantrelKit/UI/QVGuideOSCForcing.hpp"
#include "VantrelKit/UI/QVInspectorFactory.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"

namespace vantrel {

namespace SkorraCustomUI {

namespace {

constexpr double kDetachedWindowWidth = 720;
constexpr double kDetachedWindowHeight = 460;

// The plug-in as the view's callbacks hold it: weakly.
struct WeakPlugin {
    // The raw pointer may be used only after the token has been checked, so callbacks go through
    // get() on each run and do not keep its result. The check does not extend the plug-in's life:
    // it must not be destroyed between get() and the use.
    SkorraPlugin* plugin;
    std::weak_ptr<void> alive;
    SkorraPlugin* get() const { return alive.expired() ? nullptr : plugin; }
};

std::vector<std::string> elementKeys() {
    return QVOSCElementKeysForCompounds(SkorraPlugin::oscCompounds());
}

// A timeline edit in the inspector or the mini viewer goes into the selected layer, as one step.
void writeSelectedLayerTimeline(SkorraPlugin& plugin, const SkorraInspectorView& view, const QVTimeline& timeline) {
    // The layers are read again from the parameter inside the step, so the edit is applied to what
    // is stored now and not to an older copy held by the view.
    QVPerformUndoable(
        plugin.apiManager(), &plugin, std::nullopt,
        [&](FxParameterRetrievalAPI* retrieval, FxParameterSettingAPI* setting) {
            std::vector<QVBezierPath> layers =
                SkorraLayerPathsFromParameterText(QVReadCustomParamString(retrieval, SkorraParameterID::layers));
            // The result points into layers, which is why the subtraction below gives its index: a
            // pointer to the third element gives 2. The vector must not grow or shrink between the
            // two statements.
            const QVBezierPath* selected = SkorraSelectedLayerForPaths(layers, view.selectedLayerID());
            if (!selected)
                return;
            SkorraApplyTimelineToPath(&timeline, &layers[static_cast<std::size_t>(selected - layers.data())]);
            QVWriteCustomParamString(setting, SkorraParameterTextFromLayerPaths(layers), SkorraParameterID::layers);
        });
    // The snapshot is published after the write, even when no layer was selected. If the clip's
    // duration cannot be stamped on, the timeline goes out as it came.
    const QVTimeline published = plugin.timelineStampedWithClipDuration(timeline).value_or(timeline);
    QVSetProcessTimelineSnapshot(&published);
}

// An edit in the graph of all layers goes back into the layers it touched, as one step.
void writeMergedTimeline(SkorraPlugin& plugin, const QVTimeline& merged) {
    QVPerformUndoable(
        plugin.apiManager(), &plugin, std::nullopt,
        [&](FxParameterRetrievalAPI* retrieval, FxParameterSettingAPI* setting) {
            std::vector<QVBezierPath> layers =
                SkorraLayerPathsFromParameterText(QVReadCustomParamString(retrieval, SkorraParameterID::layers));
            // The merged timeline is split with the plug-in's available lanes, the same set the
            // view is created with. Unlike writeSelectedLayerTimeline, this publishes no process
            // snapshot.
            SkorraApplyMergedTimelineToPaths(merged, layers, SkorraPlugin::availableLanes());
            QVWriteCustomParamString(setting, SkorraParameterTextFromLayerPaths(layers), SkorraParameterID::layers);
        });
}

// The help panel, its guides and the scenes they stage around the kit's tours.
void wireHelpAndGuides(SkorraPlugin& plugin, SkorraInspectorView& view) {
    // The callbacks below capture these two by value. Capturing the references themselves would
    // leave them dangling once the view or the plug-in is gone.
    const WeakPlugin weak{&plugin, plugin.lifetimeToken()};
    QPointer<SkorraInspectorView> weakView(&view);
    view.onGuideSceneBegin = [weak] {
        if (SkorraPlugin* owner = weak.get())
            SkorraGuideBeginDemoScene(*owner);
    };
    view.onGuidePresetsSceneBegin = [weak] {
        if (SkorraPlugin* owner = weak.get())
            SkorraGuideBeginEmptyScene(*owner);
    };
    view.onGuideArrowSceneBegin = [weak] {
        if (SkorraPlugin* owner = weak.get())
            SkorraGuideBeginArrowScene(*owner);
    };
    // An empty rectangle stands for no button when either side is gone.
    view.setGuideHelpButtonScreenRectProvider([weak, weakView] {
        if (weak.get() == nullptr || weakView.isNull())
            return QRect();
        return weakView->helpButtonScreenRect();
    });
    view.timingGuideConfigProvider = [] { return std::optional(SkorraHelpContent::timingGuideConfig()); };
    view.helpContentProvider = [weak, weakView] {
        SkorraInspectorView::HelpContent content{SkorraLocalized("Skorra"),
                                                 SkorraHelpContent::headerIcon(),
                                                 {},
                                                 SkorraHelpContent::sections(),
                                                 SkorraHelpContent::guideRefreshNotificationName()};
        // Without the plug-in the help still has its sections, but no guides, since those need it
        // to stage their scenes.
        if (weak.get() == nullptr)
            return content;
        SkorraHelpContent::GuideHooks hooks;
        hooks.restartKitGuide = [weakView](QVTimingGuideKind kind) {
            if (weakView.isNull())
                return;
            // The order matters: a running arrow tour is stopped first, then the scene is staged,
            // and the kit's tour starts on top of it.
            weakView->cancelArrowGuide();
            if (weakView->onGuideSceneBegin)
                weakView->onGuideSceneBegin();
            weakView->startTimingGuide(kind);
        };
        hooks.runArrowGuide = [weak, weakView] {
            if (weakView.isNull())
                return;
            // Going through to the end marks the guide in the help, for as long as the instance lives.
            weakView->onGuideCompleted = [weak] {
                if (SkorraPlugin* owner = weak.get())
                    owner->markHelpGuideCompleted(SkorraHelpContent::kArrowGuideIdentifier);
            };
            // Starts after the completion handler is in place, so reaching the end is recorded.
            weakView->runArrowGuide();
        };
        content.guides = SkorraHelpContent::guides(std::move(hooks));
        if (const SkorraPlugin* owner = weak.get()) {
            // The guides are built anew each time the help asks for its content, so the completed
            // marks have to be copied over from the plug-in's record.
            for (QVHelpGuide& guide : content.guides) {
                if (owner->helpGuideCompleted(guide.identifier()))
                    guide.markCompleted();
            }
        }
        return content;
    };
    // The help panel steps aside while a tour runs and comes back after it.
    plugin.setHelpWindowHandlers(
        [weakView] {
            if (!weakView.isNull())
                weakView->closeHelpPanel();
        },
        [weakView] {
            if (!weakView.isNull())
                weakView->openHelpPanel();
        });
    // A handler already on the view is moved out and called first by the new one. Plain assignment
    // would silently drop it.
    auto willBegin = std::move(view.onGuideRunWillBegin);
    view.onGuideRunWillBegin = [weak, willBegin] {
        if (willBegin)
            willBegin();
        if (SkorraPlugin* owner = weak.get()) {
            // Each tour start raises the counter, which lets the end handler below notice that
            // another tour has begun.
            ++owner->guideState().runGeneration;
            owner->closeRemoteWindowIfSupported();
        }
    };
    // A tour gives the user's work back when it ends. The help comes back on the next turn, unless
    // another tour started in between.
    auto didEnd = std::move(view.onGuideRunDidEnd);
    view.onGuideRunDidEnd = [weak, didEnd](bool completed) {
        if (didEnd)
            didEnd(completed);
        SkorraPlugin* owner = weak.get();
        if (owner == nullptr)
            return;
        SkorraGuideEndDemoScene(*owner);
        // The number is taken at the end of the tour and compared on the next turn. If a tour ends
        // at 4 and another starts at once, the counter is 5 by then and the help stays closed.
        const std::int64_t generation = owner->guideState().runGeneration;
        DispatchQueue::main().async([weak, generation] {
            // The plug-in is looked up again, because it may be destroyed before the queued block
            // runs.
            SkorraPlugin* later = weak.get();
            if (later != nullptr && later->guideState().runGeneration == generation)
                later->openHelpRemoteWindow();
        });
    };
}

}  // namespace

void toggleOSCElement(SkorraPlugin& plugin, SkorraInspectorView& view, const std::string& key, bool visible,
                      const std::vector<std::string>& keys) {
    // With no layer selected, the settings are filed under the empty ID.
    const std::string owner = view.resolvedSelectedLayerID().value_or("");
    const auto state = QVInstanceStateForAPI(plugin.apiManager());
    if (!state)
        return;
    // The change starts from the set the user hid, taken as a copy, and becomes effective with
    // setHiddenOSCElements.
    std::set<std::string> hidden = state->userHiddenOSCElements();
    if (visible) {
        hidden.erase(key);
    } else {
        hidden.insert(key);
    }
    state->setHiddenOSCElements(hidden);
    // The layer's map lists every element, a snapshot of the hidden set at this toggle.
    nlohmann::json elements = nlohmann::json::object();
    // A shown element is written as 1 and a hidden one as 0: for keys A, B, C with B hidden, the
    // map is A 1, B 0, C 1.
    for (const std::string& element : keys)
        elements[element] = hidden.contains(element) ? 0 : 1;
    nlohmann::json byOwner = state->oscElementsByOwner();
    // Indexing a JSON array or number with a string key throws, so anything but an object is
    // replaced by an empty one.
    if (!byOwner.is_object())
        byOwner = nlohmann::json::object();
    // This layer's map is replaced as a whole; the entries of other layers stay.
    byOwner[owner] = std::move(elements);
    state->setOscElementsByOwner(byOwner);
    // The instance state holds the live value and the UI state parameter the saved one, so both
    // are written. The view is synchronised last, when the new state can be read.
    plugin.patchUIStateKey("oscElementsByLayer", byOwner, SkorraParameterID::uiState);
    view.syncMiniHandleVisibility();
}

QWidget* createViewForParameterID(SkorraPlugin& plugin, FxParameterID parameterID) {
    // Other parameters get no view from here.
    if (parameterID != SkorraParameterID::inspectorUI)
        return nullptr;

    // Filled by the first callback below and read by the second, and the state text again after
    // both. They are captured by reference, which works because the creation call uses the
    // callbacks before it returns.
    QVTimeline initialTimeline;
    std::string uiStateText;
    QVInspectorViewRequest request;
    request.uiStateParamID = SkorraParameterID::uiState;
    request.renderNudgeParamID = SkorraParameterID::renderNudge;
    request.dragUndoLabel = QVUndoLabelAdjust(kSkorraEffectName);
    request.detachedWindowWidth = kDetachedWindowWidth;
    request.detachedWindowHeight = kDetachedWindowHeight;
    request.builtinPresets = SkorraBuiltinPresets();

    SkorraInspectorView* view = nullptr;
    QVCreateInspectorView(
        plugin, request,
        [&](QVInspectorCreationScope& scope) {
            const std::vector<QVBezierPath> layers = SkorraReadLayerPaths(plugin.apiManager(), &plugin);
            // No selection is known yet, so an empty ID is passed. The saved selection is restored
            // further down, once the view exists.
            const QVTimeline timeline =
                SkorraLayerTimelineForPath(SkorraSelectedLayerForPaths(layers, ""), SkorraPlugin::availableLanes());
            initialTimeline = plugin.timelineStampedWithClipDuration(timeline).value_or(timeline);
            uiStateText = scope.persistedState.uiState.dump();
            SkorraSetUIStateSnapshot(uiStateText);
        },
        [&](QVInspectorCreationScope& scope) -> QVTimelineInspectorView* {
            view = new SkorraInspectorView(plugin.apiManager(), scope.persistedState.loopEnabled,
                                           scope.persistedState.maintainTimingEnabled, scope.persistedState.activeTab,
                                           SkorraPlugin::availableLanes(), initialTimeline);
            view->setMiniViewerDescriptorPath(SkorraMiniViewerDescriptorPathForUUID(scope.instanceUUID));
            view->setMiniViewerRequestPath(SkorraMiniViewerRequestPathForUUID(scope.instanceUUID));
            return view;
        });
    // The pointer is still null if the creation call did not get as far as making the view, and
    // there is nothing to connect.
    if (view == nullptr)
        return nullptr;

    const WeakPlugin weak{&plugin, plugin.lifetimeToken()};
    QPointer<SkorraInspectorView> weakView(view);
    view->trackDrags();
    view->onTimelineMutated = [weak, weakView](const QVTimeline& timeline) {
        // Checks both targets first, then lets a guide's own restore pass unwritten; other
        // mutations reach the selected layer.
        SkorraPlugin* owner = weak.get();
        if (owner == nullptr || weakView.isNull())
            return;
        // The mutation a guide's restore of the user's scene causes changes no layer.
        if (SkorraGuideConsumeSuppressedMutation(*owner))
            return;
        writeSelectedLayerTimeline(*owner, *weakView, timeline);
        // The flag is cleared before the reload is queued, so one request leads to one reload.
        // Queuing lets the view finish the mutation it is reporting before its list is rebuilt.
        if (owner->guideState().needsGraphRefresh && owner->guideState().sceneActive) {
            owner->guideState().needsGraphRefresh = false;
            DispatchQueue::main().async([weakView] {
                if (!weakView.isNull())
                    weakView->reloadLayerList();
            });
        }
    };
    // Edits made in the merged graph take their own path, because they can touch several layers
    // and not just the selected one.
    view->basicLanesView()->onGraphTimelineMutated = [weak](const QVTimeline& merged) {
        if (SkorraPlugin* owner = weak.get())
            writeMergedTimeline(*owner, merged);
    };
    view->setAIAccessoryView(SkorraAIAccessory::view(plugin));
    // The callbacks below copy this list, since they run long after this function has returned.
    const std::vector<std::string> keys = elementKeys();
    // A guide run shows every on-screen control in the viewer, whatever the user hides.
    QVInstallGuideOSCForcing(plugin, *view, keys, SkorraParameterID::renderNudge);
    // The tour handlers already on the view are wrapped here and still run first. Assigning one
    // after this call would replace the wrapper and with it the restoring of the user's scene.
    wireHelpAndGuides(plugin, *view);
    QVWireOSCVisibilityForView(*view, SkorraPlugin::oscCompounds());

    const SkorraUIState state = SkorraUIStateFromJSON(uiStateText);
    // The saved visibility has to be in the instance state before applyOSCForLayer picks out the
    // selected layer's part below. This variant is used because the state may not exist yet for a
    // new instance.
    if (const auto instanceState = QVInstanceStateEnsureForAPI(plugin.apiManager())) {
        instanceState->setOscMasterVisible(state.oscMasterVisible);
        instanceState->setOscElementsByOwner(state.oscElementsByLayer);
    }
    plugin.setInspectorView(view->hooksHandle());
    // Either form of the saved selection is enough. An empty string or an empty list counts as
    // none, which matches what the selection handler saves when nothing is selected.
    const bool restore = (state.selectedLayerID && !state.selectedLayerID->empty()) ||
                         (state.selectedLayerIDs && !state.selectedLayerIDs->empty());
    if (restore) {
        // While the flag is set, the selection handler does not save, so restoring a selection is
        // not taken for a choice by the user.
        plugin.setRestoringSelection(true);
        view->restoreSelectedLayerIDs(state.selectedLayerIDs, state.selectedLayerID);
        plugin.setRestoringSelection(false);
    }
    // Called directly because onSelectedLayerChanged is assigned further down and has not seen the
    // restored selection.
    plugin.applyOSCForLayer(view->resolvedSelectedLayerID(), keys);
    // A row of the header's checklist switches its elements for the selected layer.
    view->setOscVisibilityElementToggled([weak, weakView, keys](int compound, int element, bool visible) {
        SkorraPlugin* owner = weak.get();
        if (owner == nullptr || weakView.isNull())
            return;
        const auto& compounds = weakView->oscVisibilityCompounds();
        // Negative values are ruled out before the cast, which would turn them into huge indexes.
        // The same check follows for the element within its group.
        if (compound < 0 || static_cast<std::size_t>(compound) >= compounds.size())
            return;
        const auto& elements = compounds[static_cast<std::size_t>(compound)];
        if (element < 0 || static_cast<std::size_t>(element) >= elements.size())
            return;
        toggleOSCElement(*owner, *weakView, elements[static_cast<std::size_t>(element)], visible, keys);
    });

    view->miniViewerRenderer().onHandleVisibilityToggled = [weak, weakView, keys](const std::string& key) {
        SkorraPlugin* owner = weak.get();
        if (owner == nullptr || weakView.isNull())
            return;
        const auto instanceState = QVInstanceStateForAPI(owner->apiManager());
        // The present hidden state is passed on as the new visible value, so a hidden handle
        // appears and a shown one disappears.
        const bool hiddenNow = instanceState && instanceState->hiddenOSCElements().contains(key);
        toggleOSCElement(*owner, *weakView, key, hiddenNow, keys);
    };
    view->onSelectedLayerChanged = [weak, keys](const std::optional<std::string>& primary,
                                                const std::vector<std::string>& selected) {
        SkorraPlugin* owner = weak.get();
        if (owner == nullptr)
            return;
        // Visibility follows the layer even during a restore; only the saving below is skipped
        // then.
        owner->applyOSCForLayer(primary, keys);
        if (owner->restoringSelection())
            return;
        // No primary layer is saved as an empty string, so an older ID does not come back the next
        // time the view is made.
        owner->patchUIStateKey("selectedLayerID", primary.value_or(""), SkorraParameterID::uiState);
        owner->patchUIStateKey("selectedLayerIDs", selected, SkorraParameterID::uiState);
    };

    // The saved settings are applied before the callbacks that store changes are assigned, so
    // loading them does not write them straight back.
    view->setAutoSelect(state.autoSelect);
    view->setGridEnabled(state.gridEnabled, state.gridAdaptive, state.gridSpacing, state.gridSnap);
    view->setToolbarTool(state.tool, state.miniToolbarX, state.miniToolbarY);
    view->onAutoSelectChanged = [weak](bool enabled) {
        if (SkorraPlugin* owner = weak.get())
            owner->patchUIStateKey("autoSelect", enabled, SkorraParameterID::uiState);
    };
    view->onUIStatePatch = [weak](const std::string& key, const nlohmann::json& value) {
        if (SkorraPlugin* owner = weak.get())
            owner->patchUIStateKey(key, value, SkorraParameterID::uiState);
    };
    view->setLayerParamActionTarget(&plugin);

    // The poller belongs to the plug-in and is kept when a new view is made; the call below then
    // points it at that view.
    if (!plugin.playheadPoller())
        plugin.setPlayheadPoller(std::make_shared<QVPlayheadPoller>(plugin.apiManager()));
    const auto poller = plugin.playheadPoller();
    // The host's playhead moves the newest view's playhead, and its mini viewer with it.
    poller->setInspectorView(view, [shown = QPointer<SkorraInspectorView>(view)](double fraction) {
        if (!shown.isNull())
            shown->setPlayheadFraction(fraction);
    });
    // Polling starts here only if the effect's duration is already known. With a duration of zero
    // it is left as it is.
    if (plugin.renderCache().effectDurSec > 0)
        poller->ensureRunning();
    return view;
}

}  // namespace SkorraCustomUI

}  // namespace vantrel
