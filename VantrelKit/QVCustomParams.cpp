/*
 * Wraps the host's parameter interfaces so that callers needn't handle a missing one themselves.
 * Strings are read and written at time zero. Edits run between a start and an end call that a
 * local object's destructor pairs up, and several such edits can be nested in one undo group.
 */
#include "VantrelKit/QVCustomParams.hpp"

namespace vantrel {

std::string QVReadCustomParamString(const FxParameterRetrievalAPI* api, FxParameterID parameterID) {
    if (api == nullptr) {
        return {};
    }
    // An unset parameter and a stored empty text both come back as empty, so callers can't tell
    // them apart here.
    return api->customStringValue(parameterID, FxTime::zero()).value_or("");
}

bool QVWriteCustomParamString(FxParameterSettingAPI* api, std::string_view text, FxParameterID parameterID) {
    if (api == nullptr) {
        return false;
    }
    return api->setCustomStringValue(parameterID, text, FxTime::zero());
}

// True means that the action opened and the step, if any, ran; it doesn't say whether the host
// accepted the writes. A step that needs to know must check its own results.
bool QVPerformUndoable(FxAPIManager* apiManager, const void* owner, std::optional<std::string> undoName,
                       const QVUndoableStep& step) {
    if (apiManager == nullptr) {
        return false;
    }
    FxCustomParameterActionAPI* actions = apiManager->customParameterActionAPI();
    if (actions == nullptr) {
        return false;
    }
    // The same owner has to open and close the action, so it is settled once and handed to the
    // closer too.
    const void* actionOwner = owner != nullptr ? owner : static_cast<const void*>(actions);
    if (!actions->startAction(actionOwner, std::move(undoName))) {
        return false;
    }
    // Created only after the action has opened, so a refused start is never followed by an end.
    struct ActionCloser {
        FxCustomParameterActionAPI* actions;
        const void* owner;
        ~ActionCloser() { actions->endAction(owner); }
    } closer{actions, actionOwner};
    if (step) {
        step(apiManager->parameterRetrievalAPI(), apiManager->parameterSettingAPI());
    }
    return true;
}

bool QVWithHostUndoGroup(FxAPIManager* apiManager, std::optional<std::string> undoName,
                         const std::function<void()>& block) {
    if (apiManager == nullptr) {
        return false;
    }
    FxCustomParameterActionAPI* actions = apiManager->customParameterActionAPI();
    if (actions == nullptr || !actions->beginUndoGroup(std::move(undoName))) {
        return false;
    }
    // Closes the group on return and on an exception, after the actions opened inside the block
    // have closed themselves.
    struct GroupCloser {
        FxCustomParameterActionAPI* actions;
        ~GroupCloser() { actions->endUndoGroup(); }
    } closer{actions};
    if (block) {
        block();
    }
    return true;
}

std::string QVUndoLabelAdjust(std::string_view pluginName) { return "Adjust " + std::string(pluginName); }
std::string QVUndoLabelDeleteLayer() { return "Delete Layer"; }
std::string QVUndoLabelDuplicateLayer() { return "Duplicate Layer"; }
std::string QVUndoLabelGroupLayers() { return "Group Layers"; }
// Any value other than 1 gives the downward label.
std::string QVUndoLabelMoveLayer(int towardFirstRow) { return towardFirstRow == 1 ? "Move Layer Up" : "Move Layer Down"; }

}  // namespace vantrel
