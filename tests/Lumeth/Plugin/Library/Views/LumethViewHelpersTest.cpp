/*
 * Exercises the Lumeth view helpers on real Qt widgets: state is set or mouse events are sent,
 * then the visible result is read back. The tests share a fixture whose constructor calls for the
 * Qt application first, because a QWidget cannot be constructed before a QApplication exists. Each
 * test builds its own widgets, so the tests do not depend on their order.
 */
#include "Lumeth/Plugin/Library/Views/LumethViewHelpers.hpp"

#include <gtest/gtest.h>

#include <QLineEdit>

#include "VantrelKit/UI/QVMiniViewerView.hpp"
#include "tests/Support/QtTestApplication.hpp"

namespace vantrel {
namespace {

class LumethViewHelpersTest : public ::testing::Test {
protected:
    LumethViewHelpersTest() { testing::qtTestApplication(); }
};

TEST_F(LumethViewHelpersTest, FlippedViewIgnoresContentHeightChangesUnderHalfAPoint) {
    LumethFlippedView view;
    view.setContentHeight(100);
    view.setContentHeight(100.4);
    EXPECT_EQ(view.contentHeight(), 100);
    // The refused 100.4 was not stored, so 100.5 is measured against 100; a difference of exactly
    // 0.5 is enough to be taken.
    view.setContentHeight(100.5);
    EXPECT_EQ(view.contentHeight(), 100.5);
    EXPECT_EQ(view.sizeHint().height(), 101);
    // Comparisons with NaN are false, so a threshold test alone could drop it; the view has to let
    // it through.
    view.setContentHeight(std::nan(""));
    EXPECT_TRUE(std::isnan(view.contentHeight()));
}

TEST_F(LumethViewHelpersTest, PressAndHoldReportsOncePerHold) {
    LumethFirstMouseButton button;
    std::vector<bool> reports;
    button.onHoldChanged = [&](bool holding) { reports.push_back(holding); };
    button.resize(20, 20);
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QToolButton::clicked, [&] { ++clicks; });
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));  // a second press while holding
    // The release lands somewhere else.
    QWidget elsewhere;
    elsewhere.show();
    // The button never gets this release itself, yet the hold must end with a single false report
    // and no click.
    QTest::mouseRelease(&elsewhere, Qt::LeftButton, {}, QPoint(1, 1));
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(button.holding());

    // Without a block it is a plain button.
    LumethFirstMouseButton plain;
    plain.resize(20, 20);
    plain.show();
    int plainClicks = 0;
    QObject::connect(&plain, &QToolButton::clicked, [&] { ++plainClicks; });
    QTest::mouseClick(&plain, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(plainClicks, 1);
}

TEST_F(LumethViewHelpersTest, FindsChromeAndTheMiniViewer) {
    QWidget viewer;
    auto* shown = new LumethMiniChromeChip(&viewer);
    shown->setGeometry(0, 0, 20, 20);
    auto* hidden = new LumethMiniChromeChip(&viewer);
    // The hidden chip covers 50 to 70 on both axes, so (60, 60) misses only because it is hidden.
    hidden->setGeometry(50, 50, 20, 20);
    hidden->hide();
    EXPECT_TRUE(LumethPointInMiniChrome(&viewer, QPointF(10, 10)));
    EXPECT_FALSE(LumethPointInMiniChrome(&viewer, QPointF(60, 60)));
    EXPECT_FALSE(LumethPointInMiniChrome(shown, QPointF(1, 1)));  // no children

    QWidget inspector;
    auto* row = new QWidget(&inspector);
    new QWidget(row);
    EXPECT_EQ(LumethFindMiniViewer(&inspector), nullptr);
    // The mini viewer is a grandchild of the inspector, so looking at direct children alone would
    // not find it.
    auto* mini = new QVMiniViewerView(nullptr, row);
    EXPECT_EQ(LumethFindMiniViewer(&inspector), mini);
    EXPECT_EQ(LumethFindMiniViewer(nullptr), nullptr);
}

TEST_F(LumethViewHelpersTest, SmallFunctions) {
    EXPECT_EQ(LumethWithShortcut("Split", "S"), "Split (S)");
    EXPECT_EQ(LumethWithShortcut("Split", ""), "Split");
    EXPECT_EQ(LumethWithShortcut("", "S"), "");

    LumethEventMonitor monitor = std::make_unique<QObject>();
    // Passing the address lets the helper null the caller's monitor, which makes a second drop
    // harmless.
    LumethDropMonitor(&monitor);
    EXPECT_EQ(monitor, nullptr);
    LumethDropMonitor(&monitor);  // already cleared
    LumethDropMonitor(nullptr);

    auto* button = LumethMakeIconButton("star", "Favourite", {});
    EXPECT_EQ(button->accessibleName(), "Favourite");
    EXPECT_FALSE(button->icon().isNull());
    delete button;

    QWidget window;
    auto* field = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    field->setFocus();
    QCoreApplication::processEvents();
    // The platform may refuse to activate the window, and without activation the focus checks
    // would mean nothing, so they are skipped.
    if (QApplication::activeWindow() == &window) {
        EXPECT_TRUE(LumethTextEditingInProgress());
        // The field keeps its focus here; being read-only is what stops it counting as text
        // editing.
        field->setReadOnly(true);
        EXPECT_FALSE(LumethTextEditingInProgress());
    }
}

}  // namespace
}  // namespace vantrel
