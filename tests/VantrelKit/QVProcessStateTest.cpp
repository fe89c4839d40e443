/*
 * Checks the process-wide frame duration and timeline snapshot, and the logger that turns numeric
 * flags into log levels. A timeline is published by copying it, and a reader shares ownership of
 * the copy it took, so replacing or clearing the published one leaves that reader's copy intact.
 * These values outlive a single test, so the test clears what it sets.
 */
#include "VantrelKit/QVProcessState.hpp"

#include <gtest/gtest.h>

#include "Platform/Foundation/Logger.hpp"
#include "VantrelKit/QVLog.hpp"

namespace vantrel {
namespace {

TEST(QVProcessState, PublishesCopiesThatOutliveTheirSource) {
    QVSetProcessFrameDurationSeconds(1.0 / 25.0);
    EXPECT_DOUBLE_EQ(QVProcessFrameDurationSeconds(), 0.04);
    EXPECT_DOUBLE_EQ(QVProcessFrameDurationSeconds(nullptr), 0.04);
    {
        QVTimeline timeline;
        timeline.lanes.push_back(QVLane::opacityLane());
        QVSetProcessTimelineSnapshot(&timeline);
        timeline.lanes.clear();  // the published copy is not the caller's timeline
    }
    const auto snapshot = QVProcessTimelineSnapshot();
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->lanes.size(), 1u);
    // A null timeline withdraws the published one, so later readers get null.
    QVSetProcessTimelineSnapshot(nullptr);
    EXPECT_EQ(QVProcessTimelineSnapshot(), nullptr);
    EXPECT_EQ(snapshot->lanes.size(), 1u);  // a reader keeps what it took
    // Puts the shared duration back to zero so that later tests in this process don't inherit
    // 0.04.
    QVSetProcessFrameDurationSeconds(0.0);
}

TEST(QVLog, LogsTheMessageAtTheFlagsLevel) {
    LogCapture capture;
    QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "AI[err] merge returned nil");
    // The message is a printf-style format here, and its argument is expanded before the record is
    // captured.
    QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__, "AI[expr] no lane named '%s' - skipping its expression",
                                 "uGlow");
    QVLog::shared().logFlagValue(8, __FILE__, __func__, __LINE__, std::string("[RenderGuard] stray"));
    const auto records = capture.records();
    // The records are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].level, LogLevel::error);
    EXPECT_EQ(records[0].message, "AI[err] merge returned nil");
    EXPECT_EQ(records[1].level, LogLevel::notice);
    EXPECT_EQ(records[1].message, "AI[expr] no lane named 'uGlow' - skipping its expression");
    EXPECT_EQ(records[2].level, LogLevel::debug);
}

}  // namespace
}  // namespace vantrel
