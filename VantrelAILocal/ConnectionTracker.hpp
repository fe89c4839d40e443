#pragma once

#include "Platform/Foundation/DispatchQueue.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

namespace vantrel::LocalAIHelperServer {

// Counts the helper's open client connections and ends the process once it has been idle.
//
// Creating the tracker arms the first idle check; so does every moment the last client leaves.
// Each check runs `grace` later on the serial queue "com.vantrel.ai.helper.idle" and ends the
// process (status 0, through `exitProcess`) when no client is connected then. Checks are never
// cancelled, so an earlier one can end the process sooner than `grace` after the last client
// left. Any thread.
class ConnectionTracker {
public:
    static constexpr std::chrono::seconds kDefaultGrace{1800};

    ConnectionTracker(std::chrono::seconds grace, std::function<void(int status)> exitProcess);
    ConnectionTracker(const ConnectionTracker&) = delete;
    ConnectionTracker& operator=(const ConnectionTracker&) = delete;

    void opened();
    void closed();
    void armIdleCheck();

    std::int64_t count() const;

private:
    mutable std::mutex lock_;
    std::int64_t count_ = 0;
    std::chrono::seconds grace_;
    std::function<void(int)> exitProcess_;
    DispatchQueue queue_{"com.vantrel.ai.helper.idle"};
};

}  // namespace vantrel::LocalAIHelperServer
