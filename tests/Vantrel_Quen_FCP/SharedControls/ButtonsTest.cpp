/*
 * Clicks real button widgets through QTest and watches their signals, tooltips and popovers. The
 * common thread is who holds the state: the controls report what the user asked for, while the
 * owner passes in the selected tab or the overlap flag and decides when a banner goes away. The
 * link tests replace the process-wide link handler with a recorder, so no browser opens, and put
 * it back at the end.
 */
#include "Platform/UI/ExternalLinkOpener.hpp"
#include "Platform/UI/Popover.hpp"
#include "Vantrel_Quen_FCP/SharedControls/CapsuleToggle.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ExternalLinkButton.hpp"
#include "Vantrel_Quen_FCP/SharedControls/FCPXMLImportButton.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PillTabBar.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PlayButton.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PrimaryButton.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ResetButton.hpp"
#include "Vantrel_Quen_FCP/SharedControls/SRTExportButton.hpp"
#include "Vantrel_Quen_FCP/SharedControls/UpdateBanner.hpp"
#include "tests/Support/QtTestApplication.hpp"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>

using namespace vantrel;

// The bar checks the clicked pill by itself and reports the tab. A click on the pill already
// checked leaves it checked but still sends the signal, so a receiver must cope with the same tab
// twice.
TEST(PillTabBar, ClickingAPillSelectsItsTool) {
    vantrel::testing::qtTestApplication();
    PillTabBar bar(AppTab::audio);
    bar.show();
    QSignalSpy changes(&bar, &PillTabBar::selectedChanged);
    ASSERT_EQ(bar.pills().size(), 2u);
    EXPECT_EQ(bar.pills()[0]->text(), "Dictral");
    EXPECT_EQ(bar.pills()[1]->text(), "Pallix");
    EXPECT_TRUE(bar.pills()[0]->isChecked());

    // The pill's padding takes the click too.
    QTest::mouseClick(bar.pills()[1], Qt::LeftButton, {}, QPoint(bar.pills()[1]->width() / 2, 2));
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.last().at(0).value<AppTab>(), AppTab::pallix);
    EXPECT_TRUE(bar.pills()[1]->isChecked());
    EXPECT_FALSE(bar.pills()[0]->isChecked());

    // The selected pill writes again; the owner's value flows back in.
    QTest::mouseClick(bar.pills()[1], Qt::LeftButton);
    EXPECT_EQ(changes.count(), 2);
    // Setting the tab from outside moves the check mark back to the first pill without a click.
    bar.setSelected(AppTab::audio);
    EXPECT_TRUE(bar.pills()[0]->isChecked());
}

TEST(ActionButtons, ReactOnlyWhenTheyMay) {
    vantrel::testing::qtTestApplication();
    PrimaryButton primary("Process", "play.fill", 12);
    QSignalSpy primaryClicks(&primary, &QAbstractButton::clicked);
    // Without a position QTest clicks the middle of the widget, so the button gets a definite size
    // although it is not shown.
    primary.resize(200, 30);
    primary.setEnabled(false);
    QTest::mouseClick(&primary, Qt::LeftButton);
    EXPECT_EQ(primaryClicks.count(), 0);
    primary.setEnabled(true);
    QTest::mouseClick(&primary, Qt::LeftButton);
    EXPECT_EQ(primaryClicks.count(), 1);

    CapsuleToggle toggle("Uppercase", {});
    QSignalSpy toggles(&toggle, &QAbstractButton::toggled);
    toggle.resize(toggle.sizeHint());
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle.isChecked());
    // Disabling keeps the checked state: the click is ignored and the toggle neither flips nor
    // signals again.
    toggle.setEnabled(false);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_EQ(toggles.count(), 1);
    // A long label widens the capsule rather than being cut.
    CapsuleToggle longToggle("A much longer label than usual", {});
    EXPECT_GT(longToggle.sizeHint().width(), toggle.sizeHint().width() * 2);

    // The play button takes clicks inside its circle only.
    PlayButton play(28);
    QSignalSpy plays(&play, &QAbstractButton::clicked);
    // With the centre at (14, 14) and a radius of 14, the corner point (1, 1) is about 18 away and
    // so outside the circle, though inside the widget's square.
    QTest::mouseClick(&play, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(plays.count(), 0);
    QTest::mouseClick(&play, Qt::LeftButton, {}, QPoint(14, 14));
    EXPECT_EQ(plays.count(), 1);
}

