/*
 * Creates a plug-in's inspector view and connects it to the host. QVCreateInspectorView() reads
 * the stored timeline and UI state, passes them to the caller's scope and build functions, then
 * installs hooks that write timeline edits, the active tab and the visibility choices back to
 * parameters. The hooks hold the view through QPointer and reach the plug-in through its lifetime
 * token, checking each before use. The build function must already have set onApplyPresetPayload,
 * because installHeader() consults it when choosing which presets to offer.
 */
#include "VantrelKit/UI/QVInspectorFactory.hpp"

#include <QPointer>

#include <limits>

#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVOSCVisibility.hpp"
#include "VantrelKit/QVPlugin.hpp"
#include "VantrelKit/QVUIStateValues.hpp"
#include "VantrelKit/UI/QVDetachedInspectorWindow.hpp"
#include "VantrelKit/UI/QVInspectorHeader.hpp"
#include "VantrelKit/UI/QVInspectorTimelineSync.hpp"
#include "VantrelKit/UI/QVMiniViewerView.hpp"
#include "VantrelKit/UI/QVTimelineInspectorView.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"

namespace vantrel {

namespace {

// A drag in the inspector (a slider, a puck, a curve handle) is one undo step: its writes go into
// one host undo group, opened when the drag starts and closed when it ends, or when the view goes
// in the middle of one.
class DragUndoGroup {
public:
    DragUndoGroup(std::function<QVPlugin*()> plugin, std::string undoName)
        : plugin_(std::move(plugin)), undoName_(std::move(undoName)) {}
    // The view's hooks share ownership of the group, so it ends when the last of them is released;
    // end() does nothing if no group is open.
    ~DragUndoGroup() { end(); }
    DragUndoGroup(const DragUndoGroup&) = delete;
    DragUndoGroup& operator=(const DragUndoGroup&) = delete;

    void begin() {
        // A second begin() during a drag is ignored, so one drag never opens two groups. open_
        // becomes true only if the host is reachable and accepts the group, and otherwise end()
        // has nothing to close.
        if (open_) return;
        FxCustomParameterActionAPI* host = actions();
        open_ = host != nullptr &&
                host->beginUndoGroup(undoName_.empty() ? std::nullopt : std::optional<std::string>(undoName_));
    }
    void end() {
        if (!open_) return;
        // Cleared before the host is called, so a repeated end() cannot close the group twice. If
        // the plug-in is gone, only the flag changes.
        open_ = false;
        if (FxCustomParameterActionAPI* host = actions()) host->endUndoGroup();
    }
    bool open() const { return open_; }

private:
    // Looked up on each use instead of being kept, because the plug-in can disappear between
    // begin() and end().
    FxCustomParameterActionAPI* actions() const {
        QVPlugin* plugin = plugin_();
        return plugin != nullptr && plugin->apiManager() != nullptr ? plugin->apiManager()->customParameterActionAPI()
                                                                    : nullptr;
    }

    std::function<QVPlugin*()> plugin_;
    std::string undoName_;
    bool open_ = false;
};

// A flag stored as a boolean or a number.
std::optional<bool> flagValue(const nlohmann::json& value) {
    // For example, true and 1 give true and 0 gives false, while a string or null gives nullopt,
    // so the caller keeps its default.
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0.0;
    return std::nullopt;
}

std::optional<int> integerValue(const nlohmann::json& value) {
    if (!value.is_number()) return std::nullopt;
    const auto number = QVUIStateInteger(value);
    // The range is checked before the cast: 3000000000 exceeds 2147483647, so it is refused
    // instead of being narrowed to another number.
    if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*number);
}

// Writes a preset's timeline, stamped with the clip's duration, as one undo step and shows it.
// A preset with a payload instead is the plug-in's to insert, through the view's payload hook.
void applyPreset(QVPlugin& plugin, QVTimelineInspectorView& view, const QVPreset& preset) {
    // An empty timeline marks a payload preset; without a payload kind or a hook to take it,
    // nothing happens.
    if (preset.timelineJSON.empty()) {
        if (!preset.payloadKind.empty() && view.onApplyPresetPayload)
            view.onApplyPresetPayload(preset.payloadKind, preset.payloadJSON);
        return;
    }
    auto timeline = QVTimeline::timelineFromJSON(preset.timelineJSON);
    if (!timeline) {
        QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__, "Preset %s has no readable timeline",
                                     preset.identifier.c_str());
        return;
    }
    // Stamping comes before serialising, so the stored JSON and the timeline shown carry the same
    // duration. When no stamped copy comes back, the timeline is used as read.
    if (auto stamped = plugin.timelineStampedWithClipDuration(*timeline)) timeline = std::move(stamped);
    const std::string json = QVTimeline::jsonFromTimeline(*timeline);
    // Set only inside the callback, so it stays false both when the callback does not run and when
    // the write fails.
    bool written = false;
    QVPerformUndoable(plugin.apiManager(), &plugin, std::string("Apply Preset"),
                      [&](FxParameterRetrievalAPI*, FxParameterSettingAPI* setting) {
                          written = QVWriteCustomParamString(setting, json, kQVTimelineParameterID);
                      });
    // After a failed write the view keeps its old timeline, so it does not show one that the
    // parameter does not hold.
    if (!written) return;
    QVInspectorTimelineSync::noteKnown(view, json);
    view.applyTimeline(std::move(*timeline));
}

