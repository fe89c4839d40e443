/*
 * Drives a real LumethBrowserView over a local catalogue in a temporary folder and over a fake
 * community repository, and checks what the user would see. The fixture builds the view, and each
 * test then changes the catalogue, the fake or the widgets and runs the event loops until the view
 * has rebuilt. Two loops matter: Qt's own events carry timers and clicks, while the main queue
 * carries the completion of a fetch. A rebuild may replace the cards, so a test that goes on after
 * one looks its cards up by name again. The fixture must outlive the view, which holds its
 * catalogue and a factory that points back at it.
 */
#include "Lumeth/Plugin/Library/Views/LumethBrowserView.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "Lumeth/Plugin/Community/QVCommunityClient.hpp"
#include "Lumeth/Plugin/Library/LumethLocalCatalog.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Media/ImageDecoder.hpp"
#include "Platform/UI/Screenshot.hpp"
#include "VantrelKit/UI/QVInlineRenameField.hpp"
#include "tests/Support/FakeCommunityRepository.hpp"
#include "tests/Support/QtTestApplication.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

// The names come in the order of view.cards(), so comparing them with a list checks the order of
// sections and cards as well as which entries passed the filters.
std::vector<std::string> cardNames(const LumethBrowserView& view) {
    std::vector<std::string> names;
    for (const auto* card : view.cards()) names.push_back(card->item().name);
    return names;
}

// Returns the first match, or null when no card has the name. The null lets a pumpUntil predicate
// wait for a card that has not been built yet.
LumethCard* cardNamed(const LumethBrowserView& view, const std::string& name) {
    for (auto* card : view.cards()) {
        if (card->item().name == name) return card;
    }
    return nullptr;
}

// A small JPEG of one colour.
std::string jpegOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    DecodedImage image;
    image.width = 32;
    image.height = 18;
    // 576 pixels of four bytes each, with full alpha, give the 2304 bytes that a 32 by 18 RGBA
    // image needs.
    for (int i = 0; i < 32 * 18; ++i) image.rgba.insert(image.rgba.end(), {red, green, blue, 255});
    return *encodeJPEG(image, 0.9);
}

// Runs Qt's events and the main queue until the predicate holds (or five seconds pass).
bool pumpUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    // The steady clock keeps the deadline right even if the system time is changed during a test.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents();
        // processEvents leaves deferred deletions alone when no event loop is running, so widgets
        // given to deleteLater would pile up without this call.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        drainMainQueue();
        // The predicate is asked after a round of events, so a condition that already holds still
        // lets one round run.
        if (predicate()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Asks once more after the deadline, for a condition that came true during the last sleep.
    return predicate();
}

void pumpFor(std::chrono::milliseconds duration) {
    // The predicate never holds, so the loops run for the whole duration and the result carries no
    // meaning.
    pumpUntil([] { return false; }, duration);
}

// The order of the members matters: the defaults and the catalogue take their paths from the
// folder, so it is built before them and destroyed after them.
class LumethBrowserViewTest : public ::testing::Test {
protected:
    // Qt allows no widget before the application object exists, so it is asked for here, ahead of
    // every test body.
    LumethBrowserViewTest() { testing::qtTestApplication(); }

    testing::TemporaryFolder folder;
    UserDefaults defaults{"com.vantrel", folder / "config"};
    LumethLocalCatalog catalog{folder / "Shaders", defaults};
    testing::FakeCommunityRepository fake;
    // The listing cache is process-wide per catalogue folder: each test reads a folder of its own.
    std::string catalogFolder = "Shaders" + std::to_string(reinterpret_cast<std::uintptr_t>(this));

    // Gives requested rebuilds time to run. It suits steps whose result is due at once; a fetch is
    // awaited with pumpUntil instead.
    void settle() { pumpFor(std::chrono::milliseconds(30)); }

