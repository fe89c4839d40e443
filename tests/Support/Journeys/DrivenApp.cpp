/*
 * Turns a test's steps into X input and waits until the program has caught up with them. The
 * pointer and keyboard verbs send through XTestInput and then settle, which sends a numbered echo
 * behind the input and polls until the program reports it. Polling goes through becomes, which
 * tests a condition, checks that the program is alive and calls letRun; the subclass decides how
 * the program is watched and given time. The throwing waits build their message in gaveUp. The
 * verbs that press share the last press's place and time, so separate clicks do not merge.
 */
#include "tests/Support/Journeys/DrivenApp.hpp"

#include "Platform/UI/UIProbe.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace vantrel::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Longer than any toolkit's double-click interval (Qt's is 400 ms).
constexpr std::chrono::milliseconds kDoubleClickGap{600};
// Within this many pixels two presses make a double click (Qt's distance is 5).
constexpr int kDoubleClickDistance = 8;
constexpr std::chrono::milliseconds kFirstPollInterval{5};
constexpr std::chrono::milliseconds kLongestPollInterval{160};

// Walks back from the end until count + 1 newlines are passed, because the newline that ends the
// last line is one of them; a shorter text comes back whole.
std::string lastLines(const std::string& text, std::size_t count) {
    std::size_t start = text.size();
    for (std::size_t lines = 0; start > 0 && lines <= count; --start) {
        if (text[start - 1] == '\n')
            ++lines;
    }
    return text.substr(start);
}

}  // namespace

void DrivenApp::moveTo(ScreenPoint point) {
    input_.moveTo(point);
    settle();
}

