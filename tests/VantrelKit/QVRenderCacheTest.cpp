/*
 * Exercises the cache of timing and UI flags that rendering reads in place of the host. One path
 * fills it from the UI state's JSON, another from the host's timing API, and the remapping then
 * uses both: the clip's present timing from the host and the reference layout from the UI state.
 * An update that brings nothing usable leaves the flags as they were.
 */
#include "VantrelKit/QVRenderCache.hpp"

#include <gtest/gtest.h>

#include "Platform/FxPlug/FxInMemoryHost.hpp"

namespace vantrel {
namespace {

TEST(QVRenderCache, AppliesUIStateFlagsLikeTheirWriters) {
    struct Case {
        const char* name;
        nlohmann::json value;
        bool expected;
    };
    // Flags may arrive as booleans, numbers or text. Text is matched without regard to the case
    // shown and may have a leading space, and an array counts as false even though it holds a 1.
    const Case cases[] = {
        {"true", true, true},     {"one", 1, true},         {"zero", 0, false},      {"YES", "YES", true},
        {"no", "no", false},      {"text 1", " 1", true},   {"text 0", "0", false},  {"array", {1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVRenderCache cache;
        // Starts this flag at the opposite of what is expected, so a value that was ignored would
        // show up as a failure.
        cache.maintainTimingEnabled = !c.expected;
        QVRenderCacheApplyUIState(cache, {{"loopEnabled", c.value}, {"maintainTimingEnabled", c.value}});
        EXPECT_EQ(cache.loopEnabled, c.expected);
        EXPECT_EQ(cache.maintainTimingEnabled, c.expected);
    }
    QVRenderCache cache;
    cache.loopEnabled = true;
    QVRenderCacheApplyUIState(cache, nullptr);
    QVRenderCacheApplyUIState(cache, nlohmann::json::object());
    EXPECT_TRUE(cache.loopEnabled);  // absent keys and non-objects change nothing
}

TEST(QVRenderCache, RefreshReadsTheHostTiming) {
    FxInMemoryHost host;
    QVRenderCache cache;
    EXPECT_FALSE(QVRefreshRenderCache(&host, cache));  // no duration yet
    EXPECT_FALSE(QVRefreshRenderCache(nullptr, cache));
    FxInMemoryHost::Timing timing;
    timing.effectStart = FxTime::fromSeconds(3.0);
    timing.effectDuration = FxTime::fromSeconds(8.0);
    timing.clipStartInProject = FxTime::fromSeconds(60.0);
    timing.clipSourceIn = FxTime::fromSeconds(1.5);
    // A rational time of 1001/30000 s, the 29.97 fps frame, which the cache has to hold as seconds
    // without rounding it to a whole rate.
    timing.frameDuration = FxTime{1001, 30000};
    host.setTiming(timing);
    ASSERT_TRUE(QVRefreshRenderCache(&host, cache));
    EXPECT_DOUBLE_EQ(cache.effectStartSec, 3.0);
    EXPECT_DOUBLE_EQ(cache.effectDurSec, 8.0);
    EXPECT_DOUBLE_EQ(cache.clipProjectStartSec, 60.0);
    EXPECT_DOUBLE_EQ(cache.frameDurSec, 1001.0 / 30000.0);
    // The timing is still set on the host, but without the API to read it through the refresh has
    // to report failure.
    host.setOffersTimingAPI(false);
    EXPECT_FALSE(QVRefreshRenderCache(&host, cache));
}

TEST(QVRenderCache, MaintainTimingKeepsFractionsOnTheSourceMedia) {
    QVRenderCache cache;
    cache.effectDurSec = 8.0;
    cache.clipSourceInSec = 2.0;
    EXPECT_DOUBLE_EQ(QVMaintainTimingRemappedFraction(cache, 0.25), 0.25);  // off
    cache.maintainTimingEnabled = true;
    EXPECT_DOUBLE_EQ(QVMaintainTimingRemappedFraction(cache, 0.25), 0.25);  // no reference yet
    // Laid out on a 10 s clip from source second 0; trimmed to start at second 2 and last 8 s.
    QVRenderCacheApplyUIState(cache, {{"maintainTimingReference", {{"sourceIn", 0.0}, {"duration", 10.0}}}});
    // The fraction is turned into source seconds and divided by the reference length: (2 + 0 * 8 -
    // 0) / 10 = 0.2. Halfway gives (2 + 4) / 10 = 0.6 and the end gives 10 / 10 = 1.
    EXPECT_DOUBLE_EQ(QVMaintainTimingRemappedFraction(cache, 0.0), 0.2);
    EXPECT_DOUBLE_EQ(QVMaintainTimingRemappedFraction(cache, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(QVMaintainTimingRemappedFraction(cache, 0.5), 0.6);
    // NaN gives the same result as fraction 0, so it does not spread into the render.
    EXPECT_DOUBLE_EQ(QVMaintainTimingRemappedFraction(cache, std::nan("")), 0.2);
}

}  // namespace
}  // namespace vantrel