    // A browser on the fake community.
    std::unique_ptr<LumethBrowserView> makeView(int width = 360, int height = 620) {
        // On return the view is visible and has had its first build. Anything that build should
        // list must be in the catalogue before this call.
        auto view = std::make_unique<LumethBrowserView>(catalog);
        // The factory captures the fixture, so it must not be called once the test is over. The
        // tests keep the view in a local variable, which goes first.
        view->setClientFactory([this] {
            return QVCommunityClient::make({fake.owner(), fake.repo(), "main", catalogFolder, fake.apiBase(), fake.rawBase()},
                                           [] { return std::optional<std::string>(); });
        });
        view->resize(width, height);
        // A hidden view skips its builds, so it has to be shown before settle() can produce the
        // first one.
        view->show();
        settle();
        return view;
    }

    // Puts an entry at folder/id/name/, for example Shaders123/wave/Wave/metadata.json. A second
    // call with the same id and name writes to the same path, which is how a test publishes a
    // newer version.
    void putCommunityEntry(const std::string& id, const std::string& name, int version, nlohmann::json metadata = {},
                           std::map<std::string, std::string> files = {}) {
        // Metadata left at its default is a JSON null, and assigning by key turns it into an
        // object. These three assignments also replace any such keys passed in by the caller.
        metadata["name"] = name;
        metadata["author"] = "Bo";
        metadata["version"] = version;
        const std::string base = catalogFolder + "/" + id + "/" + name + "/";
        fake.putFile("main", base + "metadata.json", metadata.dump());
        for (const auto& [file, bytes] : files) fake.putFile("main", base + file, bytes);
    }
};

TEST_F(LumethBrowserViewTest, ShowsSectionsAndFiltersThem) {
    // Saved before the view exists, so that the first build already lists it.
    catalog.saveShaderNamed("Soft Glow", "Ann", {{"Image", "// #template filter\n"}}, std::nullopt);
    auto view = makeView();
    // The four built-in entries come first and the saved one follows in its own section.
    EXPECT_EQ(cardNames(*view), (std::vector<std::string>{"Plasma", "Frame", "Magic Move", "Color Transform", "Soft Glow"}));
    EXPECT_EQ(view->sectionTitles(), (std::vector<QString>{"Vantrel", "Custom"}));

    // Upper case finds "Soft Glow", so the search ignores case. The section "Vantrel" goes away
    // with its last card.
    view->searchField().setText("GLOW");
    settle();
    EXPECT_EQ(cardNames(*view), (std::vector<std::string>{"Soft Glow"}));
    EXPECT_EQ(view->sectionTitles(), (std::vector<QString>{"Custom"}));
    // The search is emptied first, so that the pill alone decides what is shown.
    view->searchField().setText("");
    view->pill(3).setChecked(true);  // layout
    settle();
    EXPECT_EQ(cardNames(*view), (std::vector<std::string>{"Frame", "Magic Move"}));
    view->pill(3).setChecked(false);
    settle();

    // The star shows while the card is hovered; using it makes the entry a favourite.
    auto* frame = cardNamed(*view, "Frame");
    // isHidden() reports the button's own flag, whereas isVisible() would also depend on its
    // parents being shown.
    EXPECT_TRUE(frame->favoriteButton().isHidden());
    frame->setHovered(true);
    frame->favoriteButton().click();
    settle();
    EXPECT_TRUE(catalog.isFavorite("builtin.frame"));
    // With one starred entry, the toggle leaves a single card out of five.
    view->favoritesToggle().click();
    settle();
    EXPECT_EQ(cardNames(*view), (std::vector<std::string>{"Frame"}));
    EXPECT_FALSE(cardNamed(*view, "Frame")->favoriteButton().isHidden());  // a favourite's star always shows

    // The favourites toggle is still on here. The query matches no name, so the label for an empty
    // result has to appear.
    view->searchField().setText("nothing like this");
    settle();
    EXPECT_TRUE(view->cards().empty());
    EXPECT_FALSE(view->emptyLabel().isHidden());
    EXPECT_EQ(view->emptyLabel().text(), "No matching shaders");
}

