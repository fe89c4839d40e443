#include "VantrelKit/QVOSCVisibility.hpp"

#include <set>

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

void QVRefreshOSCVisibilityFromState(QVInstanceState& instanceState, const nlohmann::json& uiState,
                                     const std::vector<std::string>& elementKeys) {
    if (!uiState.is_object()) return;
    if (const auto master = uiState.find("oscMasterVisible"); master != uiState.end()) {
        if (master->is_boolean()) instanceState.setOscMasterVisible(master->get<bool>());
        else if (master->is_number()) instanceState.setOscMasterVisible(master->get<double>() != 0.0);
    }
    std::set<std::string> hidden;
    if (const auto elements = uiState.find("oscElements"); elements != uiState.end() && elements->is_object()) {
        for (const std::string& key : elementKeys) {
            const auto entry = elements->find(key);
            if (entry == elements->end()) continue;
            const bool visible = entry->is_boolean() ? entry->get<bool>()
                                 : entry->is_number() ? entry->get<double>() != 0.0
                                                      : true;
            if (!visible) hidden.insert(key);
        }
    }
    instanceState.setHiddenOSCElements(std::move(hidden));
}

}  // namespace vantrel
