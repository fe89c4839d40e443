/*
 * Drives two pill-shaped selectors with mouse clicks and owner calls, and records what their write
 * callback receives. A click on an enabled pill both moves the checked state and calls the
 * callback. Disabled pills ignore clicks but can still be selected by the owner. The toggles have
 * no parent widget, so the tests delete them.
 */
#include "Vantrel_Quen_FCP/SharedControls/PillIconToggle.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PillToggle.hpp"
#include "tests/Support/QtTestApplication.hpp"

#include <gtest/gtest.h>
#include <QTest>

using namespace vantrel;

TEST(PillIconToggle, ClicksChooseEnabledPillsOnly) {
    vantrel::testing::qtTestApplication();
    std::vector<int> written;
    // The 1 after the options is the initial selection. The trailing {3} lists disabled values,
    // not positions, so it dims "Page".
    auto* toggle = PillIconToggle::make<int>(
        {{"Word", "textformat", 1}, {"Line", "text.alignleft", 2}, {"Page", "square.and.arrow.up", 3}}, 1,
        [&](const int& value) { written.push_back(value); }, {3});
    toggle->show();
    ASSERT_EQ(toggle->pills().size(), 3u);
    EXPECT_TRUE(toggle->pills()[0]->isChecked());
    EXPECT_FALSE(toggle->pills()[2]->isEnabled());

    QTest::mouseClick(toggle->pills()[2], Qt::LeftButton);
    EXPECT_TRUE(written.empty());
    QTest::mouseClick(toggle->pills()[1], Qt::LeftButton);
    // The callback receives the value of the option, 2, and not its index, 1. The earlier click on
    // the disabled pill has left no entry.
    EXPECT_EQ(written, std::vector<int>{2});
    EXPECT_TRUE(toggle->pills()[1]->isChecked());
    EXPECT_FALSE(toggle->pills()[0]->isChecked());

    // The owner may select a disabled option: it shows filled and stays dimmed.
    toggle->setSelection(3);
    EXPECT_TRUE(toggle->pills()[2]->isChecked());
    EXPECT_FALSE(toggle->pills()[2]->isEnabled());
    // An empty set enables all options again and replaces the earlier set instead of adding to it.
    toggle->setDisabledValues<int>({});
    EXPECT_TRUE(toggle->pills()[2]->isEnabled());
    delete toggle;
}

TEST(PillToggle, FillsThePillOfTheSelection) {
    vantrel::testing::qtTestApplication();
    std::vector<QString> written;
    // The selection "missing" matches no option. That is accepted and simply leaves both pills
    // unchecked until a click picks one.
    auto* toggle = PillToggle::make<QString>(std::vector<std::pair<QString, QString>>{{"Off", "off"}, {"On", "on"}},
                                             "missing", [&](const QString& value) { written.push_back(value); });
    toggle->show();
    EXPECT_FALSE(toggle->pills()[0]->isChecked());
    EXPECT_FALSE(toggle->pills()[1]->isChecked());
    QTest::mouseClick(toggle->pills()[1], Qt::LeftButton);
    EXPECT_EQ(written, std::vector<QString>{"on"});
    EXPECT_TRUE(toggle->pills()[1]->isChecked());
    // Clicking the selected pill writes it again.
    QTest::mouseClick(toggle->pills()[1], Qt::LeftButton);
    EXPECT_EQ(written.size(), 2u);
    delete toggle;

    // No options: only the capsule's padding.
    auto* empty = PillToggle::make<int>(std::vector<PillOption<int>>{}, 0, [](const int&) {});
    EXPECT_TRUE(empty->pills().empty());
    EXPECT_EQ(empty->sizeHint(), QSize(6, 6));
    delete empty;
}
