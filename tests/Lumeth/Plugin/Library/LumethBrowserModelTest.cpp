/*
 * Tests how the shader browser gathers, filters and lays out its cards, and how downloaded
 * community files become shader sections. The fixture works on a real catalog in a temporary
 * folder: tests save or install shaders there, hand listings to the model, and read back sections,
 * the empty text or the signature. The catalog's fingerprint links the two, since the model reads
 * the library again only when that string changes. Layout and download mapping are tested as plain
 * functions without the fixture.
 */
#include "Lumeth/Plugin/Library/LumethBrowserModel.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "Lumeth/Plugin/Community/CommunityEntry.hpp"
#include "Lumeth/Plugin/Library/LumethLocalCatalog.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

// The ID falls back to the name, and it is set before the name is moved out. The fixed author lets
// a test show that searching does not look at authors.
LumethBrowserItem item(std::string name, std::string category, bool grading = false, std::string id = "") {
    LumethBrowserItem result;
    result.entryID = id.empty() ? name : id;
    result.name = std::move(name);
    result.category = std::move(category);
    result.grading = grading;
    result.author = "Zed";
    return result;
}

// Only what a card needs is filled in. The metadata is free text, so category and grading arrive
// as strings that the model has to interpret.
std::shared_ptr<const QVCommunityEntry> listingEntry(std::string id, std::int64_t version,
                                                     std::map<std::string, std::string> metadata = {}) {
    CommunityEntry entry;
    entry.id = id;
    entry.name = "Listed " + id;
    entry.author = "Bo";
    entry.version = version;
    entry.metadata = std::move(metadata);
    return std::make_shared<const QVCommunityEntry>(entry);
}

std::vector<std::string> names(const std::vector<LumethBrowserItem>& items) {
    std::vector<std::string> result;
    for (const auto& i : items) result.push_back(i.name);
    return result;
}

class LumethBrowserModelTest : public ::testing::Test {
protected:
    // Declaration order matters: each of these members is built from the ones above it, and they
    // are destroyed in reverse, so the catalog outlives the model that refers to it.
    testing::TemporaryFolder folder;
    UserDefaults defaults{"com.vantrel", folder / "config"};
    LumethLocalCatalog catalog{folder / "Shaders", defaults};
    LumethBrowserModel model{catalog};

    // Writes a shader whose first line declares its category, with `extra` on the lines after it,
    // and returns the ID the catalog gave it.
    std::string save(const std::string& name, const std::string& category = "filter", const std::string& extra = "") {
        return catalog.saveShaderNamed(name, "", {{"Image", "// #template " + category + "\n" + extra}}, std::nullopt).entry
            ->entryID;
    }
};

