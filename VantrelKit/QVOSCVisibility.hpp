#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/FxPlug/FxHostAPI.hpp"
#include "VantrelKit/QVInstanceState.hpp"

namespace vantrel {

// Which on-screen-control elements show. A compound is a group of element keys that one row of the
// inspector's visibility checklist switches together; the UI state stores the user's choice as
// "oscMasterVisible" (a boolean) and "oscElements" (element key -> visible).

// The element keys of the compounds, flattened in order, each key once.
std::vector<std::string> QVOSCElementKeysForCompounds(const std::vector<std::vector<std::string>>& compounds);

// The keys among `elementKeys` that the UI state's "oscElements" marks false (hidden); none for a
// state that is not an object.
std::set<std::string> QVOSCElementsHiddenByState(const nlohmann::json& uiState,
                                                 const std::vector<std::string>& elementKeys);
// The UI state with each of `elementKeys` marked shown or hidden in "oscElements"; a state that is
// not an object starts from an empty one, other keys are kept.
nlohmann::json QVUIStateSettingOSCElements(nlohmann::json uiState, const std::vector<std::string>& elementKeys,
                                           bool visible);

// Marks the elements shown or hidden in the UI state parameter, as one undoable host action (the
// other keys of the state are kept; an unreadable state starts from an empty one). This is how every
// hide a user makes is kept: a Controls-menu row, or an option-click on a handle in either viewer.
// False when the host ran no action. Main thread.
bool QVWriteOSCElementsVisibility(FxAPIManager* apiManager, const void* owner, FxParameterID uiStateParamID,
                                  const std::vector<std::string>& elementKeys, bool visible);

// Applies the UI state's visibility to the instance state: the master switch when the state gives
// one (as a boolean or number), and as hidden every one of `elementKeys` that "oscElements" marks
// false. Keys the state does not mention show. A state that is not an object changes nothing.
// Any thread (the instance state has its own lock).
void QVRefreshOSCVisibilityFromState(QVInstanceState& instanceState, const nlohmann::json& uiState,
                                     const std::vector<std::string>& elementKeys);

// The user's default visibility for a scope of the kit's scoped defaults (say, one kind of layer):
// an array of the element keys hidden by default, under this key of the scope.
inline constexpr const char* kQVOSCHiddenElementsDefaultsKey = "oscHiddenElements";
// The element keys the scope stores as hidden (entries that are not strings left out); none when
// the scope stores no such array.
std::optional<std::set<std::string>> QVOSCVisibilityDefaultsRead(const std::string& scope,
                                                                 UserDefaults& defaults = UserDefaults::standard());

}  // namespace vantrel
