// The template picker's widgets offscreen: cards and their buttons, the grid, the picker's toolbar,
// sections, import tile and drop, a community card's preview from a local server, and the
// missing-media dialog.
#include "Vantrel_Quen_FCP/Views/Templates/CaptionTemplatePicker.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "Platform/UI/DropDelivery.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Templates/Community/CommunityTemplateStore.hpp"
#include "Vantrel_Quen_FCP/Templates/CustomTemplateStore.hpp"
#include "Vantrel_Quen_FCP/Templates/InstalledTemplateVersions.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplateFavorites.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/CaptionTemplateCard.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/CommunityTemplateCard.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/FontFieldControl.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/MissingMediaModal.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/ParamControl.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/TemplateGrid.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/TemplateParamsPanel.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/TemplateThumbnailBlock.hpp"
#include "tests/Support/LocalHttpServer.hpp"
#include "tests/Support/QtTestApplication.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Support/TinyGif.hpp"
#include "tests/Vantrel_Quen_FCP/OzmlFixtures.hpp"
#include "tests/Vantrel_Quen_FCP/Templates/Community/FakeTemplateCommunityRepository.hpp"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <fstream>
#include <map>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// Runs the picker, its grid, cards and dialogs against temporary folders and local HTTP servers.
// Most tests build a Picker, which wires real stores, a community store, an audio model and the
// view together and starts with three templates. A test acts on the view with mouse events and
// reads the result from the view, the model or the stores. Community work comes back through the
// main queue, so those tests pump it with runMainQueueUntil(). Sections rebuild their cards after
// changes, so card pointers have to be fetched again.
CaptionTemplate entry(std::string id, std::string name, bool custom = false) {
    CaptionTemplate made;
    made.id = std::move(id);
    made.name = std::move(name);
    made.uid = made.id;
    made.isCustom = custom;
    return made;
}

// The order of members is a rule here. The data folder is set before the stores are built, and the
// stores come before the community store and the view, which hold plain pointers to them.
// Destruction runs in reverse, so the view goes first, then the model and the community store, and
// the temporary folder last.
struct Picker {
    testing::TemporaryFolder folder;
    testing::ScopedEnvironment data{"XDG_DATA_HOME", (folder / "data").string()};
    TemplateFolders folders{folder / "Motion Templates.localized", std::nullopt};
    CustomTemplateStore customs;
    TemplatePublishedParamsStore parameters;
    TemplateFavorites favorites;
    InstalledTemplateVersions versions;
    std::unique_ptr<CommunityTemplateStore> community;
    std::shared_ptr<AudioModel> model;
    std::unique_ptr<CaptionTemplatePicker> view;
    std::vector<std::string> removed;

    // The community repository at `repository` (by default an address where nothing answers); the
    // picker is shown, and so lists the catalogue, unless the test shows it itself.
    explicit Picker(const std::string& repository = "http://127.0.0.1:9", bool show = true) {
        // A QApplication must exist before the first widget is created.
        testing::qtTestApplication();
        CommunityTemplateStore::Environment communityEnvironment;
        // Both base addresses point at one server, so API listings and raw file downloads can be
        // answered by the same local instance.
        communityEnvironment.repository.apiBaseURL = repository;
        communityEnvironment.repository.rawBaseURL = repository + "/raw";
        communityEnvironment.repository.owner = "own";
        communityEnvironment.repository.name = "repo";
        communityEnvironment.http = std::make_shared<HttpClient>();
        communityEnvironment.titlesFolder = folders.makerFolder();
        communityEnvironment.parameters = &parameters;
        communityEnvironment.versions = &versions;
        // Posts results to the main queue. They arrive only while a test is running that queue, so
        // waiting by other means would never see them.
        communityEnvironment.onMain = [](std::function<void()> work) { DispatchQueue::main().async(std::move(work)); };
        community = std::make_unique<CommunityTemplateStore>(std::move(communityEnvironment));
        AudioModel::Environment modelEnvironment;
        modelEnvironment.folders = folders;
        modelEnvironment.customTemplates = &customs;
        modelEnvironment.parameterStore = &parameters;
        model = AudioModel::create(modelEnvironment);
        // Gives two cards to the maker section, the basic title and alpha, and one to the custom
        // section. The import tile is not in this list; the view adds it.
        model->captionTemplates = std::vector{CaptionTemplate::basicTitle(), entry("a", "alpha"),
                                              entry("custom:b", "Bravo", true)};
        TemplatePickerModel::Environment environment;
        environment.favorites = &favorites;
        environment.parameters = &parameters;
        environment.community = community.get();
        environment.folders = folders;
        // Runs the work and its completion before returning, so an import is finished when the
        // click or drop that started it returns.
        environment.runInBackground = [](std::function<void()> work, std::function<void()> done) {
            work();
            done();
        };
        view = std::make_unique<CaptionTemplatePicker>(
            model, environment, false, [this](const CaptionTemplate& t) { removed.push_back(t.id); }, nullptr);
        view->resize(640, 420);
        if (show) {
            view->show();
        }
    }

