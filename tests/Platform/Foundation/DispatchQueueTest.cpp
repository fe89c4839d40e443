/*
 * Exercises queues through what their items leave behind: order, thread ids, flags and log lines.
 * Items capture locals of the test by reference, so each test waits for its items before it reads
 * or leaves, by an empty sync, a semaphore, a join or by pumping the main queue. Work for the main
 * queue runs when the test itself, on the main thread, calls runMainQueueUntil. The long timeouts
 * bound a failure and are not expected to pass in full.
 */
#include "Platform/Foundation/DispatchQueue.hpp"

#include "Platform/Foundation/DispatchSemaphore.hpp"
#include "Platform/Foundation/Logger.hpp"

#include <atomic>
#include <gtest/gtest.h>

#include <new>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace vantrel;
using namespace std::chrono_literals;

TEST(DispatchQueue, SerialQueueRunsItemsInOrderOnOneThread) {
    DispatchQueue queue("com.vantrel.test.serial");
    std::vector<int> order;
    std::set<std::thread::id> threads;
    for (int i = 0; i < 100; ++i) {
        // The vector and the set need no lock, because a serial queue runs one item at a time.
        queue.async([&, i] {
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
        });
    }
    // Returns after the hundred items queued before it have run, so the reads below don't race
    // with them.
    queue.sync([] {});
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(order[i], i);
    }
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(queue.label(), "com.vantrel.test.serial");
}

TEST(DispatchQueue, SyncFromItsOwnItemRunsInline) {
    DispatchQueue queue("com.vantrel.test.reentrant");
    bool ran = false;
    queue.sync([&] {
        EXPECT_TRUE(queue.isCurrent());
        // Waiting here for a turn on the queue would never end, since the outer item holds it; the
        // inner item must run at once.
        queue.sync([&] { ran = true; });
    });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(DispatchQueue, DelayedItemsRunInDeadlineOrderNotSubmissionOrder) {
    DispatchQueue queue("com.vantrel.test.after");
    std::mutex mutex;
    std::vector<int> order;
    DispatchSemaphore done;
    // Submitted first but due last. Only this item signals, so if it ran first the order would
    // begin with 2 and the comparison would fail.
    queue.after(60ms, [&] {
        std::lock_guard lock(mutex);
        order.push_back(2);
        done.signal();
    });
    queue.after(0ms, [&] {
        std::lock_guard lock(mutex);
        order.push_back(1);
    });
    ASSERT_TRUE(done.wait(10s));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(DispatchQueue, MainQueueRunsOnlyWhenPumpedOnTheMainThread) {
    ASSERT_TRUE(isMainThread());
    std::atomic<bool> ran = false;
    std::thread other([&] {
        EXPECT_FALSE(isMainThread());
        DispatchQueue::main().async([&] {
            EXPECT_TRUE(isMainThread());
            ran = true;
        });
    });
    other.join();
    // The item is already queued, as the submitting thread has ended, yet it must not have run
    // because nothing has pumped the main queue.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(runMainQueueUntil([&] { return ran.load(); }, 10s));
}

TEST(DispatchQueue, SyncOntoMainFromAWorkerWaitsForThePump) {
    std::atomic<bool> workerDone = false;
    int value = 0;
    std::thread worker([&] {
        // Blocks the worker until the main thread pumps, so joining the worker before the pump
        // below would leave both threads waiting.
        DispatchQueue::main().sync([&] { value = 7; });
        workerDone = true;
    });
    EXPECT_TRUE(runMainQueueUntil([&] { return workerDone.load(); }, 10s));
    worker.join();
    // A plain int is enough: the join orders the worker's last step before this read.
    EXPECT_EQ(value, 7);
}

TEST(DispatchQueue, ThrowingItemIsLoggedAndTheQueueGoesOn) {
    LogCapture capture;
    DispatchQueue queue("com.vantrel.test.throws");
    // The item that follows shows that the exception neither ended the queue's thread nor reached
    // the caller of sync.
    queue.async([] { throw std::runtime_error("boom"); });
    bool after = false;
    queue.sync([&] { after = true; });
    EXPECT_TRUE(after);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"com.vantrel:dispatch error item on com.vantrel.test.throws threw: boom"});
}

// Items that keep failing alike (memory running out, say) are not logged one by one.
TEST(DispatchQueue, AFailureRepeatedItemAfterItemIsLoggedSparingly) {
    LogCapture capture;
    DispatchQueue queue("com.vantrel.test.repeats");
    // Of 25 equal failures the first is logged in full and the next ten as one count. The other 14
    // add no line, not even when a different error ends the run.
    for (int i = 0; i < 25; ++i) {
        queue.async([] { throw std::bad_alloc(); });
    }
    queue.async([] { throw std::runtime_error("other"); });
    queue.sync([] {});
    const std::string start = "com.vantrel:dispatch error item on com.vantrel.test.repeats threw: ";
    // The library chooses the text of bad_alloc, so it is asked for instead of spelled out.
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{start + std::bad_alloc().what(),
                                                         start + std::bad_alloc().what() + " (10 more times in a row)",
                                                         start + "other"}));
}

TEST(DispatchQueue, GlobalQueueRunsConcurrently) {
    // Two items that each wait for the other can only both finish when they run side by side.
    DispatchSemaphore first;
    DispatchSemaphore second;
    DispatchSemaphore finished;
    DispatchQueue::global().async([&] {
        // Each item signals before it waits. If the items ran one after the other, the first would
        // time out waiting for the second.
        first.signal();
        EXPECT_TRUE(second.wait(10s));
        finished.signal();
    });
    DispatchQueue::global().async([&] {
        second.signal();
        EXPECT_TRUE(first.wait(10s));
        finished.signal();
    });
    // One wait for each item, as both signal the same semaphore.
    EXPECT_TRUE(finished.wait(10s));
    EXPECT_TRUE(finished.wait(10s));
}

TEST(DispatchSemaphore, TimedWaitReportsTimeout) {
    DispatchSemaphore semaphore;
    EXPECT_FALSE(semaphore.wait(1ms));
    // With nobody waiting, the signal is kept, and the next wait takes it.
    semaphore.signal();
    EXPECT_TRUE(semaphore.wait(1ms));
}

TEST(DispatchQueue, DelayedItemsOnTheSharedPoolAllRun) {
    // Several workers wait for the same deadlines; whichever runs an item must not pull the
    // deadline out from under the others (AddressSanitizer caught that).
    constexpr int kItems = 200;
    std::atomic<int> ran{0};
    DispatchSemaphore done;
    for (int i = 0; i < kItems; ++i) {
        // Delays cycle through 1 to 7 ms, so items 0 and 7 both get 1 ms and many deadlines fall
        // close together.
        DispatchQueue::global().after(std::chrono::milliseconds(1 + i % 7), [&] {
            // The increment yields the new value, so exactly one item sees 200 and signals.
            if (++ran == kItems) done.signal();
        });
    }
    EXPECT_TRUE(done.wait(30s));
    EXPECT_EQ(ran.load(), kItems);
}
