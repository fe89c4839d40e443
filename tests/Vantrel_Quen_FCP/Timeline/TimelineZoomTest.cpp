#include "Vantrel_Quen_FCP/Timeline/TimelineZoom.hpp"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(TimelineZoom, DocumentSize) {
    EXPECT_DOUBLE_EQ(TimelineZoom::documentWidth(800, 1), 800);
    EXPECT_DOUBLE_EQ(TimelineZoom::documentWidth(800, 500), 400000);
    EXPECT_DOUBLE_EQ(TimelineZoom::documentHeight(0), 36);
    EXPECT_DOUBLE_EQ(TimelineZoom::documentHeight(120), 120);
}

TEST(TimelineZoom, PinchKeepsTheTimeUnderThePointer) {
    struct Case {
        const char* name;
        double zoom, factor, anchorX, visibleLeft;
        double expectedZoom, expectedLeft;
    };
    const Case cases[] = {
        // Doubling at x 300 of an unscrolled 1000-wide document: that time moves to 600, so the
        // view scrolls by 300 to keep it 300 points from the left edge.
        {"double at 300", 1, 2, 300, 0, 2, 300},
        {"below 1 stays 1 at the left edge", 1, 0.5, 300, 0, 1, 0},
        {"at the visible left edge", 4, 1.5, 1200, 1200, 6, 1800},
        {"capped at 500", 400, 2, 1000, 0, 500, 250},
        {"limited to the document's end", 2, 0.6, 1990, 1000, 1.2, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = TimelineZoom::magnify(c.zoom, c.factor, c.anchorX, 1000, c.visibleLeft);
        EXPECT_DOUBLE_EQ(result.zoom, c.expectedZoom);
        EXPECT_NEAR(result.visibleLeft, c.expectedLeft, 1e-9);
    }
}
