#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vantrel {

// A counting semaphore with timed waits, in place of the platform's dispatch semaphore.
// Any thread may signal or wait.
class DispatchSemaphore {
public:
    explicit DispatchSemaphore(long initialValue = 0) : value_(initialValue) {}

    void signal();
    // Waits until the value is positive, then takes one.
    void wait();
    // As wait(), but gives up after the timeout; returns false when it timed out.
    bool wait(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    long value_;
};

}  // namespace vantrel
