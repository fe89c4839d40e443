#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace vantrel {

// A gate that lets at most `limit` clip renders run at once, which bounds the memory and disk
// traffic of reading and writing whole clips. Callers past the limit wait and are let in first
// come, first served; a released slot passes straight to the longest waiter. Any thread.
class AudioExtractionLimiter {
public:
    static constexpr int kDefaultLimit = 4;

    // The process-wide gate of the processed-audio renderer; never destroyed, so renders still
    // running at exit can give their slot back.
    static std::shared_ptr<AudioExtractionLimiter> shared();

    explicit AudioExtractionLimiter(int limit = kDefaultLimit);

    // Returns once the caller holds a slot; blocks while all are taken.
    void acquire();
    // Gives a slot back, or hands it to the longest waiter.
    void release();

    int activeCount() const;
    int waiterCount() const;

private:
    struct Waiter {
        bool admitted = false;
        std::condition_variable wake;
    };

    mutable std::mutex mutex_;
    const int limit_;
    int active_ = 0;
    std::deque<std::shared_ptr<Waiter>> waiters_;
};

}  // namespace vantrel
