#include "Platform/Foundation/DispatchQueue.hpp"

#include "Platform/Foundation/DispatchSemaphore.hpp"
#include "Platform/Foundation/Logger.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace vantrel {

namespace {

using Clock = std::chrono::steady_clock;

// Taken during static initialisation, which runs on the thread that starts the process.
const std::thread::id kMainThreadID = std::this_thread::get_id();

thread_local const DispatchQueue::Impl* currentQueue = nullptr;

bool isPowerOfTen(std::uint64_t count) {
    while (count >= 10 && count % 10 == 0) {
        count /= 10;
    }
    return count == 1;
}

// A failure that repeats item after item (memory running out, say) is logged the first time, then
// after 10, 100, 1000... repeats, rather than once per item.
void logFailure(const std::string& label, const char* what, const char* detail = "") noexcept {
    static std::mutex mutex;
    static std::string last;
    static std::uint64_t repeats = 0;
    try {
        const std::string line = "item on " + label + " threw" + what + detail;
        std::uint64_t count = 0;
        {
            std::lock_guard lock(mutex);
            if (line == last) {
                count = ++repeats;
            } else {
                last = line;
                repeats = 0;
            }
        }
        if (count == 0) {
            Logger("com.vantrel", "dispatch").error(line);
        } else if (count >= 10 && isPowerOfTen(count)) {
            Logger("com.vantrel", "dispatch").error(line + " (" + std::to_string(count) + " more times in a row)");
        }
    } catch (...) {
        // Not even the line could be made: nothing more can be done for it.
    }
}

void runGuarded(const std::string& label, const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        logFailure(label, ": ", e.what());
    } catch (...) {
        logFailure(label, " a non-standard exception");
    }
}

}  // namespace

struct DispatchQueue::Impl {
    enum class Kind { serial, main, global };

    Kind kind;
    std::string label;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> ready;
    std::multimap<Clock::time_point, std::function<void()>> delayed;
    std::vector<std::thread> threads;
    bool stopping = false;
    // Main queue only. A mutex of its own, held while the handler runs, so that replacing the
    // handler waits for a call in flight and the old handler's owner may then go away.
    std::mutex wakeHandlerMutex;
    std::function<void()> wakeHandler;

    Impl(Kind kind, std::string label) : kind(kind), label(std::move(label)) {}

    // Moves delayed items whose time has come to the ready list; the caller holds the mutex.
    void promoteDueItems(Clock::time_point now) {
        while (!delayed.empty() && delayed.begin()->first <= now) {
            ready.push_back(std::move(delayed.begin()->second));
            delayed.erase(delayed.begin());
        }
    }

    void enqueue(std::function<void()> work) {
        {
            std::lock_guard lock(mutex);
            ready.push_back(std::move(work));
        }
        wake.notify_one();
        callWakeHandler();
    }

    void enqueueAfter(Clock::duration delay, std::function<void()> work) {
        {
            std::lock_guard lock(mutex);
            delayed.emplace(Clock::now() + delay, std::move(work));
        }
        // Every worker recomputes its deadline, so a sooner item is not stuck behind a later one.
        wake.notify_all();
        callWakeHandler();
    }

    void callWakeHandler() {
        if (kind != Kind::main) {
            return;
        }
        std::lock_guard lock(wakeHandlerMutex);
        if (wakeHandler) {
            wakeHandler();
        }
    }

    void workerLoop() {
        currentQueue = this;
        std::unique_lock lock(mutex);
        for (;;) {
            promoteDueItems(Clock::now());
            if (!ready.empty()) {
                auto work = std::move(ready.front());
                ready.pop_front();
                lock.unlock();
                runGuarded(label, work);
                lock.lock();
                continue;
            }
            if (stopping) {
                return;
            }
            if (delayed.empty()) {
                wake.wait(lock);
            } else {
                // A copy: while this worker waits, another may run the item and erase its key.
                const Clock::time_point deadline = delayed.begin()->first;
                wake.wait_until(lock, deadline);
            }
        }
    }

    void start(int threadCount) {
        for (int i = 0; i < threadCount; ++i) {
            threads.emplace_back([this] { workerLoop(); });
        }
    }

