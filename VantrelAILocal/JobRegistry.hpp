#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>

namespace vantrel::LocalAIHelperServer {

// The helper's generation jobs in flight, so that "status" can count them and "cancel" can stop
// them.
//
// A job id is reserved before the job's work starts, its stop source attached right after, and
// the id removed when the work has ended; the reported job count is the number of reserved ids.
// A cancel that finds jobs running arranges one clearing of the runtime's buffer cache for the
// moment the last of them has ended. One lock guards everything; stop requests and the cache
// clearing happen after it is released. Any thread.
class JobRegistry {
public:
    using JobID = std::int64_t;

    // `clearCache` empties the model runtime's buffer cache.
    explicit JobRegistry(std::function<void()> clearCache);

    // The helper's registry, clearing the language-model runtime's cache.
    static JobRegistry& shared();

    JobID reserve();
    // Stores the job's stop source, unless the job has already been removed.
    void attach(JobID id, std::stop_source task);
    void remove(JobID id);
    // Asks every attached job to stop; returns how many jobs were in flight. A job reserved but
    // not yet attached is counted and not stopped.
    std::int64_t cancelAll();
    std::int64_t count() const;

private:
    std::function<void()> clearCache_;
    mutable std::mutex lock_;
    JobID nextID_ = 0;
    std::set<JobID> inFlight_;
    std::map<JobID, std::stop_source> tasks_;
    bool clearCacheWhenIdle_ = false;
};

}  // namespace vantrel::LocalAIHelperServer
