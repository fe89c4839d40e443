#pragma once

#include <cstddef>
#include <functional>
#include <pthread.h>

namespace vantrel {

// A thread with a chosen stack size, for the helper's long-lived threads: the accept loop, one
// thread per connection (whose generations run deep runtime code), the download progress poller.
// The body must not throw; an escaping exception is logged and swallowed.
class HelperThread {
public:
    // Starts the body on a new thread. Throws std::system_error when no thread can be made.
    HelperThread(std::size_t stackBytes, std::function<void()> body);
    // A thread that is neither joined nor detached is joined here.
    ~HelperThread();
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

    void join();
    void detach();

    // Starts a thread that nobody waits for.
    static void startDetached(std::size_t stackBytes, std::function<void()> body);

private:
    pthread_t thread_{};
    bool joinable_ = false;
};

}  // namespace vantrel
