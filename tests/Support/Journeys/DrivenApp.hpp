#pragma once

#include "tests/Support/Journeys/UiSnapshot.hpp"
#include "tests/Support/Journeys/XTestInput.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel::testing {

// Thrown when a journey cannot go on: a wait gave up, the program ended, a widget never showed.
// GoogleTest reports its message as the test's failure.
class JourneyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How long a step may take before the journey gives up. Generous: a sanitizer build on a loaded
// two-core machine starts a program in seconds; a wait that holds returns as soon as it holds.
inline constexpr std::chrono::milliseconds kStepTimeout{45000};

struct ClickOptions {
    MouseButton button = MouseButton::left;
    Modifiers modifiers;
};

struct DragOptions {
    MouseButton button = MouseButton::left;
    Modifiers modifiers;
    int steps = 12;  // pointer moves between the press and the release
};

// A program under test as a user meets it: the widgets it shows, and a mouse and keyboard that reach
// it only through the X server. Each verb sends its input with XTestInput and then settles: it
// returns once the program has handled that input (see settle), so the next step and any check see
// its effect. A press, move or key lands wherever the pointer and the focus are, as a user's would:
// on a popup that grabs the pointer, on another program's window, on nothing.
//
// Waits poll with a deadline and, on giving up, throw JourneyError saying what they waited for,
// what the program showed and what it printed (and, with VANTREL_JOURNEY_SCREENS set to a folder,
// where a picture of the screen went). Not thread-safe: the test's thread.
class DrivenApp {
public:
    explicit DrivenApp(XTestInput& input) : input_(input) {}
    virtual ~DrivenApp() = default;
    DrivenApp(const DrivenApp&) = delete;
    DrivenApp& operator=(const DrivenApp&) = delete;

    XTestInput& input() { return input_; }
    // For messages: "quen-window", "this test".
    virtual std::string name() const = 0;
    // Every visible widget now; empty while the program shows none or does not answer yet.
    virtual UiSnapshot widgets() = 0;
    // What the program printed so far (its standard output and error), for messages.
    virtual std::string printed() const { return {}; }

    // The pointer.
    void moveTo(ScreenPoint point);
    void click(ScreenPoint point, const ClickOptions& options = {});
    // Waits for the widget to show with some of it in view (laid out, not scrolled away) and clicks
    // the centre of that part; returns the widget as it was clicked.
    UiWidget click(const WidgetQuery& query, const ClickOptions& options = {});
    void doubleClick(ScreenPoint point);
    // A press, moves in steps and a release, each handled before the next: a drag as a hand makes it.
    void drag(ScreenPoint from, ScreenPoint to, const DragOptions& options = {});
    // The halves of a click or drag, for journeys that check something while the button is down.
    void press(ScreenPoint point, MouseButton button = MouseButton::left);
    void release(MouseButton button = MouseButton::left);
    // Turns the wheel over a point: positive notches scroll up.
    void scroll(ScreenPoint point, int notches);
    // Turns the wheel, a notch at a time, over the scroll bars of the scroll areas that hide the
    // widget, innermost first, until the top `height` pixels of it (all of it, when shorter or 0)
    // are in view; returns the widget as it then shows. Throws JourneyError when it never shows.
    UiWidget scrollIntoView(const WidgetQuery& query, int height = 0);

    // The keyboard: one key by its X name with modifiers ("Return", "Tab", "Escape", "z" with
    // control), or text typed character by character (UTF-8; '\n' is Return, '\t' Tab).
    void key(std::string_view name, const Modifiers& modifiers = {});
    void type(std::string_view text);

    // Returns once the program has handled every input sent so far: an echo token goes to the
    // program's echo window after the input, and the X server delivers events to a program in order
    // (Platform/UI/UIProbe). Throws JourneyError when the program does not handle it in time.
    void settle();

    // Waits until `condition` holds; throws JourneyError with `what` and, when given, `seen()` (what
    // the journey saw instead) on giving up.
    void waitUntil(const std::string& what, const std::function<bool()>& condition,
                   const std::function<std::string()>& seen = {}, std::chrono::milliseconds timeout = kStepTimeout);
    // Whether `condition` comes to hold within the time, without throwing: for outcomes a known
    // fault may keep from happening.
    bool becomes(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kStepTimeout);
    // The widget as soon as it shows; throws JourneyError when it does not.
    UiWidget waitForWidget(const WidgetQuery& query, std::chrono::milliseconds timeout = kStepTimeout);
    // Returns once no widget matches; throws JourneyError when one still does.
    void waitForNoWidget(const WidgetQuery& query, std::chrono::milliseconds timeout = kStepTimeout);
    // The widget now, when it shows.
    std::optional<UiWidget> widget(const WidgetQuery& query);

protected:
    // Lets the program run for a moment while a wait polls: in this process, handles events for up
    // to that long; for another process, waits.
    virtual void letRun(std::chrono::milliseconds duration) = 0;
    // The program's echo window and the highest echo token it has handled.
    virtual unsigned long echoWindow() = 0;
    virtual std::uint32_t lastEcho() = 0;
    // Throws JourneyError when the program cannot answer any more (it ended).
    virtual void checkAlive() {}
    // The message of a wait that gave up: what it waited for, what the program shows, what it printed.
    std::string gaveUp(const std::string& what, const std::string& seen);

private:
    // Waits out the double-click interval when this press would pair with the last one, so that two
    // clicks on one spot stay two single clicks, as a user's pause makes them.
    void keepApartFromLastPress(ScreenPoint point);

    XTestInput& input_;
    std::optional<ScreenPoint> lastPressPoint_;
    std::chrono::steady_clock::time_point lastPressTime_{};
};

// The windows of this test process itself (made on Qt's xcb platform by JourneyMain): a drag
// source, or a top-level view built by the test. Its input is handled in the test's own event loop
// while the verbs settle and waits poll. A nested event loop that an input starts (a modal dialog's
// exec, QMenu::exec, QDrag::exec) runs inside the verb's settle and keeps it from returning: drive
// a view that opens one as a program (ProgramApp) instead.
class InProcessApp : public DrivenApp {
public:
    explicit InProcessApp(XTestInput& input) : DrivenApp(input) {}
    std::string name() const override { return "this test's windows"; }
    UiSnapshot widgets() override;

protected:
    void letRun(std::chrono::milliseconds duration) override;
    unsigned long echoWindow() override;
    std::uint32_t lastEcho() override;
};

// Writes what the whole screen shows to a PNG file, for looking at a journey's state. A wait that
// gives up does this by itself when VANTREL_JOURNEY_SCREENS names a folder.
void saveScreen(const XTestInput& input, const std::filesystem::path& file);

// A new echo token, higher than every one before it in this process (see DrivenApp::settle).
std::uint32_t nextEchoToken();

// Lets this process's own windows (a drag source, a clipboard reader, an in-process view) handle
// their events for a moment, or waits that long when the process has no event loop.
void runOwnEventsFor(std::chrono::milliseconds duration);

}  // namespace vantrel::testing
