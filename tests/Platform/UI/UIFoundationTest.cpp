#include "Platform/UI/ModalSheet.hpp"
#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Popover.hpp"
#include "Platform/UI/Screenshot.hpp"
#include "tests/Support/QtTestApplication.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace vantrel;

// A shown window with a button for popovers to point at.
class PopoverOnAnchor : public ::testing::Test {
protected:
    void SetUp() override {
        vantrel::testing::qtTestApplication();  // before the first widget
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        anchor = new QPushButton("Anchor", window.get());
        anchor->setGeometry(100, 40, 80, 23);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    std::unique_ptr<QWidget> window;
    QPushButton* anchor = nullptr;
};

TEST_F(PopoverOnAnchor, ShowsUnderItsAnchorAndClosesOnEscape) {

    auto* popover = new Popover(anchor);
    popover->setContent(new QLabel("Content"));
    QSignalSpy dismissed(popover, &Popover::dismissed);
    popover->showAnchored(anchor, Popover::ArrowEdge::top);
    ASSERT_TRUE(popover->isVisible());
    const QPoint anchorBottom = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
    EXPECT_GE(popover->y(), anchorBottom.y());
    EXPECT_LE(popover->x(), anchorBottom.x());
    EXPECT_GE(popover->x() + popover->width(), anchorBottom.x());

    QTest::keyClick(popover, Qt::Key_Escape);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(dismissed.count(), 1);
}

TEST_F(PopoverOnAnchor, GivesWrappedTextTheHeightItNeedsAtItsWidth) {

    // A panel of fixed width whose label wraps onto more lines than two thirds of the screen hold.
    auto* panel = new QWidget;
    panel->setFixedWidth(160);
    auto* column = new QVBoxLayout(panel);
    auto* label = new QLabel(QString("A long tip that wraps onto several lines at this width. ").repeated(16));
    label->setWordWrap(true);
    column->addWidget(label);
    auto* popover = new Popover(anchor);
    popover->setContent(panel);
    popover->showAnchored(anchor, Popover::ArrowEdge::top);
    QApplication::processEvents();
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_EQ(panel->width(), 160);
    delete popover;
}

// The popover is as tall as its content on every opening (the content it replaced counts no more)
// and follows the content's height while it shows (another tab of rows).
TEST_F(PopoverOnAnchor, FitsItsContentOnEveryOpeningAndAsTheContentChanges) {
    const auto content = [](int height) {
        auto* panel = new QWidget;
        panel->setFixedSize(200, height);
        return panel;
    };
    auto* popover = new Popover(anchor, Popover::Behaviour::modeless);
    popover->setContent(content(300));
    popover->showAnchored(anchor, Popover::ArrowEdge::top);
    EXPECT_EQ(popover->height(), 300 + Popover::kArrowHeight);
    const int top = popover->y();
    popover->close();

    QWidget* shorter = content(120);
    popover->setContent(shorter);
    popover->showAnchored(anchor, Popover::ArrowEdge::top);
    EXPECT_EQ(popover->height(), 120 + Popover::kArrowHeight);
    EXPECT_EQ(shorter->y(), Popover::kArrowHeight);

    shorter->setFixedHeight(60);
    QApplication::processEvents();
    EXPECT_EQ(popover->height(), 60 + Popover::kArrowHeight);
    EXPECT_EQ(popover->y(), top);
    shorter->setFixedHeight(240);
    QApplication::processEvents();
    EXPECT_EQ(popover->height(), 240 + Popover::kArrowHeight);
    delete popover;
}

TEST_F(PopoverOnAnchor, ClosesOnAClickOutside) {
    anchor->setGeometry(20, 20, 80, 23);
    auto* popover = new Popover(anchor);
    popover->setContent(new QLabel("Content"));
    popover->showAnchored(anchor, Popover::ArrowEdge::top);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));

    QTest::mouseClick(popover, Qt::LeftButton, {}, QPoint(-50, popover->height() + 50));
    EXPECT_FALSE(popover->isVisible());
}

