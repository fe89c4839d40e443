/*
 * Keeps each plug-in instance's shared state and UUID in a process-wide map keyed by the API
 * manager's address. The registry's mutex guards the map, and each state's own mutex guards that
 * state's fields. Lookups hand out shared pointers, so a state removed from the map lives on for
 * those still holding it, while the next QVInstanceStateEnsureForAPI call makes a new one.
 */
#include "VantrelKit/QVInstanceState.hpp"

#include <map>

#include "VantrelKit/QVUUID.hpp"

namespace vantrel {
namespace {

// The two parts are filled independently: an entry made for its UUID has a null state until one is
// asked for, and the reverse.
struct InstanceEntry {
    std::shared_ptr<QVInstanceState> state;
    std::string uuid;
};

struct Registry {
    std::mutex mutex;
    std::map<const FxAPIManager*, InstanceEntry> entries;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

std::string QVInstanceState::selectedRackEntryID() const {
    std::lock_guard lock(mutex_);
    return selectedRackEntryID_;
}

void QVInstanceState::setSelectedRackEntryID(std::string id) {
    std::lock_guard lock(mutex_);
    selectedRackEntryID_ = std::move(id);
}

bool QVInstanceState::oscMasterVisible() const {
    std::lock_guard lock(mutex_);
    return oscMasterVisible_ || oscForcings_ > 0;
}

void QVInstanceState::setOscMasterVisible(bool visible) {
    std::lock_guard lock(mutex_);
    oscMasterVisible_ = visible;
}

nlohmann::json QVInstanceState::oscElementsByOwner() const {
    std::lock_guard lock(mutex_);
    return oscElementsByOwner_;
}

void QVInstanceState::setOscElementsByOwner(nlohmann::json elements) {
    std::lock_guard lock(mutex_);
    oscElementsByOwner_ = std::move(elements);
}

std::set<std::string> QVInstanceState::hiddenOSCElements() const {
    std::lock_guard lock(mutex_);
    // Works on a copy, so the user's own choice is intact when the forcing ends.
    std::set<std::string> hidden = hiddenOSCElements_;
    for (const std::string& key : forcedOSCElements_) hidden.erase(key);
    return hidden;
}

std::set<std::string> QVInstanceState::userHiddenOSCElements() const {
    std::lock_guard lock(mutex_);
    return hiddenOSCElements_;
}

void QVInstanceState::setHiddenOSCElements(std::set<std::string> keys) {
    std::lock_guard lock(mutex_);
    hiddenOSCElements_ = std::move(keys);
}

// Keys of nested forcings add up. If one guide forces A and another B, both stay forced after the
// first guide ends, until the count returns to zero.
void QVInstanceState::beginOSCForcing(const std::vector<std::string>& keys) {
    std::lock_guard lock(mutex_);
    ++oscForcings_;
    forcedOSCElements_.insert(keys.begin(), keys.end());
}

void QVInstanceState::endOSCForcing() {
    std::lock_guard lock(mutex_);
    if (oscForcings_ == 0) return;
    if (--oscForcings_ == 0) forcedOSCElements_.clear();
}

bool QVInstanceState::oscElementForced(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return forcedOSCElements_.contains(key);
}

nlohmann::json QVInstanceState::value(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(name);
    // The value is copied while the lock is held, so the caller's JSON is independent of later
    // writes.
    return found == values_.end() ? nlohmann::json() : *found;
}

void QVInstanceState::setValue(const std::string& name, nlohmann::json value) {
    std::lock_guard lock(mutex_);
    values_[name] = std::move(value);
}

// Takes no lock here because value() does, and the mutex is not recursive. Numbers count as true
// unless zero; null, strings, arrays and objects give false.
bool QVInstanceState::boolValue(const std::string& name) const {
    const nlohmann::json stored = value(name);
    if (stored.is_boolean()) {
        return stored.get<bool>();
    }
    return stored.is_number() && stored.get<double>() != 0.0;
}

std::shared_ptr<QVInstanceState> QVInstanceStateForAPI(const FxAPIManager* apiManager) {
    if (apiManager == nullptr) {
        return nullptr;
    }
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Uses find rather than the index operator, so asking does not create an entry.
    auto found = r.entries.find(apiManager);
    return found == r.entries.end() ? nullptr : found->second.state;
}

std::shared_ptr<QVInstanceState> QVInstanceStateEnsureForAPI(const FxAPIManager* apiManager) {
    if (apiManager == nullptr) {
        return nullptr;
    }
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    InstanceEntry& entry = r.entries[apiManager];
    if (!entry.state) {
        entry.state = std::make_shared<QVInstanceState>();
    }
    return entry.state;
}

std::string QVInstanceUUIDForAPI(const FxAPIManager* apiManager) {
    if (apiManager == nullptr) {
        return {};
    }
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // The check and the creation happen under one lock, so two threads asking at once get the same
    // UUID.
    InstanceEntry& entry = r.entries[apiManager];
    if (entry.uuid.empty()) {
        entry.uuid = QVMakeUUIDString();
    }
    return entry.uuid;
}

void QVInstanceUUIDHandleParameterChanged(const FxAPIManager* apiManager, FxParameterID) {
    QVInstanceUUIDForAPI(apiManager);
}

void QVInstanceStateRemoveForAPI(const FxAPIManager* apiManager) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Erasing an absent key, a null manager included, does nothing.
    r.entries.erase(apiManager);
}

}  // namespace vantrel
