#include "Platform/FxPlug/FxInMemoryHost.hpp"

#include <algorithm>

namespace vantrel {

FxInMemoryHost::FxInMemoryHost() = default;
FxInMemoryHost::~FxInMemoryHost() = default;

void FxInMemoryHost::addCustomStringParameter(FxParameterID parameterID, std::string defaultText) {
    std::lock_guard lock(mutex_);
    parameters_[parameterID] = std::move(defaultText);
}

void FxInMemoryHost::setTiming(const Timing& timing) {
    std::lock_guard lock(mutex_);
    timing_ = timing;
}

void FxInMemoryHost::setRefusesActions(bool refuses) {
    std::lock_guard lock(mutex_);
    refusesActions_ = refuses;
}

void FxInMemoryHost::setOffersParameterAPIs(bool offers) {
    std::lock_guard lock(mutex_);
    offersParameterAPIs_ = offers;
}

void FxInMemoryHost::setOffersActionAPI(bool offers) {
    std::lock_guard lock(mutex_);
    offersActionAPI_ = offers;
}

void FxInMemoryHost::setOffersTimingAPI(bool offers) {
    std::lock_guard lock(mutex_);
    offersTimingAPI_ = offers;
}

bool FxInMemoryHost::undo() {
    std::lock_guard lock(mutex_);
    if (undoStack_.empty() || openScopes_ > 0) {
        return false;
    }
    for (const auto& [parameterID, previous] : undoStack_.back().previousValues) {
        parameters_[parameterID] = previous;
    }
    undoStack_.pop_back();
    return true;
}

std::size_t FxInMemoryHost::undoStepCount() const {
    std::lock_guard lock(mutex_);
    return undoStack_.size();
}

std::vector<std::string> FxInMemoryHost::undoNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const UndoStep& step : undoStack_) {
        names.push_back(step.name);
    }
    return names;
}

bool FxInMemoryHost::actionOpen() const {
    std::lock_guard lock(mutex_);
    return openScopes_ > 0;
}

FxParameterRetrievalAPI* FxInMemoryHost::parameterRetrievalAPI() {
    std::lock_guard lock(mutex_);
    return offersParameterAPIs_ ? this : nullptr;
}

FxParameterSettingAPI* FxInMemoryHost::parameterSettingAPI() {
    std::lock_guard lock(mutex_);
    return offersParameterAPIs_ ? this : nullptr;
}

FxCustomParameterActionAPI* FxInMemoryHost::customParameterActionAPI() {
    std::lock_guard lock(mutex_);
    return offersActionAPI_ ? this : nullptr;
}

FxTimingAPI* FxInMemoryHost::timingAPI() {
    std::lock_guard lock(mutex_);
    return offersTimingAPI_ ? this : nullptr;
}

std::optional<std::string> FxInMemoryHost::customStringValue(FxParameterID parameterID, FxTime) const {
    std::lock_guard lock(mutex_);
    auto found = parameters_.find(parameterID);
    if (found == parameters_.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool FxInMemoryHost::setCustomStringValue(FxParameterID parameterID, std::string_view text, FxTime) {
    std::lock_guard lock(mutex_);
    auto found = parameters_.find(parameterID);
    if (found == parameters_.end() || openScopes_ == 0 || !pendingStep_) {
        return false;
    }
    // Only the value before the step's first write is kept, so one undo restores it.
    pendingStep_->previousValues.try_emplace(parameterID, found->second);
    found->second = std::string(text);
    return true;
}

void FxInMemoryHost::openStepLocked(const std::optional<std::string>& name) {
    if (openScopes_ == 0) {
        pendingStep_ = UndoStep{name.value_or(""), {}};
    } else if (pendingStep_ && pendingStep_->name.empty() && name) {
        pendingStep_->name = *name;
    }
    ++openScopes_;
}

void FxInMemoryHost::closeStepLocked() {
    if (openScopes_ == 0) {
        return;
    }
    --openScopes_;
    if (openScopes_ == 0 && pendingStep_) {
        // A step whose writes left every value as it was is still a change the user made; only a
        // step without writes is dropped.
        if (!pendingStep_->previousValues.empty()) {
            undoStack_.push_back(std::move(*pendingStep_));
        }
        pendingStep_.reset();
    }
}

bool FxInMemoryHost::startAction(const void* owner, std::optional<std::string> undoName) {
    std::lock_guard lock(mutex_);
    if (refusesActions_) {
        return false;
    }
    actionOwners_.push_back(owner);
    openStepLocked(undoName);
    return true;
}

void FxInMemoryHost::endAction(const void* owner) {
    std::lock_guard lock(mutex_);
    auto found = std::find(actionOwners_.rbegin(), actionOwners_.rend(), owner);
    if (found == actionOwners_.rend()) {
        return;  // not an action this owner opened
    }
    actionOwners_.erase(std::next(found).base());
    closeStepLocked();
}

bool FxInMemoryHost::beginUndoGroup(std::optional<std::string> undoName) {
    std::lock_guard lock(mutex_);
    if (refusesActions_) {
        return false;
    }
    openStepLocked(undoName);
    return true;
}

void FxInMemoryHost::endUndoGroup() {
    std::lock_guard lock(mutex_);
    closeStepLocked();
}

FxTime FxInMemoryHost::startTimeForEffect() const {
    std::lock_guard lock(mutex_);
    return timing_.effectStart;
}

FxTime FxInMemoryHost::durationTimeForEffect() const {
    std::lock_guard lock(mutex_);
    return timing_.effectDuration;
}

FxTime FxInMemoryHost::clipStartInProject() const {
    std::lock_guard lock(mutex_);
    return timing_.clipStartInProject;
}

FxTime FxInMemoryHost::clipSourceIn() const {
    std::lock_guard lock(mutex_);
    return timing_.clipSourceIn;
}

FxTime FxInMemoryHost::frameDuration() const {
    std::lock_guard lock(mutex_);
    return timing_.frameDuration;
}

FxTime FxInMemoryHost::timelineTimeFromInputTime(FxTime inputTime) const {
    std::lock_guard lock(mutex_);
    return FxTime::fromSeconds(inputTime.seconds() + timing_.projectOffset.seconds(),
                               inputTime.valid() ? inputTime.timescale : 600000);
}

}  // namespace vantrel
