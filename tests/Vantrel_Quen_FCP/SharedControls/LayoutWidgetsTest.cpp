/*
 * Checks that a scroll view centres a chosen row when it is first shown and that its shadow
 * opacities follow the scroll bar. A column of 30 rows of 20 points gives positions that can be
 * worked out by hand.
 */
#include "Vantrel_Quen_FCP/SharedControls/ScrollShadowView.hpp"
#include "tests/Support/QtTestApplication.hpp"

#include <gtest/gtest.h>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace vantrel;

TEST(ScrollShadowView, BandsFollowScrollingAndTheTargetRowIsCentred) {
    vantrel::testing::qtTestApplication();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // Without margins or spacing, row n starts at exactly 20 * n, which the expected scroll
    // positions rely on.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    std::vector<QWidget*> rows;
    for (int index = 0; index < 30; ++index) {
        auto* row = new QWidget;
        row->setFixedHeight(20);
        column->addWidget(row);
        rows.push_back(row);
    }
    ScrollShadowView view(content, 12, 8);
    view.setScrollTarget(rows[20]);
    view.resize(200, 100);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QScrollBar* bar = view.scrollArea()->verticalScrollBar();

    // The row of index 20 spans 400..420: centred in 100 points of view, the list starts at 360.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() != 0; }, 2000));
    // 410 is the middle of the row, 400 + 20 / 2. Half the real viewport height is subtracted from
    // it.
    EXPECT_EQ(bar->value(), 410 - view.scrollArea()->viewport()->height() / 2);

    bar->setValue(0);
    EXPECT_EQ(view.shadowOpacities(), (ScrollShadowRules::Opacities{0, 1}));
    bar->setValue(bar->maximum());
    EXPECT_EQ(view.shadowOpacities(), (ScrollShadowRules::Opacities{1, 0}));
    bar->setValue(bar->maximum() / 2);
    // The integer division can land half a point off the middle, hence the tolerance.
    EXPECT_NEAR(view.shadowOpacities().top, 0.5, 0.01);
}
