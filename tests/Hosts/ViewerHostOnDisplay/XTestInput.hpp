#pragma once

// The pointer and the keyboard of the test's X display, moved, pressed and typed with the XTest
// extension as a user's devices would, and the screen places of widgets to aim at. Header-only:
// only the viewer's display tests use it.
#include <QApplication>
#include <QPoint>
#include <QTest>
#include <QWidget>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <initializer_list>

namespace vantrel::testing {

class XTestInput {
public:
    XTestInput() : display_(XOpenDisplay(nullptr)) {}
    ~XTestInput() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    XTestInput(const XTestInput&) = delete;
    XTestInput& operator=(const XTestInput&) = delete;

    bool available() const { return display_ != nullptr; }

    void moveTo(QPoint global) {
        XTestFakeMotionEvent(display_, -1, global.x(), global.y(), CurrentTime);
        flush();
    }
    void button(bool pressed) {
        XTestFakeButtonEvent(display_, 1, pressed ? True : False, CurrentTime);
        flush();
    }
    // Moves there and clicks, holding `modifiers` (key symbols such as XK_Alt_L) meanwhile.
    void click(QPoint global, std::initializer_list<KeySym> modifiers = {}) {
        moveTo(global);
        for (KeySym modifier : modifiers) key(modifier, true);
        button(true);
        button(false);
        for (KeySym modifier : modifiers) key(modifier, false);
    }
    void key(KeySym symbol, bool pressed) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, symbol), pressed ? True : False, CurrentTime);
        flush();
    }
    void tap(KeySym symbol) {
        key(symbol, true);
        key(symbol, false);
    }

private:
    // The events reach the server at once, and the toolkit's connection hears of them as it runs.
    void flush() {
        XSync(display_, False);
        QApplication::processEvents();
    }

    Display* display_;
};

// The screen point at the centre of a widget, or at a point of it.
inline QPoint globalCentre(const QWidget& widget) { return widget.mapToGlobal(widget.rect().center()); }

// Runs the event loop until `condition` holds; false when `timeout` passed first.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return QTest::qWaitFor(condition, static_cast<int>(timeout.count()));
}

}  // namespace vantrel::testing
