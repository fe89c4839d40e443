/*
 * Checks a timeline footer, a helper text and a toolbar cell through their size hints, the
 * visibility and content of their parts, and the clicks they pass on. The tests build the widgets
 * directly and call qtTestApplication first, because Qt widgets cannot be constructed before an
 * application object exists.
 */
#include "Vantrel_Quen_FCP/SharedControls/HelperText.hpp"
#include "Vantrel_Quen_FCP/SharedControls/TimelineFooterMessages.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ToolbarCell.hpp"
#include "tests/Support/QtTestApplication.hpp"

#include <gtest/gtest.h>
#include <QFontMetrics>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace vantrel;

TEST(TimelineFooterMessages, WarnsOfUnappliedAdjustmentsWithoutChangingHeight) {
    vantrel::testing::qtTestApplication();
    TimelineFooterMessages footer;
    footer.resize(500, 30);
    footer.show();
    // Taken while no clip has been set, as the height that must hold later both with the message
    // and without it.
    const int emptyHeight = footer.sizeHint().height();
    EXPECT_FALSE(footer.adjustmentsMessage()->isVisible());
    EXPECT_TRUE(footer.dragHint()->isVisible());
    EXPECT_EQ(footer.dragHint()->content().text, "Click and drag to quickly select/deselect clips");

    FCPXMLParser::AudioClip loud;
    loud.unhandledAdjustments = std::vector<std::string>{"adjust-loudness"};
    FCPXMLParser::AudioClip hum;
    hum.unhandledAdjustments = std::vector<std::string>{"adjust-humReduction"};
    // The list repeats one adjustment and includes a clip with none. The message names each
    // adjustment once and sorts the labels, not the clips: loudness, loudness, humReduction
    // becomes "Hum Reduction, Loudness".
    footer.setClips({loud, loud, hum, FCPXMLParser::AudioClip{}});
    EXPECT_TRUE(footer.adjustmentsMessage()->isVisible());
    EXPECT_EQ(footer.adjustmentsMessage()->content().text, "Not applied in captions: Hum Reduction, Loudness");
    EXPECT_EQ(footer.adjustmentsMessage()->content().symbol, "info.circle");
    EXPECT_EQ(footer.sizeHint().height(), emptyHeight);

    footer.setClips({});
    EXPECT_FALSE(footer.adjustmentsMessage()->isVisible());
    EXPECT_EQ(footer.sizeHint().height(), emptyHeight);
}

TEST(HelperText, WithoutASymbolLeavesNoGap) {
    vantrel::testing::qtTestApplication();
    HelperText plain("Hint");
    HelperText withSymbol("Hint", "info.circle");
    const int textWidth = QFontMetrics(plain.content().font).horizontalAdvance("Hint");
    EXPECT_EQ(plain.sizeHint().width(), textWidth);
    EXPECT_EQ(withSymbol.sizeHint().width(), textWidth + 10 + 4);
}

TEST(ToolbarCell, AClickInThePaddingReachesTheItem) {
    vantrel::testing::qtTestApplication();
    auto* button = new QPushButton("Go");
    ToolbarCell cell(button);
    cell.show();
    QSignalSpy clicks(button, &QPushButton::clicked);
    // The button starts at (8, 4), so (2, 1) hits the cell itself, and the click counts only if
    // the cell passes it on.
    QTest::mouseClick(&cell, Qt::LeftButton, {}, QPoint(2, 1));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(button->geometry().topLeft(), QPoint(8, 4));
}
