/*
 * Posts command keys through a SyntheticKeyboard to a window this process opens on a private X
 * server, and compares what the window receives with an exact event sequence. The window and the
 * keyboard are both given the same display name, and the window has to be mapped and focused
 * before a key is posted. A second test covers a display that cannot be reached and a Wayland
 * session.
 */
#include "Platform/Pasteboard/SyntheticKeyboard.hpp"

#include "tests/Support/PrivateXServer.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <unistd.h>
#include <vector>

using namespace vantrel;

namespace {

// A small window of this process on the private server that takes the keyboard focus and reports
// what it receives, as the host's window would.
class ReceiverWindow {
public:
    explicit ReceiverWindow(const std::string& displayName) : display_(XOpenDisplay(displayName.c_str())) {
        if (display_ == nullptr) {
            return;
        }
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 100, 100, 0, 0, 0);
        XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | FocusChangeMask);
        // Xlib takes format 32 property data as an array of long, even where long has 64 bits, so
        // the process ID is widened before its address is passed.
        const long pid = getpid();
        XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        XMapRaised(display_, window_);
        // The window must be viewable before it can take the focus, or XSetInputFocus fails with
        // BadMatch. This round trip makes sure the server has handled the mapping.
        XSync(display_, False);
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        XSync(display_, False);
    }
    ~ReceiverWindow() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    bool isOpen() const { return display_ != nullptr; }

    // Names the window active, as a window manager does.
    void announceActive() {
        const long window = static_cast<long>(window_);
        XChangeProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "_NET_ACTIVE_WINDOW", False),
                        XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&window), 1);
        XSync(display_, False);
    }

    // The key events received so far: "press v ctrl", "release Control_L", ...
    std::vector<std::string> keyEvents() {
        // The round trip brings in what the server has sent so far, and False keeps it queued.
        // XNextEvent would block on an empty queue, so the loop asks XPending first.
        XSync(display_, False);
        std::vector<std::string> events;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type != KeyPress && event.type != KeyRelease) {
                continue;
            }
            // Index 0 is the unshifted symbol of the key, so held modifiers do not change the
            // name.
            const KeySym symbol = XLookupKeysym(&event.xkey, 0);
            const char* name = XKeysymToString(symbol);
            std::string text = std::string(event.type == KeyPress ? "press " : "release ") + (name ? name : "?");
            // The state holds the modifiers from just before the event. Pressing Control_L
            // therefore shows no ctrl, while releasing it does.
            if (event.xkey.state & ControlMask) {
                text += " ctrl";
            }
            events.push_back(text);
        }
        return events;
    }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
};

}  // namespace

TEST(SyntheticKeyboard, ReceiverWindowGetsCommandKeys) {
    auto server = vantrel::testing::PrivateXServer::start();
    if (!server) {
        GTEST_SKIP() << "Xvfb is not available";
    }
    ReceiverWindow receiver(server->displayName());
    ASSERT_TRUE(receiver.isOpen());
    auto keyboard = SyntheticKeyboard::forDisplay(server->displayName());
    ASSERT_TRUE(keyboard->isAvailable());

    // Without a window manager the focused window is the frontmost; with one, its active window.
    EXPECT_EQ(keyboard->frontmostProcessID(), getpid());
    receiver.announceActive();
    EXPECT_EQ(keyboard->frontmostProcessID(), getpid());

    ASSERT_TRUE(keyboard->postCommandKey(SyntheticKeyboard::Key::v));
    ASSERT_TRUE(keyboard->postCommandKey(SyntheticKeyboard::Key::z));
    std::vector<std::string> events;
    // Events arrive asynchronously, so this polls for up to about 2 seconds (200 rounds of 10 ms).
    // Two keys with four events each make the 8 it waits for, and each call returns only new
    // events.
    for (int attempt = 0; attempt < 200 && events.size() < 8; ++attempt) {
        const auto more = receiver.keyEvents();
        events.insert(events.end(), more.begin(), more.end());
        if (events.size() < 8) {
            usleep(10000);
        }
    }
    EXPECT_EQ(events, (std::vector<std::string>{"press Control_L", "press v ctrl", "release v ctrl",
                                                 "release Control_L ctrl", "press Control_L", "press z ctrl",
                                                 "release z ctrl", "release Control_L ctrl"}));
}

TEST(SyntheticKeyboard, UnavailableWithoutAnXServer) {
    auto keyboard = SyntheticKeyboard::forDisplay(":999");
    EXPECT_FALSE(keyboard->isAvailable());
    EXPECT_EQ(keyboard->frontmostProcessID(), std::nullopt);
    EXPECT_FALSE(keyboard->postCommandKey(SyntheticKeyboard::Key::v));

    // A Wayland session does not trust synthesized input, even with an X server around.
    vantrel::testing::ScopedEnvironment wayland("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_FALSE(SyntheticKeyboard::system()->isAvailable());
}
