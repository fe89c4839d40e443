/*
 * Checks how jobs are counted, cancelled per client and drained. A job is reserved first, gets its
 * stop source through attach() and leaves through remove(). The callback, which stands for
 * clearing the cache, runs when the last job leaves after a cancel that hit at least one job.
 */
#include "VantrelAILocal/JobRegistry.hpp"

#include "Platform/Foundation/Logger.hpp"

#include <gtest/gtest.h>

using namespace vantrel;
using LocalAIHelperServer::JobRegistry;

constexpr JobRegistry::ClientID kTool = 1200;
constexpr JobRegistry::ClientID kOtherTool = 1300;

TEST(JobRegistry, CountsReservedJobsAndStopsAttachedOnes) {
    int clears = 0;
    JobRegistry jobs([&] { ++clears; });
    const auto first = jobs.reserve(kTool);
    const auto second = jobs.reserve(kTool);
    const auto unattached = jobs.reserve(kTool);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    std::stop_source firstTask, secondTask;
    jobs.attach(first, firstTask);
    jobs.attach(second, secondTask);
    EXPECT_EQ(jobs.count(), 3);

    EXPECT_EQ(jobs.cancel(kTool), 3) << "an unattached job counts";
    EXPECT_TRUE(firstTask.stop_requested());
    EXPECT_TRUE(secondTask.stop_requested());

    // A cancel only requests the stop; the jobs stay counted until they are removed, here from
    // three down to none.
    jobs.remove(first);
    jobs.remove(second);
    EXPECT_EQ(clears, 0) << "the cache waits for the last job";
    jobs.remove(unattached);
    EXPECT_EQ(clears, 1);

    SCOPED_TRACE("ids are never reused, and a job that ended cannot be attached");
    const auto later = jobs.reserve(kTool);
    // Ids 0 to 2 were used above, so the next is 3 although the registry is empty.
    EXPECT_EQ(later, 3);
    jobs.remove(later);
    std::stop_source lateTask;
    jobs.attach(later, lateTask);
    EXPECT_EQ(jobs.cancel(kTool), 0);
    EXPECT_FALSE(lateTask.stop_requested());
    EXPECT_EQ(clears, 1) << "a cancel without jobs arranges no clearing";
    // A job that comes and goes without a cancel clears nothing: the earlier cancel was used up by
    // the first clearing.
    jobs.remove(jobs.reserve(kTool));
    EXPECT_EQ(clears, 1);
}

TEST(JobRegistry, ACancelStopsOnlyTheJobsOfTheClientThatAsks) {
    int clears = 0;
    JobRegistry jobs([&] { ++clears; });
    const auto mine = jobs.reserve(kTool);
    const auto theirs = jobs.reserve(kOtherTool);
    std::stop_source myTask, theirTask;
    jobs.attach(mine, myTask);
    jobs.attach(theirs, theirTask);

    EXPECT_EQ(jobs.cancel(kTool), 1);
    EXPECT_TRUE(myTask.stop_requested());
    EXPECT_FALSE(theirTask.stop_requested()) << "another tool's run goes on";
    // The cancelled job still counts, since it has not been removed, and count() covers both
    // clients.
    EXPECT_EQ(jobs.count(), 2) << "the count stays the helper's";
    jobs.remove(mine);
    EXPECT_EQ(clears, 0) << "the cache waits until no job runs";
    // The last job to leave triggers the clearing, even though it belongs to the client that did
    // not cancel.
    jobs.remove(theirs);
    EXPECT_EQ(clears, 1);
}