void installHeader(QVTimelineInspectorView& view, const QVInspectorViewRequest& request,
                   const std::function<QVPlugin*()>& owner) {
    QPointer<QVTimelineInspectorView> weakView(&view);
    QVInspectorHeader& header = *view.header();

    std::vector<QVPreset> presets;
    for (const QVPreset& preset : request.builtinPresets) {
        // The hook is tested now, while the list is built: a payload hook set later would not
        // bring its presets into the menu.
        const bool insertable = !preset.payloadKind.empty() && view.onApplyPresetPayload;
        if (!preset.timelineJSON.empty() || insertable) presets.push_back(preset);
    }
    header.setPresets(std::move(presets));
    header.onPresetChosen = [owner, weakView](const QVPreset& preset) {
        QVPlugin* target = owner();
        if (target != nullptr && !weakView.isNull()) applyPreset(*target, *weakView, preset);
    };

    const FxParameterID uiStateParamID = request.uiStateParamID;
    header.onOSCMasterToggled = [owner, weakView, uiStateParamID](bool visible) {
        QVPlugin* target = owner();
        if (target == nullptr) return;
        // The mini viewer and the instance follow at once; the UI state keeps the choice.
        if (const auto state = QVInstanceStateForAPI(target->apiManager())) state->setOscMasterVisible(visible);
        if (!weakView.isNull() && weakView->miniViewerDelegate()) {
            // The renderer's flag has the opposite sense: visible true means hidden false.
            weakView->miniViewerDelegate()->setHandlesHidden(!visible);
            if (weakView->miniViewer()) weakView->miniViewer()->setNeedsDisplay();
        }
        // QVInspectorPersistedStateFromUIState() reads this same key when an inspector is next
        // created, so the two spellings must match.
        target->patchUIStateKey("oscMasterVisible", visible, uiStateParamID);
    };
    header.onOSCRowToggled = [owner, weakView, uiStateParamID](const std::vector<std::string>& keys, bool visible) {
        QVPlugin* target = owner();
        if (target == nullptr) return;
        if (!weakView.isNull()) {
            // The plug-in hears of each element of the row; the click is still one undoable change.
            bool reported = false;
            const auto report = [&] { reported = weakView->reportOSCRowToggled(keys, visible); };
            // If no host undo group could be used, the report still runs, just without one.
            if (!QVWithHostUndoGroup(target->apiManager(), std::nullopt, report)) report();
            // When the view reports that the toggle was handled, the default below is skipped, so
            // the visibility is not written a second time.
            if (reported) return;
        }
        QVWriteOSCElementsVisibility(target->apiManager(), target, uiStateParamID, keys, visible);
        QVMiniViewerRenderer* renderer = weakView.isNull() ? nullptr : weakView->miniViewerDelegate();
        if (renderer == nullptr) return;
        // Only the row's keys change: with A and C hidden, showing a row of A and B leaves C
        // hidden, while hiding that row gives A, B and C.
        auto hidden = renderer->hiddenHandleLabels();
        for (const std::string& key : keys) {
            if (visible) hidden.erase(key);
            else hidden.insert(key);
        }
        renderer->setHiddenHandleLabels(std::move(hidden));
        if (weakView->miniViewer()) weakView->miniViewer()->setNeedsDisplay();
    };

    // Every kit plug-in opens panels beside its popovers; the user may leave them out.
    header.setSidebarToggleAvailable(true);

    // Written as !(x > 0) so that NaN is refused along with zero and negative sizes.
    if (!request.makeDetachedCopy || !(request.detachedWindowWidth > 0) || !(request.detachedWindowHeight > 0)) return;
    header.setDetachAvailable(true);
    // The cast drops the fraction: a width of 640.9 becomes 640.
    const QSize size(static_cast<int>(request.detachedWindowWidth), static_cast<int>(request.detachedWindowHeight));
    // The shared pointer lets every copy of the std::function see the same window. The QPointer
    // inside turns null when that window is destroyed, and the next request then builds a new
    // copy.
    auto window = std::make_shared<QPointer<QVDetachedInspectorWindow>>();
    header.onDetach = [weakView, window, size, make = request.makeDetachedCopy,
                       title = QString::fromStdString(request.detachedWindowTitle)] {
        if (weakView.isNull()) return;
        // One window per inspector: asking again brings it to the front.
        if (window->isNull()) {
            QVTimelineInspectorView* copy = make();
            if (copy == nullptr) return;
            *window = new QVDetachedInspectorWindow(copy, title, size);
            // The copy belongs to the inspector it was made from, and closes with it.
            QObject::connect(weakView.data(), &QObject::destroyed, window->data(), &QWidget::close);
        }
        (*window)->show();
        (*window)->raise();
        (*window)->activateWindow();
    };
}

}  // namespace

