// A caption template published from quen-window as a user publishes it, on a machine that holds no
// publishing token yet: the form says where to give one, the user gives it there and publishes, and
// the community repository (a local stand-in) gets the pull request, sent with that token.
#include "tests/Support/FakeCommunityRepository.hpp"
#include "tests/Support/Journeys/Journey.hpp"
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

// A project of two dialogue clips, so the Edit stage opens.
std::string project() {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<fcpxml version="1.11"><resources>
  <format id="r1" frameDuration="100/2500s" width="1920" height="1080"/>
  <asset id="a1" name="Talk" start="0s" duration="6s" hasAudio="1"><media-rep kind="original-media" src="file:///nowhere/talk.wav"/></asset>
</resources><project name="Interview"><sequence format="r1" duration="4s"><spine>
  <asset-clip ref="a1" name="One" offset="0s" start="0s" duration="2s" audioRole="dialogue"/>
  <asset-clip ref="a1" name="Two" offset="2s" start="2s" duration="2s" audioRole="dialogue"/>
</spine></sequence></project></fcpxml>)";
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
    UserFolders folders;
    writeText(folders.config() / "vantrel" / "com.vantrel.json",
              nlohmann::json{{"com.vantrel.community.apiBaseURL", service.apiBase()},
                             {"com.vantrel.community.rawBaseURL", service.rawBase()},
                             {"com.vantrel.community.repositoryOwner", service.owner()},
                             {"com.vantrel.community.repositoryName", service.repo()}}
                  .dump());
    const fs::path work = folders.home() / "Work";
    writeText(work / "project.fcpxml", project());
    writeText(work / "Lower" / "Lower.moti", "<ozml version=\"5.14\"><scene/><publishSettings></publishSettings></ozml>");
    writeTinyGif(work / "preview.gif", 480, 270, std::vector<TinyGifFrame>(2));

    ProgramApp window(journeyInput(), folders, {.program = "quen-window", .arguments = {"--project", (work / "project.fcpxml").string()}});
    window.waitUntilShown();
    window.click({.text = "Edit"});
    // The custom template, imported through the picker's tile below the maker's templates.
    const UiWidget picker = window.waitForWidget({.className = "CaptionTemplatePicker"});
    window.waitUntil("the picker's import tile to come into view", [&] {
        if (window.widget({.className = "MotiDropTarget"})) return true;
        window.scroll(picker.rect.at(0.3, 0.8), -3);
        return false;
    });
    window.click({.className = "MotiDropTarget"});
    chooseInOpenPanel(window, work / "Lower" / "Lower.moti");
    const UiWidget card = window.waitForWidget({.className = "QLabel", .text = "Lower", .insideClass = "CaptionTemplateCard"});
    window.moveTo(card.rect.at(0.5, -2));  // over the card's picture, above its name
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
    window.waitForWidget({.text = "A token is stored for " + service.apiBase().substr(7, service.apiBase().find('/', 7) - 7) + "."});
    window.click({.className = "QPushButton", .text = "Close"});
    window.waitForNoWidget({.className = "QVCommunityTokenDialog"});

    window.click({.text = "Publish", .insideClass = "TemplatePublishModal"});
    window.waitForNoWidget({.text = "Publish Template"});
    ASSERT_EQ(service.pullRequests().size(), 1u);
    EXPECT_EQ(service.pullRequests()[0].title, "Add template: Lower");
    for (const auto& request : service.requests()) {
        if (request.method != "GET") EXPECT_EQ(request.authorization, "Bearer " + service.token()) << request.target;
    }
    QVCommunityToken::remove(service.apiBase());
}

}  // namespace
}  // namespace vantrel
