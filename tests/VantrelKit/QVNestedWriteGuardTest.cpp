/*
 * Opens one write scope inside another on the same guard and checks that the inner one is refused
 * and logged as an error. A scope holds its place until it is destroyed, so the braces decide when
 * the next write may enter.
 */
#include "VantrelKit/QVNestedWriteGuard.hpp"

#include <gtest/gtest.h>

#include "Platform/Foundation/Logger.hpp"

namespace vantrel {
namespace {

TEST(QVNestedWriteGuard, RefusesAWriteStartedInsideAnotherAndLogsIt) {
    LogCapture capture;
    QVNestedWriteGuard guard;
    int writes = 0;
    {
        QVNestedWriteGuard::Scope outer(guard, "uCenter", "drag");
        ASSERT_TRUE(outer.entered());
        ++writes;
        {
            QVNestedWriteGuard::Scope inner(guard, "uRadius", "parameterChanged");
            EXPECT_FALSE(inner.entered());
            if (inner.entered()) ++writes;
        }
        // The refused scope leaves the depth at 1, while the log message counts the attempt itself
        // and says 2.
        EXPECT_EQ(guard.depth(), 1);
    }
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(guard.depth(), 0);
    // Once the first write is over, the next one goes ahead.
    EXPECT_TRUE(QVNestedWriteGuard::Scope(guard, "uRadius", "drag").entered());
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, LogLevel::error);
    EXPECT_EQ(records[0].message, "[ExprWrite] NESTED action (depth=2) writing uRadius via parameterChanged refused");
}

}  // namespace
}  // namespace vantrel
