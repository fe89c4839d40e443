#pragma once

// Journeys: tests that use a program of this project as a user does. A journey starts one of the
// project's programs (ProgramApp) or shows a top-level view in the test process (InProcessApp) on
// a private X server, drives it only with input sent through that server (XTest: pointer moves,
// presses, drags, wheel, keys and typed text), waits for conditions instead of sleeping, and checks
// what a user would check: a value the program saved, a pixel on the screen, a file written, the
// text a widget shows, a window open or closed.
//
// A journey program links VantrelJourneySupport, whose main() (JourneyMain.cpp) starts Xvfb on a
// free display, makes the test's own QApplication on Qt's xcb platform there and then runs the
// tests; each ctest process gets a server of its own. Programs started with ProgramApp answer the
// test-only UI probe (Platform/UI/UIProbe, on only when VANTREL_UI_PROBE is set), which tells where
// each widget is, what it shows, and when the program has handled the input sent so far.
//
// A journey in brief:
//
//     UserFolders folders;                                   // private HOME and XDG folders
//     ProgramApp window(journeyInput(), folders, {.program = "quen-window",
//                                                 .arguments = {"--project", file}});
//     window.waitUntilShown();
//     window.click({.className = "SentenceTextField", .nth = 1});   // waits for it, then clicks
//     window.type("Hello there");
//     window.key("Tab");
//     window.waitUntil("the edit to be saved", [&] { return savedText(folders) == "Hello there"; });
//
// Every verb returns once the program has handled its input; every wait gives up after
// kStepTimeout with a JourneyError that says what it waited for, what the program showed and what
// it printed. No window manager runs: a press on a top-level window first gives it the keyboard
// focus, as a click-to-focus manager would (XTestInput::focusWindowAt), and closeWindow sends what a
// manager's close button sends. Find widgets by their C++ type, object name or text (WidgetQuery); a widget that draws
// its own parts (rows, handles, cards) is clicked at a point of its rectangle the journey works out.
#include "tests/Support/Journeys/DrivenApp.hpp"
#include "tests/Support/Journeys/FileDrag.hpp"
#include "tests/Support/Journeys/ProgramApp.hpp"
#include "tests/Support/Journeys/UiSnapshot.hpp"
#include "tests/Support/Journeys/XTestInput.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::testing {

// The journey program's X display (":<n>") and the input sent to it, made by JourneyMain before the
// first test; the screen is kJourneyScreen large.
const std::string& journeyDisplay();
XTestInput& journeyInput();
inline constexpr ScreenRect kJourneyScreen{0, 0, 2400, 1400};

// A file of the project's test data (tests/data/...).
std::filesystem::path journeyTestData(const std::string& relativePath);

}  // namespace vantrel::testing

// An outcome that a fault filed in another issue keeps from happening, with that issue and fault in
// one line ("#86: a press on the panel beside the popover closes the popover"). While the fault
// stands, the outcome does not hold: the test ends there and is reported as skipped with the reason.
// Once it holds, the test fails until the mark is taken away.
#define JOURNEY_KNOWN_FAULT(outcome, reason)                                            \
    do {                                                                                \
        if (!(outcome))                                                                 \
            GTEST_SKIP() << "known fault, " << (reason);                                \
        ADD_FAILURE() << "this outcome holds now, so the fault is mended (" << (reason) \
                      << "): take the JOURNEY_KNOWN_FAULT mark away";                   \
    } while (false)
