#include "VantrelKit/UI/QVInspectorFactory.hpp"

#include "Platform/Foundation/UUID.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVPlugin.hpp"
#include "VantrelKit/UI/QVTimelineInspectorView.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"

namespace vantrel {

namespace {

// A flag stored as a boolean or a number.
std::optional<bool> flagValue(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0.0;
    return std::nullopt;
}

std::optional<int> integerValue(const nlohmann::json& value) {
    if (value.is_number()) return static_cast<int>(value.get<double>());
    return std::nullopt;
}

}  // namespace

QVInspectorPersistedState QVInspectorPersistedStateFromUIState(std::string_view uiStateJSON) {
    QVInspectorPersistedState state;
    if (uiStateJSON.empty()) return state;
    auto decoded = nlohmann::json::parse(uiStateJSON, nullptr, false);
    if (!decoded.is_object()) return state;
    state.uiState = std::move(decoded);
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

QVTimelineInspectorView* QVCreateInspectorView(
    QVPlugin& plugin, const QVInspectorViewRequest& request, const std::function<void(QVInspectorCreationScope&)>& scope,
    const std::function<QVTimelineInspectorView*(QVInspectorCreationScope&)>& build) {
    QVInspectorCreationScope creation;
    std::string timelineJSON, uiStateJSON;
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
        if (seconds > 0) creation.seedFrameDurSec = seconds;
    }
    creation.instanceState = QVInstanceStateEnsureForAPI(plugin.apiManager());
    creation.instanceUUID = QVInstanceUUIDForAPI(plugin.apiManager());
    creation.dragUndoLabel = request.dragUndoLabel;
    creation.detachedWindowWidth = request.detachedWindowWidth;
    creation.detachedWindowHeight = request.detachedWindowHeight;
    creation.builtinPresets = request.builtinPresets;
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
        QVPlugin* get() const { return alive.expired() ? nullptr : plugin; }
    };
    const Owner owner{&plugin, plugin.lifetimeToken()};
    auto dragging = std::make_shared<bool>(false);
    view->onTimelineMutated = [owner, dragging, undoLabel = request.dragUndoLabel](const QVTimeline& timeline) {
        QVPlugin* target = owner.get();
        const auto json = QVTimeline::jsonFromTimeline(timeline);
        if (target == nullptr || json.empty()) return;
        QVPerformUndoable(target->apiManager(), target,
                          *dragging && !undoLabel.empty() ? std::optional<std::string>(undoLabel) : std::nullopt,
                          [&](FxParameterRetrievalAPI*, FxParameterSettingAPI* setting) {
                              QVWriteCustomParamString(setting, json, kQVTimelineParameterID);
                          });
    };
    view->onDragBegin = [dragging] { *dragging = true; };
    view->onDragEnd = [dragging] { *dragging = false; };
    // A preview setting the render reads changed: a fresh nudge makes the host render the frame again.
    if (request.renderNudgeParamID != 0) {
        auto nudge = [owner, nudgeID = request.renderNudgeParamID] {
            QVPlugin* target = owner.get();
            if (target == nullptr) return;
            QVPerformUndoable(target->apiManager(), target, std::nullopt,
                              [&](FxParameterRetrievalAPI*, FxParameterSettingAPI* setting) {
                                  QVWriteCustomParamString(setting, newUUIDString(), nudgeID);
                              });
        };
        view->onBoundaryPreviewNeedsRender = nudge;
        view->basicLanesView()->onBoundaryPreviewNeedsRender = nudge;
    }
    view->onActiveTabChanged = [owner, uiStateParamID = request.uiStateParamID](int tab) {
        if (QVPlugin* target = owner.get()) target->patchUIStateKey("activeTab", tab, uiStateParamID);
    };
    return view;
}

}  // namespace vantrel
