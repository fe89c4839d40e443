/*
 * Keeps the client count under a lock and judges it later, in delayed tasks on the queue. Callers
 * must pair each opened() with one closed(), or the count never returns to zero. Logging and the
 * exit callback run with the lock released.
 */
#include "VantrelAILocal/ConnectionTracker.hpp"

#include "VantrelAILocal/HelperLog.hpp"

namespace vantrel::LocalAIHelperServer {

ConnectionTracker::ConnectionTracker(std::chrono::seconds grace, std::function<void(int status)> exitProcess)
    : grace_(grace), exitProcess_(std::move(exitProcess)) {
    armIdleCheck();
}

void ConnectionTracker::opened() {
    std::int64_t now;
    {
        std::lock_guard lock(lock_);
        now = ++count_;
    }
    helperLog().notice("helper: client connected (" + std::to_string(now) + " active)");
}

void ConnectionTracker::closed() {
    std::int64_t now;
    {
        std::lock_guard lock(lock_);
        now = --count_;
    }
    helperLog().notice("helper: client disconnected (" + std::to_string(now) + " active)");
    if (now <= 0) {
        armIdleCheck();
    }
}

void ConnectionTracker::armIdleCheck() {
    // With a grace of 1800 s, suppose the last client leaves at 0 s, and another connects at 1000
    // s and leaves at 1700 s. The first check still runs at 1800 s, finds no client and exits.
    queue_.after(std::chrono::duration_cast<std::chrono::milliseconds>(grace_), [this] {
        {
            std::lock_guard lock(lock_);
            if (count_ > 0) {
                return;
            }
        }
        helperLog().notice("helper: idle " + std::to_string(grace_.count()) + "s, exiting");
        exitProcess_(0);
    });
}

std::int64_t ConnectionTracker::count() const {
    std::lock_guard lock(lock_);
    return count_;
}

}  // namespace vantrel::LocalAIHelperServer
