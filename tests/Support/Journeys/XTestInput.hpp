#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::testing {

// A point and a rectangle on the X screen, in pixels from its top-left corner.
struct ScreenPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    ScreenPoint center() const { return {x + width / 2, y + height / 2}; }
    // The point at fractions of the width and height: at(0, 0) is the top-left pixel, at(1, 1) the
    // bottom-right one.
    ScreenPoint at(double fractionX, double fractionY) const;
    // The point `dx`, `dy` pixels from the top-left corner.
    ScreenPoint offset(int dx, int dy) const { return {x + dx, y + dy}; }
    bool contains(ScreenPoint point) const {
        return point.x >= x && point.y >= y && point.x < x + width && point.y < y + height;
    }
    bool empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A rectangle of the screen as it shows now, row by row.
struct ScreenImage {
    ScreenRect rect;
    std::vector<Rgb> pixels;
    Rgb at(int dx, int dy) const { return pixels[static_cast<std::size_t>(dy * rect.width + dx)]; }
    // How many pixels differ from `other` (of the same size) by more than `tolerance` in a channel.
    int differingPixels(const ScreenImage& other, int tolerance = 8) const;
};

// A mapped top-level window on the screen, from the bottom of the stack to the top.
struct ScreenWindow {
    unsigned long id = 0;
    std::string title;
    long processID = 0;  // _NET_WM_PID; 0 when the window does not say
    ScreenRect rect;
    bool overrideRedirect = false;  // popups, menus and tooltips place themselves
};

struct Modifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool super = false;
};

enum class MouseButton { left = 1, middle = 2, right = 3 };

// Input sent through an X server's XTest extension, as a user's mouse and keyboard would send it,
// and what the screen shows. Each call returns once the X server has taken the input; whether a
// program has handled it is for DrivenApp::settle to find out. Not thread-safe: one thread.
class XTestInput {
public:
    // Opens a connection to the display (":3"); throws std::runtime_error when it cannot, or when the
    // server lacks XTest.
    explicit XTestInput(const std::string& displayName);
    ~XTestInput();
    XTestInput(const XTestInput&) = delete;
    XTestInput& operator=(const XTestInput&) = delete;

    const std::string& displayName() const { return displayName_; }
    ScreenRect screen() const;

    void moveTo(ScreenPoint point);
    ScreenPoint pointer() const;
    void press(MouseButton button = MouseButton::left);
    void release(MouseButton button = MouseButton::left);
    // One notch of the wheel per step: positive turns away from the user (scrolls up), negative
    // towards; `horizontal` scrolls sideways (positive to the left).
    void wheel(int notches, bool horizontal = false);

    // Holds the modifiers down (in a fixed order) or lets them go (in the reverse order).
    void holdModifiers(const Modifiers& modifiers);
    void releaseModifiers(const Modifiers& modifiers);
    // One key by its X name ("Return", "Tab", "Escape", "BackSpace", "Left", "F2", "a", "Z",
    // "space", "comma"), pressed and released with the modifiers held; a character that needs Shift
    // on this keyboard gets it. Throws std::invalid_argument for a name X does not know.
    void key(std::string_view name, const Modifiers& modifiers = {});
    // One character (a Unicode code point): pressed and released with Shift where the keyboard
    // needs it; a character the keyboard lacks is bound for the time to a spare key first, as a
    // user's input method would produce it. '\n' is Return, '\t' Tab.
    void character(char32_t codePoint);

    // What the screen shows now (the root window: every mapped window, no compositor).
    Rgb pixel(ScreenPoint point) const;
    ScreenImage grab(const ScreenRect& rect) const;
    std::vector<ScreenWindow> topLevelWindows() const;
    // What a click-to-focus window manager does when a button goes down at the point: the top-level
    // window there gets the keyboard focus. Nothing while a popup or menu is open (it holds the
    // pointer, so a manager would not see the press) or over no window.
    void focusWindowAt(ScreenPoint point);
    // The mapped popups and menus (windows that place themselves, tooltips aside): while one is
    // open it holds the pointer.
    std::vector<ScreenWindow> openPopups() const;
    // The window that has the keyboard focus: 0 for none, 1 for whatever is under the pointer.
    unsigned long focusedWindow() const;

    // Asks a top-level window to close, as a window manager's close button does (WM_DELETE_WINDOW).
    void closeWindow(unsigned long window);
    // Sends the echo ClientMessage of Platform/UI/UIProbe to a window, after everything sent so far.
    void sendEcho(unsigned long window, std::uint32_t token);
    // Waits until the server has processed every request sent so far.
    void sync() const;
    // The server's atom of that name ("XdndStatus"), made when it has none yet.
    unsigned long atom(const std::string& name) const;

private:
    struct State;
    void keyCode(unsigned int code, bool pressed);
    std::string displayName_;
    std::unique_ptr<State> state_;
};

}  // namespace vantrel::testing
