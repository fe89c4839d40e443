/*
 * Sends Control+V or Control+Z to an X server through XTest, and finds the frontmost process from
 * window properties. Each public operation first calls open(), which tries to connect once and
 * remembers a failure. A non-null display_ therefore means that the connection stands and XTest
 * was found; it stays open until the object is destroyed. The two factories differ in whether a
 * display name is given, which also decides whether the Wayland check runs.
 */
#include "Platform/Pasteboard/SyntheticKeyboard.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>

namespace vantrel {

namespace {

class X11SyntheticKeyboard : public SyntheticKeyboard {
public:
    explicit X11SyntheticKeyboard(std::optional<std::string> displayName) : displayName_(std::move(displayName)) {}

    ~X11SyntheticKeyboard() override {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }

    bool isAvailable() override { return open(); }

    std::optional<std::int32_t> frontmostProcessID() override {
        if (!open()) {
            return std::nullopt;
        }
        // The window manager names the active window; without one, the input focus is the frontmost.
        std::optional<unsigned long> window = cardinalProperty(DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW");
        if (!window || *window == None) {
            Window focus = None;
            int revert = 0;
            XGetInputFocus(display_, &focus, &revert);
            // PointerRoot is a focus mode, not a window, so there is nothing to ask for a process
            // id.
            if (focus == None || focus == PointerRoot) {
                return std::nullopt;
            }
            window = focus;
        }
        // The process id sits on the top-level window; a focused child window asks its parents.
        for (Window current = static_cast<Window>(*window); current != None;) {
            if (const auto pid = cardinalProperty(current, "_NET_WM_PID")) {
                return static_cast<std::int32_t>(*pid);
            }
            Window root = None;
            Window parent = None;
            Window* children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(display_, current, &root, &parent, &children, &count) == 0) {
                break;
            }
            // Only the parent is wanted, but Xlib allocates the child list on each round and the
            // caller must free it.
            if (children != nullptr) {
                XFree(children);
            }
            // Stops below the root window. For a focused child C without an id inside a window T
            // with id 4242, the first round moves to T and the second returns 4242.
            current = parent == root ? None : parent;
        }
        return std::nullopt;
    }

    bool postCommandKey(Key key) override {
        if (!open()) {
            return false;
        }
        const KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
        const KeyCode letter = XKeysymToKeycode(display_, key == Key::v ? XK_v : XK_z);
        // A keycode of 0 means the keyboard mapping lacks that key. Both are checked before the
        // first press, so a missing letter cannot leave Control held down.
        if (control == 0 || letter == 0) {
            return false;
        }
        // Control goes down first and up last, so the letter is pressed and released while it is
        // held. Without the final release, later typing would still carry the modifier.
        XTestFakeKeyEvent(display_, control, True, CurrentTime);
        XTestFakeKeyEvent(display_, letter, True, CurrentTime);
        XTestFakeKeyEvent(display_, letter, False, CurrentTime);
        XTestFakeKeyEvent(display_, control, False, CurrentTime);
        // Xlib buffers requests, so without the flush the keys could wait for a later call.
        // Returning true means they were sent, not that an application acted on them.
        XFlush(display_);
        return true;
    }

private:
    bool open() {
        if (display_ != nullptr) {
            return true;
        }
        if (attempted_) {
            return false;
        }
        // Set before the first step that can fail, so a failure is final for this object and later
        // calls return false at once.
        attempted_ = true;
        if (!displayName_) {
            // A Wayland session gives X programs no say over other windows; synthesized input there
            // is not trusted, whatever XWayland accepts.
            const char* session = std::getenv("XDG_SESSION_TYPE");
            const char* wayland = std::getenv("WAYLAND_DISPLAY");
            if ((session != nullptr && std::string(session) == "wayland") || (wayland != nullptr && *wayland != '\0')) {
                return false;
            }
        }
        // A null name makes Xlib use $DISPLAY.
        Display* display = XOpenDisplay(displayName_ ? displayName_->c_str() : nullptr);
        if (display == nullptr) {
            return false;
        }
        int eventBase = 0;
        int errorBase = 0;
        int major = 0;
        int minor = 0;
        if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
            XCloseDisplay(display);
            return false;
        }
        // Stored only once XTest is confirmed; on the failure path above, the local connection is
        // closed and display_ stays null.
        display_ = display;
        return true;
    }

    // A one-element format-32 property (a window or a number), or nothing.
    std::optional<unsigned long> cardinalProperty(Window window, const char* name) {
        // True means "do not create": if no client has ever defined the name, no window can have
        // the property.
        const Atom property = XInternAtom(display_, name, True);
        if (property == None) {
            return std::nullopt;
        }
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        std::optional<unsigned long> value;
        // Asks for at most one 32-bit unit, so a longer property yields its first element. A
        // missing property still returns Success, but with a count of 0, which the test below
        // turns into nothing.
        if (XGetWindowProperty(display_, window, property, 0, 1, False, AnyPropertyType, &type, &format, &count,
                               &remaining, &data) == Success &&
            data != nullptr && count == 1 && format == 32) {
            // Format-32 properties come back as longs, whatever the server's word size.
            value = *reinterpret_cast<unsigned long*>(data);
        }
        if (data != nullptr) {
            XFree(data);
        }
        return value;
    }

    std::optional<std::string> displayName_;
    Display* display_ = nullptr;
    bool attempted_ = false;
};

}  // namespace

std::unique_ptr<SyntheticKeyboard> SyntheticKeyboard::system() {
    return std::make_unique<X11SyntheticKeyboard>(std::nullopt);
}

std::unique_ptr<SyntheticKeyboard> SyntheticKeyboard::forDisplay(const std::string& displayName) {
    return std::make_unique<X11SyntheticKeyboard>(displayName);
}

}  // namespace vantrel
