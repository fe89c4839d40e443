/*
 * Exercises the template picker against real stores in a temporary folder and a fake community
 * repository that answers over HTTP. The fixture wires the stores into an audio model and then
 * into the picker, and runs installs inline, so a test can check results as soon as a call
 * returns. Tests fill the model's library and the community catalogue directly, then look at the
 * lists the picker derives, or let it import and install files and look at the model, the folders
 * and the error message. Two plain tests at the end check the permission message and the column
 * count without the fixture.
 */
#include "Vantrel_Quen_FCP/Model/TemplatePickerModel.hpp"

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/CommunityTemplateStore.hpp"
#include "Vantrel_Quen_FCP/Templates/CustomTemplateStore.hpp"
#include "Vantrel_Quen_FCP/Templates/InstalledTemplateVersions.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplateFavorites.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Vantrel_Quen_FCP/OzmlFixtures.hpp"
#include "tests/Vantrel_Quen_FCP/Templates/Community/FakeTemplateCommunityRepository.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Answer = testing::FakeTemplateCommunityRepository::Answer;

// These paths must agree with the owner, name and base addresses set in SetUp. Listings are asked
// for below the first, file contents below the second.
const std::string kAPI = "/repos/own/repo";
const std::string kRaw = "/raw/own/repo/main";

CaptionTemplate entry(std::string id, std::string name, bool perWord = false, bool custom = false,
                      std::optional<std::string> author = std::nullopt) {
    CaptionTemplate made;
    made.id = std::move(id);
    made.name = std::move(name);
    made.uid = made.id;
    made.supportsPerWordAnimation = perWord;
    made.isCustom = custom;
    made.author = std::move(author);
    return made;
}

// The folder name is derived from the stored name, so it has to come after it: "Pop" becomes
// "Pop-Files", the folder the install test serves.
CommunityTemplate community(std::string id, std::string name, bool perWord = false, std::string author = {}) {
    CommunityTemplate made;
    made.id = std::move(id);
    made.name = std::move(name);
    made.perWord = perWord;
    made.author = std::move(author);
    made.folderName = made.name + "-Files";
    return made;
}

std::vector<std::string> names(const std::vector<CaptionTemplate>& templates) {
    std::vector<std::string> listed;
    for (const auto& t : templates) listed.push_back(t.name);
    return listed;
}

// Grid items are listed by id, not by name, because a custom template and a catalogue entry may
// share a name, as "xray" does. Catalogue entries show up with the prefix "community-".
std::vector<std::string> names(const std::vector<VantrelItem>& items) {
    std::vector<std::string> listed;
    for (const auto& item : items) listed.push_back(item.id());
    return listed;
}