void DrivenApp::keepApartFromLastPress(ScreenPoint point) {
    // Both axes must be near: after a press at (100, 100), one at (109, 100) goes ahead at once,
    // while one at (108, 100) waits.
    if (!lastPressPoint_ || std::abs(lastPressPoint_->x - point.x) > kDoubleClickDistance ||
        std::abs(lastPressPoint_->y - point.y) > kDoubleClickDistance) {
        return;
    }
    const auto waited = Clock::now() - lastPressTime_;
    if (waited < kDoubleClickGap) {
        const auto until = lastPressTime_ + kDoubleClickGap;
        // The remainder is cut to whole milliseconds and letRun may return early, so the clock is
        // asked again until the gap has passed.
        while (Clock::now() < until) {
            letRun(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
        }
    }
}

void DrivenApp::press(ScreenPoint point, MouseButton button) {
    keepApartFromLastPress(point);
    input_.moveTo(point);
    input_.focusWindowAt(point);
    input_.press(button);
    lastPressPoint_ = point;
    lastPressTime_ = Clock::now();
    settle();
}

void DrivenApp::release(MouseButton button) {
    input_.release(button);
    settle();
}

void DrivenApp::click(ScreenPoint point, const ClickOptions& options) {
    input_.holdModifiers(options.modifiers);
    keepApartFromLastPress(point);
    input_.moveTo(point);
    settle();  // the pointer enters the widget before it is pressed, as a hand brings it there
    input_.focusWindowAt(point);
    input_.press(options.button);
    lastPressPoint_ = point;
    lastPressTime_ = Clock::now();
    settle();
    input_.release(options.button);
    // The modifiers go up after the button, so the program still sees them held on the release.
    input_.releaseModifiers(options.modifiers);
    settle();
}

UiWidget DrivenApp::click(const WidgetQuery& query, const ClickOptions& options) {
    // A widget that has just appeared may not be laid out yet: it is clicked once it takes space.
    std::optional<UiWidget> found;
    UiSnapshot last;
    const bool inView = becomes([&] {
        last = widgets();
        const UiWidget* widget = last.find(query);
        // A copy, since the widget belongs to a snapshot that the next poll replaces.
        found = widget != nullptr ? std::optional<UiWidget>(*widget) : std::nullopt;
        return found && !found->visibleRect.empty();
    });
    if (!inView) {
        throw JourneyError(gaveUp("a widget " + query.describe() + " in view", "it shows:\n" + last.summary()));
    }
    click(found->center(), options);
    return *found;
}

void DrivenApp::doubleClick(ScreenPoint point) {
    // Keeps an earlier click nearby from counting as the first of these two.
    keepApartFromLastPress(point);
    input_.moveTo(point);
    settle();
    input_.focusWindowAt(point);
    // Both clicks reach the X server at once, so their times lie well inside the interval.
    input_.press();
    input_.release();
    input_.press();
    input_.release();
    lastPressPoint_ = point;
    lastPressTime_ = Clock::now();
    settle();
}

void DrivenApp::drag(ScreenPoint from, ScreenPoint to, const DragOptions& options) {
    input_.holdModifiers(options.modifiers);
    press(from, options.button);
    // At least one move is made, so the button goes up at the target even when steps is 0 or
    // negative.
    const int steps = std::max(1, options.steps);
    for (int step = 1; step <= steps; ++step) {
        // Multiplying before dividing keeps the integer steps even and the last one exact: from x
        // 10 to 20 in 12 steps, step 1 stays at 10, step 6 is at 15 and step 12 at 20.
        input_.moveTo({from.x + (to.x - from.x) * step / steps, from.y + (to.y - from.y) * step / steps});
        settle();
    }
    input_.release(options.button);
    input_.releaseModifiers(options.modifiers);
    settle();
}

void DrivenApp::scroll(ScreenPoint point, int notches) {
    input_.moveTo(point);
    settle();
    input_.wheel(notches);
    settle();
}

UiWidget DrivenApp::scrollIntoView(const WidgetQuery& query, int height) {
    constexpr int kMostNotches = 80;
    UiSnapshot last;
    // Each pass reads the widgets afresh and turns the wheel by one notch at most; the bound makes
    // a widget that cannot be brought into view end in the error below.
    for (int notch = 0; notch <= kMostNotches; ++notch) {
        last = widgets();
        const UiWidget* widget = last.find(query);
        if (widget == nullptr || widget->rect.empty()) {
            waitForWidget(query);
            continue;
        }
        const int wanted = height > 0 ? std::min(height, widget->rect.height) : widget->rect.height;
        if (widget->visibleRect.height >= wanted)
            return *widget;
        // The innermost viewport in view that cuts the wanted part off, and which way it must go.
        ScreenRect target{widget->rect.x, widget->rect.y, widget->rect.width, wanted};
        for (int at = widget->parent; at >= 0; at = last.widgets[static_cast<std::size_t>(at)].parent) {
            const UiWidget& viewport = last.widgets[static_cast<std::size_t>(at)];
            if (viewport.objectName != "qt_scrollarea_viewport")
                continue;
            // With a viewport from y 100 to 300, a target from 280 to 320 is below, so the wheel
            // turns down (-1); one from 90 to 130 is above and turns it up. When both hold, down
            // wins.
            const bool below = target.y + target.height > viewport.rect.y + viewport.rect.height;
            const bool above = target.y < viewport.rect.y;
            if (!below && !above)
                continue;
            if (viewport.visibleRect.empty()) {
                target = viewport.rect;  // this scroll area is hidden itself: bring it into view
                continue;
            }
            // Over the area's own scroll bar, so no slider or field inside it takes the wheel;
            // a bar at its end passes the wheel on to the area around it.
            ScreenPoint point = viewport.center();
            for (const UiWidget& sibling : last.widgets) {
                if (sibling.parent == viewport.parent && sibling.objectName == "qt_scrollarea_vcontainer" &&
                    !sibling.visibleRect.empty())
                    point = sibling.center();
            }
            scroll(point, below ? -1 : 1);
            // Scrolling moves the rectangles this snapshot holds, so the next notch is chosen from
            // a new one.
            break;
        }
    }
    throw JourneyError(gaveUp("a widget " + query.describe() + " scrolled into view", "it shows:\n" + last.summary()));
}

void DrivenApp::key(std::string_view name, const Modifiers& modifiers) {
    input_.key(name, modifiers);
    settle();
}

void DrivenApp::type(std::string_view text) {
    // UCS-4 gives one element per code point, also for those that take two UTF-16 units, and each
    // is handled before the next is sent.
    for (const char32_t codePoint : QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUcs4()) {
        input_.character(codePoint);
        settle();
    }
}

void DrivenApp::settle() {
    const unsigned long window = echoWindow();
    if (window == 0)
        throw JourneyError(name() + " has no echo window: is it on the X platform?");
    const std::uint32_t token = nextEchoToken();
    input_.sendEcho(window, token);
    // Tokens rise and events arrive in order, so a report of a later token also proves that this
    // one was handled.
    waitUntil(name() + " to handle the input sent to it", [&] { return lastEcho() >= token; });
}

void DrivenApp::waitUntil(const std::string& what, const std::function<bool()>& condition,
                          const std::function<std::string()>& seen, std::chrono::milliseconds timeout) {
    if (!becomes(condition, timeout))
        throw JourneyError(gaveUp(what, seen ? seen() : std::string()));
}

bool DrivenApp::becomes(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // Most conditions hold at once or within a few polls; a long wait polls less often, so that
    // asking a big window for its widgets does not load a machine the program needs.
    auto interval = kFirstPollInterval;
    while (true) {
        // Tested before the deadline, so a timeout of 0 still tries once and the state after the
        // last pause is looked at too.
        if (condition())
            return true;
        const auto now = Clock::now();
        if (now >= deadline)
            return false;
        // Throws for a program that has ended, rather than polling until the timeout; a condition
        // that already holds wins over that.
        checkAlive();
        letRun(std::min(interval, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)));
        // Polls come at about 0, 5, 15, 35, 75, 155 and 315 ms, then every 160 ms, not counting
        // the time the condition takes.
        interval = std::min(interval * 2, kLongestPollInterval);
    }
}

