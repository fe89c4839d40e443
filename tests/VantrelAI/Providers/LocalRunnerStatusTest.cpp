/*
 * Checks where a runner's status lines go: to the sink bound on the reporting thread, or without
 * one to the shared draft state on the main thread. Bindings last for a scope and must not be seen
 * by other threads.
 */
#include "VantrelAI/Providers/LocalRunnerStatus.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "VantrelAI/State/AIDraftState.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace vantrel;

TEST(LocalRunnerStatus, BoundSinkTakesTheLineAndSharedStateStaysUntouched) {
    // The state is shared by the whole process, so a value left by another test has to be cleared
    // first.
    AIDraftState::shared().routingStatus = std::nullopt;
    std::vector<std::string> lines;
    {
        LocalRunnerStatus::Binding binding([&](const std::string& line) { lines.push_back(line); });
        LocalRunnerStatus::report("Loading model");
    }
    EXPECT_EQ(lines, std::vector<std::string>{"Loading model"});
    EXPECT_EQ(AIDraftState::shared().routingStatus.get(), std::nullopt);
}

TEST(LocalRunnerStatus, UnboundReportFromAnotherThreadLandsOnTheMainThread) {
    AIDraftState::shared().routingStatus = std::nullopt;
    std::atomic<bool> returned = false;
    std::thread worker([&] {
        LocalRunnerStatus::report("Loading model");
        returned = true;
    });
    // The main queue is pumped before the join, since a report that waits for the main thread
    // would hang if that thread sat in join(). Nothing is pumped afterwards, so the line must have
    // landed when report() returns.
    EXPECT_TRUE(runMainQueueUntil([&] { return returned.load(); }, std::chrono::seconds(10)));
    worker.join();
    EXPECT_EQ(AIDraftState::shared().routingStatus.get(), "Loading model");
}

TEST(LocalRunnerStatus, BindingsOfConcurrentRequestsDoNotCross) {
    std::vector<std::string> first;
    std::vector<std::string> second;
    // The sinks take no lock: each vector is filled by one thread and read only after both joins.
    // A line that crossed over would break the exact count of 100.
    auto request = [](std::vector<std::string>& sink, const std::string& line) {
        LocalRunnerStatus::Binding binding([&](const std::string& text) { sink.push_back(text); });
        for (int i = 0; i < 100; ++i) {
            LocalRunnerStatus::report(line);
        }
    };
    std::thread a([&] { request(first, "a"); });
    std::thread b([&] { request(second, "b"); });
    a.join();
    b.join();
    EXPECT_EQ(first, std::vector<std::string>(100, "a"));
    EXPECT_EQ(second, std::vector<std::string>(100, "b"));
}
