/*
 * Keeps a count under a mutex; waiters sleep until it is positive, then take one.
 */
#include "Platform/Foundation/DispatchSemaphore.hpp"

namespace vantrel {

void DispatchSemaphore::signal() {
    {
        std::lock_guard lock(mutex_);
        ++value_;
    }
    condition_.notify_one();
}

void DispatchSemaphore::wait() {
    std::unique_lock lock(mutex_);
    condition_.wait(lock, [this] { return value_ > 0; });
    --value_;
}

bool DispatchSemaphore::wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate's last value decides, so a signal that arrives right at the timeout still
    // counts.
    if (!condition_.wait_for(lock, timeout, [this] { return value_ > 0; })) {
        return false;
    }
    --value_;
    return true;
}

}  // namespace vantrel