// Member order carries meaning. Members are built top to bottom, so the data folder variable is
// set before the stores are constructed, and destroyed bottom to top, so the picker goes before
// the model and the stores it points to.
class TemplatePicker : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folders.makerFolder());
        CommunityTemplateStore::Environment communityEnvironment;
        communityEnvironment.repository.apiBaseURL = fake.baseURL();
        communityEnvironment.repository.rawBaseURL = fake.baseURL() + "/raw";
        communityEnvironment.repository.owner = "own";
        communityEnvironment.repository.name = "repo";
        // The client is a real one; what is fake is the server behind the base addresses.
        communityEnvironment.http = std::make_shared<HttpClient>();
        communityEnvironment.titlesFolder = folders.makerFolder();
        communityEnvironment.parameters = &parameters;
        communityEnvironment.versions = &versions;
        // Work that is already on the main thread runs at once, so its effects are visible when
        // the test's call returns. From any other thread it is queued for the main one.
        communityEnvironment.onMain = [](std::function<void()> work) {
            if (isMainThread()) {
                work();
            } else {
                DispatchQueue::main().async(std::move(work));
            }
        };
        // This store has to exist before the picker's environment is filled below, which takes a
        // plain pointer to it.
        communityStore = std::make_unique<CommunityTemplateStore>(std::move(communityEnvironment));

        AudioModel::Environment modelEnvironment;
        modelEnvironment.folders = folders;
        // The environments borrow the stores by address; the fixture owns them. Model, picker and
        // community store share the same parameter store, so what one writes the others read.
        modelEnvironment.customTemplates = &customs;
        modelEnvironment.parameterStore = &parameters;
        model = AudioModel::create(modelEnvironment);

        TemplatePickerModel::Environment environment;
        environment.favorites = &favorites;
        environment.parameters = &parameters;
        environment.community = communityStore.get();
        environment.folders = folders;
        // The install runs where the test can watch it, in order.
        environment.runInBackground = [this](std::function<void()> work, std::function<void()> done) {
            // The lambda is written before the picker exists and reaches it through the fixture
            // when it is called. The snapshot is taken before the work, so it shows which ids were
            // marked as installing at that moment.
            statesDuringInstall.push_back(picker->installing.get());
            work();
            done();
        };
        picker = std::make_unique<TemplatePickerModel>(model, environment, false);
    }

    // A small library: the host's Basic Title, three maker templates, two custom ones; one of the
    // maker templates was installed from the community catalogue.
    void giveLibrary() {
        // Tests refer to entries by position: 2 is the per-word "Beta" and 4 is the custom "xray".
        // Beta's id comes from the store's own rule for installed templates, which is what links
        // it to its catalogue entry.
        model->captionTemplates = std::vector{
            CaptionTemplate::basicTitle(),
            entry("a", "alpha", false, false, "Zed"),
            entry(CommunityTemplateStore::installedTemplateID("Beta"), "Beta", true),
            entry("c", "charlie"),
            entry("custom:x", "xray", false, true),
            entry("custom:y", "Yankee", false, true),
        };
        // One favourite in each section, so that both lists can show favourites moving to the
        // front.
        favorites.toggle("c");
        favorites.toggle("custom:y");
    }

    // The path is relative to the temporary folder, and missing parent folders are made first,
    // because opening a file stream does not create them.
    fs::path write(const std::string& where, const std::string& text) {
        const fs::path file = folder / where;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
        return file;
    }

    testing::TemporaryFolder folder;
    testing::ScopedEnvironment data{"XDG_DATA_HOME", (folder / "data").string()};
    TemplateFolders folders{folder / "Motion Templates.localized", std::nullopt};
    testing::FakeTemplateCommunityRepository fake;
    CustomTemplateStore customs;
    TemplatePublishedParamsStore parameters;
    TemplateFavorites favorites;
    InstalledTemplateVersions versions;
    std::unique_ptr<CommunityTemplateStore> communityStore;
    std::shared_ptr<AudioModel> model;
    std::unique_ptr<TemplatePickerModel> picker;
    std::vector<std::set<std::string>> statesDuringInstall;
};

