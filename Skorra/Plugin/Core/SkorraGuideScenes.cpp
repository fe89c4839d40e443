/*
 * Swaps a plug-in's layer text for a guide scene and later puts the old text back. Staging runs
 * one undoable action that copies the current text and selection into guideState() and then writes
 * the scene's text; once it has run, sceneActive is set, the layer snapshot follows and the
 * inspector reloads its list. Restoring writes the saved text through another such action and
 * clears the saved values only after that has run, so a refused restore can be repeated. Staging
 * needs sceneActive false, and restoring does its work only while it is true.
 */
#include "Skorra/Plugin/Core/SkorraGuideScenes.hpp"

#include <nlohmann/json.hpp>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "Skorra/Plugin/Core/SkorraLocalization.hpp"
#include "Skorra/Plugin/Core/SkorraPlugin.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVOSCVisibility.hpp"

namespace vantrel {
namespace {

using nlohmann::json;

// Written to the "tool" key for the arrow scene, and also saved as the user's tool when the state
// holds no integer there.
constexpr std::int64_t kCursorTool = 101;

void logGuide(int flag, const std::string& message) {
    QVLog::shared().logFlagValue(flag, __FILE__, __func__, __LINE__, message);
}

// Both are needed: the action API lets the parameters be written outside a host callback, and the
// inspector has to show the result.
bool canStage(SkorraPlugin& plugin) {
    FxAPIManager* api = plugin.apiManager();
    return plugin.inspectorView() && api && api->customParameterActionAPI();
}

// Parsing with exceptions off turns malformed text into a discarded value. That is no object, so
// callers get an empty object and can search or extend the result without a check.
json uiStateOf(const FxParameterRetrievalAPI* retrieval) {
    json state = json::parse(QVReadCustomParamString(retrieval, SkorraParameterID::uiState), nullptr, false);
    return state.is_object() ? state : json::object();
}

// Saves parameter 211's text and the selection of 201.
void saveSceneAndSelection(SkorraGuideState& guide, const FxParameterRetrievalAPI* retrieval) {
    guide.savedLayerB64 = QVReadCustomParamString(retrieval, SkorraParameterID::layers);
    // Cleared first, because a state without a selection must not leave ids from an earlier scene
    // to be restored later. Below, values of the wrong type are skipped.
    guide.savedSelPrimary.clear();
    guide.savedSelIDs.clear();
    const json state = uiStateOf(retrieval);
    if (const auto primary = state.find("selectedLayerID"); primary != state.end() && primary->is_string()) {
        guide.savedSelPrimary = primary->get<std::string>();
    }
    if (const auto ids = state.find("selectedLayerIDs"); ids != state.end() && ids->is_array()) {
        for (const json& id : *ids) {
            if (id.is_string()) guide.savedSelIDs.push_back(id.get<std::string>());
        }
    }
}

// Stages `layers` as the scene; false when nothing was staged.
bool stageScene(SkorraPlugin& plugin, const std::vector<QVBezierPath>& layers, const char* what) {
    SkorraGuideState& guide = plugin.guideState();
    if (guide.sceneActive) return false;
    if (!canStage(plugin)) {
        logGuide(2, std::string("Skorra guide: can't stage ") + what + " scene (view/action API nil)");
        return false;
    }
    // An empty scene is written as empty text, not as a serialised empty list, and the same test
    // turns it into nullopt for the snapshot.
    const std::string text = layers.empty() ? std::string() : SkorraParameterTextFromLayerPaths(layers);
    // Saving and writing share one action, and the save comes first; in the other order the
    // scene's own text would be saved as the user's.
    const bool ran = QVPerformUndoable(plugin.apiManager(), &plugin, std::nullopt,
                                       [&](FxParameterRetrievalAPI* retrieval, FxParameterSettingAPI* setting) {
                                           saveSceneAndSelection(guide, retrieval);
                                           QVWriteCustomParamString(setting, text, SkorraParameterID::layers);
                                       });
    if (!ran) {
        logGuide(2, std::string("Skorra guide: can't stage ") + what + " scene (action refused)");
        return false;
    }
    // Set only after the action has run. A refused staging leaves it false, so a later restore
    // returns at once and does not write an unfilled savedLayerB64 over the user's layers.
    guide.sceneActive = true;
    guide.needsGraphRefresh = true;
    SkorraSetLayerBlobSnapshot(text.empty() ? std::nullopt : std::optional(text));
    if (const auto inspector = plugin.inspectorView()) inspector->reloadLayerList();
    logGuide(4, "Skorra guide: staged " + std::string(what) + " scene (saved " +
                    std::to_string(guide.savedLayerB64.size()) + " chars of layer blob)");
    return true;
}

bool restoreScene(SkorraPlugin& plugin) {
    SkorraGuideState& guide = plugin.guideState();
    if (!guide.sceneActive) return true;
    if (!canStage(plugin)) {
        logGuide(2, "Skorra guide: can't restore demo scene (view/action API nil)");
        return false;
    }
    // The inspector's next timeline mutation comes from this restore and must not land in a layer.
    guide.suppressMutate = true;
    const std::string text = guide.savedLayerB64;
    const bool ran = QVPerformUndoable(plugin.apiManager(), &plugin, std::nullopt,
                                       [&](FxParameterRetrievalAPI*, FxParameterSettingAPI* setting) {
                                           QVWriteCustomParamString(setting, text, SkorraParameterID::layers);
                                       });
    if (!ran) {
        // Nothing was written, so no mutation will arrive to use up the flag; left true, it would
        // drop the user's next edit.
        guide.suppressMutate = false;
        logGuide(1, "Skorra guide: can't restore the user's scene (action refused); keeping it for another try");
        return false;
    }
    guide.sceneActive = false;
    SkorraSetLayerBlobSnapshot(text.empty() ? std::nullopt : std::optional(text));
    // The list is reloaded before the selection is set, so the saved ids are applied to the user's
    // layers and not to the scene's.
    if (const auto inspector = plugin.inspectorView()) {
        inspector->reloadLayerList();
        inspector->restoreSelectedLayerIDs(guide.savedSelIDs,
                                           guide.savedSelPrimary.empty() ? std::nullopt
                                                                         : std::optional(guide.savedSelPrimary));
    }
    guide.savedLayerB64.clear();
    guide.savedSelPrimary.clear();
    guide.savedSelIDs.clear();
    // Only the arrow scene fills savedTool, and zero means nothing was saved, so after the other
    // scenes the current tool is left alone.
    if (guide.savedTool != 0) {
        plugin.patchUIStateKey("tool", guide.savedTool, SkorraParameterID::uiState);
        guide.savedTool = 0;
    }
    // A restore that caused no mutation must not swallow the user's next edit.
    DispatchQueue::main().async([alive = plugin.lifetimeToken(), target = &plugin] {
        if (!alive.expired()) target->guideState().suppressMutate = false;
    });
    logGuide(4, "Skorra guide: restored user scene");
    return true;
}

}  // namespace

QVBezierPath SkorraGuideDemoSquare() {
    QVBezierPath square;
    square.name = SkorraLocalized("Guide Shape");
    // The corners go round the outline in order, each 0.4 from the next; closing the path adds the
    // last side, from (0.3, 0.7) back to (0.3, 0.3).
    const QVFloat2 corners[] = {{0.3f, 0.3f}, {0.7f, 0.3f}, {0.7f, 0.7f}, {0.3f, 0.7f}};
    for (std::size_t i = 0; i < 4; ++i) square.insertAtIndex(i, corners[i]);
    square.setClosed(true);
    square.strokeEnabled = true;
    square.strokeWidth = 16;
    square.strokeR = 0.3f;
    square.strokeG = 0.55f;
    square.strokeB = 1.0f;
    square.opacity = 1.0f;
    return square;
}

void SkorraGuideBeginDemoScene(SkorraPlugin& plugin) {
    // One object serves the whole function, so the handle entry and the selection below carry the
    // layerID of the layer that was staged.
    const QVBezierPath square = SkorraGuideDemoSquare();
    if (!stageScene(plugin, {square}, "demo")) return;
    // Only the square's position handle shows while the guide runs.
    if (const auto state = QVInstanceStateEnsureForAPI(plugin.apiManager())) {
        // Each key gets an explicit entry, true for "Position" and false otherwise. The result is
        // stored under the square's id, which leaves the entries of other owners as they were.
        json elements = json::object();
        for (const std::string& key : QVOSCElementKeysForCompounds(SkorraPlugin::oscCompounds())) {
            elements[key] = key == "Position";
        }
        json byOwner = state->oscElementsByOwner();
        // Indexing by a string key throws in nlohmann::json when the value is neither null nor an
        // object.
        if (!byOwner.is_object()) byOwner = json::object();
        byOwner[square.layerID] = std::move(elements);
        state->setOscElementsByOwner(std::move(byOwner));
    }
    if (const auto inspector = plugin.inspectorView()) {
        inspector->restoreSelectedLayerIDs(std::vector<std::string>{square.layerID}, square.layerID);
    }
}

void SkorraGuideBeginEmptyScene(SkorraPlugin& plugin) { stageScene(plugin, {}, "empty"); }

void SkorraGuideBeginArrowScene(SkorraPlugin& plugin) {
    SkorraGuideBeginEmptyScene(plugin);
    SkorraGuideState& guide = plugin.guideState();
    if (!guide.sceneActive) return;
    // The tour starts with the cursor tool and asks for the pen.
    QVPerformUndoable(plugin.apiManager(), &plugin, std::nullopt,
                      [&](FxParameterRetrievalAPI* retrieval, FxParameterSettingAPI* setting) {
                          // The state is read and written back whole, so the selection and other
                          // keys survive and only "tool" changes.
                          json state = uiStateOf(retrieval);
                          const auto tool = state.find("tool");
                          guide.savedTool = tool != state.end() && tool->is_number_integer() ? tool->get<std::int64_t>()
                                                                                             : kCursorTool;
                          state["tool"] = kCursorTool;
                          QVWriteCustomParamString(setting, state.dump(), SkorraParameterID::uiState);
                      });
}

void SkorraGuideEndDemoScene(SkorraPlugin& plugin) {
    // restoreScene also returns true when no scene is up, so just a failed restore queues another
    // try. The queued call drops its result; if it fails too, the scene waits for the next end.
    if (restoreScene(plugin)) return;
    DispatchQueue::main().async([alive = plugin.lifetimeToken(), target = &plugin] {
        if (!alive.expired()) restoreScene(*target);
    });
}

bool SkorraGuideConsumeSuppressedMutation(SkorraPlugin& plugin) {
    SkorraGuideState& guide = plugin.guideState();
    const bool suppressed = guide.suppressMutate;
    // The block queued by restoreScene clears the same flag; whichever comes first ends the
    // suppression.
    guide.suppressMutate = false;
    return suppressed;
}

}  // namespace vantrel