TEST_F(LumethBrowserViewTest, ReturnAndEscapeEndTheSearchAndKeepItsText) {
    auto view = makeView();
    // Both keys must give up the focus and leave the text in force, so they share one body.
    for (const auto key : {Qt::Key_Return, Qt::Key_Escape}) {
        // Qt gives the keyboard focus to widgets of the active window, so hasFocus() would fail
        // without this.
        view->activateWindow();
        view->searchField().setFocus();
        ASSERT_TRUE(view->searchField().hasFocus());
        QTest::keyClicks(&view->searchField(), "mag");
        QTest::keyClick(&view->searchField(), key);
        EXPECT_FALSE(view->searchField().hasFocus());
        settle();
        // The card list is still filtered by "mag", which shows that the key did not clear the
        // query.
        EXPECT_EQ(cardNames(*view), (std::vector<std::string>{"Magic Move"}));
        // Without this the second round would type after the first text and search for "magmag".
        view->searchField().clear();
    }
    // Tabbing through the panel never lands in the search field.
    EXPECT_EQ(view->searchField().focusPolicy(), Qt::ClickFocus);
}

TEST_F(LumethBrowserViewTest, CoalescesRebuildRequestsAndSkipsUnchangedContent) {
    auto view = makeView();
    // Showing the view and settling must have cost exactly one build. The later counts are
    // relative to this one.
    const int built = view->buildCount();
    EXPECT_EQ(built, 1);
    // A wider or narrower document only rebuilds when the width changes in whole points.
    view->refreshLocal();
    settle();
    EXPECT_EQ(view->buildCount(), built + 1);
    // Setting the query to the value it already has, together with a change of height alone, must
    // leave the count where it was.
    view->model().setQuery("");
    view->resize(view->width(), view->height() + 40);  // same width: the signature stays
    settle();
    EXPECT_EQ(view->buildCount(), built + 1);

    // Three reloads in quick succession give one build, 0.35 s after the first. The fetch's own
    // completion is held back here (the main queue is not run), so only the timer builds.
    const auto start = std::chrono::steady_clock::now();
    view->reload();
    view->reload();
    view->reload();
    // Unlike pumpUntil, this does not drain the main queue. Using settle() here would let the
    // fetch's completion in, and its build would hide the one made by the timer.
    const auto runQtFor = [](std::chrono::milliseconds duration) {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) QCoreApplication::processEvents();
    };
    // 250 ms is short of the 350 ms delay, so none of the three reloads may have built yet.
    runQtFor(std::chrono::milliseconds(250));
    EXPECT_EQ(view->buildCount(), built + 1);
    // Waits in steps of 10 ms, up to about three seconds, and stops at the first build. A slow
    // machine therefore does not fail the test.
    for (int i = 0; i < 300 && view->buildCount() == built + 1; ++i) runQtFor(std::chrono::milliseconds(10));
    EXPECT_EQ(view->buildCount(), built + 2);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(350));
    ASSERT_NE(view->loadingRow(), nullptr);  // the fetch is still under way

    // The fetch's completion asks for a build at once: the listing replaces the loading row.
    ASSERT_TRUE(pumpUntil([&] { return view->loadingRow() == nullptr; }));
}

TEST_F(LumethBrowserViewTest, WaitsForARenameAndForTheViewToShow) {
    catalog.saveShaderNamed("Mine", "", {{"Image", "// #template filter\n"}}, std::nullopt);
    auto view = makeView();
    auto* mine = cardNamed(*view, "Mine");
    ASSERT_NE(mine, nullptr);
    // From here until the rename ends, a rebuild would take away the field being edited, so
    // requests have to wait.
    mine->beginRename();
    const int built = view->buildCount();
    // "i" occurs in "Magic Move" and "Mine" but in no other name, which gives the result expected
    // after the rename.
    view->searchField().setText("i");
    settle();
    EXPECT_EQ(view->buildCount(), built);  // not while the name is being edited
    QTest::keyClick(&mine->nameField(), Qt::Key_Escape);  // ends the rename, with the name unchanged
    // The request held back during the rename now yields one build, without any new change to the
    // view.
    ASSERT_TRUE(pumpUntil([&] { return view->buildCount() == built + 1; }));
    EXPECT_EQ(cardNames(*view), (std::vector<std::string>{"Magic Move", "Mine"}));

    // Ending a rename with nothing pending asks for no build.
    cardNamed(*view, "Mine")->beginRename();
    settle();
    QTest::keyClick(&cardNamed(*view, "Mine")->nameField(), Qt::Key_Return);
    settle();
    EXPECT_EQ(view->buildCount(), built + 1);
    EXPECT_FALSE(view->rebuildScheduled());

    view->hide();
    // Changes the filter while the view is hidden. The build is not lost: showing the view makes
    // up for it with a single one.
    view->searchField().setText("");
    settle();
    EXPECT_EQ(view->buildCount(), built + 1);  // hidden: skipped
    view->show();
    ASSERT_TRUE(pumpUntil([&] { return view->buildCount() == built + 2; }));
    // The four built-in entries and "Mine", now that the query is empty.
    EXPECT_EQ(view->cards().size(), 5u);
}

