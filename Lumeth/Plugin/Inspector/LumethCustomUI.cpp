/*
 * Creates the plug-in's inspector view, fills it from the persisted state and connects its
 * callbacks to the plug-in. The kit's factory runs two blocks that share locals: the first loads
 * the stored state, the second builds the view from it, and the remaining wiring follows once the
 * view exists. User edits flow from the view through the callbacks into host parameters, while
 * host changes come back through appliers set on the plug-in. Callbacks hold both sides weakly,
 * since either may go first. The newest original inspector of each plug-in is kept in a
 * process-wide map for lookup.
 */
#include "Lumeth/Plugin/Inspector/LumethCustomUI.hpp"

#include <QPointer>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "Lumeth/Plugin/Core/QVGLSLShims.hpp"
#include "Lumeth/Plugin/Inspector/LumethAIAccessory.hpp"
#include "Lumeth/Plugin/Inspector/LumethHelpContent.hpp"
#include "Lumeth/Plugin/Inspector/LumethInspectorView.hpp"
#include "Lumeth/Plugin/Library/LumethBuiltinPresets.hpp"
#include "Lumeth/Plugin/MiniViewer/LumethMiniViewerRenderer.hpp"
#include "Lumeth/Plugin/OSC/LumethOSCGuide.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "Lumeth/Plugin/Shell/LumethInputScheduling.hpp"
#include "Lumeth/Plugin/Shell/LumethMiniViewerFeeds.hpp"
#include "Lumeth/Plugin/Shell/LumethPlugin.hpp"
#include "Lumeth/Plugin/Shell/LumethSchemaQueries.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVOSCVisibility.hpp"
#include "VantrelKit/UI/QVGuideOSCForcing.hpp"
#include "VantrelKit/UI/QVInspectorFactory.hpp"
#include "VantrelKit/UI/QVInspectorHeader.hpp"
#include "VantrelKit/UI/QVInspectorTimelineSync.hpp"
#include "VantrelKit/UI/QVMiniViewerView.hpp"

