#include "Vantrel_Quen_FCP/SharedControlModels/FlowLines.hpp"
#include "Vantrel_Quen_FCP/SharedControlModels/ScrollShadowRules.hpp"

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

TEST(ScrollShadowRules, BandsFollowTheScrollPosition) {
    using ScrollShadowRules::ContentFrame;
    using ScrollShadowRules::Opacities;
    struct Case {
        const char* name;
        std::optional<ContentFrame> content;
        double visibleHeight;
        Opacities expected;
    };
    const Case cases[] = {
        {"not measured yet", std::nullopt, 100, {0, 0}},
        {"content shorter than the view", ContentFrame{-20, 80}, 100, {0, 0}},
        {"content exactly as tall", ContentFrame{0, 100}, 100, {0, 0}},
        {"at the top", ContentFrame{0, 300}, 100, {0, 1}},
        {"halfway", ContentFrame{-100, 300}, 100, {0.5, 0.5}},
        {"at the end", ContentFrame{-200, 300}, 100, {1, 0}},
        {"overscroll above the top", ContentFrame{30, 300}, 100, {0, 1}},
        {"overscroll past the end", ContentFrame{-260, 300}, 100, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScrollShadowRules::opacities(c.content, c.visibleHeight), c.expected);
    }
}
