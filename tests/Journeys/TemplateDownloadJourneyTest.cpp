// Community caption templates downloaded from the picker's cards in quen-window, against a local
// stand-in for the community repository: a template without a .moti file installs nothing, says so
// and offers no restart; a template whose catalogue gives its parameters kinds they cannot have
// installs with the kinds its file gives them, as its parameters column shows.
#include "tests/Journeys/CaptionJourney.hpp"
#include "tests/Vantrel_Quen_FCP/OzmlFixtures.hpp"
#include "tests/Vantrel_Quen_FCP/Templates/Community/FakeTemplateCommunityRepository.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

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
    const fs::path motion = folders.home() / "Motion Templates";
    const fs::path titles = motion / "Titles.localized" / "Vantrel";
    fs::create_directories(folders.config() / "vantrel");
    std::ofstream(folders.config() / "vantrel" / "com.vantrel.json") << nlohmann::json{
        {"com.vantrel.community.apiBaseURL", service.baseURL()},
        {"com.vantrel.community.rawBaseURL", service.baseURL() + "/raw"},
        {"com.vantrel.community.repositoryOwner", "own"},
        {"com.vantrel.community.repositoryName", "repo"},
        {"com.vantrel.templates.motionTemplatesFolder", motion.string()}}.dump();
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

}  // namespace
}  // namespace vantrel
