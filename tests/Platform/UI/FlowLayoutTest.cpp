/*
 * Lays out three fixed-size widgets at several widths and checks their positions and the height
 * needed. Lines are centred in the width, items in the height of their line.
 */
#include "Platform/UI/FlowLayout.hpp"
#include "tests/Support/QtTestApplication.hpp"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(FlowLayout, PlacesItemsForSeveralWidths) {
    // Qt needs an application object before the first widget is created.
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
    // At 120 the first line is 40 + 10 + 40 = 90 wide and starts at 15. The second starts at 30 +
    // 8 = 38, for a height of 58. At 50 the 60-wide item starts at 0, not at -5.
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
