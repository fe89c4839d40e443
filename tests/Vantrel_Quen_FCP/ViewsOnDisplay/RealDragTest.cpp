// A real drag under an X server: a file dragged with the pointer, through the window system's
// drag-and-drop protocol, onto the extension's window in this process. The pointer moves and
// presses through XTest, as a user's mouse would (tests/Support/Journeys).
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Views/AppShell.hpp"
#include "Vantrel_Quen_FCP/Views/AudioSetupView.hpp"
#include "Vantrel_Quen_FCP/Views/FCPDropZoneView.hpp"
#include "tests/Support/Journeys/Journey.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Vantrel_Quen_FCP/DropFixtures.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace vantrel {
namespace {

const std::string kProject = testing::twoClipProject("Dragged");

TEST(RealDrag, AFileDraggedOntoTheWindowIsDropped) {
    testing::TemporaryFolder folder;
    testing::ScopedEnvironment data{"XDG_DATA_HOME", (folder / "data").string()};
    testing::ScopedEnvironment config{"XDG_CONFIG_HOME", (folder / "config").string()};
    const auto file = folder / "Dragged.fcpxml";
    std::ofstream(file) << kProject;

    auto model = std::make_shared<AudioModel>();
    AppShell shell(model, false);
    shell.setGeometry(260, 0, 900, 650);
    shell.show();
    testing::InProcessApp app(testing::journeyInput());
    const testing::UiWidget zone = app.waitForWidget({.className = "ProjectTimelineBox"});

    const Qt::DropAction action = testing::dragFilesTo(testing::journeyInput(), {file}, zone.center());

    EXPECT_EQ(action, Qt::CopyAction);
    ASSERT_EQ(model->audioClips.get().size(), 2u);
    EXPECT_EQ(model->dropItems.get().front().name, "Dragged");
    EXPECT_EQ(shell.setupView()->state().dropState.get(), AudioSetupState::DropState::dropped);
    EXPECT_FALSE(shell.setupView()->state().isTargeted.get());
}

}  // namespace
}  // namespace vantrel
