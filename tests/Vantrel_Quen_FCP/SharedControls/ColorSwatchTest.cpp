#include "Vantrel_Quen_FCP/SharedControls/ColorPanelController.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ColorSwatch.hpp"
#include "tests/Support/QtTestApplication.hpp"

#include <gtest/gtest.h>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

using namespace vantrel;

TEST(ColorSwatch, ThePanelWritesOnlyToTheSwatchClickedLastWhileItExists) {
    vantrel::testing::qtTestApplication();
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* first = new ColorSwatch({0, 0, 1, 1}, &window);
    auto* second = new ColorSwatch({0, 1, 0, 1}, &window);
    layout->addWidget(first);
    layout->addWidget(second);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy firstChanges(first, &ColorSwatch::colourChanged);
    QSignalSpy secondChanges(second, &ColorSwatch::colourChanged);

    QTest::mouseClick(first, Qt::LeftButton);
    QColorDialog* panel = ColorPanelController::shared().panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->testOption(QColorDialog::ShowAlphaChannel));
    // The panel opens on the swatch's colour without writing it back, and rides on its window.
    EXPECT_EQ(panel->currentColor(), QColor(Qt::blue));
    EXPECT_EQ(panel->parentWidget(), &window);
    EXPECT_EQ(firstChanges.count(), 0);

    QTest::mouseClick(second, Qt::LeftButton);
    panel->setCurrentColor(Qt::red);
    EXPECT_EQ(firstChanges.count(), 0);
    ASSERT_EQ(secondChanges.count(), 1);
    EXPECT_EQ(second->colour(), (ColorSwatch::Components{1, 0, 0, 1}));

    // Colours of other models arrive as sRGB components.
    panel->setCurrentColor(QColor::fromCmykF(0, 1, 1, 0, 0.5f));
    EXPECT_NEAR(second->colour().red, 1, 1e-3);
    EXPECT_NEAR(second->colour().green, 0, 1e-3);
    EXPECT_NEAR(second->colour().alpha, 0.5, 1e-2);

    // Once the swatch is gone, picks go nowhere: not to it, and not to the other one.
    delete second;
    panel->setCurrentColor(Qt::yellow);
    EXPECT_EQ(first->colour(), (ColorSwatch::Components{0, 0, 1, 1}));
    EXPECT_EQ(ColorPanelController::shared().target(), nullptr);
}
