// The main() of every journey program: a private X server, this process's QApplication on it, then
// the tests.
#include "tests/Support/Journeys/Journey.hpp"

#include "Platform/UI/MainQueueBridge.hpp"
#include "Platform/UI/Palette.hpp"
#include "tests/Support/PrivateXServer.hpp"

#include <QApplication>

#include <cstdlib>
#include <iostream>
#include <memory>

namespace vantrel::testing {

// Set once by main() below.
std::string& displayName() {
    static std::string name;
    return name;
}

std::unique_ptr<XTestInput>& input() {
    static std::unique_ptr<XTestInput> made;
    return made;
}

const std::string& journeyDisplay() {
    return displayName();
}

XTestInput& journeyInput() {
    return *input();
}

std::filesystem::path journeyTestData(const std::string& relativePath) {
    const char* root = std::getenv("VANTREL_TEST_DATA");
    const std::filesystem::path base =
        root != nullptr && *root != '\0'
            ? std::filesystem::path(root)
            : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data";
    return base / relativePath;
}

}  // namespace vantrel::testing

int main(int argc, char** argv) {
    namespace journeys = vantrel::testing;
    // Journeys need the window system: a missing Xvfb fails them rather than skipping them, or a
    // machine without it would pass the label having driven nothing.
    auto server = journeys::PrivateXServer::start(journeys::kJourneyScreen.width, journeys::kJourneyScreen.height);
    if (!server) {
        std::cerr << "journeys: cannot start Xvfb (the bootstrap installs it: scripts/bootstrap.sh)\n";
        return 1;
    }
    ::setenv("DISPLAY", server->displayName().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    journeys::displayName() = server->displayName();
    int status = 1;
    {
        QApplication application(argc, argv);
        vantrel::Palette::applyDarkAppearance(application);
        vantrel::MainQueueBridge bridge;
        journeys::input() = std::make_unique<journeys::XTestInput>(server->displayName());
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
        journeys::input().reset();
    }
    return status;
}