// A modeless popover with a panel beside it: the panel is worked in while the popover stays open; a
// press anywhere else closes the popover and reaches nothing, and Escape closes it from the panel
// unless a field there takes the key.
TEST_F(PopoverOnAnchor, AModelessPopoverLetsItsCompanionTakeInput) {
    auto* popover = new Popover(anchor, Popover::Behaviour::modeless);
    popover->setContent(new QLabel("Content"));
    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    panel.setGeometry(500, 40, 120, 200);
    auto* panelButton = new QPushButton("In the panel", &panel);
    auto* field = new QLineEdit(&panel);
    field->move(0, 40);
    // A field that ends its editing with Escape, as the panels' search fields do.
    struct EscapeTaker : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            return event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        }
    } escapeTaker;
    field->installEventFilter(&escapeTaker);
    QSignalSpy panelClicked(panelButton, &QPushButton::clicked);
    QSignalSpy anchorClicked(anchor, &QPushButton::clicked);
    const auto open = [&] {
        popover->showAnchored(anchor, Popover::ArrowEdge::top);
        popover->addCompanionWindow(&panel);
        panel.show();
    };

    open();
    QTest::mouseClick(panelButton, Qt::LeftButton);
    EXPECT_EQ(panelClicked.count(), 1);
    EXPECT_TRUE(popover->isVisible());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(popover->isVisible()) << "the field took Escape";
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_FALSE(popover->isVisible());

    // The press that closes it goes no further: the anchor under it is not clicked.
    open();
    QTest::mouseClick(anchor, Qt::LeftButton);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(anchorClicked.count(), 0);
    EXPECT_EQ(popover->closingPress(), anchor->mapToGlobal(anchor->rect().center()));
    // Once closed, the program's windows take presses again, and the panel counts no more.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(anchor, Qt::LeftButton);
    EXPECT_EQ(anchorClicked.count(), 1);
    popover->showAnchored(anchor, Popover::ArrowEdge::top);
    QTest::mouseClick(panelButton, Qt::LeftButton);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(panelClicked.count(), 1);
}

TEST(ModalSheet, BlocksTheWindowUntilDismissed) {
    vantrel::testing::qtTestApplication();
    QWidget window;
    window.resize(400, 300);
    auto* button = new QPushButton("Below", &window);
    button->setGeometry(0, 0, 400, 300);
    QSignalSpy clicked(button, &QPushButton::clicked);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    auto* content = new QLabel("Form");
    content->setFixedSize(200, 100);
    auto* sheet = new ModalSheet(&window, content);
    QSignalSpy dismissed(sheet, &ModalSheet::dismissed);
    EXPECT_EQ(sheet->geometry(), window.rect());
    EXPECT_EQ(content->geometry(), QRect(100, 100, 200, 100));

    // A click on the dimmed area does not reach the button below.
    vantrel::testing::clickInWindow(window, QPoint(10, 10));
    EXPECT_EQ(clicked.count(), 0);

    // The sheet follows the window's size.
    window.resize(600, 400);
    EXPECT_EQ(sheet->geometry(), window.rect());
    EXPECT_EQ(content->geometry(), QRect(200, 150, 200, 100));

    sheet->dismiss();
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_FALSE(sheet->isVisible());
    // Far from the first click, so it is not taken as a double click.
    vantrel::testing::clickInWindow(window, QPoint(300, 250));
    EXPECT_EQ(clicked.count(), 1);
}

TEST(ObserveValue, CallsTheWidgetOnlyWhileItLives) {
    vantrel::testing::qtTestApplication();
    Observable<int> value(1);
    std::vector<int> seen;
    {
        QWidget widget;
        observeValue(&widget, value, [&](int next) { seen.push_back(next); });
        value = 2;
        value = 3;
    }
    value = 4;
    EXPECT_EQ(seen, (std::vector<int>{2, 3}));

    // An observable that goes first leaves the widget's observation harmless.
    auto shortLived = std::make_unique<Observable<int>>(0);
    QWidget widget;
    observeValue(&widget, *shortLived, [&](int next) { seen.push_back(next); });
    shortLived.reset();
    EXPECT_EQ(seen.size(), 2u);
}

TEST(Screenshot, WritesTheWidgetAtTwiceItsSize) {
    vantrel::testing::qtTestApplication();
    vantrel::testing::TemporaryFolder folder;
    QLabel label("Screenshot");
    label.resize(120, 30);
    const auto file = folder.path() / "nested" / "Label.png";
    ASSERT_TRUE(Screenshot::save(label, file));
    const QImage image(QString::fromStdString(file.string()));
    EXPECT_EQ(image.size(), QSize(240, 60));

    // A widget never sized takes its size hint.
    QLabel unsized("Unsized");
    ASSERT_TRUE(Screenshot::save(unsized, folder.path() / "Unsized.png"));
    EXPECT_EQ(QImage(QString::fromStdString((folder.path() / "Unsized.png").string())).size(), unsized.sizeHint() * 2);
}
