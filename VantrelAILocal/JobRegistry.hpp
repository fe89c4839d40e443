#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>

namespace vantrel::LocalAIHelperServer {

// The helper's generation jobs in flight, so that "status" can count them and "cancel" can stop
// those of the client that asks.
//
// A job id is reserved, for the client whose request it serves, before the job's work starts; its
// stop source is attached right after, and the id removed when the work has ended. The reported
// job count is the number of reserved ids, whoever they serve. A cancel that finds jobs of its
// client running arranges one clearing of the runtime's buffer cache for the moment no job runs
// any more. One lock guards everything; stop requests and the cache clearing happen after it is
// released. Any thread.
class JobRegistry {
public:
    using JobID = std::int64_t;
    // The process a client's connections come from: a tool cancels on a connection of its own,
    // never on the one its request runs on, so its process is what ties the two together.
    using ClientID = std::int64_t;

    // `clearCache` empties the model runtime's buffer cache.
    explicit JobRegistry(std::function<void()> clearCache);

    // The helper's registry, clearing the language-model runtime's cache.
    static JobRegistry& shared();

    JobID reserve(ClientID client);
    // Stores the job's stop source, unless the job has already been removed.
    void attach(JobID id, std::stop_source task);
    void remove(JobID id);
    // Asks every attached job of the client to stop; returns how many of its jobs were in flight.
    // A job reserved but not yet attached is counted and not stopped. Other clients' jobs go on.
    std::int64_t cancel(ClientID client);
    std::int64_t count() const;

private:
    std::function<void()> clearCache_;
    mutable std::mutex lock_;
    JobID nextID_ = 0;
    std::map<JobID, ClientID> inFlight_;
    std::map<JobID, std::stop_source> tasks_;
    bool clearCacheWhenIdle_ = false;
};

}  // namespace vantrel::LocalAIHelperServer
