/*
 * Maps each job id to its client and, once attached, to its stop source, so a job counts from
 * reserve on but can be stopped only after attach. cancel sets a flag that the remove emptying the
 * registry turns into a cache clearing.
 */
#include "VantrelAILocal/JobRegistry.hpp"

#include "Platform/Foundation/Logger.hpp"
#include "Platform/LM/LMRuntime.hpp"

#include <vector>

namespace vantrel::LocalAIHelperServer {

JobRegistry::JobRegistry(std::function<void()> clearCache) : clearCache_(std::move(clearCache)) {}

JobRegistry& JobRegistry::shared() {
    static JobRegistry* registry = new JobRegistry([] { LMRuntime::clearBufferCache(); });
    return *registry;
}

JobRegistry::JobID JobRegistry::reserve(ClientID client) {
    std::lock_guard lock(lock_);
    const JobID id = nextID_++;
    inFlight_.emplace(id, client);
    return id;
}

void JobRegistry::attach(JobID id, std::stop_source task) {
    std::lock_guard lock(lock_);
    // A late attach would otherwise leave a stop source behind for a job already removed.
    if (inFlight_.contains(id)) {
        tasks_[id] = std::move(task);
    }
}

void JobRegistry::remove(JobID id) {
    bool clear = false;
    {
        std::lock_guard lock(lock_);
        inFlight_.erase(id);
        tasks_.erase(id);
        // With jobs 0 and 1 in flight and job 0 cancelled, remove(0) clears nothing; remove(1)
        // empties the map and clears once.
        if (inFlight_.empty() && clearCacheWhenIdle_) {
            clearCacheWhenIdle_ = false;
            clear = true;
        }
    }
    if (clear) {
        Logger("com.vantrel", "ai.helper").notice("helper: cancelled jobs drained; clearing MLX cache");
        clearCache_();
    }
}

std::int64_t JobRegistry::cancel(ClientID client) {
    std::vector<std::stop_source> toStop;
    std::int64_t inFlight = 0;
    {
        std::lock_guard lock(lock_);
        for (const auto& [id, owner] : inFlight_) {
            if (owner != client) {
                continue;
            }
            ++inFlight;
            if (const auto task = tasks_.find(id); task != tasks_.end()) {
                // The copy shares its stop state with the stored source, so it still works if
                // remove erases the entry.
                toStop.push_back(task->second);
            }
        }
        if (inFlight > 0) {
            clearCacheWhenIdle_ = true;
        }
    }
    for (auto& task : toStop) {
        // Stop callbacks run on this thread inside request_stop; one that used the registry would
        // deadlock under the lock.
        task.request_stop();
    }
    return inFlight;
}

std::int64_t JobRegistry::count() const {
    std::lock_guard lock(lock_);
    return static_cast<std::int64_t>(inFlight_.size());
}

}  // namespace vantrel::LocalAIHelperServer