TEST_F(TemplatePicker, FiltersAndOrderOfTheTwoSections) {
    giveLibrary();
    struct Case {
        const char* name;
        std::string search;
        // The fourth filter is set through a method, not assigned like the other three, because it
        // also moves the selection away from a per-word template.
        bool favoritesOnly, perWordOnly, hidePerWord;
        std::vector<std::string> installed, custom;
    };
    // In the first row "charlie" leads as a favourite, then "alpha", "Basic Title" and "Beta"
    // follow regardless of capitals. In the last row both per-word filters are on: hiding wins,
    // and the list is the full one without Beta, not an empty one.
    const Case cases[] = {
        {"favourites first, then by name ignoring case", "", false, false, false,
         {"charlie", "alpha", "Basic Title", "Beta"}, {"Yankee", "xray"}},
        {"search finds an author", "zed", false, false, false, {"alpha"}, {}},
        {"search ignores case", "BET", false, false, false, {"Beta"}, {}},
        {"favourites only", "", true, false, false, {"charlie"}, {"Yankee"}},
        {"per word only", "", false, true, false, {"Beta"}, {}},
        {"hidden per word wins over per word only", "", false, true, true,
         {"charlie", "alpha", "Basic Title"}, {"Yankee", "xray"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The picker is shared by all rows, so each row sets all four filters; one left out would
        // carry over from the row before.
        picker->searchText = c.search;
        picker->showFavoritesOnly = c.favoritesOnly;
        picker->showPerWordOnly = c.perWordOnly;
        picker->setHidePerWord(c.hidePerWord);
        EXPECT_EQ(names(picker->installedTemplates()), c.installed);
        EXPECT_EQ(names(picker->customTemplates()), c.custom);
    }
}

TEST_F(TemplatePicker, CommunityTemplatesJoinTheMakersSectionByName) {
    giveLibrary();
    // The catalogue is assigned directly, so nothing is fetched here. One entry is already
    // installed, one is per word with an author, and one shares its name with a custom template.
    communityStore->templates = std::vector{community("cb", "Beta"), community("cd", "delta", true, "Ann"),
                                            community("cx", "xray")};
    struct Case {
        const char* name;
        std::string search;
        bool favoritesOnly, showCommunity, hidePerWord;
        std::vector<std::string> items;
    };
    // The grid sorts purely by name: the favourite "charlie" comes after Beta instead of first.
    // Custom templates are not in it at all, so favourites only leaves "c" although "custom:y" is
    // a favourite too.
    const Case cases[] = {
        // Beta's catalogue entry is installed (same id) and not listed again; the custom "xray" is
        // another template that only shares the name, so its catalogue entry is listed.
        {"installed and community by name", "", false, true, false,
         {"a", "basic-title", CommunityTemplateStore::installedTemplateID("Beta"), "c", "community-cd", "community-cx"}},
        {"community hidden", "", false, false, false,
         {"a", "basic-title", CommunityTemplateStore::installedTemplateID("Beta"), "c"}},
        {"favourites only shows no community", "", true, true, false, {"c"}},
        {"search by community author", "ann", false, true, false, {"community-cd"}},
        // The hidden per-word Beta no longer hides its catalogue entry, which is not per word.
        {"per-word ones hidden", "", false, true, true,
         {"a", "basic-title", "community-cb", "c", "community-cx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        picker->searchText = c.search;
        picker->showFavoritesOnly = c.favoritesOnly;
        picker->showCommunity = c.showCommunity;
        picker->setHidePerWord(c.hidePerWord);
        EXPECT_EQ(names(picker->gridItems()), c.items);
    }

    // The last row left per-word templates hidden. The lookups below still find Beta, because they
    // go by the library and not by what the grid currently shows.
    const auto& library = model->captionTemplates.get();
    EXPECT_EQ(picker->communitySource(library[2])->id, "cb") << "the installed twin offers the update";
    EXPECT_FALSE(picker->communitySource(library[4])) << "a custom template of the same name is no twin";
    EXPECT_TRUE(picker->isInstalled(community("cb", "Beta")));
    EXPECT_FALSE(picker->isInstalled(community("cx", "xray")));

    // An entry that is not installed still needs a template to open the window with. It carries
    // the catalogue id and the per-word flag, and its empty uid marks it as having no file behind
    // it.
    picker->openUpdate(community("cd", "delta", true));
    const auto& request = model->updateModalTemplate.get();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->first.id, "cd") << "a stand-in for a template not installed";
    EXPECT_TRUE(request->first.supportsPerWordAnimation);
    EXPECT_EQ(request->first.uid, "");
    picker->openUpdate(community("cb", "Beta"));
    EXPECT_EQ(model->updateModalTemplate.get()->first, library[2]);
}

TEST_F(TemplatePicker, ImportAndDropOfATemplateFile) {
    // An old message is planted first, so that the check after the import shows it being cleared
    // and not merely absent.
    picker->downloadError = "an earlier failure";
    const fs::path chosen = write("imports/Lower.moti", "<publishSettings></publishSettings>");
    picker->importTemplate(chosen);
    EXPECT_EQ(picker->downloadError.get(), std::nullopt);
    EXPECT_EQ(model->selectedTemplate.get().name, "Lower");
    EXPECT_TRUE(model->selectedTemplate.get().isCustom);
    // The import places the file in a folder of its own name below the custom folder.
    EXPECT_TRUE(fs::exists(folders.customFolder() / "Lower" / "Lower.moti"));

    // The template refers to a picture that was never written next to it. The reference is
    // percent-encoded, and the report lists it decoded: "photo%201.png" becomes "photo 1.png".
    const fs::path incomplete = write("imports/Photo.moti", "<relativeURL>Media/photo%201.png</relativeURL>");
    picker->importTemplate(incomplete);
    const auto& report = model->missingMediaModal.get();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->templateName, "Photo");
    EXPECT_EQ(report->sourceURL, incomplete);
    EXPECT_EQ(report->missing, std::vector<std::string>{"Media/photo 1.png"});

    // No such file was written, so this install fails. The message must be new, since the first
    // import cleared the old one.
    picker->importTemplate(folder / "imports" / "Missing.moti");
    EXPECT_TRUE(picker->downloadError.get()) << "a failed install leaves its message";

    struct Case {
        const char* name;
        std::string file;
        bool imported;
    };
    const Case cases[] = {{"capital extension", "imports/UP.MOTI", true}, {"picture", "imports/still.png", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files get the same valid text, which leaves the extension as the reason one is
        // taken and the other is not.
        const fs::path file = write(c.file, "<publishSettings></publishSettings>");
        EXPECT_EQ(picker->importDroppedFile(file), c.imported);
    }
    // The picture came last and was turned away, so the selection still rests on the file imported
    // before it.
    EXPECT_EQ(model->selectedTemplate.get().name, "UP");
}

TEST_F(TemplatePicker, CommunityInstallShowsProgressThenTheTemplateIsInstalled) {
    // The listing path is made of the template's id and its folder name, "pop" and "Pop-Files".
    // The listing answers with one file whose download address points back at the fake server.
    const std::string listing = kAPI + "/contents/Captions/pop/Pop-Files?ref=main";
    const std::string file = kRaw + "/Captions/pop/Pop-Files/Pop.moti";
    fake.answer("GET", file, Answer{200, testing::titleTemplate(), "application/octet-stream"});
    fake.answerJSON("GET", listing,
                    json::array({{{"name", "Pop.moti"}, {"type", "file"}, {"download_url", fake.baseURL() + file}}}));
    CommunityTemplate pop = community("pop", "Pop");
    pop.folderName = "Pop-Files";
    communityStore->templates = std::vector{pop};
    EXPECT_FALSE(picker->isInstalled(pop));

    picker->downloadError = "an earlier failure";
    // Two records are kept: the subscription sees changes of the installing set, and the fixture's
    // list shows its value just before the work ran.
    std::vector<std::set<std::string>> installingStates;
    const auto watch = picker->installing.subscribe([&](const auto& ids) { installingStates.push_back(ids); });
    picker->installCommunityTemplate(pop);
    // One install gives one snapshot, and it already holds the id, so the mark is set before the
    // background work begins.
    EXPECT_EQ(statesDuringInstall, (std::vector<std::set<std::string>>{{"pop"}}));
    EXPECT_EQ(installingStates.back(), std::set<std::string>{});
    EXPECT_EQ(picker->downloadError.get(), std::nullopt);
    EXPECT_TRUE(picker->isInstalled(pop)) << "the library was scanned again";
    // Equal sizes mean the catalogue entry is no longer listed beside its installed twin;
    // otherwise the grid would be one longer.
    EXPECT_TRUE(picker->gridItems().size() == model->captionTemplates.get().size());

    // A catalogue that answers with an error leaves its message.
    CommunityTemplate gone = community("gone", "Gone");
    picker->installCommunityTemplate(gone);
    EXPECT_TRUE(picker->downloadError.get());
    // The mark is removed after a failure as well, or the template would appear to be installing
    // for good.
    EXPECT_TRUE(picker->installing.get().empty());
}

TEST_F(TemplatePicker, PerWordFallbackAndParametersOfCommunityTemplates) {
    giveLibrary();
    model->selectedTemplate = model->captionTemplates.get()[2];  // Beta, per word
    // Hiding per-word templates while one is selected would leave a selection the lists no longer
    // show, so the picker replaces it.
    picker->setHidePerWord(true);
    EXPECT_EQ(model->selectedTemplate.get(), CaptionTemplate::basicTitle()) << "the first usable one of the library";
    picker->setHidePerWord(false);
    EXPECT_EQ(model->selectedTemplate.get(), CaptionTemplate::basicTitle()) << "not restored";

    // The installed "Pop" gets the kinds its author published, once; unknown kinds are ignored.
    const fs::path moti = folders.makerFolder() / "Pop" / "Pop.moti";
    fs::create_directories(moti.parent_path());
    std::ofstream(moti) << testing::titleTemplate();
    // The id is built from the name "Pop", the same name the catalogue entry carries below; that
    // is how the published kinds find their way to this template.
    CaptionTemplate installed = entry(CommunityTemplateStore::installedTemplateID("Pop"), "Pop");
    installed.uid = installed.id;
    model->captionTemplates = std::vector{installed};
    picker->appeared();
    CommunityTemplate pop = community("pop", "Pop", true);
    pop.perWordStartsAtZero = true;
    // One kind that is known and one that is not, so a bad entry is seen to be skipped without
    // losing the good one.
    pop.params = {{{"name", "Size"}, {"kind", "percent"}}, {{"name", "Font"}, {"kind", "nonsense"}}};
    communityStore->templates = std::vector{pop};
    picker->communityTemplatesChanged();
    const auto stored = parameters.settingsFor(installed.id);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->perWordStartsAtZero);
    const auto size = std::find_if(stored->allParams.begin(), stored->allParams.end(),
                                   [](const PublishedParameter& p) { return p.name == "Size"; });
    ASSERT_NE(size, stored->allParams.end());
    EXPECT_EQ(size->kind, PublishedParameter::ParamKind::percent);

    // The same ids again change nothing, and kinds the user chose are never replaced.
    auto chosen = stored->allParams;
    for (auto& param : chosen) param.kind = PublishedParameter::ParamKind::off;
    // This stands in for the user's own choice: everything is switched off, a kind that neither
    // the file nor the catalogue would suggest for Size.
    parameters.updateSettings(installed.id, chosen, true);
    pop.params = {{{"name", "Size"}, {"kind", "slider"}}};
    // Both the ids and the kind of Size differ from the previous catalogue, so the kinds survive
    // because they are already stored, not because nothing changed.
    communityStore->templates = std::vector{pop, community("other", "Other")};
    picker->communityTemplatesChanged();
    EXPECT_EQ(parameters.settingsFor(installed.id)->allParams, chosen);
}

TEST(TemplatePickerModel, APermissionMessageNamesTheFolderInUse) {
    struct Case {
        const char* name;
        fs::path folder;
        fs::path home;
        std::string command;
    };
    // The home folder is shortened to a tilde only at a path boundary: "/home/annie" begins with
    // "/home/ann" but is left whole. A trailing slash on home makes no difference. Special
    // characters get a backslash, except that a line break needs quotes, since the shell drops a
    // backslash followed by a line break.
    const Case cases[] = {
        {"the default videos folder", "/home/ann/Videos/Motion Templates.localized", "/home/ann",
         "~/Videos/Motion\\ Templates.localized"},
        {"the host's own layout", "/home/ann/Movies/Motion Templates.localized", "/home/ann/",
         "~/Movies/Motion\\ Templates.localized"},
        {"a folder outside home, with characters the shell reads", "/srv/team's $HOME/Motion*", "/home/ann",
         "/srv/team\\'s\\ \\$HOME/Motion\\*"},
        {"a sibling of home is no part of it", "/home/annie/Motion", "/home/ann", "/home/annie/Motion"},
        {"a line break is quoted", "/srv/a\nb", "/home/ann", "'/srv/a\nb'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TemplatePickerModel::permissionDeniedMessage(c.folder, c.home),
                  "Permission denied. Run: sudo chown $USER " + c.command);
    }
    EXPECT_EQ(TemplatePickerModel::permissionDeniedMessage("/Users/ann/Movies/Motion Templates.localized", "/Users/ann")
                  .size(),
              77u);
}

TEST(TemplateGrid, ColumnsThatFitAWidth) {
    struct Case {
        double width;
        int columns;
    };
    // Widths sit on both sides of each step: 267 gives one column and 268 two, 405 two and 406
    // three. Each further column costs 138, so a seventh needs 958 and an eighth 1096, which is
    // why 1000 gives seven. Zero width still gives one column.
    const Case cases[] = {{0, 1}, {129, 1}, {267, 1}, {268, 2}, {405, 2}, {406, 3}, {1000, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(templateGridColumnCount(c.width), c.columns);
    }
}

}  // namespace
}  // namespace vantrel
