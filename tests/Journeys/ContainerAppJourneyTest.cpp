// The container application as a user starts it: one window with its message, closed with the
// window's close button.
#include "tests/Support/Journeys/Journey.hpp"

#include <algorithm>

namespace vantrel {
namespace {

using namespace testing;

TEST(ContainerAppJourney, OpensItsWindowShowingWhereToGoAndClosesWithIt) {
    UserFolders folders;
    ProgramApp app(journeyInput(), folders, {.program = "Vantrel-Quen"});
    const UiWidget message = app.waitForWidget({.className = "QLabel"});
    EXPECT_EQ(message.shownText(), "Open Vantrel Quen from Final Cut Pro.");

    // The window is on the screen with its text drawn: the label comes to hold pixels of two colours.
    const auto windows = journeyInput().topLevelWindows();
    const auto window = std::find_if(windows.begin(), windows.end(),
                                     [&](const ScreenWindow& each) { return each.processID == app.processID(); });
    ASSERT_NE(window, windows.end()) << "no window of the program is mapped";
    EXPECT_TRUE(window->rect.contains(message.center()));
    EXPECT_TRUE(app.becomes([&] {
        const ScreenImage label = journeyInput().grab(message.rect);
        const Rgb background = label.at(0, 0);
        return std::any_of(label.pixels.begin(), label.pixels.end(), [&](const Rgb& pixel) {
            return std::abs(pixel.red - background.red) + std::abs(pixel.green - background.green) > 120;
        });
    })) << "the label shows no text";

    journeyInput().closeWindow(window->id);
    EXPECT_EQ(app.waitForExit(), 0) << app.printed();
}

}  // namespace
}  // namespace vantrel