TEST_F(LumethBrowserViewTest, ListsTheCommunityWithPreviewsAndInstallsADownload) {
    // Wave has a preview and an image to install, Tone is told apart by its grading flag alone,
    // and Bare has a category nobody knows.
    putCommunityEntry("wave", "Wave", 1, {{"category", "filter"}, {"preview", "preview.jpg"}},
                      {{"image.glsl", "// #template filter\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(1); }\n"},
                       {"preview.jpg", jpegOf(0, 200, 0)}});
    // The flag is the string "true" and not a JSON boolean, and it must still count.
    putCommunityEntry("tone", "Tone", 1, {{"grading", "true"}});
    putCommunityEntry("bare", "Bare", 1, {{"category", "unheard-of"}});
    auto view = makeView();
    view->reload();
    // Waits for the loading row to go as well, so that the fetch is finished before the filters
    // are tried.
    ASSERT_TRUE(pumpUntil([&] { return cardNamed(*view, "Wave") && !view->loadingRow(); }));

    // Categories and grading from the metadata: the grading tool passes the colour pill.
    EXPECT_EQ(LumethNormalizedCategory(cardNamed(*view, "Bare")->item().category), "generator");
    view->pill(4).setChecked(true);
    settle();
    EXPECT_EQ(cardNames(*view), (std::vector<std::string>{"Color Transform", "Tone"}));
    view->pill(4).setChecked(false);
    settle();

    // Only an entry with a preview address gets a preview; it reaches the card when it arrives.
    ASSERT_TRUE(pumpUntil([&] { return cardNamed(*view, "Wave")->shownThumbnail() != nullptr; }));
    EXPECT_EQ(view->communityThumbnails().size(), 1u);
    const auto& preview = *cardNamed(*view, "Wave")->shownThumbnail();
    // Index 1 is the green byte of the first pixel. JPEG loses some precision, hence the tolerance
    // of 8 around 200.
    EXPECT_NEAR(preview.rgba[1], 200, 8);
    EXPECT_EQ(cardNamed(*view, "Tone")->shownThumbnail(), nullptr);

    // A click on an entry that is not installed selects nothing and downloads it.
    std::vector<std::string> selected;
    // Records the selected ids, so that the first click can be shown to select nothing and the
    // second to select "wave".
    view->onSelectEntry = [&](const LumethCatalogEntry& entry) { selected.push_back(entry.entryID); };
    auto* wave = cardNamed(*view, "Wave");
    EXPECT_EQ(wave->item().kind, LumethBrowserItemKind::community);
    QTest::mouseClick(wave, Qt::LeftButton, {}, QPoint(20, 20));
    // The same name moves from the community kind to the installed kind, so waiting for the name
    // alone would end at once.
    ASSERT_TRUE(pumpUntil([&] {
        auto* card = cardNamed(*view, "Wave");
        return card && card->item().kind == LumethBrowserItemKind::installed;
    }));
    EXPECT_TRUE(selected.empty());
    EXPECT_EQ(catalog.installedVersionForID("wave"), 1);
    // The installed card keeps the library's own preview, the downloaded file.
    ASSERT_NE(cardNamed(*view, "Wave")->shownThumbnail(), nullptr);
    QTest::mouseClick(cardNamed(*view, "Wave"), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(selected, (std::vector<std::string>{"wave"}));

    // A newer version in the catalogue marks the installed entry for update.
    putCommunityEntry("wave", "Wave", 2, {{"category", "filter"}, {"preview", "preview.jpg"}});
    view->refreshButton().click();
    ASSERT_TRUE(pumpUntil([&] {
        auto* card = cardNamed(*view, "Wave");
        // The update mark comes from comparing the listed version 2 with the installed version 1.
        return card && card->item().updateAvailable && !view->loadingRow();
    }));
    auto* updatable = cardNamed(*view, "Wave");
    // An installed card has this button when an update is available, and hovering shows it.
    ASSERT_NE(updatable->downloadButton(), nullptr);
    updatable->setHovered(true);
    EXPECT_FALSE(updatable->downloadButton()->isHidden());
    updatable->downloadButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return catalog.installedVersionForID("wave") == 2; }));
}

