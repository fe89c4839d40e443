/*
 * Checks the function that turns a progress t into an eased amount, and the names shown for its
 * curves. A curve is a plain integer: 0 to 3 run one way from 0 to 1, 4 overshoots and 5 bounces.
 * The tests pin the end points first, then single values worked out by hand, and last the overall
 * direction by sampling.
 */
#include "VantrelKit/QVEasing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vantrel {
namespace {

TEST(QVEasing, EveryCurveStartsAtZeroAndEndsAtOne) {
    // The loop reaches past both ends of the named curves 0 to 5, so a number without a curve must
    // keep the end points too.
    for (int curve = -1; curve <= 7; ++curve) {
        SCOPED_TRACE(curve);
        for (double intensity : {0.0, 0.5, 1.0}) {
            EXPECT_DOUBLE_EQ(QVApplyEasing(curve, 0.0, intensity, 0.5), 0.0);
            EXPECT_DOUBLE_EQ(QVApplyEasing(curve, 1.0, intensity, 0.5), 1.0);
            // Out-of-range and undefined progress is clamped, never extrapolated.
            EXPECT_DOUBLE_EQ(QVApplyEasing(curve, -3.0, intensity, 0.5), 0.0);
            EXPECT_DOUBLE_EQ(QVApplyEasing(curve, 7.0, intensity, 0.5), 1.0);
            EXPECT_DOUBLE_EQ(QVApplyEasing(curve, std::nan(""), intensity, 0.5), 0.0);
        }
    }
}

TEST(QVEasing, CurvesHaveTheirShape) {
    // Cubic easing in is t³, so 0.5 gives 0.125, and easing out mirrors it as 1 - 0.5³ = 0.875. In
    // and out at 0.25 is 4 · 0.25³ = 0.0625.
    struct Case {
        const char* name;
        int curve;
        double t;
        double expected;
    };
    // Intensity 0.5 bends ease curves cubically.
    const Case cases[] = {
        {"linear is the identity", 0, 0.3, 0.3},
        {"ease in starts slow", 1, 0.5, 0.125},
        {"ease out starts fast", 2, 0.5, 0.875},
        {"ease in out is half way at the middle", 3, 0.5, 0.5},
        {"ease in out quarter", 3, 0.25, 0.0625},
        {"unknown curve is linear", 9, 0.4, 0.4},
        {"bounce lands at the first bounce", 5, 1.0 / 2.75, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(QVApplyEasing(c.curve, c.t, 0.5, 0.5), c.expected, 1e-12);
    }
}

TEST(QVEasing, MonotoneCurvesNeverTurnBackAndElasticOvershoots) {
    for (int curve = 0; curve <= 3; ++curve) {
        double previous = 0.0;
        for (int i = 1; i <= 100; ++i) {
            const double value = QVApplyEasing(curve, i / 100.0, 0.5, 0.5);
            EXPECT_GE(value, previous) << "curve " << curve << " at " << i;
            previous = value;
        }
    }
    double highest = 0.0;
    for (int i = 0; i <= 100; ++i) {
        // An eased amount may therefore lie above 1, and code that blends with it has to accept
        // that.
        highest = std::max(highest, QVApplyEasing(4, i / 100.0, 0.5, 0.5));
    }
    EXPECT_GT(highest, 1.0);
}

TEST(QVEasing, DisplayNames) {
    EXPECT_EQ(QVEasingCurveDisplayName(0), "Linear");
    EXPECT_EQ(QVEasingCurveDisplayName(3), "Ease In Out");
    EXPECT_EQ(QVEasingCurveDisplayName(5), "Bounce");
    EXPECT_EQ(QVEasingCurveDisplayName(6), "");
    EXPECT_EQ(QVEasingCurveDisplayName(-1), "");
}

}  // namespace
}  // namespace vantrel
