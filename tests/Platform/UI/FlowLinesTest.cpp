#include "Platform/UI/FlowLines.hpp"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(FlowLines, BreaksAndSizesForSeveralWidths) {
    using FlowLines::Size;
    struct Case {
        const char* name;
        std::vector<Size> items;
        double spacing;
        double lineSpacing;
        double maxWidth;
        std::size_t lineCount;
        Size size;
    };
    const Case cases[] = {
        {"no items", {}, 10, 8, 100, 0, {0, 0}},
        {"exact fit shares a line", {{40, 10}, {40, 10}}, 20, 8, 100, 1, {100, 10}},
        {"one point short wraps", {{40, 10}, {40, 10}}, 20, 8, 99, 2, {40, 28}},
        {"wide item alone, width capped", {{150, 20}}, 10, 8, 100, 1, {100, 20}},
        {"wide item after a small one", {{30, 10}, {150, 20}, {30, 10}}, 10, 4, 100, 3, {100, 48}},
        {"unbounded keeps one line", {{30, 10}, {30, 12}, {30, 10}}, 10, 8, FlowLines::kUnbounded, 1, {110, 12}},
        {"lines of 20 and 30 high", {{60, 20}, {60, 30}}, 10, 8, 100, 2, {60, 58}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FlowLines::lines(c.items, c.spacing, c.maxWidth).size(), c.lineCount);
        EXPECT_EQ(FlowLines::size(c.items, c.spacing, c.lineSpacing, c.maxWidth), c.size);
    }
}

TEST(FlowLines, CentresLinesAndItemsWithinTheirLine) {
    using FlowLines::Rect;
    // Three 30-wide items in bounds 200 wide: one line 110 wide starting 45 in.
    const auto row = FlowLines::placements({{30, 10}, {30, 20}, {30, 10}}, 10, 8, {5, 7, 200, 100});
    EXPECT_EQ(row, (std::vector<Rect>{{50, 12, 30, 10}, {90, 7, 30, 20}, {130, 12, 30, 10}}));

    // A line wider than the bounds starts at the left edge; the next line follows after lineSpacing.
    const auto wrapped = FlowLines::placements({{150, 20}, {40, 10}}, 10, 8, {0, 0, 100, 100});
    EXPECT_EQ(wrapped, (std::vector<Rect>{{0, 0, 150, 20}, {30, 28, 40, 10}}));
}

TEST(FlowLines, LeadingLinesStartAtTheEdgeWithItemsAlongTheirTop) {
    using FlowLines::Rect;
    const auto leading = FlowLines::Alignment::leading;
    const auto row = FlowLines::placements({{30, 10}, {30, 20}, {30, 10}}, 4, 4, {5, 7, 200, 100}, leading);
    EXPECT_EQ(row, (std::vector<Rect>{{5, 7, 30, 10}, {39, 7, 30, 20}, {73, 7, 30, 10}}));

    // An item that exactly fills the rest of the line stays on it; a wider one takes its own line.
    const auto wrapped = FlowLines::placements({{48, 10}, {48, 12}, {150, 20}, {10, 10}}, 4, 4, {0, 0, 100, 100}, leading);
    EXPECT_EQ(wrapped, (std::vector<Rect>{{0, 0, 48, 10}, {52, 0, 48, 12}, {0, 16, 150, 20}, {0, 40, 10, 10}}));
}
