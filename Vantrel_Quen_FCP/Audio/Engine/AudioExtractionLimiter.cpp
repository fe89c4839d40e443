/*
 * Counts the taken slots and queues blocked callers, each on a condition variable of its own, so a
 * release wakes just the one at the front. Each acquire() needs one matching release().
 */
#include "Vantrel_Quen_FCP/Audio/Engine/AudioExtractionLimiter.hpp"

namespace vantrel {

std::shared_ptr<AudioExtractionLimiter> AudioExtractionLimiter::shared() {
    static auto* limiter = new std::shared_ptr<AudioExtractionLimiter>(std::make_shared<AudioExtractionLimiter>());
    return *limiter;
}

AudioExtractionLimiter::AudioExtractionLimiter(int limit) : limit_(limit) {}

void AudioExtractionLimiter::acquire() {
    std::unique_lock lock(mutex_);
    // While anyone waits, active_ stays at the limit, so a newcomer cannot slip past the queue.
    if (active_ < limit_) {
        ++active_;
        return;
    }
    auto waiter = std::make_shared<Waiter>();
    waiters_.push_back(waiter);
    // The predicate covers spurious wake-ups, and admitted changes only under this mutex.
    waiter->wake.wait(lock, [&] { return waiter->admitted; });
}

void AudioExtractionLimiter::release() {
    std::lock_guard lock(mutex_);
    if (!waiters_.empty()) {
        // The slot passes on: active_ stays as it is.
        const std::shared_ptr<Waiter> next = waiters_.front();
        waiters_.pop_front();
        next->admitted = true;
        next->wake.notify_one();
        return;
    }
    if (active_ > 0) {
        --active_;
    }
}

int AudioExtractionLimiter::activeCount() const {
    std::lock_guard lock(mutex_);
    return active_;
}

int AudioExtractionLimiter::waiterCount() const {
    std::lock_guard lock(mutex_);
    return int(waiters_.size());
}

}  // namespace vantrel
