#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace vantrel::testing {

// Where a thread of the code under test waits until the test opens it, so work can be held mid-way
// without sleeping. It counts the threads waiting, so a test can wait until one has arrived. Once
// open it stays open.
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

    void wait() {
        std::unique_lock lock(mutex_);
        Waiting counted(waiting_);
        changed_.wait(lock, [this] { return open_; });
    }

    // Until the gate opens or the time passes (so code that waits for the thread on the test's own
    // thread fails the test rather than hang the run); whether it opened.
    bool waitFor(std::chrono::milliseconds most) {
        std::unique_lock lock(mutex_);
        Waiting counted(waiting_);
        return changed_.wait_for(lock, most, [this] { return open_; });
    }

    // Until the gate opens or `stop` is requested.
    void wait(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        Waiting counted(waiting_);
        changed_.wait(lock, stop, [this] { return open_; });
    }

    int waiting() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    struct Waiting {
        int& count;
        explicit Waiting(int& waiting) : count(waiting) { ++count; }
        ~Waiting() { --count; }
    };

    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool open_ = false;
    int waiting_ = 0;
};

}  // namespace vantrel::testing