void QVWireOSCVisibilityForView(QVTimelineInspectorView& view, std::vector<std::vector<std::string>> compounds) {
    // The compounds are set before the refresh, so a checklist that is already open is refreshed
    // with the new groups in place.
    view.setOscVisibilityCompounds(std::move(compounds));
    view.refreshOpenOSCChecklist();
    view.header()->setOSCMenuAvailable(true);
}

QVInspectorPersistedState QVInspectorPersistedStateFromUIState(std::string_view uiStateJSON) {
    QVInspectorPersistedState state;
    if (uiStateJSON.empty()) return state;
    // With exceptions turned off, unreadable text gives a discarded value, which fails the object
    // test below and leaves all the defaults.
    auto decoded = nlohmann::json::parse(uiStateJSON, nullptr, false);
    if (!decoded.is_object()) return state;
    state.uiState = std::move(decoded);
    // A field changes only if its key exists and the reader accepts the value; a missing key or a
    // wrong type keeps the default and does not affect the other keys.
    const auto read = [&](const char* key, auto reader, auto& field) {
        if (const auto found = state.uiState.find(key); found != state.uiState.end()) {
            if (const auto value = reader(*found)) field = *value;
        }
    };
    read("oscMasterVisible", flagValue, state.oscMasterVisible);
    read("loopEnabled", flagValue, state.loopEnabled);
    read("maintainTimingEnabled", flagValue, state.maintainTimingEnabled);
    read("renderMode", integerValue, state.renderMode);
    read("activeTab", integerValue, state.activeTab);
    return state;
}

