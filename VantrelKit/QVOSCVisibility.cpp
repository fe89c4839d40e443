/*
 * Decides which on-screen-control elements an instance shows, and stores that choice. A change is
 * written by parsing the stored UI state string, setting the named elements in its JSON and
 * writing the text back inside one undoable host action. Reading goes the other way, from the UI
 * state to a set of hidden keys handed to the instance state. Elements are visible by default, so
 * a key is hidden only when a stored value says so.
 */
#include "VantrelKit/QVOSCVisibility.hpp"

#include <set>

#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVScopedDefaults.hpp"

namespace vantrel {

std::vector<std::string> QVOSCElementKeysForCompounds(const std::vector<std::vector<std::string>>& compounds) {
    std::vector<std::string> keys;
    std::set<std::string> seen;
    for (const auto& compound : compounds) {
        for (const std::string& key : compound) {
            if (seen.insert(key).second) keys.push_back(key);
        }
    }
    return keys;
}

std::set<std::string> QVOSCElementsHiddenByState(const nlohmann::json& uiState,
                                                 const std::vector<std::string>& elementKeys) {
    std::set<std::string> hidden;
    if (!uiState.is_object()) return hidden;
    const auto elements = uiState.find("oscElements");
    if (elements == uiState.end() || !elements->is_object()) return hidden;
    for (const std::string& key : elementKeys) {
        const auto entry = elements->find(key);
        if (entry == elements->end()) continue;
        // An entry that is neither boolean nor number counts as visible: {"a": 0, "b": "no", "c":
        // false} hides a and c but leaves b shown.
        const bool visible = entry->is_boolean() ? entry->get<bool>()
                             : entry->is_number() ? entry->get<double>() != 0.0
                                                  : true;
        if (!visible) hidden.insert(key);
    }
    return hidden;
}

nlohmann::json QVUIStateSettingOSCElements(nlohmann::json uiState, const std::vector<std::string>& elementKeys,
                                           bool visible) {
    if (!uiState.is_object()) uiState = nlohmann::json::object();
    // operator[] adds a null member when the key is absent, and the next check turns it into an
    // object. The reference points into uiState, so the assignments below change the value that is
    // returned.
    nlohmann::json& elements = uiState["oscElements"];
    if (!elements.is_object()) elements = nlohmann::json::object();
    for (const std::string& key : elementKeys) elements[key] = visible;
    return uiState;
}

bool QVWriteOSCElementsVisibility(FxAPIManager* apiManager, const void* owner, FxParameterID uiStateParamID,
                                  const std::vector<std::string>& elementKeys, bool visible) {
    bool written = false;
    const auto write = [&](FxParameterRetrievalAPI* retrieval, FxParameterSettingAPI* setting) {
        const std::string stored = QVReadCustomParamString(retrieval, uiStateParamID);
        auto state = nlohmann::json::parse(stored, nullptr, false);
        state = QVUIStateSettingOSCElements(std::move(state), elementKeys, visible);
        // With the replace handler, dump writes invalid UTF-8 as a replacement character; the
        // default handler would throw inside the host action.
        written = QVWriteCustomParamString(
            setting, state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), uiStateParamID);
    };
    QVPerformUndoable(apiManager, owner, std::nullopt, write);
    return written;
}

void QVRefreshOSCVisibilityFromState(QVInstanceState& instanceState, const nlohmann::json& uiState,
                                     const std::vector<std::string>& elementKeys) {
    if (!uiState.is_object()) return;
    if (const auto master = uiState.find("oscMasterVisible"); master != uiState.end()) {
        if (master->is_boolean()) instanceState.setOscMasterVisible(master->get<bool>());
        else if (master->is_number()) instanceState.setOscMasterVisible(master->get<double>() != 0.0);
    }
    // The set is handed over even when it is empty, so elements hidden earlier can show again.
    instanceState.setHiddenOSCElements(QVOSCElementsHiddenByState(uiState, elementKeys));
}

std::optional<std::set<std::string>> QVOSCVisibilityDefaultsRead(const std::string& scope, UserDefaults& defaults) {
    const auto stored = QVScopedDefaultsValue(scope, kQVOSCHiddenElementsDefaultsKey, defaults);
    // Nothing and an empty set differ: an empty array is a stored choice to hide no element.
    if (!stored || !stored->is_array()) return std::nullopt;
    std::set<std::string> hidden;
    for (const nlohmann::json& key : *stored) {
        if (key.is_string()) hidden.insert(key.get<std::string>());
    }
    return hidden;
}

}  // namespace vantrel
