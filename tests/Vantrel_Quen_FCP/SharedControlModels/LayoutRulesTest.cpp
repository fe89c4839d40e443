/*
 * Checks the pair of shadow opacities worked out from the content's offset and height against the
 * visible height. The hidden length sets the scale: 300 tall in a view of 100 leaves 200 to
 * scroll, so an offset of -100 gives 100 / 200 = 0.5 at both ends. Overscroll is held within 0 and
 * 1, and content that fits shows no shadow.
 */
#include "Vantrel_Quen_FCP/SharedControlModels/ScrollShadowRules.hpp"

#include <gtest/gtest.h>

using namespace vantrel;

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