UiWidget DrivenApp::waitForWidget(const WidgetQuery& query, std::chrono::milliseconds timeout) {
    std::optional<UiWidget> found;
    UiSnapshot last;
    const bool shown = becomes(
        [&] {
            last = widgets();
            if (const UiWidget* widget = last.find(query))
                found = *widget;
            return found.has_value();
        },
        timeout);
    if (!shown)
        throw JourneyError(gaveUp("a widget " + query.describe(), "it shows:\n" + last.summary()));
    return *found;
}

void DrivenApp::waitForNoWidget(const WidgetQuery& query, std::chrono::milliseconds timeout) {
    UiSnapshot last;
    const bool gone = becomes(
        [&] {
            last = widgets();
            // A snapshot with no widgets in it passes as well, so this alone does not show that
            // the program is still displaying something.
            return last.find(query) == nullptr;
        },
        timeout);
    if (!gone)
        throw JourneyError(gaveUp("no widget " + query.describe(), "it shows:\n" + last.summary()));
}

std::optional<UiWidget> DrivenApp::widget(const WidgetQuery& query) {
    const UiSnapshot now = widgets();
    if (const UiWidget* found = now.find(query))
        return *found;
    return std::nullopt;
}

std::uint32_t nextEchoToken() {
    static std::atomic<std::uint32_t> token{0};
    // The first token is 1, so a caller that starts from 0 has nothing outstanding.
    return ++token;
}

void runOwnEventsFor(std::chrono::milliseconds duration) {
    if (QCoreApplication::instance() == nullptr) {
        std::this_thread::sleep_for(duration);
        return;
    }
    QTimer wake;  // wakes the loop when nothing else does, so the wait ends in time
    wake.setSingleShot(true);
    wake.start(duration);
    const QDeadlineTimer deadline(duration.count());
    // Ends on whichever comes first: once the timer has fired, nothing may be left to wake a
    // blocking pass, so that ends the loop even if the deadline is not quite reached.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    } while (!deadline.hasExpired() && wake.isActive());
}

void saveScreen(const XTestInput& input, const std::filesystem::path& file) {
    const ScreenImage shot = input.grab(input.screen());
    QImage image(shot.rect.width, shot.rect.height, QImage::Format_RGB32);
    for (int y = 0; y < shot.rect.height; ++y) {
        for (int x = 0; x < shot.rect.width; ++x) {
            const Rgb pixel = shot.at(x, y);
            image.setPixel(x, y, qRgb(pixel.red, pixel.green, pixel.blue));
        }
    }
    image.save(QString::fromStdString(file.string()));
}

std::string DrivenApp::gaveUp(const std::string& what, const std::string& seen) {
    std::ostringstream message;
    message << "gave up waiting for " << what << " in " << name();
    if (!seen.empty())
        message << "; " << seen;
    if (const char* folder = std::getenv("VANTREL_JOURNEY_SCREENS"); folder != nullptr && *folder != '\0') {
        // The process id keeps test processes apart and the counter the pictures of one process:
        // journey-4242-1.png, then journey-4242-2.png.
        static int count = 0;
        const auto file =
            std::filesystem::path(folder) /
            ("journey-" + std::to_string(QCoreApplication::applicationPid()) + "-" + std::to_string(++count) + ".png");
        saveScreen(input_, file);
        message << "\nthe screen: " << file.string();
    }
    const std::string output = printed();
    if (!output.empty())
        message << "\n" << name() << " printed (last lines):\n" << lastLines(output, 30);
    return message.str();
}

UiSnapshot InProcessApp::widgets() {
    return UiSnapshot::fromJSON(UIProbe::describeVisibleWidgets());
}

// These windows get their events on the same thread that polls, so a plain sleep here would keep
// the awaited echo from ever being handled.
void InProcessApp::letRun(std::chrono::milliseconds duration) {
    runOwnEventsFor(duration);
}

unsigned long InProcessApp::echoWindow() {
    return UIProbe::echoWindow();
}

std::uint32_t InProcessApp::lastEcho() {
    // The token is recorded as the X events are read; the input events before it reach the widgets
    // in the same pass.
    return UIProbe::lastEcho();
}

}  // namespace vantrel::testing