namespace vantrel {

namespace LumethCustomUI {

namespace {

inline constexpr double kDetachedWindowWidth = 720;
inline constexpr double kDetachedWindowHeight = 460;

// The newest inspector of each plug-in, kept with the plug-in's lifetime token so that a new
// plug-in at a reused address never finds an old view.
struct ShownInspector {
    // Expires with the plug-in, while the QPointer beside it turns null when Qt destroys the
    // widget. The two can happen in either order, so a lookup needs both.
    std::weak_ptr<void> plugin;
    QPointer<LumethInspectorView> view;
};
// Keyed by address only. An entry is overwritten when the same address shows another inspector,
// and a stale one is recognised by its expired token.
std::map<const LumethPlugin*, ShownInspector>& shownInspectors() {
    static std::map<const LumethPlugin*, ShownInspector> shown;
    return shown;
}

// Everything the callbacks of one view need of the plug-in, held weakly.
struct WeakPlugin {
    LumethPlugin* plugin;
    std::weak_ptr<void> alive;
    // The token is tested but not locked, so the returned pointer is good only while nothing can
    // destroy the plug-in in between. Call it again in each callback and don't keep the result.
    LumethPlugin* get() const { return alive.expired() ? nullptr : plugin; }
};

bool switchesMotionBlurOff(const std::string& source) {
    return LumethMotionBlurModeForSource(source) == LumethMotionBlurMode::off;
}

// Writes the rack edit, the new selection and a render nudge in one host action.
void writeRackEdit(LumethPlugin& plugin, LumethInspectorView* view, const QVTimeline& timeline,
                   const std::string& entryID) {
    QVPerformUndoable(plugin.apiManager(), &plugin, std::nullopt,
                      [&](FxParameterRetrievalAPI* retrieval, FxParameterSettingAPI* setting) {
                          // An empty serialisation leaves the stored timeline as it was. The
                          // selection and the nudge below are still written.
                          if (const auto json = QVTimeline::jsonFromTimeline(timeline); !json.empty()) {
                              QVWriteCustomParamString(setting, json, kQVTimelineParameterID);
                              // The view may already be gone. The parameter write above doesn't
                              // depend on it.
                              if (view) QVInspectorTimelineSync::noteKnown(*view, json);
                          }
                          // The state is read, changed and written back whole, so that its other
                          // keys survive. Parsing runs without exceptions: broken text gives a
                          // discarded value, which is not an object and is replaced below.
                          const std::string stored = QVReadCustomParamString(retrieval, LumethParameterID::uiState);
                          auto state = stored.empty() ? nlohmann::json::object()
                                                      : nlohmann::json::parse(stored, nullptr, false);
                          // An unreadable state keeps only the selection.
                          if (!state.is_object()) state = nlohmann::json::object();
                          state["selectedRackEntryID"] = entryID;
                          QVWriteCustomParamString(setting, state.dump(), LumethParameterID::uiState);
                          // A new UUID differs from the stored value each time, so this parameter
                          // changes even when the timeline and the selection come out the same as
                          // before.
                          QVWriteCustomParamString(setting, newUUIDString(), LumethParameterID::renderNudge);
                      });
}

// The inspector's on-screen-control menu: one row per group of controls of the rack, with
// `overrideCode` standing in for the selected entry's code; with a UI state, the visibility it
// stores is applied to the preview first. The rows show what the preview hides.
void rewireOSCVisibility(LumethPlugin& plugin, LumethInspectorView& view, const nlohmann::json* uiState,
                         const QVTimeline& timeline, const std::optional<std::string>& overrideCode) {
    // Without a preview renderer nothing is wired, not even the menu rows.
    QVMiniViewerRenderer* renderer = view.miniViewerDelegate();
    if (renderer == nullptr) return;
    // The selection is taken from the instance state, not from the view. A caller that passes
    // overrideCode relies on the instance already holding the right entry, and without an instance
    // the selection is empty.
    const auto instanceState = QVInstanceStateForAPI(plugin.apiManager());
    const std::string selected = instanceState ? instanceState->selectedRackEntryID() : std::string();
    const auto compounds = LumethOSCCompoundsForRackTimeline(&timeline, overrideCode, selected);
    // A null uiState means that the preview keeps the handles it hides now. Callers reacting to a
    // selection or code change pass null, and those bringing in stored state pass it.
    if (uiState) {
        renderer->setHiddenHandleLabels(QVOSCElementsHiddenByState(*uiState, QVOSCElementKeysForCompounds(compounds)));
        if (view.miniViewer()) view.miniViewer()->setNeedsDisplay();
    }
    QVWireOSCVisibilityForView(view, compounds);
}

// Declared ahead because the public function below calls it before its definition.
QWidget* makeView(LumethPlugin& plugin, FxParameterID parameterID, bool detachedCopy);

}  // namespace

// Returns null in three cases: no inspector was recorded, the token has expired, or the widget was
// destroyed and its QPointer cleared. The token is checked so that a recorded view is not returned
// for a different plug-in at the same address.
LumethInspectorView* inspectorView(const LumethPlugin& plugin) {
    const auto found = shownInspectors().find(&plugin);
    if (found == shownInspectors().end() || found->second.plugin.expired()) return nullptr;
    return found->second.view.data();
}

QWidget* createViewForParameterID(LumethPlugin& plugin, FxParameterID parameterID) {
    return makeView(plugin, parameterID, false);
}

namespace {

// The inspector, or a copy of it for a window of its own: a copy leaves the playhead poller and
// the plug-in's newest inspector to the original.
QWidget* makeView(LumethPlugin& plugin, FxParameterID parameterID, bool detachedCopy) {
    if (parameterID != LumethParameterID::inspectorUI) return nullptr;

    // Shared between the factory's two blocks and the wiring after them.
    bool oscVisible = true;
    // Starts as a JSON null, on which find() gives end(), so savedSelection below returns an empty
    // string if no state is loaded.
    nlohmann::json uiState;
    int renderMode = 0;
    std::optional<QVTimeline> timeline;
    std::string shaderSource;
    std::vector<QVLane> laneSchema;

    QVInspectorViewRequest request;
    request.uiStateParamID = LumethParameterID::uiState;
    request.renderNudgeParamID = LumethParameterID::renderNudge;
    request.dragUndoLabel = QVUndoLabelAdjust(kLumethEffectName);
    request.detachedWindowWidth = kDetachedWindowWidth;
    request.detachedWindowHeight = kDetachedWindowHeight;
    request.builtinPresets = LumethBuiltinPresets();
    request.detachedWindowTitle = kLumethEffectName;
    // Captures the plug-in weakly because the window can be asked for long after this function
    // returned. The static_cast holds because makeView returns either a LumethInspectorView or
    // null for this parameter. Passing true keeps the copy from replacing the original as the
    // newest inspector.
    request.makeDetachedCopy = [weak = WeakPlugin{&plugin, plugin.lifetimeToken()}]() -> QVTimelineInspectorView* {
        LumethPlugin* owner = weak.get();
        return owner ? static_cast<LumethInspectorView*>(makeView(*owner, LumethParameterID::inspectorUI, true))
                     : nullptr;
    };

    // A missing key and a value that isn't a string both read as no selection, so a malformed
    // state can't throw here.
    const auto savedSelection = [&]() -> std::string {
        const auto found = uiState.find("selectedRackEntryID");
        return found != uiState.end() && found->is_string() ? found->get<std::string>() : std::string();
    };

    LumethInspectorView* view = nullptr;
    // Both blocks capture this function's locals by reference, so they must not be kept past this
    // call. The second reads the timeline and UI state that the first fills, which makes their
    // order essential.
    QVCreateInspectorView(
        plugin, request,
        [&](QVInspectorCreationScope& scope) {
            oscVisible = scope.persistedState.oscMasterVisible;
            uiState = scope.persistedState.uiState;
            renderMode = scope.persistedState.renderMode;
            if (scope.persistedState.timeline) {
                // Prefers the timeline stamped with the clip's duration and falls back to the
                // stored one when no stamped version is given.
                timeline = plugin.timelineStampedWithClipDuration(*scope.persistedState.timeline)
                               .value_or(*scope.persistedState.timeline);
            }
            LumethSetTimelineSnapshot(timeline ? &*timeline : nullptr);
            // Zero or a negative value means no known frame duration, and the current one is then
            // left alone.
            if (scope.seedFrameDurSec > 0) LumethSetFrameDurationSeconds(scope.seedFrameDurSec);
            if (scope.instanceState) {
                scope.instanceState->setOscMasterVisible(oscVisible);
                // The instance keeps the saved selection even when the rack no longer holds it.
                if (const auto saved = savedSelection(); !saved.empty()) scope.instanceState->setSelectedRackEntryID(saved);
            }
        },
        [&](QVInspectorCreationScope& scope) -> QVTimelineInspectorView* {
            const QVTimeline* shown = timeline ? &*timeline : nullptr;
            // Done before the lanes are computed, since LumethAvailableLanes reads the plug-in's
            // audio tickets and would otherwise work from those of an earlier timeline.
            plugin.syncAudioTicketsForTimeline(shown);
            shaderSource = LumethShaderSourceFromTimeline(shown);
            // A copy, so that the lane computation can't alter the timeline handed to the view
            // below.
            QVTimeline schemaTimeline = timeline.value_or(QVTimeline{});
            laneSchema = LumethAvailableLanes(shaderSource, plugin.audioTickets(), &schemaTimeline);
            view = new LumethInspectorView(plugin.apiManager(), scope.persistedState.loopEnabled,
                                           scope.persistedState.maintainTimingEnabled, scope.persistedState.activeTab,
                                           laneSchema, timeline.value_or(QVTimeline{}));
            view->setHidesLanesWithoutTemplate(true);
            // The view, unlike the instance, takes the saved selection only if the rack still has
            // that entry. With "A" saved and a rack of "B" and "C", the instance gets "A" and the
            // view keeps its own default.
            if (const auto saved = savedSelection(); !saved.empty()) {
                const auto ids = LumethRackEntryIDs(shown);
                if (std::find(ids.begin(), ids.end(), saved) != ids.end()) view->setSelectedRackEntryID(saved);
            }
            view->setMiniViewerDescriptorPath(LumethMiniViewerDescriptorPathForUUID(scope.instanceUUID));
            view->setMiniViewerRequestPath(LumethMiniViewerRequestPathForUUID(scope.instanceUUID));
            const WeakPlugin weak{&plugin, plugin.lifetimeToken()};
            QPointer<LumethInspectorView> weakView(view);
            // Called later with whatever source is current, so tickets, timeline and selection are
            // read at call time. A given timeline takes precedence over the view's own, and the
            // result is empty once the plug-in or the view is gone.
            view->availableLanesProvider = [weak, weakView](const std::string& source, const QVTimeline* given) {
                LumethPlugin* owner = weak.get();
                if (owner == nullptr || weakView.isNull()) return std::vector<QVLane>{};
                QVTimeline lanesTimeline = given ? *given : weakView->timeline();
                return LumethAvailableLanes(source, owner->audioTickets(), &lanesTimeline,
                                            weakView->selectedRackEntryID());
            };
            return view;
        });
    // Still null when the factory never ran the second block or it failed to build a view. The
    // wiring below dereferences it freely.
    if (view == nullptr) return nullptr;

    const WeakPlugin weak{&plugin, plugin.lifetimeToken()};
    QPointer<LumethInspectorView> weakView(view);
    // The delegate is reached through the kit's base type, and only this plug-in's renderer has
    // lane templates and a rack entry. A null or different delegate skips the block.
    if (auto* renderer = dynamic_cast<LumethMiniViewerRenderer*>(view->miniViewerDelegate())) {
        renderer->laneTemplates = laneSchema;
        // Read back from the view, so the renderer gets the entry the view really selected and not
        // a saved one missing from the rack.
        renderer->rackEntryID = view->selectedRackEntryID();
    }
    if (auto* renderer = view->miniViewerDelegate()) {
        renderer->setHandlesHidden(!oscVisible);
        // An option-click on a handle of the preview is kept as a Controls-menu hide is: in the UI
        // state, which the host viewer and the menu then follow.
        renderer->onHandleVisibilityToggled = [weak, weakView](const std::string& label) {
            LumethPlugin* owner = weak.get();
            if (owner == nullptr || weakView.isNull() || weakView->miniViewerDelegate() == nullptr) return;
            // The new visibility is read from the renderer's hidden set, so that set must be
            // updated before this callback fires. A label found in it is stored with visible =
            // false.
            const bool visible = !weakView->miniViewerDelegate()->hiddenHandleLabels().contains(label);
            QVWriteOSCElementsVisibility(owner->apiManager(), owner, LumethParameterID::uiState, {label}, visible);
        };
    }
    // The one call during creation, and it passes the UI state so that the preview starts with the
    // stored handles hidden.
    rewireOSCVisibility(plugin, *view, &uiState, timeline.value_or(QVTimeline{}), std::nullopt);
    view->onRackSelectionChanged = [weak, weakView](const std::string& entryID) {
        LumethPlugin* owner = weak.get();
        if (owner == nullptr || weakView.isNull() || weakView->miniViewerDelegate() == nullptr) return;
        if (auto* renderer = dynamic_cast<LumethMiniViewerRenderer*>(weakView->miniViewerDelegate())) {
            renderer->rackEntryID = entryID;
        }
        rewireOSCVisibility(*owner, *weakView, nullptr, weakView->timeline(), std::nullopt);
    };

    // Shared by the commit and motion-blur callbacks, which outlive this function: the first
    // updates the flag, the second reads it. Separate copies would leave the lock stuck at the
    // state of the shader loaded here.
    auto motionBlurLocked = std::make_shared<bool>(switchesMotionBlurOff(shaderSource));
    view->onCodeCommitted = [weak, weakView, motionBlurLocked](const std::string& code) {
        LumethPlugin* owner = weak.get();
        if (owner == nullptr || weakView.isNull() || weakView->miniViewerDelegate() == nullptr) return;
        // The committed code goes in as the override, so the menu rows follow it even while the
        // view's timeline still holds the older text.
        rewireOSCVisibility(*owner, *weakView, nullptr, weakView->timeline(), code);
        *motionBlurLocked = switchesMotionBlurOff(code);
        if (!*motionBlurLocked) return;
        weakView->setMotionBlurEnabled(false);
        // The switch was set above, and the handler is now called explicitly to pass the change
        // on. It is looked up at call time, so this runs the wrapper installed below, which
        // forwards enabled = false with the default samples and shutter angle.
        if (weakView->onMotionBlurChanged) {
            weakView->onMotionBlurChanged(false, weakView->motionBlurDefaultSamples(), 1,
                                          LumethInspectorView::kMotionBlurDefaultShutterAngle);
        }
    };
    // Skipped while the plug-in restores a selection, because writing it back would turn a restore
    // into a new edit. No selection is stored as an empty string, which savedSelection reads as
    // none.
    view->onRackSelectionPersist = [weak](const std::optional<std::string>& entryID) {
        LumethPlugin* owner = weak.get();
        if (owner == nullptr || owner->restoringRackSelection()) return;
        owner->patchUIStateKey("selectedRackEntryID", entryID.value_or(""), LumethParameterID::uiState);
    };
    view->onRackTimelineMutatedSelecting = [weak, weakView](const QVTimeline& edited, const std::string& entryID) {
        // Needs only the plug-in: with the view gone, weakView.data() is null and the edit is
        // still written.
        if (LumethPlugin* owner = weak.get()) writeRackEdit(*owner, weakView.data(), edited, entryID);
    };
    // Motion blur stays off while the shader switches it off, whatever the switch asks for.
    auto previous = std::move(view->onMotionBlurChanged);
    // Wraps the handler moved out above, which still does the real work. If the user switches blur
    // on while the shader has it off, the switch is set back and the earlier handler receives
    // enabled = false with the other values unchanged.
    view->onMotionBlurChanged = [weakView, motionBlurLocked, previous](bool enabled, int samples, int technique,
                                                                       double shutterAngle) {
        if (enabled && *motionBlurLocked) {
            if (!weakView.isNull()) weakView->setMotionBlurEnabled(false);
            enabled = false;
        }
        if (previous) previous(enabled, samples, technique, shutterAngle);
    };
    view->setOSCVisible(oscVisible);
    view->setRenderMode(renderMode);
    auto storeOSCVisible = std::move(view->header()->onOSCMasterToggled);
    // The earlier handler runs first, so the picker is refreshed after the new visibility has been
    // passed on. Assigning without moving the old handler out would lose it.
    view->header()->onOSCMasterToggled = [weakView, storeOSCVisible](bool visible) {
        if (storeOSCVisible) storeOSCVisible(visible);
        // The colour panel's reference picker depends on what the viewer shows.
        if (!weakView.isNull()) weakView->refreshColorReferencePickerAvailability();
    };
    auto storeOSCRow = std::move(view->header()->onOSCRowToggled);
    view->header()->onOSCRowToggled = [weakView, storeOSCRow](const std::vector<std::string>& keys, bool visible) {
        if (storeOSCRow) storeOSCRow(keys, visible);
        if (!weakView.isNull()) weakView->refreshColorReferencePickerAvailability();
    };

    view->setAIAccessoryView(LumethAIAccessory::view(plugin));
    // Runs each time help is requested. The guides need a living plug-in, and without one the
    // content still has its header and sections.
    view->helpContentProvider = [weak] {
        LumethInspectorView::HelpContent content{LumethHelpContent::headerTitle(), LumethHelpContent::headerIcon(),
                                                 {}, LumethHelpContent::sections(),
                                                 LumethHelpContent::guideRefreshNotificationName()};
        if (LumethPlugin* owner = weak.get()) content.guides = LumethHelpContent::guides(*owner);
        return content;
    };
    // An empty rectangle stands for no button once either side is gone.
    view->setGuideHelpButtonScreenRectProvider([weak, weakView] {
        if (weak.get() == nullptr || weakView.isNull()) return QRect();
        return weakView->helpButtonScreenRect();
    });

    // A guide run shows the rack's on-screen controls in the viewer, whatever the user hides.
    QVInstallGuideOSCForcing(plugin, *view, LumethOSCElementKeysForRackTimeline(timeline ? &*timeline : nullptr),
                             LumethParameterID::renderNudge);
    // A guide run shows the first rack entry and gives the user's selection back afterwards.
    auto willBegin = std::move(view->onGuideRunWillBegin);
    // Keeps the handler already set and runs it before changing the selection. The end handler
    // below is chained in the same order, and the two must stay paired for the user's selection to
    // come back.
    view->onGuideRunWillBegin = [weakView, willBegin] {
        if (willBegin) willBegin();
        if (!weakView.isNull()) weakView->guidePrepareDefaultRackSelection();
    };
    auto didEnd = std::move(view->onGuideRunDidEnd);
    view->onGuideRunDidEnd = [weakView, didEnd](bool completed) {
        if (didEnd) didEnd(completed);
        // Runs whether or not the guide was completed, so a cancelled run restores the selection
        // too.
        if (!weakView.isNull()) weakView->guideRestoreRackSelection();
    };

    if (detachedCopy) return view;
    // One poller serves the plug-in for as long as it keeps it. A later inspector reuses it and is
    // handed over as its new view.
    if (!plugin.playheadPoller()) plugin.setPlayheadPoller(std::make_shared<QVPlayheadPoller>(plugin.apiManager()));
    const auto poller = plugin.playheadPoller();
    poller->setInspectorView(view, [weakView](double fraction) {
        if (!weakView.isNull()) weakView->setPlayheadFraction(fraction);
    });
    // Not started here while the effect's duration is still unknown or zero.
    if (plugin.renderCache().effectDurSec > 0) poller->ensureRunning();

    // Replaces any earlier entry at this address, which makes this view the newest. It comes after
    // the detached-copy return, so a copy is never found here.
    shownInspectors()[&plugin] = {plugin.lifetimeToken(), weakView};
    // A UI-state change reported by the host (an undo, another view, a handle hidden in the host's
    // viewer) reaches the newest inspector.
    plugin.setInspectorUIStateApplier([weak, weakView](const LumethInspectorUIState& state) {
        // The view is checked first since every step needs it. The plug-in is needed only for the
        // on-screen controls, and the loop, tab and selection are applied even without it.
        if (weakView.isNull()) return;
        if (LumethPlugin* owner = weak.get()) {
            rewireOSCVisibility(*owner, *weakView, &state.uiState, weakView->timeline(), std::nullopt);
        }
        weakView->setLoopEnabled(state.loopEnabled);
        // The stored tab is shown, not stored again (a write here would cut the host's redo).
        auto storeTab = std::exchange(weakView->onActiveTabChanged, nullptr);
        // Any stored value other than the advanced tab shows the basic one.
        weakView->setActiveTab(state.activeTab == QVTimelineInspectorView::advancedTab ? QVTimelineInspectorView::advancedTab
                                                                                       : QVTimelineInspectorView::basicTab);
        // Put back right after the tab is set. Without this, the user's later tab changes would no
        // longer reach their handler.
        weakView->onActiveTabChanged = std::move(storeTab);
        weakView->applyPersistedRackSelection(state.selectedRackEntryID);
    });
    // The clip's place in the project sets the time the preview's audio and linked values read.
    plugin.setClipTimelineStartApplier([weakView](double seconds) {
        // Tests only the view, as it uses nothing of the plug-in.
        if (!weakView.isNull()) weakView->setClipProjectStartSec(seconds);
    });
    return view;
}

}  // namespace

}  // namespace LumethCustomUI

}  // namespace vantrel