// The overlap flag switches the button between two ways of answering: without overlaps it has a
// tooltip and exports, with overlaps it has no tooltip, refuses the click and shows an explanation
// while the pointer is over it.
TEST(SRTExportButton, OverlapsRefuseTheExportAndExplainWhileHovered) {
    vantrel::testing::qtTestApplication();
    QWidget window;
    auto* button = new SRTExportButton(&window);
    button->move(40, 40);
    window.resize(200, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy exports(button, &SRTExportButton::exportRequested);

    EXPECT_EQ(button->toolTip(), "Export SRT");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(exports.count(), 1);

    button->setHasOverlaps(true);
    EXPECT_EQ(button->toolTip(), "");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(exports.count(), 1);
    // The refused click alone does not bring up the explanation; it takes the pointer entering.
    EXPECT_EQ(button->overlapExplanation(), nullptr);

    // The events are sent directly so that the result does not depend on where the real pointer
    // is.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(button, &enter);
    ASSERT_NE(button->overlapExplanation(), nullptr);
    EXPECT_TRUE(button->overlapExplanation()->isVisible());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(button->overlapExplanation(), nullptr);

    // Resolving the overlaps while hovered removes the explanation.
    QApplication::sendEvent(button, &enter);
    // No leave event follows here, so clearing the flag has to take the explanation down by
    // itself, or it would stay up with nothing left to explain.
    button->setHasOverlaps(false);
    EXPECT_EQ(button->overlapExplanation(), nullptr);
}

TEST(UpdateBanner, OffersOnlyHttpsLinksAndLeavesHidingToItsOwner) {
    vantrel::testing::qtTestApplication();
    std::vector<QString> opened;
    // The handler keeps a reference to the local list, so it must be replaced before the test
    // returns.
    setExternalLinkHandler([&](const QString& url) { opened.push_back(url); });

    UpdateBanner banner("2.4", "2.3", QString("https://vantrel.example/releases/2.4"));
    QSignalSpy dismissals(&banner, &UpdateBanner::dismissRequested);
    banner.show();
    ASSERT_NE(banner.whatsNewButton(), nullptr);
    QTest::mouseClick(banner.whatsNewButton(), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<QString>{"https://vantrel.example/releases/2.4"});
    QTest::mouseClick(banner.closeButton(), Qt::LeftButton);
    EXPECT_EQ(dismissals.count(), 1);
    // Closing only asks: the banner stays visible until its owner hides it.
    EXPECT_TRUE(banner.isVisible());

    EXPECT_EQ(UpdateBanner("2.4", "2.3", std::nullopt).whatsNewButton(), nullptr);
    // A link of another scheme is treated like no link: the button is not made at all.
    EXPECT_EQ(UpdateBanner("2.4", "2.3", QString("http://vantrel.example/notes")).whatsNewButton(), nullptr);
    EXPECT_EQ(UpdateBanner("2.4", "2.3", QString("file:///etc/passwd")).whatsNewButton(), nullptr);

    QWidget header;
    auto* feedback = new FeedbackButton(QString("https://vantrel.example/feedback"), &header);
    auto* missing = new WhatsNewButton(std::nullopt, &header);
    auto* unsafe = new FeedbackButton(QString("javascript:alert(1)"), &header);
    // Showing a parent also shows its children except those hidden explicitly, so the buttons
    // without a usable link must have hidden themselves to stay out of sight here.
    header.show();
    EXPECT_TRUE(feedback->isVisible());
    EXPECT_EQ(feedback->toolTip(), "Send feedback");
    EXPECT_FALSE(missing->isVisible());
    EXPECT_FALSE(unsafe->isVisible());
    QTest::mouseClick(feedback, Qt::LeftButton);
    EXPECT_EQ(opened.back(), "https://vantrel.example/feedback");
    // The count covers the whole test: one link from the banner and one from the feedback button.
    EXPECT_EQ(opened.size(), 2u);
    setExternalLinkHandler({});
}
