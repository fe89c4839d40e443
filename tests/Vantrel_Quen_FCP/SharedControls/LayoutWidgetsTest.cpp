#include "Vantrel_Quen_FCP/SharedControls/FlowLayout.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ScrollShadowView.hpp"
#include "tests/Support/QtTestApplication.hpp"

#include <gtest/gtest.h>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace vantrel;

TEST(FlowLayout, PlacesItemsForSeveralWidths) {
    vantrel::testing::qtTestApplication();
    QWidget container;
    auto* flow = new FlowLayout(10, 8, &container);
    std::vector<QWidget*> items;
    for (QSize size : {QSize(40, 20), QSize(40, 30), QSize(60, 20)}) {
        auto* item = new QWidget(&container);
        item->setFixedSize(size);
        flow->addWidget(item);
        items.push_back(item);
    }
    struct Case {
        const char* name;
        int width;
        std::vector<QPoint> positions;
        int height;
    };
    const Case cases[] = {
        {"one line, centred", 200, {{20, 5}, {70, 0}, {120, 5}}, 30},
        {"exactly one line", 160, {{0, 5}, {50, 0}, {100, 5}}, 30},
        {"two lines", 120, {{15, 5}, {65, 0}, {30, 38}}, 58},
        {"one item per line", 50, {{5, 0}, {5, 28}, {0, 66}}, 86},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flow->setGeometry(QRect(0, 0, c.width, 200));
        for (std::size_t index = 0; index < items.size(); ++index) {
            EXPECT_EQ(items[index]->pos(), c.positions[index]) << index;
        }
        EXPECT_EQ(flow->heightForWidth(c.width), c.height);
    }
    EXPECT_EQ(flow->sizeHint(), QSize(160, 30));
}

TEST(ScrollShadowView, BandsFollowScrollingAndTheTargetRowIsCentred) {
    vantrel::testing::qtTestApplication();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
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
    EXPECT_EQ(bar->value(), 410 - view.scrollArea()->viewport()->height() / 2);

    bar->setValue(0);
    EXPECT_EQ(view.shadowOpacities(), (ScrollShadowRules::Opacities{0, 1}));
    bar->setValue(bar->maximum());
    EXPECT_EQ(view.shadowOpacities(), (ScrollShadowRules::Opacities{1, 0}));
    bar->setValue(bar->maximum() / 2);
    EXPECT_NEAR(view.shadowOpacities().top, 0.5, 0.01);
}