TEST_F(LumethBrowserViewTest, ADownloadThatCannotBeInstalledSaysWhy) {
    // The user's own entry sits in the folder the download would install into.
    const auto own = catalog.saveShaderNamed("Mine", "", {{"Image", "// #template filter\n"}}, std::nullopt).entry;
    ASSERT_TRUE(own);
    // The community id is the user's own entry id, so both claim the same folder.
    putCommunityEntry(own->entryID, "Clash", 1, {}, {{"image.glsl", "// #template filter\n"}});
    auto view = makeView();
    view->reload();
    ASSERT_TRUE(pumpUntil([&] { return cardNamed(*view, "Clash") && !view->loadingRow(); }));
    // Makes sure that the notice awaited below comes from this download.
    EXPECT_TRUE(view->notice().isHidden());
    cardNamed(*view, "Clash")->downloadButton()->click();
    ASSERT_TRUE(pumpUntil([&] { return !view->notice().isHidden(); }));
    const std::string notice = view->notice().text().toStdString();
    // The text uses curly quotation marks, written as escapes. The whole notice is printed on
    // failure.
    EXPECT_NE(notice.find("Couldn't install \u201cClash\u201d"), std::string::npos) << notice;
    EXPECT_NE(notice.find("was kept"), std::string::npos) << notice;
    // Reads the folder back from disk: still "Mine", so the download has overwritten nothing.
    EXPECT_EQ(catalog.entryAtDirectory(own->folderPath)->name, "Mine");
    // The next refresh clears it.
    view->refreshButton().click();
    // Checked without running any events, so the notice must go during the click itself.
    EXPECT_TRUE(view->notice().isHidden());
}

// An index entry may list a member that is no file name, or only such members, or a file that is
// gone: the good members are used, and what cannot be installed is said in the notice.
TEST_F(LumethBrowserViewTest, DownloadsOfOddIndexEntriesInstallOrSayWhy) {
    // The image of Odd is the only shader file put in the repository. Gone names one that does not
    // exist.
    fake.putFile("main", catalogFolder + "/odd/Odd/image.glsl", "// #template filter\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(1); }\n");
    // Odd mixes a good name with the number 3, Bare has a number and a null but no name, and Gone
    // has a proper name without a file behind it.
    const nlohmann::json index = {
        {"entries",
         {{{"uuid", "odd"}, {"folder", "Odd"}, {"metadata", {{"name", "Odd"}}}, {"files", {"image.glsl", 3}}},
          {{"uuid", "bare"}, {"folder", "Bare"}, {"metadata", {{"name", "Bare"}}}, {"files", {3, nullptr}}},
          {{"uuid", "gone"}, {"folder", "Gone"}, {"metadata", {{"name", "Gone"}}}, {"files", {"image.glsl"}}}}}};
    fake.putFile("main", catalogFolder + "/index.json", index.dump());
    auto view = makeView();
    view->reload();
    ASSERT_TRUE(pumpUntil([&] { return cardNamed(*view, "Gone") && !view->loadingRow(); }));

    cardNamed(*view, "Odd")->downloadButton()->click();
    // The metadata gives no version, and the entry is installed as version 1.
    ASSERT_TRUE(pumpUntil([&] { return catalog.installedVersionForID("odd") == 1; }));
    // The member that is no name is passed over without a word, because the rest could be
    // installed.
    EXPECT_TRUE(view->notice().isHidden());

    // Bare's message is known in full. Gone's ends in the reason for the failed download, so just
    // its beginning is compared.
    const struct {
        const char* name;
        std::string notice;
    } refused[] = {
        {"Bare", "Couldn't install \u201cBare\u201d: The community catalogue lists no files for this shader."},
        {"Gone", "Couldn't install \u201cGone\u201d: "},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        // Clears the notice of the round before. Otherwise the wait below would end at once on the
        // old text.
        view->refreshButton().click();
        ASSERT_TRUE(pumpUntil([&] { return cardNamed(*view, c.name) && !view->loadingRow(); }));
        cardNamed(*view, c.name)->downloadButton()->click();
        ASSERT_TRUE(pumpUntil([&] { return !view->notice().isHidden(); }));
        EXPECT_TRUE(view->notice().text().toStdString().starts_with(c.notice)) << view->notice().text().toStdString();
    }
    // Zero stands for no installed version: a refused download must leave nothing behind.
    EXPECT_EQ(catalog.installedVersionForID("bare"), 0);
    EXPECT_EQ(catalog.installedVersionForID("gone"), 0);
}

