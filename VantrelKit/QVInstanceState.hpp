#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/FxPlug/FxHostAPI.hpp"

namespace vantrel {

// State that one plug-in instance shares between its inspector, its on-screen controls and its
// render threads, kept by the kit for the instance's API manager. The named fields are the ones
// several parts read; `value`/`setValue` hold any other per-instance setting by name (a JSON
// value). Every accessor takes the state's own lock, so any thread may use it.
class QVInstanceState {
public:
    std::string selectedRackEntryID() const;
    void setSelectedRackEntryID(std::string id);
    // What the viewer shows: on while a guide forces the controls into view (below).
    bool oscMasterVisible() const;
    void setOscMasterVisible(bool visible);
    // Owner (layer) ID -> element key -> visible.
    nlohmann::json oscElementsByOwner() const;
    void setOscElementsByOwner(nlohmann::json elements);
    // What the viewer hides: none of the forced keys while a guide forces the controls into view.
    std::set<std::string> hiddenOSCElements() const;
    void setHiddenOSCElements(std::set<std::string> keys);
    // What the user hides, forced or not: the set a toggle changes and stores back.
    std::set<std::string> userHiddenOSCElements() const;
    // A guide forces the on-screen controls into view while it runs: the master switch reads on and
    // `keys` read shown. What is set meanwhile stays the user's choice and reads again once the last
    // forcing ends, so a forcing never has to write anything back. Forcings nest (each view of the
    // instance may run a guide); an end without a begin does nothing.
    void beginOSCForcing(const std::vector<std::string>& keys);
    void endOSCForcing();
    bool oscElementForced(const std::string& key) const;
    // A named setting; null when it was never set.
    nlohmann::json value(const std::string& name) const;
    void setValue(const std::string& name, nlohmann::json value);
    bool boolValue(const std::string& name) const;

private:
    mutable std::mutex mutex_;
    std::string selectedRackEntryID_;
    bool oscMasterVisible_ = true;
    nlohmann::json oscElementsByOwner_ = nlohmann::json::object();
    std::set<std::string> hiddenOSCElements_;
    int oscForcings_ = 0;
    std::set<std::string> forcedOSCElements_;
    nlohmann::json values_ = nlohmann::json::object();
};

// The instance's state, or null when none was made yet (or for a null manager).
std::shared_ptr<QVInstanceState> QVInstanceStateForAPI(const FxAPIManager* apiManager);
// The instance's state, made on first use; null only for a null manager.
std::shared_ptr<QVInstanceState> QVInstanceStateEnsureForAPI(const FxAPIManager* apiManager);
// The instance's UUID, made on first use and stable for the instance's life; empty for a null manager.
std::string QVInstanceUUIDForAPI(const FxAPIManager* apiManager);
// Called for every parameter change; keeps the instance's UUID in place.
void QVInstanceUUIDHandleParameterChanged(const FxAPIManager* apiManager, FxParameterID parameterID);
// Forgets the instance's state and UUID. QVPlugin calls it when an instance begins and when it ends,
// so a new instance that reuses the manager's address starts fresh.
void QVInstanceStateRemoveForAPI(const FxAPIManager* apiManager);

}  // namespace vantrel
