#include "Platform/UI/MainQueueBridge.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "tests/Support/QtTestApplication.hpp"

#include <gtest/gtest.h>
#include <QTest>

#include <atomic>
#include <thread>

using namespace vantrel;

TEST(MainQueueBridge, RunsMainQueueItemsOnTheQtLoop) {
    vantrel::testing::qtTestApplication();
    auto bridge = std::make_unique<MainQueueBridge>();

    // Submitted from another thread, run on the GUI thread by Qt's loop alone.
    std::atomic<bool> ranOnMainThread = false;
    std::thread([&] { DispatchQueue::main().async([&] { ranOnMainThread = isMainThread(); }); }).join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ranOnMainThread.load(); }, 2000));

    // A delayed item wakes the loop when it falls due, with nothing else happening.
    bool delayedRan = false;
    DispatchQueue::main().after(std::chrono::milliseconds(30), [&] { delayedRan = true; });
    EXPECT_FALSE(delayedRan);
    EXPECT_TRUE(QTest::qWaitFor([&] { return delayedRan; }, 2000));

    // Once the bridge is gone, Qt's loop no longer runs the queue; the queue keeps its items.
    bridge.reset();
    bool ranAfterBridge = false;
    DispatchQueue::main().async([&] { ranAfterBridge = true; });
    QTest::qWait(50);
    EXPECT_FALSE(ranAfterBridge);
    EXPECT_EQ(drainMainQueue(), 1);
    EXPECT_TRUE(ranAfterBridge);
}
