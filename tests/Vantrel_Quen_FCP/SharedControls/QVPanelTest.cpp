/*
 * Checks that a panel rounds off its content by masking itself, while panel and content both stay
 * at 200 by 100.
 */
#include "Vantrel_Quen_FCP/SharedControls/QVPanel.hpp"
#include "tests/Support/QtTestApplication.hpp"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(QVPanel, CutsTheContentsCornersWithoutGrowingIt) {
    vantrel::testing::qtTestApplication();
    auto* content = new QWidget;
    content->setFixedSize(200, 100);
    QVPanel* panel = qvPanel(content, 12);
    panel->resize(200, 100);
    panel->show();
    EXPECT_EQ(panel->size(), QSize(200, 100));
    EXPECT_EQ(content->geometry(), QRect(0, 0, 200, 100));
    const QRegion visible = panel->mask();
    EXPECT_TRUE(visible.contains(QPoint(100, 50)));
    // With a radius of 12 the straight part of the top edge begins at x = 12, while the extreme
    // corner pixels (0, 0) and (199, 99) are cut away.
    EXPECT_TRUE(visible.contains(QPoint(12, 0)));
    EXPECT_FALSE(visible.contains(QPoint(0, 0)));
    EXPECT_FALSE(visible.contains(QPoint(199, 99)));
    delete panel;
}