TEST(LumethBrowserCategoryTest, NormalisesUnknownCategoriesToGenerator) {
    // Matching is exact, so "Filter" with a capital is as unknown as "sparkle", and an empty
    // category becomes a generator too.
    const std::pair<const char*, const char*> cases[] = {
        {"filter", "filter"}, {"color-transform", "color-transform"}, {"", "generator"},
        {"Filter", "generator"}, {"sparkle", "generator"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(LumethNormalizedCategory(in), out) << in;
}

TEST(LumethBrowserCategoryTest, FindsTheColorSurfaceDirective) {
    // The directive counts only when its comment starts the line, with spaces or tabs allowed
    // around the slashes, and when the word ends there. A letter, digit, underscore, hyphen or
    // colon right after it makes it a different word.
    const std::pair<const char*, bool> cases[] = {
        {"// #color-surface ring=1", true},
        {"  \t//\t#color-surface", true},
        {"void f(){}\n//#color-surface space=oklab\n", true},
        {"// #color-surfaceX", false},
        {"// #color-surface1", false},
        {"// #color-surface_", false},
        {"// #color-surface-x", false},
        {"// #color-surface:", false},
        {"float x; // #color-surface", false},
        {"", false},
    };
    for (const auto& [source, declares] : cases) EXPECT_EQ(LumethSourceDeclaresColorSurface(source), declares) << source;
}

TEST_F(LumethBrowserModelTest, FiltersByCategoryFavouritesAndName) {
    // "Mystery" has no category and so counts as a generator. "Grade Tool" is a filter that is
    // also marked for grading.
    const LumethBrowserItem items[] = {item("Soft Glow", "filter"), item("Grid", "layout"), item("Mystery", ""),
                                       item("Grade Tool", "filter", true)};
    // Pills are positions in the filter row and add up: 0 is generator, 1 filter, 3 layout. Pill 4
    // goes by the grading mark, so it finds "Grade Tool" despite its category. Position 7 does not
    // exist and is ignored, which leaves the list unfiltered. The query is one case-insensitive
    // piece of the name, so "Glow Soft" finds nothing; pills, favourites and query must all agree.
    const struct {
        std::vector<std::size_t> pills;
        bool favoritesOnly;
        std::string query;
        std::vector<std::string> expected;
    } cases[] = {
        {{}, false, "", {"Soft Glow", "Grid", "Mystery", "Grade Tool"}},
        {{1, 3}, false, "", {"Soft Glow", "Grid", "Grade Tool"}},
        {{0}, false, "", {"Mystery"}},
        {{4}, false, "", {"Grade Tool"}},
        {{}, false, "GLOW", {"Soft Glow"}},
        {{}, false, "oft gl", {"Soft Glow"}},
        {{}, false, "Glow Soft", {}},
        {{}, false, "Zed", {}},
        {{}, true, "", {"Grid", "Grade Tool"}},
        {{1}, true, "gr", {"Grade Tool"}},
        {{7}, false, "", {"Soft Glow", "Grid", "Mystery", "Grade Tool"}},
    };
    // Favourites are kept by entry ID in the catalog, so every model made from it below sees them.
    // Here the IDs equal the names.
    catalog.toggleFavorite("Grid");
    catalog.toggleFavorite("Grade Tool");
    for (const auto& c : cases) {
        // A new model for each case keeps pills and query from carrying over.
        LumethBrowserModel filtered(catalog);
        for (const auto pill : c.pills) filtered.setCategoryPill(pill, true);
        filtered.setFavoritesOnly(c.favoritesOnly);
        filtered.setQuery(c.query);
        std::vector<std::string> passed;
        for (const auto& i : items) {
            if (filtered.matches(i)) passed.push_back(i.name);
        }
        EXPECT_EQ(passed, c.expected) << c.query << " pills " << c.pills.size();
    }
    model.setCategoryPill(1, true);
    model.setCategoryPill(1, false);
    EXPECT_TRUE(model.categoryFilter().empty());
}

TEST_F(LumethBrowserModelTest, CachesTheGradingTestPerEntryUntilTheListingIsReadAgain) {
    LumethCatalogEntry entry;
    entry.entryID = "a";
    entry.category = "filter";
    entry.sections["Image"] = "// #color-surface";
    EXPECT_TRUE(model.isGradingTool(entry));
    // The source no longer has the directive, so a true answer can only come from the cache under
    // ID "a".
    entry.sections["Image"] = "";
    EXPECT_TRUE(model.isGradingTool(entry));  // cached
    entry.entryID = "";
    EXPECT_FALSE(model.isGradingTool(entry));  // no ID: tested every time
    // This category makes an entry a grading tool on its own, without the directive in its source.
    entry.category = "color-transform";
    EXPECT_TRUE(model.isGradingTool(entry));
    entry.entryID = "a";
    entry.category = "filter";
    // A new fingerprint makes the model read the library again and drop its grading answers, so
    // "a" is now judged by its empty source.
    model.catalogEntriesForFingerprint("changed");
    EXPECT_FALSE(model.isGradingTool(entry));
}

TEST_F(LumethBrowserModelTest, MergesBuiltinCommunityAndOwnEntriesIntoTwoSections) {
    // Saved in the reverse of the expected order, so the custom section must sort by name.
    save("beta");
    save("Alpha", "layout");
    // Three relations to the listing: "upd" has version 2 against a listed 3, "same" has 3 against
    // a listed 2, and "gone" is not listed at all. Only the first may offer an update.
    ASSERT_TRUE(catalog.installCommunityID("upd", "Installed A", "", 2, {{"Image", "// #template filter"}}, std::nullopt));
    ASSERT_TRUE(catalog.installCommunityID("same", "Installed B", "", 3, {{"Image", "// #template filter"}}, std::nullopt));
    ASSERT_TRUE(catalog.installCommunityID("gone", "Unlisted", "", 1, {{"Image", "// #template filter"}}, std::nullopt));
    // The grading text is read as a number, so a leading space, a plus sign and a zero still give
    // 1, which means true.
    model.setCommunity({LumethBrowserItemForCommunity(listingEntry("new", 1, {{"category", "layout"}, {"grading", " +01"}})),
                        LumethBrowserItemForCommunity(listingEntry("upd", 3)),
                        LumethBrowserItemForCommunity(listingEntry("same", 2))});
    const auto sections = model.buildSections(catalog.entriesFingerprint());
    // Built-ins come first, then listings that are not installed, then installed shaders. A
    // listing whose ID is installed joins that card and gets none of its own, so "Listed upd" is
    // absent and the installed name is shown.
    EXPECT_EQ(names(sections.vantrel), (std::vector<std::string>{"Plasma", "Frame", "Magic Move", "Color Transform",
                                                                  "Listed new", "Installed A", "Installed B",
                                                                  "Unlisted"}));
    EXPECT_EQ(names(sections.custom), (std::vector<std::string>{"Alpha", "beta"}));
    const auto& listed = sections.vantrel[4];
    EXPECT_EQ(listed.kind, LumethBrowserItemKind::community);
    EXPECT_EQ(listed.category, "layout");
    EXPECT_TRUE(listed.grading);
    EXPECT_FALSE(listed.localEntry);
    EXPECT_EQ(sections.vantrel[5].kind, LumethBrowserItemKind::installed);
    EXPECT_TRUE(sections.vantrel[5].updateAvailable);
    EXPECT_TRUE(sections.vantrel[5].communityEntry);
    EXPECT_FALSE(sections.vantrel[6].updateAvailable);
    // An installed shader that is no longer listed keeps its card but has no listing attached.
    EXPECT_FALSE(sections.vantrel[7].communityEntry);
    EXPECT_TRUE(sections.vantrel[3].grading);
    EXPECT_EQ(sections.custom[0].kind, LumethBrowserItemKind::custom);
    EXPECT_FALSE(model.emptyText(sections));
}

TEST_F(LumethBrowserModelTest, ACopiedFolderIsACardWithAnIDOfItsOwn) {
    ASSERT_TRUE(catalog.installCommunityID("glow", "Glow", "", 1, {{"Image", "// #template filter"}}, std::nullopt));
    // The user copies the installed folder and gives the copy a colour surface.
    const auto root = catalog.rootDirectory();
    std::filesystem::copy(root / "glow", root / "glow copy", std::filesystem::copy_options::recursive);
    // The temporary stream closes at the end of the statement, so the new text is on disk before
    // the sections are built.
    std::ofstream(root / "glow copy" / "image.glsl") << "// #template filter\n// #color-surface ring=hue\n";
    model.setCommunity({LumethBrowserItemForCommunity(listingEntry("glow", 2))});
    const auto sections = model.buildSections(catalog.entriesFingerprint());
    std::map<std::string, LumethBrowserItem> glows;
    for (const auto& i : sections.vantrel) {
        // Keyed by folder name, which is what tells the two apart. Entries without a folder of
        // their own are skipped.
        if (i.localEntry && !i.localEntry->folderPath.empty()) glows.emplace(std::filesystem::path(i.localEntry->folderPath).filename().string(), i);
    }
    ASSERT_EQ(glows.size(), 2u);
    // The listing goes with the folder its install wrote; the copy is a card of its own.
    EXPECT_EQ(glows.at("glow").entryID, "glow");
    EXPECT_TRUE(glows.at("glow").updateAvailable);
    EXPECT_FALSE(glows.at("glow").grading);
    // The copy's ID is derived from the installed ID and the folder name, so it does not clash
    // with the original.
    EXPECT_EQ(glows.at("glow copy").entryID, LumethDerivedEntryID("glow", "glow copy"));
    EXPECT_FALSE(glows.at("glow copy").updateAvailable);
    // Grading answers are cached by entry ID, so with a shared ID both cards would get the same
    // answer.
    EXPECT_TRUE(glows.at("glow copy").grading);
}

TEST_F(LumethBrowserModelTest, ShowsTheRightEmptyState) {
    // A query that no built-in matches either, since the built-ins alone would keep the sections
    // from being empty.
    model.setQuery("nothing matches this");
    auto sections = model.buildSections(catalog.entriesFingerprint());
    EXPECT_EQ(model.emptyText(sections), "No matching shaders");
    model.setFetching(true);
    // During a fetch more cards may still arrive, so no empty text is given yet.
    EXPECT_FALSE(model.emptyText(sections));
    model.setFetching(false);
    model.setQuery("");
    EXPECT_FALSE(model.emptyText(model.buildSections(catalog.entriesFingerprint())));  // the built-ins show
    // Built by hand, as the built-ins keep real sections from being empty. Without a query the
    // text speaks of the library and not of a search.
    EXPECT_EQ(model.emptyText({}), "No shaders yet.");
}

TEST_F(LumethBrowserModelTest, SignatureFollowsWhatTheDocumentShows) {
    const std::string base = model.contentSignature(300.2, "fp");
    EXPECT_EQ(base, "w=300 q= fav=0 fetch=0\ncats=\nstars=\nlocal=fp\n");
    // The width goes in as a whole number, so a change within the same pixel does not alter the
    // signature.
    EXPECT_EQ(model.contentSignature(300.4, "fp"), base);
    EXPECT_NE(model.contentSignature(301, "fp"), base);
    // Picked in reverse, yet the signature lists filter before layout: the order of clicks must
    // not make equal states look different.
    model.setCategoryPill(3, true);
    model.setCategoryPill(1, true);
    catalog.toggleFavorite("x");
    model.setCommunity({LumethBrowserItemForCommunity(listingEntry("c1", 4, {{"category", "filter"}}))});
    // Each listing adds a line with ID, version, name, author, category and the grading mark, so a
    // change in any of them changes the signature.
    EXPECT_EQ(model.contentSignature(300, "fp"),
              "w=300 q= fav=0 fetch=0\ncats=filter,layout\nstars=x\nlocal=fp\nc=c1|4|Listed c1|Bo|filter|0\n");
}

TEST_F(LumethBrowserModelTest, ReadsTheLibraryOnlyWhenItsFingerprintChanges) {
    save("One");
    const auto fingerprint = catalog.entriesFingerprint();
    EXPECT_EQ(model.catalogEntriesForFingerprint(fingerprint).size(), 1u);
    save("Two");
    // The old fingerprint still gives the cached list, although a second shader is now on disk.
    EXPECT_EQ(model.catalogEntriesForFingerprint(fingerprint).size(), 1u);
    EXPECT_EQ(model.catalogEntriesForFingerprint(catalog.entriesFingerprint()).size(), 2u);
    model.forgetLocalEntries();
    // Forgetting drops the list along with its fingerprint, so even the old string leads to a new
    // read and finds both shaders.
    EXPECT_EQ(model.catalogEntriesForFingerprint(fingerprint).size(), 2u);
}

TEST(LumethBrowserLayoutTest, LaysOutTwoColumnSectionsWithALoadingRow) {
    const struct {
        double width, cardWidth, cardHeight;
    } grids[] = {{330, 150, 103}, {331, 150, 103}, {400, 185, 123}};
    // Margins of 10 on both sides and a gap of 10 leave 300 of 330, or 150 a card. At 331 the half
    // pixel is dropped; at 400 each card gets 185.
    for (const auto& g : grids) {
        const auto grid = LumethBrowserGridForWidth(g.width);
        EXPECT_EQ(grid.cardWidth, g.cardWidth) << g.width;
        EXPECT_EQ(grid.cardHeight, g.cardHeight) << g.width;
    }
    LumethBrowserSections sections;
    sections.vantrel.resize(3);
    sections.custom.resize(1);
    // Three cards in the first section leave its second row half empty, and the last argument asks
    // for the loading row.
    const auto layout = LumethLayoutBrowser(sections, 330, true);
    ASSERT_EQ(layout.titles.size(), 2u);
    EXPECT_EQ(layout.titles[0].frame, (LumethBrowserRect{10, 10, 310, 18}));
    ASSERT_EQ(layout.cards.size(), 4u);
    // The first row starts 22 below the top of the title: 10 + 22 = 32.
    EXPECT_EQ(layout.cards[0].frame, (LumethBrowserRect{10, 32, 150, 103}));
    // The second column starts after margin, card and gap: 10 + 150 + 10 = 170.
    EXPECT_EQ(layout.cards[1].frame, (LumethBrowserRect{170, 32, 150, 103}));
    EXPECT_EQ(layout.cards[2].frame, (LumethBrowserRect{10, 145, 150, 103}));
    // A row takes the card height plus a gap, 103 + 10 = 113. Three cards need two rows, so the
    // section ends at 32 + 226 + 10 = 268, where the loading row sits.
    const double afterFirst = 32 + 2 * 113 + 10;
    EXPECT_EQ(layout.loadingRowY, afterFirst);
    // The loading row takes 24, which puts the second title at 292.
    EXPECT_EQ(layout.titles[1].frame.y, afterFirst + 24);
    EXPECT_TRUE(layout.cards[3].customSection);
    // From 292 come the title with its gap (22), one row (113) and the end of the section (10),
    // which makes 437.
    EXPECT_EQ(layout.contentHeight, afterFirst + 24 + 22 + 113 + 10);

    const auto empty = LumethLayoutBrowser({}, 330, false);
    EXPECT_TRUE(empty.titles.empty());
    // The loading row's position is optional and stays unset when the row is not asked for.
    EXPECT_FALSE(empty.loadingRowY);
    EXPECT_EQ(empty.contentHeight, 10);
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

TEST(LumethCommunityDownloadTest, MapsDownloadedFilesToSectionsAndThePreview) {
    // The bytes FF and FE never occur in valid UTF-8. The space also ends the second escape;
    // without it, the letters of "bad" would be read as more hex digits.
    const std::string notUTF8 = "\xff\xfe bad";
    struct Case {
        const char* what;
        std::map<std::string, std::string> metadata;
        std::map<std::string, std::string> files;
        std::map<std::string, std::string> sections;
        std::optional<std::string> preview;
    };
    // Each case gives the listing's metadata, the downloaded files by name, and the sections and
    // preview they should yield. "buffer-b.glsl" becomes "Buffer B", while "main.glsl" matches no
    // section name and is dropped despite its extension.
    const Case cases[] = {
        {"sections by file name, the default preview",
         {},
         {{"image.glsl", "img"}, {"common.glsl", "com"}, {"buffer-b.glsl", "bb"}, {"preview.jpg", "JPG"}},
         {{"Image", "img"}, {"Common", "com"}, {"Buffer B", "bb"}},
         "JPG"},
        {"the metadata names another preview; preview.jpg is then no section and skipped",
         {{"preview", "thumb.png"}},
         {{"image.glsl", "img"}, {"thumb.png", "PNG"}, {"preview.jpg", "JPG"}},
         {{"Image", "img"}},
         "PNG"},
        {"other files and text that is not UTF-8 are left out",
         {},
         {{"image.glsl", "img"}, {"notes.txt", "n"}, {"main.glsl", "m"}, {"buffer-a.glsl", notUTF8}},
         {{"Image", "img"}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        CommunityEntry record;
        record.id = "e";
        record.metadata = c.metadata;
        const auto download = LumethCommunityDownloadFromFiles(QVCommunityEntry(record), c.files);
        // Whole maps are compared, so a file that wrongly became a section fails the case as much
        // as a missing one.
        EXPECT_EQ(download.sections, c.sections) << c.what;
        EXPECT_EQ(download.previewJPEG, c.preview) << c.what;
    }
}

TEST(LumethCommunityDownloadTest, AnUnreachablePreviewGivesNothing) {
    // Uses the loopback interface, so no outside network is needed; the test counts on nothing
    // listening on that port. A failed read gives an empty result and does not throw.
    EXPECT_FALSE(LumethReadCommunityPreview("http://127.0.0.1:9/preview.jpg"));
}

}  // namespace
}  // namespace vantrel
