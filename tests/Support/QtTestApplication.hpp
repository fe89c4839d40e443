#pragma once

// The one QApplication of a widget test program, made on first use on the offscreen platform with
// the views' dark appearance. Header-only: only test programs of view code include it, and the
// shared test library links no Qt.
#include "Platform/UI/Palette.hpp"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cstdlib>

namespace vantrel::testing {

inline QApplication& qtTestApplication() {
    static QApplication* application = [] {
        // A test started by hand runs offscreen too; the test scripts already ask for it.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "vantrel-widget-tests";
        static char* argv[] = {name, nullptr};
        auto* made = new QApplication(argc, argv);
        Palette::applyDarkAppearance(*made);
        return made;
    }();
    return *application;
}

// Clicks at a point of the window the way a user would: the widget under the point gets the click
// (QTest alone hands it to the widget it is given, whatever lies on top).
inline void clickInWindow(QWidget& window, QPoint point, Qt::MouseButton button = Qt::LeftButton) {
    QWidget* target = window.childAt(point);
    if (target == nullptr) {
        target = &window;
    }
    QTest::mouseClick(target, button, {}, target->mapFrom(&window, point));
}

}  // namespace vantrel::testing