// Returns null if the parameters cannot be read or build yields no view; in both cases no hooks
// have been installed.
QVTimelineInspectorView* QVCreateInspectorView(
    QVPlugin& plugin, const QVInspectorViewRequest& request, const std::function<void(QVInspectorCreationScope&)>& scope,
    const std::function<QVTimelineInspectorView*(QVInspectorCreationScope&)>& build) {
    QVInspectorCreationScope creation;
    std::string timelineJSON, uiStateJSON;
    // Both strings are read in one host access, before any view exists. No undo name is passed,
    // since nothing is written.
    const bool read = QVPerformUndoable(plugin.apiManager(), &plugin, std::nullopt,
                                        [&](FxParameterRetrievalAPI* retrieval, FxParameterSettingAPI*) {
                                            timelineJSON = QVReadCustomParamString(retrieval, kQVTimelineParameterID);
                                            uiStateJSON = QVReadCustomParamString(retrieval, request.uiStateParamID);
                                        });
    if (!read) return nullptr;
    creation.persistedState = QVInspectorPersistedStateFromUIState(uiStateJSON);
    if (!timelineJSON.empty()) creation.persistedState.timeline = QVTimeline::timelineFromJSON(timelineJSON);
    if (auto* timing = plugin.apiManager() ? plugin.apiManager()->timingAPI() : nullptr) {
        const double seconds = timing->frameDuration().seconds();
        // Only a positive duration replaces the default seed; at 25 frames per second it is 0.04.
        if (seconds > 0) creation.seedFrameDurSec = seconds;
    }
    creation.instanceState = QVInstanceStateEnsureForAPI(plugin.apiManager());
    creation.instanceUUID = QVInstanceUUIDForAPI(plugin.apiManager());
    creation.dragUndoLabel = request.dragUndoLabel;
    creation.detachedWindowWidth = request.detachedWindowWidth;
    creation.detachedWindowHeight = request.detachedWindowHeight;
    creation.builtinPresets = request.builtinPresets;
    // Runs once the stored state and the request's values are in place, so the caller can adjust
    // them before build sees them.
    if (scope) scope(creation);
    QVTimelineInspectorView* view = build ? build(creation) : nullptr;
    if (view == nullptr) return nullptr;
    if (auto* timing = plugin.apiManager() ? plugin.apiManager()->timingAPI() : nullptr) {
        view->setClipDurationSeconds(timing->durationTimeForEffect().seconds());
    }

    // The hooks reach the plug-in through its lifetime token: a view may outlive its plug-in.
    struct Owner {
        QVPlugin* plugin;
        std::weak_ptr<void> alive;
        // The weak token does not keep the plug-in alive; it only tells whether the raw pointer
        // may still be used.
        QVPlugin* get() const { return alive.expired() ? nullptr : plugin; }
    };
    const Owner owner{&plugin, plugin.lifetimeToken()};
    // One group serves onDragBegin, onDragEnd and onTimelineMutated, so a write can tell whether
    // it falls within a drag.
    auto drag = std::make_shared<DragUndoGroup>([owner] { return owner.get(); }, request.dragUndoLabel);
    QPointer<QVTimelineInspectorView> weakView(view);
    view->onTimelineMutated = [owner, drag, weakView, undoLabel = request.dragUndoLabel](const QVTimeline& timeline) {
        QVPlugin* target = owner.get();
        const auto json = QVTimeline::jsonFromTimeline(timeline);
        // A timeline that serialises to nothing is not written, so the stored one is not replaced
        // by an empty string.
        if (target == nullptr || json.empty()) return;
        if (!weakView.isNull()) QVInspectorTimelineSync::noteKnown(*weakView, json);
        // The undo label is passed only during an open drag, where the write belongs to the group
        // already begun; outside a drag, or with an empty label, no name is given.
        QVPerformUndoable(target->apiManager(), target,
                          drag->open() && !undoLabel.empty() ? std::optional<std::string>(undoLabel) : std::nullopt,
                          [&](FxParameterRetrievalAPI*, FxParameterSettingAPI* setting) {
                              QVWriteCustomParamString(setting, json, kQVTimelineParameterID);
                          });
    };
    view->onDragBegin = [drag] { drag->begin(); };
    view->onDragEnd = [drag] { drag->end(); };
    // A preview setting the render reads changed: a fresh nudge makes the host render the frame again.
    if (request.renderNudgeParamID != 0) {
        auto nudge = [owner, nudgeID = request.renderNudgeParamID] {
            if (QVPlugin* target = owner.get()) target->writeRenderNudge(nudgeID);
        };
        // The view and its basic lanes each have their own hook, so both need the nudge.
        view->onBoundaryPreviewNeedsRender = nudge;
        view->basicLanesView()->onBoundaryPreviewNeedsRender = nudge;
    }
    view->onActiveTabChanged = [owner, uiStateParamID = request.uiStateParamID](int tab) {
        if (QVPlugin* target = owner.get()) target->patchUIStateKey("activeTab", tab, uiStateParamID);
    };
    installHeader(*view, request, [owner] { return owner.get(); });
    // Tracking starts last, when the view has its hooks and header.
    QVInspectorTimelineSync::track(plugin, *view);
    return view;
}

}  // namespace vantrel
