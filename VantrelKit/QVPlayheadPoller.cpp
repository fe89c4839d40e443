/*
 * Reads the host's playhead at intervals on the main queue and passes each changed position to one
 * registered callback. ensureRunning and setInspectorView may come in either order; readings begin
 * once both have taken effect. Each reading books the next while those conditions hold, and
 * invalidate ends the chain for good.
 */
#include "VantrelKit/QVPlayheadPoller.hpp"

#include <algorithm>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/FxPlug/FxPlayheadAPI.hpp"

namespace vantrel {

std::optional<double> QVPlayheadPoller::playheadFraction(FxAPIManager* apiManager) {
    FxPlayheadAPI* playhead = apiManager ? FxPlayheadAPIOf(apiManager) : nullptr;
    FxTimingAPI* timing = apiManager ? apiManager->timingAPI() : nullptr;
    if (playhead == nullptr || timing == nullptr) return std::nullopt;
    const auto time = playhead->playheadTime();
    const double duration = timing->durationTimeForEffect().seconds();
    // The negated comparison also refuses a NaN duration. With start 10 s and duration 4 s, a
    // playhead at 11 s gives 0.25 and one at 20 s is clamped to 1.
    if (!time || !time->valid() || !(duration > 0)) return std::nullopt;
    return std::clamp((time->seconds() - timing->startTimeForEffect().seconds()) / duration, 0.0, 1.0);
}

void QVPlayheadPoller::ensureRunning() {
    std::lock_guard lock(mutex_);
    if (!valid_ || apiManager_ == nullptr) return;
    running_ = true;
    scheduleLocked();
}

bool QVPlayheadPoller::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void QVPlayheadPoller::invalidate() {
    std::lock_guard lock(mutex_);
    valid_ = false;
    running_ = false;
    inspectorView_ = nullptr;
    moveTo_ = nullptr;
}

void QVPlayheadPoller::setInspectorView(const void* view, std::function<void(double fraction)> moveTo) {
    std::lock_guard lock(mutex_);
    if (!valid_) return;
    inspectorView_ = view;
    moveTo_ = view ? std::move(moveTo) : nullptr;
    // A new view is moved to the playhead at the next reading, wherever it stands.
    lastFraction_.reset();
    scheduleLocked();
}

const void* QVPlayheadPoller::inspectorView() const {
    std::lock_guard lock(mutex_);
    return inspectorView_;
}

bool QVPlayheadPoller::poll() {
    std::function<void(double)> moveTo;
    {
        std::lock_guard lock(mutex_);
        if (!valid_ || !running_ || !moveTo_) return false;
        // The callback is copied and later run with the mutex released, so it can call back into
        // this object without deadlocking.
        moveTo = moveTo_;
    }
    const auto fraction = playheadFraction(apiManager_);
    if (!fraction) return false;
    {
        std::lock_guard lock(mutex_);
        if (lastFraction_ == fraction) return false;
        lastFraction_ = fraction;
    }
    moveTo(*fraction);
    return true;
}

void QVPlayheadPoller::scheduleLocked() {
    // Readings go on while there is a view to move; a new view or ensureRunning starts them again.
    if (!valid_ || !running_ || !moveTo_ || scheduled_) return;
    scheduled_ = true;
    // The weak pointer lets the poller be destroyed while a reading is pending; the reading then
    // does nothing.
    std::weak_ptr<QVPlayheadPoller> weak = weak_from_this();
    DispatchQueue::main().after(kPollInterval, [weak] {
        const auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard lock(self->mutex_);
            // Cleared before poll so that a view set from the callback can book the next reading;
            // the call at the end then adds no second one.
            self->scheduled_ = false;
        }
        self->poll();
        std::lock_guard lock(self->mutex_);
        self->scheduleLocked();
    });
}

}  // namespace vantrel
