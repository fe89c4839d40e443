/*
 * Exercises a slider row with an editable readout, a small slider and a round dial through
 * simulated mouse and keyboard input. Signal spies count the reported changes, so the tests fix
 * both the resulting value and how often it is announced. Positions are computed from fixed widget
 * sizes, which is why the widgets are resized before they receive events.
 */
#include "Vantrel_Quen_FCP/SharedControls/CircularSlider.hpp"
#include "Vantrel_Quen_FCP/SharedControls/LabeledSlider.hpp"
#include "Vantrel_Quen_FCP/SharedControls/MiniSlider.hpp"
#include "Vantrel_Quen_FCP/SharedControls/SliderTextField.hpp"
#include "tests/Support/QtTestApplication.hpp"

#include <gtest/gtest.h>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace vantrel;

namespace {

LabeledSlider::Options percentOptions(std::optional<double> step) {
    return {"Size", 40, {0, 100}, step, "%", Qt::white, 36};
}

}  // namespace

TEST(LabeledSlider, TypedValueIsCommittedByReturnAndAbandonedByEscape) {
    vantrel::testing::qtTestApplication();
    LabeledSlider row(percentOptions(5), 37.9);
    row.resize(260, 20);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    QSignalSpy changes(&row, &LabeledSlider::valueChanged);
    // The readout drops the fraction: 37.9 shows as 37, neither rounded to 38 nor snapped to a
    // multiple of the step 5.
    EXPECT_EQ(row.readout()->text(), "37%");

    QTest::mouseClick(row.readout(), Qt::LeftButton);
    ASSERT_NE(row.editField(), nullptr);
    // Focus and the selection follow on the next turn of the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return row.editField()->hasFocus(); }, 2000));
    EXPECT_EQ(row.editField()->text(), "37");
    EXPECT_EQ(row.editField()->selectedText(), "37");

    // The old text is fully selected, so the first key replaces it. The point is refused while
    // typing, which turns the keys 1 . 5 into "15".
    QTest::keyClicks(row.editField(), "1.5");
    EXPECT_EQ(row.editField()->text(), "15");
    QTest::keyClick(row.editField(), Qt::Key_Return);
    // The edit field exists only during an edit, so editField() must be fetched again after each
    // click on the readout.
    EXPECT_EQ(row.editField(), nullptr);
    ASSERT_EQ(changes.count(), 1);
    // Typed values are clamped, never snapped to the step.
    EXPECT_EQ(changes.last().at(0).toDouble(), 15);
    EXPECT_EQ(row.readout()->text(), "15%");

    QTest::mouseClick(row.readout(), Qt::LeftButton);
    ASSERT_NE(row.editField(), nullptr);
    row.editField()->selectAll();
    QTest::keyClicks(row.editField(), "150");
    QTest::keyClick(row.editField(), Qt::Key_Escape);
    EXPECT_EQ(row.editField(), nullptr);
    // The count is still the one from the first commit: abandoning an edit sends no signal and
    // keeps 15.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(row.value(), 15);

    QTest::mouseClick(row.readout(), Qt::LeftButton);
    row.editField()->selectAll();
    QTest::keyClicks(row.editField(), "150");
    QTest::keyClick(row.editField(), Qt::Key_Enter);
    // The typed 150 is above the range 0 to 100 and is clamped to 100 on commit. The keypad's
    // Enter commits just as Return does.
    EXPECT_EQ(row.value(), 100);
    // Leaving the field after Return does not commit a second time.
    QTest::qWait(10);
    EXPECT_EQ(changes.count(), 2);
}

TEST(MiniSlider, PressAndDragWriteSteppedValuesWithinTheRange) {
    vantrel::testing::qtTestApplication();
    MiniSlider slider({0, 100}, 10, 3, 10);
    // A width of 110 leaves 100 points of travel between x = 5 and x = 105, so one point equals
    // one unit of the range.
    slider.resize(110, slider.height());
    slider.show();
    QSignalSpy changes(&slider, &MiniSlider::valueChanged);
    const int middle = static_cast<int>(slider.sliderBand().center().y());

    // 100 points of travel from x = 5: 44 % writes 40, 45 % writes 50.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(5 + 44, middle));
    EXPECT_EQ(slider.value(), 40);
    QTest::mouseMove(&slider, QPoint(5 + 45, middle));
    EXPECT_EQ(slider.value(), 50);
    // The pointer may leave the widget during a drag. x = 400 lies far beyond the end of the
    // travel and gives the maximum, 100.
    QTest::mouseMove(&slider, QPoint(400, middle));
    EXPECT_EQ(slider.value(), 100);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(400, middle));
    // One signal for each of 40, 50 and 100. The release happens where the last move ended and
    // adds none.
    EXPECT_EQ(changes.count(), 3);

    // A press above the track, inside the frame, moves the thumb at once.
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(5, 0));
    EXPECT_EQ(slider.value(), 0);
}

TEST(CircularSlider, DraggingWritesWholeDegreesCounterClockwiseFromTheRight) {
    vantrel::testing::qtTestApplication();
    CircularSlider dial(0);
    dial.resize(40, 40);
    dial.show();
    QSignalSpy changes(&dial, &CircularSlider::degreesChanged);
    // The dial runs on another scale than the angle. Both pairs checked here, 0 to 90 and -45 to
    // 135, fit dialValue = 90 - degrees.
    EXPECT_DOUBLE_EQ(dial.dialValue(), 90);

    struct Case {
        const char* name;
        QPoint at;
        double degrees;
    };
    // The centre is (20, 20) and y grows downwards, so (20, 2) is the top and must give 90.
    const Case cases[] = {
        {"up", {20, 2}, 90},
        {"left", {2, 20}, 180},
        {"down", {20, 38}, 270},
        {"right", {38, 20}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(&dial, Qt::LeftButton, {}, c.at);
        EXPECT_EQ(changes.last().at(0).toDouble(), c.degrees);
    }

    // An angle from the owner that the dial already shows within half a unit leaves it be.
    const double shown = dial.dialValue();
    dial.setDegrees(0.4);
    EXPECT_DOUBLE_EQ(dial.dialValue(), shown);
    dial.setDegrees(-45);
    EXPECT_DOUBLE_EQ(dial.dialValue(), 135);
}
