#include "Platform/Foundation/FileLock.hpp"

#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <future>

namespace vantrel {
namespace {

// A wait for a held lock ends when it is taken, or when its stop is requested; a folder is locked
// itself and keeps no lock file.
TEST(FileLock, AWaitForAHeldLockEndsWhenReleasedOrStopped) {
    testing::TemporaryFolder folder;
    for (const auto& target : {folder / "downloads", folder / "state.lock"}) {
        SCOPED_TRACE(target.string());
        std::filesystem::create_directories(folder / "downloads");
        auto held = std::make_unique<FileLock>(target);
        ASSERT_TRUE(held->isLocked());

        std::stop_source stop;
        auto stopped = std::async(std::launch::async, [&] { return FileLock(target, stop.get_token()).isLocked(); });
        stop.request_stop();
        EXPECT_FALSE(stopped.get());

        std::stop_source never;
        auto waiting = std::async(std::launch::async, [&] { return FileLock(target, never.get_token()).isLocked(); });
        held.reset();
        EXPECT_TRUE(waiting.get());
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder / "downloads"));
}

}  // namespace
}  // namespace vantrel
