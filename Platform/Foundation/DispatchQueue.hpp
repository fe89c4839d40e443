#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

[[noreturn]] void dispatchMain();
int drainMainQueue();
bool runMainQueueUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);
void setMainQueueWakeHandler(std::function<void()> handler);
std::optional<std::chrono::milliseconds> mainQueueNextDelay();
std::optional<std::chrono::steady_clock::time_point> mainQueueNextDue();

// A queue of work items, in place of the platform's dispatch queues.
//
// A serial queue runs its items one at a time, in the order they were submitted, on a thread of its
// own. The global queues run items concurrently on a shared pool. The main queue runs its items on
// the program's main thread, and only while that thread pumps it: a program calls dispatchMain(),
// a test calls drainMainQueue() or runMainQueueUntil().
//
// Every method may be called from any thread. Items must not throw; an escaping exception is logged
// and dropped so one bad item cannot take the queue down.
class DispatchQueue {
public:
    enum class QualityOfService { background, utility, userInitiated };

    // A serial queue with the given label. Destroying it runs the items already due, drops delayed
    // items that are not, and joins its thread.
    explicit DispatchQueue(std::string label);
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    static DispatchQueue& main();
    static DispatchQueue& global(QualityOfService quality = QualityOfService::utility);

    const std::string& label() const;

    void async(std::function<void()> work);
    // Runs the item after the delay; the queue does not hold its thread while it waits.
    void after(std::chrono::milliseconds delay, std::function<void()> work);
    // Runs the item and returns once it has finished. Calling it from an item of the same serial
    // queue would deadlock, so that case runs the item at once instead; the same holds for the
    // main queue called on the main thread.
    void sync(const std::function<void()>& work);

    // True on the thread that runs this serial queue's items (or the main thread for main()).
    bool isCurrent() const;

    struct Impl;

private:
    friend void dispatchMain();
    friend int drainMainQueue();
    friend bool runMainQueueUntil(const std::function<bool()>&, std::chrono::milliseconds);
    friend void setMainQueueWakeHandler(std::function<void()>);
    friend std::optional<std::chrono::steady_clock::time_point> mainQueueNextDue();
    struct MainTag {};
    struct GlobalTag {};
    DispatchQueue(MainTag);
    DispatchQueue(GlobalTag, std::string label, int threadCount);
    std::unique_ptr<Impl> impl_;
};

// True on the program's main thread: the thread that started the process.
bool isMainThread();

// Runs the main queue forever on the calling (main) thread. Never returns; the process ends
// through exit().
[[noreturn]] void dispatchMain();

// Runs every main-queue item that is due now, including items that those items submit; returns
// how many ran. For tests and for hosts that have their own event loop.
int drainMainQueue();

// Pumps the main queue until the predicate holds or the timeout passes; returns the predicate's
// last value. For tests that wait on work that finishes on the main queue.
bool runMainQueueUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);

// For a host whose main thread runs an event loop of its own (the Qt views): the handler is called
// on the submitting thread after every item submitted to the main queue, delayed ones included, and
// must do no more than wake that loop, which then calls drainMainQueue(). An empty handler removes
// it; once this returns, the previous handler is no longer running and is never called again.
void setMainQueueWakeHandler(std::function<void()> handler);

// How long until the main queue's next delayed item is due (zero when one is overdue); nothing
// when no delayed item waits. Lets an event loop sleep exactly until then.
std::optional<std::chrono::milliseconds> mainQueueNextDelay();

// When the main queue's next delayed item is due; nothing when no delayed item waits. The same
// instant on every call while that item waits, so a scheduler can tell it already asked for it.
std::optional<std::chrono::steady_clock::time_point> mainQueueNextDue();

}  // namespace vantrel
