#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/FxPlug/FxHostAPI.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVPreset.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

class QVPlugin;
class QVTimelineInspectorView;

// What a plug-in's inspector starts from: the stored timeline and the UI-state object, read in one
// host action, and the settings the UI state carries. Keys of the wrong type take their defaults
// without touching the others; an undecodable UI state reads as an empty object.
struct QVInspectorPersistedState {
    std::optional<QVTimeline> timeline;  // parameter 9931; none when unset or unreadable
    nlohmann::json uiState = nlohmann::json::object();
    bool oscMasterVisible = true;  // "oscMasterVisible"
    int renderMode = 0;            // "renderMode"
    bool loopEnabled = false;      // "loopEnabled"
    bool maintainTimingEnabled = false;  // "maintainTimingEnabled"
    int activeTab = 0;             // "activeTab"
};

// The creation scope the factory hands to the plug-in's blocks.
struct QVInspectorCreationScope {
    QVInspectorPersistedState persistedState;
    double seedFrameDurSec = 0;  // the host's frame duration; 0 when it reports none
    std::shared_ptr<QVInstanceState> instanceState;
    std::string instanceUUID;
    // What the plug-in passed in, for the view it builds.
    std::string dragUndoLabel;
    double detachedWindowWidth = 0, detachedWindowHeight = 0;
    std::vector<QVPreset> builtinPresets;
};

// Decodes a UI-state text as QVInspectorPersistedState reads it.
QVInspectorPersistedState QVInspectorPersistedStateFromUIState(std::string_view uiStateJSON);

struct QVInspectorViewRequest {
    FxParameterID uiStateParamID = 0;
    FxParameterID renderNudgeParamID = 0;
    std::string dragUndoLabel;
    double detachedWindowWidth = 0, detachedWindowHeight = 0;
    std::vector<QVPreset> builtinPresets;
    // Makes a copy of the inspector for a window of its own (the detach button shows only with it
    // and a window size); the window's title.
    std::function<QVTimelineInspectorView*()> makeDetachedCopy;
    std::string detachedWindowTitle;
};

// The kit's inspector factory: reads the persisted state in one host action, runs `scope` with the
// creation scope and then `build` with the same scope, and gives the view `build` made the kit's
// own hooks: each edit of the timeline is written to parameter 9931 as one undo step (the steps
// of a drag in the lanes or the graph named after the drag undo label), and a change of tab is
// stored in the UI state's "activeTab". Its header offers the presets that carry a timeline
// (applying one writes it as one undo step) and, while the view has onApplyPresetPayload, those
// that carry a payload (the plug-in inserts them), the on-screen-control switches (stored in the UI
// state's "oscMasterVisible" and "oscElements"; the menu shows once the plug-in gives it rows), the
// side panel switch (held by the view) and, with `makeDetachedCopy`, a window holding a copy of
// the inspector. Every view made here shows the
// stored timeline again after the plug-in's refreshTimelineViews (QVInspectorTimelineSync). The
// hooks do nothing once the plug-in is gone. Returns
// the view; nothing, without running the blocks, when no host action could be opened. Main thread.
// Offers the view's on-screen-control checklist: the compounds become its rows (see
// QVTimelineInspectorView::setOscVisibilityCompounds) and the header's menu shows. Main thread.
void QVWireOSCVisibilityForView(QVTimelineInspectorView& view, std::vector<std::vector<std::string>> compounds);

QVTimelineInspectorView* QVCreateInspectorView(QVPlugin& plugin, const QVInspectorViewRequest& request,
                                               const std::function<void(QVInspectorCreationScope&)>& scope,
                                               const std::function<QVTimelineInspectorView*(QVInspectorCreationScope&)>& build);

}  // namespace vantrel