// The user copied an entry's folder: starring the copy's card stars that card alone.
TEST_F(LumethBrowserViewTest, StarringACopiedEntryStarsOnlyTheCopy) {
    const auto original = catalog.saveShaderNamed("Glow", "", {{"Image", "// #template filter\n"}}, std::nullopt).entry;
    ASSERT_TRUE(original);
    // The copy holds the same files, so both entries carry the name "Glow" and differ in their
    // folders.
    std::filesystem::copy(original->folderPath, std::filesystem::path(original->folderPath).parent_path() / "Glow copy",
                          std::filesystem::copy_options::recursive);
    auto view = makeView();
    // Keyed by folder name, since the entry name cannot tell the two apart. It reads the view
    // afresh on each call because starring may rebuild the cards.
    const auto glowCards = [&] {
        std::map<std::string, LumethCard*> cards;
        for (auto* card : view->cards()) {
            // Built-in and community cards may have no local entry, so this is tested before the
            // path is read.
            if (card->item().localEntry && card->item().name == "Glow") {
                cards[std::filesystem::path(card->item().localEntry->folderPath).filename().string()] = card;
            }
        }
        return cards;
    };
    ASSERT_EQ(glowCards().size(), 2u);
    glowCards().at("Glow copy")->favoriteButton().click();
    // The size is tested first because at() throws while the copy's card is missing.
    ASSERT_TRUE(pumpUntil([&] { return glowCards().size() == 2 && glowCards().at("Glow copy")->favorite(); }));
    // The original's folder is named after its entry id, which makes the id the key here.
    EXPECT_FALSE(glowCards().at(original->entryID)->favorite());
    EXPECT_FALSE(catalog.isFavorite(original->entryID));
}

TEST_F(LumethBrowserViewTest, AFailedFetchShowsNoMessageAndKeepsInstalledEntries) {
    catalog.installCommunityID("kept", "Kept", "Bo", 1, {{"Image", "// #template filter\n"}}, std::nullopt);
    // Both ways to a listing fail: the repository tree here and the index file in the next line.
    fake.script("GET", "/api/repos/maker/community/git/trees/main", 500, "down", 5);
    fake.script("GET", "/raw/maker/community/main/" + catalogFolder + "/index.json", 500, "down", 5);
    // Before anything was built, a reload shows the first-load indicator; the first build hides it.
    auto view = std::make_unique<LumethBrowserView>(catalog);
    view->setClientFactory([this] {
        return QVCommunityClient::make({fake.owner(), fake.repo(), "main", catalogFolder, fake.apiBase(), fake.rawBase()},
                                       [] { return std::optional<std::string>(); });
    });
    view->resize(360, 620);
    view->reload();
    EXPECT_FALSE(view->initialLoader().isHidden());
    view->show();
    // Waits for the failed fetch to end too, not just for the first build.
    ASSERT_TRUE(pumpUntil([&] { return view->buildCount() >= 1 && !view->loadingRow(); }));
    EXPECT_TRUE(view->initialLoader().isHidden());
    auto* kept = cardNamed(*view, "Kept");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->item().kind, LumethBrowserItemKind::installed);
    // Without a listing there is no newer version to compare with, so no update may be offered.
    EXPECT_FALSE(kept->item().updateAvailable);
    EXPECT_TRUE(view->emptyLabel().isHidden());
}

