#include "Platform/Fonts/TextMeasurer.hpp"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(TextMeasurer, CapHeightIsTheFontsOwnAndScalesWithTheSize) {
    // DejaVu Sans (installed by the bootstrap) gives its capitals 0.729 of the em.
    const TextMeasurer small("DejaVuSans", 100);
    const TextMeasurer large("DejaVuSans", 200);
    ASSERT_TRUE(small.usesRequestedFont());
    EXPECT_NEAR(small.capHeight(), 72.9, 0.5);
    EXPECT_NEAR(large.capHeight(), 2 * small.capHeight(), 1e-9);
    // A font that is not installed measures with the default font, which has capitals too.
    const TextMeasurer fallback("No-Such-Font", 100);
    EXPECT_GT(fallback.capHeight(), 0);
    EXPECT_LT(fallback.capHeight(), 100);
}
