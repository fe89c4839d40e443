/*
 * Checks the conversion between an angle in degrees and a dial position that starts at the top and
 * runs clockwise, and the rule for when a shown value moves the dial.
 */
#include "Vantrel_Quen_FCP/SharedControlModels/CircularSliderMath.hpp"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(CircularSliderMath, MapsDegreesToTheDialAndBack) {
    struct Case {
        const char* name;
        double degrees;
        double dial;
    };
    const Case toDial[] = {
        {"up", 90, 0},          {"right", 0, 90},      {"left", 180, 270},
        {"negative", -45, 135}, {"full turn", 450, 0}, {"beyond a turn negative", -270, 0},
    };
    for (const Case& c : toDial) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(CircularSliderMath::dialValue(c.degrees), c.dial);
    }

    // The result is wrapped into one turn before it is rounded, so 90.3 gives -0.3, then 359.7,
    // then 360.
    const Case fromDial[] = {
        {"79.6 rounds to 10", 10, 79.6}, {"90.3 writes 360, not 0", 360, 90.3},   {"90 writes 0", 0, 90},
        {"top writes 90", 90, 0},        {"half rounds away from zero", 2, 88.5},
    };
    for (const Case& c : fromDial) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(CircularSliderMath::degrees(c.dial), c.degrees);
    }
}

TEST(CircularSliderMath, RefreshesOnlyWhenMoreThanHalfAUnitAway) {
    // The user dragged to 79.6, which wrote 10; showing 10 again must not snap the dial to 80.
    EXPECT_FALSE(CircularSliderMath::needsRefresh(79.6, 10));
    // Ten degrees sits at dial 80, so 80.5 is exactly half a unit away and still stays.
    EXPECT_FALSE(CircularSliderMath::needsRefresh(80.5, 10));
    EXPECT_TRUE(CircularSliderMath::needsRefresh(80.6, 10));
    EXPECT_TRUE(CircularSliderMath::needsRefresh(0, 45));
}
