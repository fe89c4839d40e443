/*
 * Opens a dropdown with real mouse events and follows the choice from a row in its popover to the
 * write callback and the model. The model tells whether the list is open and which option is
 * shown, while the popover pointer is null whenever the tests find the list closed. Choosing a
 * row, pressing Escape and scrolling the surrounding area each close the list. The windows must be
 * exposed before the clicks, since the popover is placed by screen position.
 */
#include "Vantrel_Quen_FCP/SharedControls/QVDropdown.hpp"

#include "Platform/UI/Popover.hpp"
#include "tests/Support/QtTestApplication.hpp"

#include <gtest/gtest.h>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace vantrel;

namespace {

enum class Alignment { left, centre, right };

// The items cover three shapes: label with symbol, label with symbol and colour, and label alone.
std::vector<QVDropdownItem<Alignment>> alignmentItems() {
    return {{Alignment::left, "Left", "text.alignleft"},
            {Alignment::centre, "Centre", "text.aligncenter", QColor(Qt::yellow)},
            {Alignment::right, "Right"}};
}

// Finds the rows by object name, so renaming them in the widget breaks this helper. It needs an
// open list, because popover() is null when closed and is dereferenced here.
std::vector<QWidget*> rows(const QVDropdown& dropdown) {
    const auto found = dropdown.popover()->findChildren<QWidget*>("QVDropdownRow");
    return {found.begin(), found.end()};
}

}  // namespace

TEST(QVDropdown, ClickOpensTheListAndAChoiceIsWrittenAndClosesIt) {
    vantrel::testing::qtTestApplication();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    std::vector<Alignment> written;
    auto* dropdown = QVDropdown::make<Alignment>(alignmentItems(), Alignment::centre,
                                                 [&](const Alignment& value) { written.push_back(value); });
    layout->addWidget(dropdown);
    window.resize(240, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(dropdown->height(), 23);
    EXPECT_EQ(dropdown->model().shownOption(), 1u);

    QTest::mouseClick(dropdown, Qt::LeftButton);
    ASSERT_TRUE(dropdown->model().isOpen());
    ASSERT_NE(dropdown->popover(), nullptr);
    ASSERT_TRUE(dropdown->popover()->isVisible());
    ASSERT_EQ(rows(*dropdown).size(), 3u);
    // The list is at least 150 wide plus 6 on both sides, 162 in all, even if the control is
    // narrower.
    EXPECT_GE(dropdown->popover()->width(), 150 + 2 * 6);
    // Both positions are in screen coordinates: the list begins at or below the lower edge of the
    // control.
    EXPECT_GE(dropdown->popover()->y(), dropdown->mapToGlobal(QPoint(0, dropdown->height())).y());

    QTest::mouseClick(rows(*dropdown)[2], Qt::LeftButton);
    EXPECT_EQ(written, std::vector<Alignment>{Alignment::right});
    EXPECT_FALSE(dropdown->model().isOpen());
    EXPECT_EQ(dropdown->popover(), nullptr);
    EXPECT_EQ(dropdown->model().shownOption(), 2u);

    // Escape dismisses the list without writing.
    QTest::mouseClick(dropdown, Qt::LeftButton);
    ASSERT_NE(dropdown->popover(), nullptr);
    QTest::keyClick(dropdown->popover(), Qt::Key_Escape);
    EXPECT_FALSE(dropdown->model().isOpen());
    EXPECT_EQ(written.size(), 1u);

    // The owner's selection flows in; one no item has shows no label.
    dropdown->setSelection(Alignment::left);
    EXPECT_EQ(dropdown->model().shownOption(), 0u);
}

TEST(QVDropdown, ScrollingTheControlClosesItsList) {
    vantrel::testing::qtTestApplication();
    QScrollArea scroller;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* dropdown = QVDropdown::make<Alignment>(alignmentItems(), Alignment::left, [](const Alignment&) {});
    layout->addWidget(dropdown);
    // Makes the content far taller than the 200 point area, so that the scroll bar has room to
    // move to 40.
    layout->addSpacing(1000);
    scroller.setWidget(content);
    scroller.resize(240, 200);
    scroller.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroller));

    QTest::mouseClick(dropdown, Qt::LeftButton);
    ASSERT_TRUE(dropdown->model().isOpen());
    scroller.verticalScrollBar()->setValue(40);
    EXPECT_FALSE(dropdown->model().isOpen());
    EXPECT_EQ(dropdown->popover(), nullptr);
}
