/*
 * Checks how the registry follows one current download by the id that begin() returns. A task's
 * stop source is attached later, so cancel() has to work both before and after attach(). Calls
 * made with the id of a replaced download must leave the current one alone.
 */
#include "VantrelAILocal/DownloadRegistry.hpp"

#include <gtest/gtest.h>

using namespace vantrel;
using LocalAIHelperServer::DownloadRegistry;

TEST(DownloadRegistry, TracksTheLatestDownload) {
    DownloadRegistry downloads;
    EXPECT_EQ(downloads.current(), std::nullopt);
    EXPECT_FALSE(downloads.cancel()) << "nothing to stop";

    const auto download = downloads.begin("qwen3-14b");
    std::stop_source task;
    downloads.attach(download, task);
    ASSERT_TRUE(downloads.current().has_value());
    EXPECT_EQ(downloads.current()->modelID, "qwen3-14b");
    EXPECT_EQ(downloads.current()->progress, 0.0);
    downloads.update(download, 0.5);
    EXPECT_EQ(downloads.current()->progress, 0.5);

    EXPECT_TRUE(downloads.cancel());
    EXPECT_TRUE(task.stop_requested());
    // finish() tells whether this download was cancelled, which is why it is true here.
    EXPECT_TRUE(downloads.finish(download));
    EXPECT_EQ(downloads.current(), std::nullopt);
}

TEST(DownloadRegistry, CancelBeforeAttachStopsTheTaskWhenItComes) {
    DownloadRegistry downloads;
    const auto download = downloads.begin("qwen3-14b");
    EXPECT_TRUE(downloads.cancel());
    std::stop_source task;
    // The cancel came between begin() and attach(), when there was no task to stop; the registry
    // remembers it and stops the task on arrival.
    downloads.attach(download, task);
    EXPECT_TRUE(task.stop_requested());
    EXPECT_TRUE(downloads.finish(download));
}

TEST(DownloadRegistry, ReplacedDownloadNeitherEndsNorInheritsTheNewOne) {
    DownloadRegistry downloads;
    const auto first = downloads.begin("qwen3-14b");
    std::stop_source firstTask;
    downloads.attach(first, firstTask);
    // A second begin() takes over the current place but does not stop the first task.
    const auto second = downloads.begin("qwen3-30b-a3b");
    std::stop_source secondTask;
    downloads.attach(second, secondTask);

    downloads.update(first, 0.9);
    EXPECT_EQ(downloads.current()->progress, 0.0) << "the older download's progress is not the newer one's";

    EXPECT_TRUE(downloads.cancel());
    EXPECT_TRUE(secondTask.stop_requested());
    EXPECT_FALSE(firstTask.stop_requested());

    SCOPED_TRACE("the first finishing is not cancelled and leaves the second in view");
    // False because the cancel above went to the second download only.
    EXPECT_FALSE(downloads.finish(first));
    ASSERT_TRUE(downloads.current().has_value());
    EXPECT_EQ(downloads.current()->modelID, "qwen3-30b-a3b");
    EXPECT_TRUE(downloads.finish(second));
    EXPECT_EQ(downloads.current(), std::nullopt);
}
