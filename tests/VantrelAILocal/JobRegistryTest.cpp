#include "VantrelAILocal/JobRegistry.hpp"

#include "Platform/Foundation/Logger.hpp"

#include <gtest/gtest.h>

using namespace vantrel;
using LocalAIHelperServer::JobRegistry;

TEST(JobRegistry, CountsReservedJobsAndStopsAttachedOnes) {
    int clears = 0;
    JobRegistry jobs([&] { ++clears; });
    const auto first = jobs.reserve();
    const auto second = jobs.reserve();
    const auto unattached = jobs.reserve();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    std::stop_source firstTask, secondTask;
    jobs.attach(first, firstTask);
    jobs.attach(second, secondTask);
    EXPECT_EQ(jobs.count(), 3);

    EXPECT_EQ(jobs.cancelAll(), 3) << "an unattached job counts";
    EXPECT_TRUE(firstTask.stop_requested());
    EXPECT_TRUE(secondTask.stop_requested());

    jobs.remove(first);
    jobs.remove(second);
    EXPECT_EQ(clears, 0) << "the cache waits for the last job";
    jobs.remove(unattached);
    EXPECT_EQ(clears, 1);

    SCOPED_TRACE("ids are never reused, and a job that ended cannot be attached");
    const auto later = jobs.reserve();
    EXPECT_EQ(later, 3);
    jobs.remove(later);
    std::stop_source lateTask;
    jobs.attach(later, lateTask);
    EXPECT_EQ(jobs.cancelAll(), 0);
    EXPECT_FALSE(lateTask.stop_requested());
    EXPECT_EQ(clears, 1) << "a cancel without jobs arranges no clearing";
    jobs.remove(jobs.reserve());
    EXPECT_EQ(clears, 1);
}
