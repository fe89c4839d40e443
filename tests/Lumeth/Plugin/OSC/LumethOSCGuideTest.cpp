#include "Lumeth/Plugin/OSC/LumethOSCGuide.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vantrel {
namespace {

// The guide's state is process-wide, so one test walks it in order.
TEST(LumethOSCGuide, ConvertsScreenPointsOnlyWithValidGeometry) {
    EXPECT_DOUBLE_EQ(LumethGuidePosition().x, 0.5);
    EXPECT_DOUBLE_EQ(LumethGuidePosition().y, 0.5);
    EXPECT_DOUBLE_EQ(LumethGuideTargetObjectPosition().x, 0.7);
    EXPECT_DOUBLE_EQ(LumethGuideTargetObjectPosition().y, 0.35);
    EXPECT_EQ(&LumethSharedOSCGuideBridge(), &LumethSharedOSCGuideBridge());
    EXPECT_FALSE(LumethHasViewerReference());

    // No geometry yet: the caller's preset outputs stay.
    double x = 0.5, y = 0.5;
    EXPECT_FALSE(LumethGuidePositionForScreenPoint(&x, &y, 10, 10));
    EXPECT_DOUBLE_EQ(x, 0.5);

    LumethSharedOSCGuideBridge().setEstimatedViewerScreenRect({100, 200, 400, 300});
    EXPECT_TRUE(LumethHasViewerReference());
    struct Case {
        const char* name;
        double screenX, screenY, x, y;
    };
    const Case cases[] = {
        {"centre", 300, 350, 0.5, 0.5},
        {"left of the viewer", 50, 350, 0, 0.5},
        {"above the viewer", 300, 900, 0.5, 1},
        {"bottom-left corner", 100, 200, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(LumethGuidePositionForScreenPoint(&x, &y, c.screenX, c.screenY));
        EXPECT_DOUBLE_EQ(x, c.x);
        EXPECT_DOUBLE_EQ(y, c.y);
    }
    // Either output may be left out.
    EXPECT_TRUE(LumethGuidePositionForScreenPoint(nullptr, &y, 300, 275));
    EXPECT_DOUBLE_EQ(y, 0.25);

    // An empty rectangle, or invalidated geometry, converts nothing but keeps the reference.
    LumethSharedOSCGuideBridge().setEstimatedViewerScreenRect({100, 200, 0, 300});
    x = y = 0.5;
    EXPECT_FALSE(LumethGuidePositionForScreenPoint(&x, &y, 300, 350));
    EXPECT_TRUE(LumethHasViewerReference());
    LumethSharedOSCGuideBridge().setEstimatedViewerScreenRect({100, 200, 400, 300});
    LumethSharedOSCGuideBridge().invalidateGeometry();
    EXPECT_FALSE(LumethGuidePositionForScreenPoint(&x, &y, 300, 350));
    EXPECT_DOUBLE_EQ(x, 0.5);
}

TEST(LumethOSCGuide, GuidePositionIsSafeToShareBetweenThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 1000; ++i) {
                LumethSetGuidePosition(t, t);
                const FxOSCPoint point = LumethGuidePosition();
                EXPECT_EQ(point.x, point.y);  // never half of one write and half of another
            }
        });
    }
    for (auto& thread : threads) thread.join();
}

}  // namespace
}  // namespace vantrel
