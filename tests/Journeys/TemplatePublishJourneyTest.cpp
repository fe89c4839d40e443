// A caption template published from quen-window as a user publishes it, on a machine that holds no
// publishing token yet: the form says where to give one, the user gives it there and publishes, and
// the community repository (a local stand-in) gets the pull request, sent with that token.
#include "tests/Journeys/CaptionJourney.hpp"
#include "tests/Support/FakeCommunityRepository.hpp"
#include "tests/Support/TinyGif.hpp"

#include "VantrelKit/QVCommunityToken.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

namespace vantrel {
namespace {

using namespace testing;
namespace fs = std::filesystem;

void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Chooses a file in the open panel the window shows, as a user types its path.
void chooseInOpenPanel(ProgramApp& window, const fs::path& file) {
    const UiWidget name = window.waitForWidget({.objectName = "fileNameEdit", .insideClass = "QFileDialog"});
    window.click(name.center());
    window.key("a", {.control = true});
    window.type(file.string());
    window.key("Return");
    window.waitForNoWidget({.className = "QFileDialog"});
}

TEST(TemplatePublishJourney, ATokenGivenWhereTheFormSaysLetsTheTemplateBePublished) {
    FakeCommunityRepository service;
    // The token the journey stores goes with it, whatever the outcome.
    const struct TokenRemoval {
        std::string apiBase;
        ~TokenRemoval() { QVCommunityToken::remove(apiBase); }
    } tokenRemoval{service.apiBase()};
    UserFolders folders;
    writeText(folders.config() / "vantrel" / "com.vantrel.json",
              nlohmann::json{{"com.vantrel.community.apiBaseURL", service.apiBase()},
                             {"com.vantrel.community.rawBaseURL", service.rawBase()},
                             {"com.vantrel.community.repositoryOwner", service.owner()},
                             {"com.vantrel.community.repositoryName", service.repo()}}
                  .dump());
    const fs::path work = folders.home() / "Work";
    writeText(work / "Lower" / "Lower.moti",
              "<ozml version=\"5.14\"><scene/><publishSettings></publishSettings></ozml>");
    const CaptionProject project = writeCaptionProject(work, "Interview", 2);
    writeTinyGif(work / "preview.gif", 480, 270, std::vector<TinyGifFrame>(2));

    const auto started = startCaptionWindow(folders, project);
    ProgramApp& window = *started;
    window.click({.text = "Edit"});
    // The custom template, imported through the picker's tile below the maker's templates.
    window.click(window.scrollIntoView({.className = "MotiDropTarget"}).center());
    chooseInOpenPanel(window, work / "Lower" / "Lower.moti");
    // The card's publish button shows while the pointer is over its picture, above its name.
    const UiWidget name =
        window.scrollIntoView({.className = "QLabel", .text = "Lower", .insideClass = "CaptionTemplateCard"});
    window.moveTo(name.rect.at(0.5, -2));
    window.click({.accessibleName = "Publish", .insideClass = "CaptionTemplateCard"});
    window.waitForWidget({.text = "Publish Template"});
    window.click({.className = "GifDropZone"});
    chooseInOpenPanel(window, work / "preview.gif");

    // Without a token the form says where it goes, and nothing is sent.
    window.click({.text = "Publish", .insideClass = "TemplatePublishModal"});
    window.waitForWidget({.text = std::string(QVCommunityToken::kMissingTokenMessage)});
    EXPECT_TRUE(service.pullRequests().empty());

    // There: the token form, over the window.
    window.click({.text = std::string(QVCommunityToken::kFormButtonTitle)});
    window.click({.className = "QLineEdit", .insideClass = "QVCommunityTokenDialog"});
    window.type(service.token());
    window.click({.className = "QPushButton", .text = "Save"});
    window.waitForWidget(
        {.text = "A token is stored for " + service.apiBase().substr(7, service.apiBase().find('/', 7) - 7) + "."});
    window.click({.className = "QPushButton", .text = "Close"});
    window.waitForNoWidget({.className = "QVCommunityTokenDialog"});

    window.click({.text = "Publish", .insideClass = "TemplatePublishModal"});
    window.waitForNoWidget({.text = "Publish Template"});
    ASSERT_EQ(service.pullRequests().size(), 1u);
    EXPECT_EQ(service.pullRequests()[0].title, "Add template: Lower");
    for (const auto& request : service.requests()) {
        if (request.method != "GET") {
            EXPECT_EQ(request.authorization, "Bearer " + service.token()) << request.target;
        }
    }
}

}  // namespace
}  // namespace vantrel
