/*
 * Checks the overlay's texts and progress value: an empty phase gets a default text, and progress
 * is held between 0 and 1.
 */
#include "Vantrel_Quen_FCP/Model/ProcessingOverlayRules.hpp"

#include <cmath>
#include <gtest/gtest.h>

using namespace vantrel;

TEST(ProcessingOverlayRules, PhaseAndPercentTexts) {
    EXPECT_EQ(ProcessingOverlayRules::phaseText(""), "Preparing\u2026");
    EXPECT_EQ(ProcessingOverlayRules::phaseText("Transcribing 2 of 3"), "Transcribing 2 of 3");
    struct Case {
        double progress;
        double clamped;
        const char* percent;
    };
    // Percent is cut, not rounded: 0.999 shows 99%, so 100% does not appear early. NaN counts as
    // complete.
    const Case cases[] = {{0, 0, "0%"},        {0.5, 0.5, "50%"},        {0.999, 0.999, "99%"},
                          {1.5, 1, "100%"},    {-1, 0, "0%"},            {std::nan(""), 1, "100%"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        EXPECT_EQ(ProcessingOverlayRules::clampedProgress(c.progress), c.clamped);
        EXPECT_EQ(ProcessingOverlayRules::percentText(c.progress), c.percent);
    }
}