    // Call this after a listing has begun, by showing the picker or clicking refresh; with none
    // running it returns at once. The ASSERT leaves this helper on a timeout, not the calling
    // test.
    void waitForListing() {
        ASSERT_TRUE(runMainQueueUntil([&] { return !community->isLoading.get(); }, std::chrono::seconds(20)));
    }

    template <typename Card>
    std::vector<Card*> cards(TemplateSection* section) const {
        std::vector<Card*> found;
        for (QWidget* cell : section->grid()->cells()) {
            if (auto* card = dynamic_cast<Card*>(cell)) {
                found.push_back(card);
            }
        }
        return found;
    }
};

TEST(CaptionTemplatePicker, CardsSelectFavouriteAndRemove) {
    Picker picker;
    auto maker = picker.cards<CaptionTemplateCard>(picker.view->makerSection());
    // The community repository does not answer, so both cards come from the model. Alpha is first
    // although the model lists the basic title before it.
    ASSERT_EQ(maker.size(), 2u);
    EXPECT_EQ(maker[0]->templateShown().name, "alpha");
    EXPECT_FALSE(maker[0]->favoriteButton()->isVisible()) << "the star shows under the pointer only";
    // Null rather than hidden: a template that is not custom has no remove button at all.
    EXPECT_EQ(maker[0]->removeButton(), nullptr);

    // Clicks near the corner so that the press lands on the card and not on one of its buttons.
    QTest::mouseClick(maker[0], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(picker.model->selectedTemplate.get().id, "a");
    EXPECT_EQ(picker.view->parametersPanel()->templateID(), "a");  // the column beside shows its values
    maker = picker.cards<CaptionTemplateCard>(picker.view->makerSection());  // rebuilt
    // Stands in for the pointer. The star has to be visible before it is clicked.
    maker[0]->setHovered(true);
    ASSERT_TRUE(maker[0]->favoriteButton()->isVisible());
    QTest::mouseClick(maker[0]->favoriteButton(), Qt::LeftButton);
    EXPECT_TRUE(picker.favorites.ids.get().contains("a"));
    QApplication::processEvents();  // the old cards go
    maker = picker.cards<CaptionTemplateCard>(picker.view->makerSection());
    // This card is new and has not been hovered, so the star is visible because of the favourite
    // alone.
    EXPECT_TRUE(maker[0]->favoriteButton()->isVisible()) << "a favourite's star stays";

    auto custom = picker.cards<CaptionTemplateCard>(picker.view->customSection());
    ASSERT_EQ(custom.size(), 1u);
    custom[0]->setHovered(true);
    ASSERT_NE(custom[0]->removeButton(), nullptr);
    QTest::mouseClick(custom[0]->removeButton(), Qt::LeftButton);
    EXPECT_EQ(picker.removed, std::vector<std::string>{"custom:b"});
    // The same card still works after its remove button was clicked, since the picker leaves the
    // removal to its callback. Publishing likewise only puts the template in the model for a
    // dialog to pick up.
    QTest::mouseClick(custom[0]->publishOrUpdateButton(), Qt::LeftButton);
    EXPECT_EQ(picker.model->publishModalTemplate.get()->id, "custom:b");
    // The custom section ends with the import tile.
    EXPECT_NE(dynamic_cast<MotiDropTarget*>(picker.view->customSection()->grid()->cells().back()), nullptr);
}

TEST(CaptionTemplatePicker, ToolbarTogglesAndNotices) {
    Picker picker;
    EXPECT_TRUE(picker.view->perWordToggle()->isVisible());
    EXPECT_FALSE(picker.view->srtHint()->isVisible());
    // Hiding the per-word switch brings up the hint in its place; the two are never visible
    // together here.
    picker.view->setHidePerWord(true);
    EXPECT_FALSE(picker.view->perWordToggle()->isVisible());
    EXPECT_TRUE(picker.view->srtHint()->isVisible());

    QTest::mouseClick(picker.view->favoritesToggle(), Qt::LeftButton);
    EXPECT_TRUE(picker.view->rules().showFavoritesOnly.get());
    // Nothing has been marked as a favourite in this test, so the filter leaves the section
    // without cards, the basic title included.
    EXPECT_TRUE(picker.cards<CaptionTemplateCard>(picker.view->makerSection()).empty());

    EXPECT_FALSE(picker.view->restartNotice()->isVisible());
    picker.community->needsFCPRestart = true;
    EXPECT_TRUE(picker.view->restartNotice()->isVisible());

    EXPECT_FALSE(picker.view->resetButton()->isVisible());
    // Even a default value under an arbitrary key counts as a setting of the selected template,
    // which is enough to offer the reset. Clicking the button clears it, and the button hides
    // again.
    picker.parameters.setValue({}, "x", picker.model->selectedTemplate.get().id);
    EXPECT_TRUE(picker.view->resetButton()->isVisible());
    QTest::mouseClick(picker.view->resetButton(), Qt::LeftButton);
    EXPECT_FALSE(picker.view->resetButton()->isVisible());

    // The message is set on the rules object and not on the label, so this checks the path from a
    // failed download to the visible text.
    picker.view->rules().downloadError = "Couldn't read the template file.";
    EXPECT_TRUE(picker.view->errorLabel()->isVisible());
    EXPECT_TRUE(picker.view->errorLabel()->text().contains("Couldn't read the template file."));
}

TEST(CaptionTemplatePicker, ARefreshNeverWaitsForAnUpdateDownloadAndUpdatesOnce) {
    testing::FakeTemplateCommunityRepository fake;
    const std::string api = "/repos/own/repo/contents/Captions";
    const std::string moti = "/raw/own/repo/main/Captions/pop/Sub/Pop.moti";
    // Holds back the answer for the .moti file until open() is called, so the test decides how
    // long the download hangs.
    auto slowFile = std::make_shared<testing::FakeTemplateCommunityRepository::Gate>(std::chrono::seconds(10));
    // The catalogue is walked a folder at a time: Captions lists pop, pop lists Sub, and Sub lists
    // the file with its download address. The metadata gives version 2, against the installed
    // version 1.
    fake.answerJSON("GET", api + "?ref=main", nlohmann::json::array({{{"name", "pop"}, {"type", "dir"}}}));
    fake.answerJSON("GET", api + "/pop?ref=main", nlohmann::json::array({{{"name", "Sub"}, {"type", "dir"}}}));
    fake.answerJSON("GET", "/raw/own/repo/main/Captions/pop/Sub/metadata.json",
                    {{"name", "Pop"}, {"id", "pop"}, {"version", 2}});
    fake.answerJSON(
        "GET", api + "/pop/Sub?ref=main",
        nlohmann::json::array({{{"name", "Pop.moti"}, {"type", "file"}, {"download_url", fake.baseURL() + moti}}}));
    fake.answer("GET", moti, {200, "<ozml/>", "application/octet-stream", {}, slowFile});
    // Matches the whole request line, query included, so a listing of Captions is not counted
    // together with the listings below it.
    const auto requests = [&](const std::string& target) {
        const auto lines = fake.requestLines();
        return std::count(lines.begin(), lines.end(), "GET " + target);
    };
    const auto downloads = [&] { return requests(moti); };

    // Not shown yet: showing starts the listing, and the installed copy must be on disk with its
    // version recorded before that.
    Picker picker(fake.baseURL(), false);
    // Version 1 of the template, installed earlier from the catalogue.
    const fs::path installed = picker.folders.makerFolder() / "Pop";
    fs::create_directories(installed);
    // The marker holds the catalogue ID and ties this folder to the template "pop". Together with
    // version 1 it makes the template a candidate for an update.
    std::ofstream(installed / CommunityTemplateStore::kMarkerFileName) << "pop\n";
    std::ofstream(installed / "Pop.moti") << "<ozml/>";
    picker.versions.setVersion(1, "pop");

    picker.view->show();  // lists the catalogue; the update of Pop hangs on its file
    picker.waitForListing();
    // The listing has already finished here, so this waits for the update pass that goes on after
    // it to ask for the file.
    ASSERT_TRUE(runMainQueueUntil([&] { return downloads() == 1; }, std::chrono::seconds(10)));
    QTest::mouseClick(picker.view->refreshButton(), Qt::LeftButton);
    // The gate is still shut, so the click returned while the first download was hanging.
    EXPECT_FALSE(slowFile->isOpen()) << "the refresh waited for the download";
    picker.waitForListing();

    slowFile->open();
    // at() needs an existing entry, which the version set above provides. The value goes from 1 to
    // 2 once the update is installed.
    ASSERT_TRUE(
        runMainQueueUntil([&] { return picker.versions.versions.get().at("pop") == 2; }, std::chrono::seconds(10)));
    // The view uses the community store, so it has to be destroyed first.
    picker.view.reset();
    picker.community.reset();  // waits for both listings' update passes
    // Both listings saw an outdated version while the download was still open, yet the file was
    // requested once. The two listing requests show that the refresh did reach the server.
    EXPECT_EQ(downloads(), 1) << "installed once for its version";
    EXPECT_EQ(requests(api + "?ref=main"), 2);
}

TEST(CaptionTemplatePicker, AFailedCommunityListingSaysSo) {
    testing::FakeTemplateCommunityRepository fake;
    const std::string listing = "/repos/own/repo/contents/Captions?ref=main";
    // A 403 with a JSON body, the form in which GitHub reports a rate limit. The text of its
    // message field has to reach the user.
    fake.answer("GET", listing, {403, R"({"message":"API rate limit exceeded for 127.0.0.1."})"});
    Picker picker(fake.baseURL());
    picker.waitForListing();
    ASSERT_NE(picker.view->communityErrorRow(), nullptr);
    EXPECT_TRUE(picker.view->communityErrorRow()->isVisible());
    EXPECT_TRUE(picker.view->communityErrorMessage()->text().contains("API rate limit exceeded for 127.0.0.1."))
        << picker.view->communityErrorMessage()->text().toStdString();
    QTest::mouseClick(picker.view->communityToggle(), Qt::LeftButton);
    EXPECT_EQ(picker.view->communityErrorRow(), nullptr) << "hidden with the community templates";
    QTest::mouseClick(picker.view->communityToggle(), Qt::LeftButton);
    // The row returns with the toggle alone, so the error outlives being hidden. Hiding destroys
    // the row, which is why it is looked up again each time.
    ASSERT_NE(picker.view->communityErrorRow(), nullptr);

    // An empty catalogue is no error: the message goes with the next listing.
    fake.answerJSON("GET", listing, nlohmann::json::array());
    QTest::mouseClick(picker.view->refreshButton(), Qt::LeftButton);
    picker.waitForListing();
    EXPECT_EQ(picker.view->communityErrorRow(), nullptr);
}

// Downloads from the community cards: a template without its file is refused with a sentence and no
// restart, and a template whose catalogue names kinds its parameters cannot have gets their own.
TEST(CaptionTemplatePicker, CommunityDownloadsInstallOnlyWhatATemplateCanBe) {
    testing::FakeTemplateCommunityRepository fake;
    // The first entry has a valid title file but names dropdown for Position and font for
    // Background Color. The second has only a preview image, so there is nothing to install.
    fake.serveCatalogue(
        {{"bad",
          {{"name", "Bad Params"},
           {"id", "bad"},
           {"params",
            {{{"name", "Position"}, {"kind", "dropdown"}}, {{"name", "Background Color"}, {"kind", "font"}}}}},
          {{"Bad.moti", testing::titleTemplate()}}},
         {"nomoti", {{"name", "No Moti"}, {"id", "nomoti"}}, {{"preview.gif", "GIF89a"}}}});
    Picker picker(fake.baseURL());
    picker.waitForListing();
    // Looks the card up afresh on each call, since a download or listing can rebuild the section.
    // Returns null until a card with that name exists.
    const auto card = [&](const std::string& name) -> CommunityTemplateCard* {
        for (auto* shown : picker.cards<CommunityTemplateCard>(picker.view->makerSection())) {
            if (shown->templateShown().name == name) return shown;
        }
        return nullptr;
    };
    // The end of the listing does not guarantee that the cards are built, so the test waits for
    // both by name.
    ASSERT_TRUE(runMainQueueUntil([&] { return card("No Moti") && card("Bad Params"); }, std::chrono::seconds(10)));

    QTest::mouseClick(card("No Moti")->downloadButton(), Qt::LeftButton);
    ASSERT_TRUE(runMainQueueUntil([&] { return picker.view->errorLabel()->isVisible(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(picker.view->errorLabel()->text().contains("This template has no .moti file."))
        << picker.view->errorLabel()->text().toStdString();
    // A refused download must leave no trace: no restart notice, no recorded version and no
    // folder.
    EXPECT_FALSE(picker.view->restartNotice()->isVisible());
    EXPECT_FALSE(picker.versions.versions.get().contains("nomoti"));
    EXPECT_FALSE(fs::exists(picker.folders.makerFolder() / "No Moti"));

    QTest::mouseClick(card("Bad Params")->downloadButton(), Qt::LeftButton);
    // The recorded version is taken as the sign that the install is complete, and the restart
    // notice is checked after it.
    ASSERT_TRUE(runMainQueueUntil([&] { return picker.versions.versions.get().contains("bad"); }, std::chrono::seconds(10)));
    EXPECT_TRUE(picker.view->restartNotice()->isVisible());
    const std::string installed = CommunityTemplateStore::installedTemplateID("Bad Params");
    const auto& library = picker.model->captionTemplates.get();
    const auto found = std::find_if(library.begin(), library.end(), [&](const CaptionTemplate& t) { return t.id == installed; });
    // The result is dereferenced below, so a template missing from the library ends the test here.
    ASSERT_NE(found, library.end());
    picker.view->rules().select(*found);
    // Selecting a template does not promise that the column has changed by the time the call
    // returns, so its template ID is awaited before its rows are read.
    ASSERT_TRUE(runMainQueueUntil([&] { return picker.view->parametersPanel()->templateID() == installed; },
                                  std::chrono::seconds(10)));
    // The parameters column: Position keeps its point controls; Background Color keeps the kind
    // found in the file and is no font menu.
    std::map<std::string, PublishedParameter::ParamKind> shownKinds;
    for (QWidget* row : picker.view->parametersPanel()->rows()) {
        // A font row for any parameter would mean that the catalogue's wrong kind had been
        // believed.
        EXPECT_EQ(dynamic_cast<FontControlRow*>(row), nullptr);
        if (auto* control = dynamic_cast<ParamControlRow*>(row)) {
            shownKinds[control->control()->param().name] = control->control()->param().kind;
        }
    }
    ASSERT_TRUE(shownKinds.contains("Position"));
    EXPECT_EQ(shownKinds.at("Position"), PublishedParameter::ParamKind::point);
    // Background Color may have no row in the column, because parameters of kind off get none
    // there. Its kind is therefore read from the stored settings.
    const auto stored = picker.parameters.settingsFor(installed);
    ASSERT_TRUE(stored);
    for (const auto& param : stored->allParams) {
        if (param.name == "Background Color") {
            EXPECT_EQ(param.kind, PublishedParameter::ParamKind::off);
        }
    }
}

TEST(CaptionTemplatePicker, ImportTileAndDropImportTitleFiles) {
    Picker picker;
    const fs::path chosen = picker.folder / "imports" / "Lower.moti";
    fs::create_directories(chosen.parent_path());
    std::ofstream(chosen) << "<publishSettings></publishSettings>";
    // Takes the place of the file dialog, so a click on the tile goes straight on with this path.
    picker.view->chooseTemplateFile = [&] { return std::optional(chosen); };
    auto* tile = picker.view->customSection()->grid()->cells().back();
    // Clicks two pixels above the lower edge to show that the tile reacts over its whole height,
    // not just at its label.
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() / 2, tile->height() - 2));
    // The template takes its name from the file name without the extension, and the import also
    // selects it.
    EXPECT_EQ(picker.model->selectedTemplate.get().name, "Lower");

    // The extension is in capitals, so the drop has to compare extensions without regard to case.
    const fs::path dropped = picker.folder / "imports" / "Drop.MOTI";
    std::ofstream(dropped) << "<publishSettings></publishSettings>";
    // Two files are dropped together. The image is not a template and must not keep the title file
    // from being imported.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dropped.string())),
                  QUrl::fromLocalFile(QString::fromStdString((picker.folder / "still.png").string()))});
    deliverDrop(*picker.view, data, picker.view->rect().center());
    QApplication::processEvents();
    EXPECT_EQ(picker.model->selectedTemplate.get().name, "Drop");
}

TEST(TemplateGrid, SharesTheWidthAmongColumns) {
    testing::qtTestApplication();
    struct Case {
        int width;
        int columns;
        int cellWidth;
    };
    // Cells are at least 130 wide with a gap of 8. At 268, two fit exactly: 130 + 8 + 130. At 267
    // they no longer do, so one cell takes the full width. At 412, three fit, since 3 * 130 + 2 *
    // 8 = 406, and the six pixels left over widen each cell to 132.
    const Case cases[] = {{268, 2, 130}, {267, 1, 267}, {412, 3, 132}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        TemplateGrid grid;
        for (int i = 0; i < 4; ++i) {
            grid.addCell(new TemplateThumbnailBlock);
        }
        grid.resize(c.width, 400);
        grid.show();
        EXPECT_EQ(grid.columnCount(), c.columns);
        EXPECT_EQ(grid.cells()[0]->width(), c.cellWidth);
        // With one column the second cell must lie below the first. With more columns the first
        // cell is checked instead and must sit at the top.
        EXPECT_EQ(grid.cells()[c.columns == 1 ? 1 : 0]->y() > 0, c.columns == 1);
    }
}

TEST(CommunityTemplateCard, LoadsItsPreviewAndOffersDownloadOrUpdate) {
    testing::qtTestApplication();
    testing::TemporaryFolder folder;
    testing::writeTinyGif(folder / "preview.gif", 16, 9, std::vector<testing::TinyGifFrame>(5));
    std::ifstream stream(folder / "preview.gif", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string gif((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    testing::LocalHttpServer server;
    // The handler refers to the image by reference. The string is declared before the server and
    // so outlives it.
    server.server().Get("/preview.gif", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(gif, "image/gif");
    });
    server.start();
    CommunityTemplate pop;
    pop.id = "pop";
    pop.name = "Pop";
    pop.previewGifURL = server.baseURL() + "/preview.gif";
    int downloads = 0;
    // The two flags say whether the template is installed and whether it is being installed. With
    // both false the card offers the download.
    CommunityTemplateCard card(pop, false, false, [&] { ++downloads; }, nullptr, std::make_shared<HttpClient>());
    card.resize(160, 110);
    card.show();
    // The preview is fetched over HTTP and delivered through the main queue, so the file has no
    // path until the queue has run.
    ASSERT_TRUE(runMainQueueUntil([&] { return card.previewFile().has_value(); }, std::chrono::seconds(10)));
    const fs::path file = *card.previewFile();
    EXPECT_TRUE(fs::exists(file));
    // The cached file name carries the template ID as a prefix.
    EXPECT_NE(file.filename().string().find("pop-"), std::string::npos);
    card.setHovered(true);
    EXPECT_TRUE(card.thumbnail()->isPlayingPreview());
    card.setHovered(false);
    EXPECT_FALSE(card.thumbnail()->isPlayingPreview());
    // Leaving the card rewinds the preview as well as stopping it, so the next hover starts from
    // the beginning.
    EXPECT_EQ(card.thumbnail()->progress(), 0);
    QTest::mouseClick(card.downloadButton(), Qt::LeftButton);
    EXPECT_EQ(downloads, 1);

    // Installed: an update button under the pointer only; installing: a busy mark, no button.
    int updates = 0;
    CommunityTemplateCard installed(pop, true, false, nullptr, [&] { ++updates; }, nullptr);
    installed.show();
    EXPECT_EQ(installed.downloadButton(), nullptr);
    // Unlike the download button, which is null on an installed card, the update button exists
    // from the start and is merely hidden until the card is hovered.
    EXPECT_FALSE(installed.updateButton()->isVisible());
    installed.setHovered(true);
    QTest::mouseClick(installed.updateButton(), Qt::LeftButton);
    EXPECT_EQ(updates, 1);
    CommunityTemplateCard installing(pop, false, true, nullptr, nullptr, nullptr);
    EXPECT_EQ(installing.downloadButton(), nullptr);
    EXPECT_NE(installing.installingMark(), nullptr);
}

TEST(MissingMediaModal, OffersCancelOrImportWithoutTheImage) {
    testing::qtTestApplication();
    struct Case {
        const char* name;
        std::vector<std::string> missing;
        bool hasList;
    };
    // The list is created only when there are paths to name. The second case has none and must
    // still offer both buttons.
    const Case cases[] = {{"two paths", {"Media/photo 1.png", "Media/gone.png"}, true}, {"no paths", {}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int imports = 0, dismissals = 0;
        MissingMediaModal modal({"id", "/tmp/x/Photo.moti", "Photo", c.missing}, [&] { ++imports; },
                                [&] { ++dismissals; });
        modal.show();
        EXPECT_EQ(modal.missingList() != nullptr, c.hasList);
        // Both buttons are pressed on the same dialog. Importing does not call the dismiss
        // callback, so each counter ends at exactly one.
        QTest::mouseClick(modal.importButton(), Qt::LeftButton);
        QTest::mouseClick(modal.cancelButton(), Qt::LeftButton);
        EXPECT_EQ(imports, 1);
        EXPECT_EQ(dismissals, 1);
        // Searches the labels by the start of their text, so the check does not depend on where
        // the sentence sits or how it ends.
        bool quoted = false;
        for (auto* label : modal.findChildren<QLabel*>()) {
            quoted = quoted || label->text().startsWith("\"Photo\" references media");
        }
        EXPECT_TRUE(quoted);
    }
}

}  // namespace
}  // namespace vantrel