    void stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            delayed.clear();
        }
        wake.notify_all();
        for (auto& thread : threads) {
            thread.join();
        }
    }

    // Main queue only: runs what is due now; returns how many items ran.
    int drain() {
        int count = 0;
        const DispatchQueue::Impl* previous = currentQueue;
        currentQueue = this;
        std::unique_lock lock(mutex);
        for (;;) {
            promoteDueItems(Clock::now());
            if (ready.empty()) {
                break;
            }
            auto work = std::move(ready.front());
            ready.pop_front();
            lock.unlock();
            runGuarded(label, work);
            ++count;
            lock.lock();
        }
        currentQueue = previous;
        return count;
    }

    // Main queue only: sleeps until an item may be due or the deadline passes.
    void waitForWork(Clock::time_point deadline) {
        std::unique_lock lock(mutex);
        if (!ready.empty()) {
            return;
        }
        auto until = deadline;
        if (!delayed.empty()) {
            until = std::min(until, delayed.begin()->first);
        }
        wake.wait_until(lock, until);
    }
};

DispatchQueue::DispatchQueue(std::string label)
    : impl_(std::make_unique<Impl>(Impl::Kind::serial, std::move(label))) {
    impl_->start(1);
}

DispatchQueue::DispatchQueue(MainTag) : impl_(std::make_unique<Impl>(Impl::Kind::main, "main")) {}

DispatchQueue::DispatchQueue(GlobalTag, std::string label, int threadCount)
    : impl_(std::make_unique<Impl>(Impl::Kind::global, std::move(label))) {
    impl_->start(threadCount);
}

DispatchQueue::~DispatchQueue() {
    if (impl_->kind != Impl::Kind::main) {
        impl_->stop();
    }
}

DispatchQueue& DispatchQueue::main() {
    // Never destroyed: items may still be submitted while other statics are torn down.
    static DispatchQueue* queue = new DispatchQueue(MainTag{});
    return *queue;
}

DispatchQueue& DispatchQueue::global(QualityOfService quality) {
    // Asked once: the answer comes from a file of the system, read anew on every call.
    static const int threads = std::max(4, static_cast<int>(std::thread::hardware_concurrency()));
    switch (quality) {
    case QualityOfService::background: {
        static DispatchQueue* queue = new DispatchQueue(GlobalTag{}, "com.vantrel.global.background", 2);
        return *queue;
    }
    case QualityOfService::userInitiated: {
        static DispatchQueue* queue = new DispatchQueue(GlobalTag{}, "com.vantrel.global.user-initiated", threads);
        return *queue;
    }
    case QualityOfService::utility:
        break;
    }
    static DispatchQueue* queue = new DispatchQueue(GlobalTag{}, "com.vantrel.global.utility", threads);
    return *queue;
}

const std::string& DispatchQueue::label() const { return impl_->label; }

void DispatchQueue::async(std::function<void()> work) { impl_->enqueue(std::move(work)); }

void DispatchQueue::after(std::chrono::milliseconds delay, std::function<void()> work) {
    impl_->enqueueAfter(delay, std::move(work));
}

bool DispatchQueue::isCurrent() const {
    if (impl_->kind == Impl::Kind::main) {
        return isMainThread();
    }
    return currentQueue == impl_.get();
}

void DispatchQueue::sync(const std::function<void()>& work) {
    if (impl_->kind != Impl::Kind::global && isCurrent()) {
        runGuarded(impl_->label, work);
        return;
    }
    DispatchSemaphore finished;
    impl_->enqueue([&] {
        runGuarded(impl_->label, work);
        finished.signal();
    });
    finished.wait();
}

bool isMainThread() { return std::this_thread::get_id() == kMainThreadID; }

void dispatchMain() {
    auto& impl = *DispatchQueue::main().impl_;
    for (;;) {
        impl.drain();
        impl.waitForWork(Clock::now() + std::chrono::hours(1));
    }
}

int drainMainQueue() { return DispatchQueue::main().impl_->drain(); }

void setMainQueueWakeHandler(std::function<void()> handler) {
    auto& impl = *DispatchQueue::main().impl_;
    std::lock_guard lock(impl.wakeHandlerMutex);
    impl.wakeHandler = std::move(handler);
}

std::optional<Clock::time_point> mainQueueNextDue() {
    auto& impl = *DispatchQueue::main().impl_;
    std::lock_guard lock(impl.mutex);
    if (impl.delayed.empty()) {
        return std::nullopt;
    }
    return impl.delayed.begin()->first;
}

std::optional<std::chrono::milliseconds> mainQueueNextDelay() {
    const auto due = mainQueueNextDue();
    if (!due) {
        return std::nullopt;
    }
    // Rounded up, so a loop that sleeps this long finds the item due.
    return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()));
}

bool runMainQueueUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
    auto& impl = *DispatchQueue::main().impl_;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        impl.drain();
        if (predicate()) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        // Wake at least every few milliseconds: the predicate may depend on other threads.
        impl.waitForWork(std::min(deadline, Clock::now() + std::chrono::milliseconds(5)));
    }
}

}  // namespace vantrel
