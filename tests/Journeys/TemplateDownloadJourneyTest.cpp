// Community caption templates downloaded from the picker's cards in quen-window, against a local
// stand-in for the community repository: a template without a .moti file installs nothing, says so
// and offers no restart; a template whose catalogue gives its parameters kinds they cannot have
// installs with the kinds its file gives them, as its parameters column shows.
#include "tests/Journeys/CaptionJourney.hpp"
#include "tests/Vantrel_Quen_FCP/OzmlFixtures.hpp"
#include "tests/Vantrel_Quen_FCP/Templates/Community/FakeTemplateCommunityRepository.hpp"

#include <nlohmann/json.hpp>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace vantrel {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// The widgets of class `className` inside the widget `outer` of the snapshot.
std::vector<const UiWidget*> inside(const UiSnapshot& shown, const UiWidget& outer, const std::string& className) {
    std::vector<const UiWidget*> found;
    for (const UiWidget* each : shown.all({.className = className})) {
        if (shown.isInside(*each, outer))
            found.push_back(each);
    }
    return found;
}

// Points the user's settings at the stand-in and at a titles folder of the user's own; that
// folder, where the templates go.
fs::path pointAtService(const UserFolders& folders, const FakeTemplateCommunityRepository& service) {
    const fs::path motion = folders.home() / "Motion Templates";
    fs::create_directories(folders.config() / "vantrel");
    std::ofstream(folders.config() / "vantrel" / "com.vantrel.json") << nlohmann::json{
        {"com.vantrel.community.apiBaseURL", service.baseURL()},
        {"com.vantrel.community.rawBaseURL", service.baseURL() + "/raw"},
        {"com.vantrel.community.repositoryOwner", "own"},
        {"com.vantrel.community.repositoryName", "repo"},
        {"com.vantrel.templates.motionTemplatesFolder", motion.string()}}.dump();
    return motion / "Titles.localized" / "Vantrel";
}

TEST(TemplateDownloadJourney, ACardInstallsOnlyWhatATemplateCanBeAndSaysWhy) {
    FakeTemplateCommunityRepository service;
    service.serveCatalogue(
        {{"bad",
          {{"name", "Bad Params"},
           {"id", "bad"},
           {"params",
            {{{"name", "Position"}, {"kind", "dropdown"}}, {{"name", "Background Color"}, {"kind", "font"}}}}},
          {{"Bad.moti", titleTemplate()}}},
         {"nomoti", {{"name", "No Moti"}, {"id", "nomoti"}}, {{"preview.gif", "GIF89a"}}}});
    UserFolders folders;
    const fs::path titles = pointAtService(folders, service);
    const CaptionProject project = writeCaptionProject(folders.root(), "Interview", 1);
    auto window = startCaptionWindow(folders, project);
    window->click({.text = "Edit"});

    window->click(window->scrollIntoView({.accessibleName = "Download No Moti"}).center());
    window->waitForWidget({.textContains = "This template has no .moti file."});
    EXPECT_FALSE(window->widget({.accessibleName = "Restart FCP"}).has_value());
    EXPECT_TRUE(window->widget({.accessibleName = "Download No Moti"}).has_value()) << "the card no longer offers it";
    EXPECT_FALSE(fs::exists(titles / "No Moti"));

    window->click(window->scrollIntoView({.accessibleName = "Download Bad Params"}).center());
    window->waitForWidget({.accessibleName = "Restart FCP"});
    // Chosen by a click on its picture, above its name, the template shows its parameters: Position
    // with the two fields of a point, and no font menu.
    const UiWidget name = window->scrollIntoView({.text = "Bad Params", .insideClass = "CaptionTemplateCard"}, 0);
    window->click(name.rect.at(0.5, -2));
    window->waitUntil("Position with the fields of a point", [&] {
        const UiSnapshot shown = window->widgets();
        for (const UiWidget* row : shown.all({.className = "ParamControlRow"})) {
            for (const UiWidget* label : inside(shown, *row, "OneLineLabel")) {
                if (label->shownText() == "Position")
                    return inside(shown, *row, "ParamNumberField").size() == 2;
            }
        }
        return false;
    });
    EXPECT_TRUE(window->widgets().all({.className = "FontControlRow"}).empty());
    EXPECT_TRUE(fs::exists(titles / "Bad Params" / "Bad Params.moti"));
}

// A download held back by the network when the window is killed: nothing of it is in the titles
// folder, the next start does not finish it on its own, and the user's Download installs it whole.
TEST(TemplateDownloadJourney, AnInstallCutShortWhenTheWindowIsKilledLeavesNothingAndIsNotFinishedLater) {
    FakeTemplateCommunityRepository service;
    service.serveCatalogue(
        {{"trickle", {{"name", "Trickle"}, {"id", "trickle"}}, {{"Trickle.moti", titleTemplate()}}}});
    const std::string file = "/raw/own/repo/main/Captions/trickle/Sub/Trickle.moti";
    const auto held = std::make_shared<FakeTemplateCommunityRepository::Gate>(std::chrono::seconds(60));
    service.answer("GET", file, {200, titleTemplate(), "application/octet-stream", {}, held});
    const auto asked = [&] {
        const auto lines = service.requestLines();
        return std::count(lines.begin(), lines.end(), "GET " + file);
    };
    UserFolders folders;
    const fs::path titles = pointAtService(folders, service);
    const CaptionProject project = writeCaptionProject(folders.root(), "Interview", 1);
    {
        const auto window = startCaptionWindow(folders, project);
        window->click({.text = "Edit"});
        window->click(window->scrollIntoView({.accessibleName = "Download Trickle"}).center());
        window->waitUntil("the template file to be asked for", [&] { return asked() == 1; });
        ASSERT_EQ(::kill(window->processID(), SIGKILL), 0);
        window->waitForExit();
    }
    held->open();
    EXPECT_FALSE(fs::exists(titles / "Trickle"));

    const auto window = startCaptionWindow(folders, project);
    window->click({.text = "Edit"});
    window->click(window->scrollIntoView({.accessibleName = "Download Trickle"}).center());
    window->waitForWidget({.accessibleName = "Restart FCP"});
    EXPECT_EQ(asked(), 2) << "the killed install was finished without the user";
    std::ifstream installed(titles / "Trickle" / "Trickle.moti");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(installed), {}), titleTemplate());
    std::vector<std::string> beside;
    for (const auto& item : fs::directory_iterator(titles.parent_path()))
        beside.push_back(item.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"Vantrel"}) << "an install's working folder was left";
}

}  // namespace
}  // namespace vantrel
