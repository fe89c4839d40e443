/*
 * Listens for raw button events on a private X connection and turns a press and its release into
 * one callback. The constructor opens the connection, checks for the input extension, selects the
 * events and ties the connection's socket to Qt's event loop. From then on each wake-up drains the
 * waiting events, remembering a press until the matching release arrives. If a setup check fails,
 * the connection is dropped and the watcher stays idle.
 */
#include "Platform/UI/ScreenClickWatcher.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cstdlib>
#include <optional>

namespace vantrel {

namespace {

// How far the pointer may travel between a press and its release for the two to be a click.
constexpr int kClickTravel = 6;

}  // namespace

struct ScreenClickWatcher::Connection {
    Display* display = nullptr;
    int inputOpcode = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    struct Press {
        int button;
        QPoint at;  // device pixels
    };
    // Holds one press at a time. A second button pressed meanwhile replaces the first, whose
    // release then matches nothing.
    std::optional<Press> press;

    ~Connection() {
        // The notifier watches the display's socket, so it must go before XCloseDisplay closes
        // that descriptor.
        notifier.reset();
        if (display != nullptr) XCloseDisplay(display);
    }

    // Asks the server for the pointer's place at the time of the call, which is a round trip and
    // may be slightly later than the event itself.
    QPoint pointer() const {
        Window root = 0;
        Window child = 0;
        int rootX = 0;
        int rootY = 0;
        int windowX = 0;
        int windowY = 0;
        unsigned int mask = 0;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask);
        return {rootX, rootY};
    }
};

ScreenClickWatcher::ScreenClickWatcher(QObject* parent) : QObject(parent) {
    if (QGuiApplication::platformName() != "xcb") return;
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(nullptr);
    if (connection->display == nullptr) return;
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 0;
    if (!XQueryExtension(connection->display, "XInputExtension", &connection->inputOpcode, &event, &error) ||
        XIQueryVersion(connection->display, &major, &minor) != Success) {
        return;
    }
    // Raw events come to every client that asks for them on the root window, whoever holds the
    // pointer and whichever window is under it.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XIEventMask mask{XIAllMasterDevices, int(sizeof(bits)), bits};
    XISelectEvents(connection->display, DefaultRootWindow(connection->display), &mask, 1);
    // The selection waits in Xlib's output buffer until flushed. Reading starts only when the
    // socket has input, so nothing else would send it.
    XFlush(connection->display);
    connection->notifier =
        std::make_unique<QSocketNotifier>(ConnectionNumber(connection->display), QSocketNotifier::Read);
    QObject::connect(connection->notifier.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
    // Stored last, so a non-null connection_ means that setup is complete; readEvents relies on
    // that.
    connection_ = std::move(connection);
}

// Defined here because destroying the unique_ptr needs the complete Connection type.
ScreenClickWatcher::~ScreenClickWatcher() = default;

bool ScreenClickWatcher::watching() const { return connection_ != nullptr; }

void ScreenClickWatcher::readEvents() {
    Connection& connection = *connection_;
    // Asking where the pointer is reads what the server sent meanwhile too: the loop takes that in.
    while (XPending(connection.display) > 0) {
        XEvent event;
        XNextEvent(connection.display, &event);
        XGenericEventCookie& cookie = event.xcookie;
        if (cookie.type != GenericEvent || cookie.extension != connection.inputOpcode ||
            !XGetEventData(connection.display, &cookie)) {
            continue;
        }
        // The type and button are copied out before the cookie's data is freed.
        const int type = cookie.evtype;
        const int button = static_cast<const XIRawEvent*>(cookie.data)->detail;
        XFreeEventData(connection.display, &cookie);
        // Buttons 4 to 7 are the wheel.
        if (button < 1 || button > 3) continue;
        const QPoint at = connection.pointer();
        if (type == XI_RawButtonPress) {
            connection.press = Connection::Press{button, at};
        } else if (type == XI_RawButtonRelease && connection.press && connection.press->button == button) {
            // Cleared before the callback, whether or not the travel test passes, so one press
            // yields at most one click.
            const Connection::Press press = *connection.press;
            connection.press.reset();
            // Travel is the horizontal plus the vertical distance in device pixels: 3 and 3 pass,
            // 4 and 3 do not.
            if ((at - press.at).manhattanLength() <= kClickTravel && onClick) {
                const qreal ratio = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1;
                // The callback must leave this watcher alive, since the loop goes on to use its
                // connection.
                onClick((QPointF(press.at) / ratio).toPoint());
            }
        }
    }
}

}  // namespace vantrel