TEST_F(LumethBrowserViewTest, CardRequestsReachTheCallbacksWithTheLibraryEntry) {
    const auto own = catalog.saveShaderNamed("Mine", "", {{"Image", "// #template filter\n"}}, std::nullopt).entry;
    auto view = makeView();
    std::vector<std::string> calls;
    view->onPublishEntry = [&](const LumethCatalogEntry& entry) { calls.push_back("publish " + entry.name); };
    view->onDeleteEntry = [&](const LumethCatalogEntry& entry) { calls.push_back("delete " + entry.name); };
    // Receives the entry as it still is, with the old name, and the new name separately.
    view->onRenameEntry = [&](const LumethCatalogEntry& entry, const std::string& name) {
        calls.push_back("rename " + entry.name + " to " + name);
    };
    auto* mine = cardNamed(*view, "Mine");
    mine->setHovered(true);
    mine->publishButton()->click();
    // A double click in the middle of the name starts the rename.
    QTest::mouseDClick(mine, Qt::LeftButton, {}, mine->nameField().geometry().center());
    settle();
    ASSERT_TRUE(mine->renaming());
    mine->nameField().selectAll();
    QTest::keyClicks(&mine->nameField(), "  Yours ");
    QTest::keyClick(&mine->nameField(), Qt::Key_Return);
    settle();
    // "  Yours " is typed with spaces around it, and the callback gets "Yours".
    EXPECT_EQ(calls, (std::vector<std::string>{"publish Mine", "rename Mine to Yours"}));
    EXPECT_EQ(mine->nameField().text(), "  Yours ");  // until the owner rebuilds

    // Deleting one's own entry asks first.
    calls.clear();
    mine->deleteButton()->click();
    // The click returns while the menu is still open, so it can be found as the active popup and
    // nothing has been deleted yet.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(calls.empty());
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text().toStdString(), "Delete \u201cMine\u201d");
    // Triggering the action from code does not close the menu, so close() follows.
    menu->actions()[0]->trigger();
    menu->close();
    settle();
    EXPECT_EQ(calls, (std::vector<std::string>{"delete Mine"}));
}

TEST_F(LumethBrowserViewTest, Screenshot) {
    catalog.saveShaderNamed("Soft Glow", "Ann Example", {{"Image", "// #template filter\n"}}, std::nullopt);
    catalog.saveShaderNamed("Warm Grade", "", {{"Image", "// #template color-transform\n"}}, std::nullopt);
    auto thumbnail = std::make_shared<DecodedImage>();
    thumbnail->width = 64;
    thumbnail->height = 36;
    for (std::uint32_t y = 0; y < 36; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            // The largest values are 63 * 4 = 252 and 35 * 7 = 245, and blue falls from 200 to 74,
            // so each channel fits in a byte.
            thumbnail->rgba.insert(thumbnail->rgba.end(),
                                   {std::uint8_t(x * 4), std::uint8_t(y * 7), std::uint8_t(200 - x * 2), 255});
        }
    }
    // Set through a static method and not through this fixture's catalogue, unlike the favourite
    // below.
    LumethLocalCatalog::setBuiltinThumbnail(thumbnail, "Plasma");
    catalog.toggleFavorite("builtin.frame");
    putCommunityEntry("wave", "Wave", 1, {{"category", "transition"}});
    auto view = makeView(360, 560);
    view->reload();
    ASSERT_TRUE(pumpUntil([&] { return cardNamed(*view, "Wave") && !view->loadingRow(); }));
    // Hovering puts the buttons of one card into the picture.
    cardNamed(*view, "Soft Glow")->setHovered(true);
    settle();
    // Nothing is compared with an earlier image: the test passes when the file could be written.
    ASSERT_TRUE(Screenshot::save(*view, Screenshot::directory() / "LumethShaderBrowser.png"));
}

}  // namespace
}  // namespace vantrel
