/*
 * Checks the number handling behind a labelled slider: the readout, the filtering and committing
 * of typed text, the mapping between thumb position and value, and the count of tick dots. The
 * last test puts the text rules together in LabeledSliderModel, which starts an edit from the
 * current value, filters what is typed and hands out a result at most once per edit. Dragging
 * snaps to the step, while typing is only held to the range.
 */
#include "Vantrel_Quen_FCP/SharedControlModels/SliderRules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vantrel;

// Converting a double that is not a number or does not fit 64 bits to an integer is undefined in
// C++, so these inputs need handling before the conversion: not a number reads as 0, and values
// too large stop at the nearest limit.
TEST(SliderRules, ReadsTheWholePartWithTheUnit) {
    struct Case {
        const char* name;
        double value;
        const char* suffix;
        std::string readout;
    };
    const Case cases[] = {
        {"drops the fraction", 37.9, "%", "37%"},
        {"towards zero when negative", -2.7, "°", "-2°"},
        {"no unit", 5, "", "5"},
        {"not a number", std::nan(""), "%", "0%"},
        {"beyond 64 bits", 1e30, "", "9223372036854775807"},
        {"infinitely negative", -std::numeric_limits<double>::infinity(), "", "-9223372036854775808"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SliderRules::readout(c.value, c.suffix), c.readout);
    }
    EXPECT_EQ(SliderRules::editingText(-2.7), "-2");
}

// This filter lets digits of other scripts through, unlike the one in IntegerFieldRules, so the
// commit has to refuse them. It drops the decimal point without rounding, which turns "1.5" into
// "15".
TEST(SliderRules, TypedValueIsFilteredThenClampedButNotSnapped) {
    EXPECT_EQ(SliderRules::filteredEditText("1.5"), "15");
    EXPECT_EQ(SliderRules::filteredEditText("12a"), "12");
    EXPECT_EQ(SliderRules::filteredEditText("-\u0663"), "\u0663");
    EXPECT_EQ(SliderRules::filteredEditText("\u00bd"), "");

    struct Case {
        const char* name;
        std::string text;
        std::optional<double> value;
    };
    const SliderRange range{0, 100};
    const Case cases[] = {
        {"above the range", "150", 100},
        {"untouched negative", "-2", 0},
        {"inside, off the step", "37", 37},
        {"empty", "", std::nullopt},
        {"other script digit", "\u0663", std::nullopt},
        {"leading space", " 5", std::nullopt},
        {"trailing character", "5x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No step is passed in, so 37 stays 37. The text "-2" can still arrive from an unedited
        // negative value and is raised to 0.
        EXPECT_EQ(SliderRules::committedValue(c.text, range), c.value);
    }
}

TEST(SliderRules, DragMapsTheThumbTravelOntoTheRange) {
    // A 110-point slider with a 10-point thumb: 100 points of travel, starting at x = 5.
    struct Case {
        const char* name;
        SliderRange range;
        std::optional<double> step;
        double x;
        double value;
    };
    const Case cases[] = {
        {"44 % rounds down to a step", {0, 100}, 10, 5 + 44, 40},
        {"45 % rounds up to a step", {0, 100}, 10, 5 + 45, 50},
        {"continuous middle", {0, 100}, std::nullopt, 5 + 37.5, 37.5},
        {"left of the track", {0, 100}, std::nullopt, -40, 0},
        {"right of the track", {0, 100}, std::nullopt, 400, 100},
        {"quarter steps", {0, 1}, 0.25, 5 + 60, 0.5},
        // Steps count from zero: 10 / 4 rounds to 12, which the drag keeps within the range.
        {"step past the upper bound", {0, 10}, 4, 400, 10},
        {"step below the lower bound", {3, 10}, 4, -40, 4},
        {"lower bound off the step grid", {1, 9}, 4, 5 + 10, 1},
        {"negative step counts as none", {0, 100}, -5, 5 + 33, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The position becomes a share of the travel, then a value, then the nearest multiple of
        // the step, and last is held to the range. For x = 49, (49 - 5) / 100 gives 44, 44 / 10
        // rounds to 4, and the result is 40. In the range 1 to 9 with step 4, a tenth of the
        // travel gives 1.8, which rounds to 0 and comes back up to 1.
        EXPECT_DOUBLE_EQ(SliderRules::valueForDrag(c.x, c.range, c.step, 110, 10), c.value);
    }
    // No travel at all: the lower bound, not a division by zero.
    EXPECT_EQ(SliderRules::valueForDrag(5, {2, 8}, std::nullopt, 10, 10), 2);
}

// A value outside the range puts the thumb outside the track: 150 of 100 lands at 5 + 150 = 155. A
// range of no width would divide by zero, so the thumb rests at the start of its travel.
TEST(SliderRules, ThumbPositionFollowsTheValueUnclamped) {
    EXPECT_DOUBLE_EQ(SliderRules::thumbCentreX(0, {0, 100}, 110, 10), 5);
    EXPECT_DOUBLE_EQ(SliderRules::thumbCentreX(100, {0, 100}, 110, 10), 105);
    EXPECT_DOUBLE_EQ(SliderRules::thumbCentreX(150, {0, 100}, 110, 10), 155);
    EXPECT_DOUBLE_EQ(SliderRules::thumbCentreX(7, {7, 7}, 110, 10), 5);
}

// Dots mark both ends, so there is one more dot than steps: 95 / 5 = 19 steps gives 20 dots, while
// 100 / 5 = 20 steps is over the limit and gives none. An infinite range must be ruled out before
// its step count becomes an integer.
TEST(SliderRules, ShowsTickDotsForOneToNineteenSteps) {
    struct Case {
        const char* name;
        SliderRange range;
        std::optional<double> step;
        int dots;
    };
    const Case cases[] = {
        {"ten steps", {0, 100}, 10, 11},
        {"four quarter steps", {0, 1}, 0.25, 5},
        {"twenty steps", {0, 100}, 5, 0},
        {"nineteen steps", {0, 95}, 5, 20},
        {"one step", {0, 10}, 10, 2},
        {"under one step", {0, 10}, 20, 0},
        {"no step", {0, 100}, std::nullopt, 0},
        {"zero step", {0, 100}, 0, 0},
        {"infinite range", {0, std::numeric_limits<double>::infinity()}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SliderRules::tickDotCount(c.range, c.step), c.dots);
    }
}

TEST(LabeledSliderModel, CommitsOnceAndCancelWritesNothing) {
    LabeledSliderModel model({0, 100});
    model.beginEditing(37.9);
    EXPECT_TRUE(model.isEditing());
    EXPECT_EQ(model.editText(), "37");
    EXPECT_EQ(model.userEdited("1.5"), "15");
    EXPECT_EQ(model.commitEditing(), 15);
    EXPECT_FALSE(model.isEditing());
    // Return ends the edit, then the field losing focus commits again: that second one writes nothing.
    EXPECT_EQ(model.commitEditing(), std::nullopt);

    model.beginEditing(10);
    model.userEdited("99");
    // A cancelled edit leaves nothing to commit, so a later commit cannot bring back the typed
    // "99".
    model.cancelEditing();
    EXPECT_FALSE(model.isEditing());
    EXPECT_EQ(model.commitEditing(), std::nullopt);

    // Empty text has no number to write, but the commit still ends the edit.
    model.beginEditing(10);
    model.userEdited("");
    EXPECT_EQ(model.commitEditing(), std::nullopt);
    EXPECT_FALSE(model.isEditing());
}
