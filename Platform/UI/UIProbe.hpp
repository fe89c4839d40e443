#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>

class QApplication;

namespace vantrel {

// What a test that drives a program through the X server asks the program: where its widgets are
// and what they show, and whether it has handled the input sent so far. Off unless the environment
// variable VANTREL_UI_PROBE names a socket path; a user's run never opens it.
//
// The questions, one per connection: the client writes one line, the program answers with one JSON
// document and closes.
//   "widgets\n": {"windows": [...], "widgets": [...], "activeWindow": i, "focus": i, "echo": n}, the
//                visible widgets in tree order (see describeVisibleWidgets).
//   "echo\n":    {"echo": n, "echoWindow": id}, the highest echo token handled (0 before any).
//   "state\n":   {"state": ...}, what the program's state reporter returns (null without one).
// The echo: a client sends a ClientMessage event (format 32, data[0] the token, data[1] and data[2]
// kEchoMagic) to the echo window after its synthesized input; the X server delivers events to a
// client in order, so once the program reports the token it has handled every input event before it.
// Main thread.
namespace UIProbe {

inline constexpr const char* kSocketVariable = "VANTREL_UI_PROBE";
inline constexpr std::uint32_t kEchoMagic[2] = {0x56414e54, 0x4543484f};  // "VANT", "ECHO"

// Listens on the socket VANTREL_UI_PROBE names, when it names one (the folder must exist; the
// socket is made for this user alone). Call once the application object exists; does nothing
// without the variable or on a platform other than X.
void answerIfAsked(QApplication& application);

// Every visible widget of every visible top-level widget, in tree order: "class", "name" (object
// name), "text" (what a label, button, field, editor, box or group shows; at most 4000 bytes),
// "accessibleName", "toolTip", "x", "y", "width", "height" (global, in pixels of the screen),
// "enabled", "focus", "checked" (checkable buttons), "value" (sliders and spin boxes), "parent"
// (index of the nearest listed ancestor, -1 for a top-level), "window" (index into "windows") and
// "items" (tabs of a tab bar, actions of a menu, rows of an item view: "text" and the rectangle).
// "windows" lists the top-levels: "title", "windowId" (the X window), "popup", "widget" (its index).
nlohmann::json describeVisibleWidgets();

// What the program shows of its own state that no widget shows (a host's parameter values, say).
// The reporter runs on the main thread for each "state" question; an empty one removes it. The
// program clears it before the objects it reads go away.
void setStateReporter(std::function<nlohmann::json()> reporter);

// The echo window (made on first call) and the highest token it has received. Null window id off X.
unsigned long echoWindow();
std::uint32_t lastEcho();

}  // namespace UIProbe

}  // namespace vantrel
