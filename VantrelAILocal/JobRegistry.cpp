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

JobRegistry::JobID JobRegistry::reserve() {
    std::lock_guard lock(lock_);
    const JobID id = nextID_++;
    inFlight_.insert(id);
    return id;
}

void JobRegistry::attach(JobID id, std::stop_source task) {
    std::lock_guard lock(lock_);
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

std::int64_t JobRegistry::cancelAll() {
    std::vector<std::stop_source> toStop;
    std::int64_t inFlight;
    {
        std::lock_guard lock(lock_);
        for (const auto& [id, task] : tasks_) {
            toStop.push_back(task);
        }
        if (!inFlight_.empty()) {
            clearCacheWhenIdle_ = true;
        }
        inFlight = static_cast<std::int64_t>(inFlight_.size());
    }
    for (auto& task : toStop) {
        task.request_stop();
    }
    return inFlight;
}

std::int64_t JobRegistry::count() const {
    std::lock_guard lock(lock_);
    return static_cast<std::int64_t>(inFlight_.size());
}

}  // namespace vantrel::LocalAIHelperServer
