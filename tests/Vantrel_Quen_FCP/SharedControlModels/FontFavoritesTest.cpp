/*
 * Exercises the stored set of favourite font families and the list of installed ones. The
 * favourites tests point XDG_DATA_HOME at a temporary folder, build a FontFavorites on it, toggle
 * names and compare the set in memory with the JSON array on disk. The family tests read the fonts
 * of the machine itself, so they depend on DejaVu Sans being installed. The last one also uses a
 * cache shared by the whole process, which is filled through the main queue.
 */
#include "Vantrel_Quen_FCP/SharedControlModels/FontFavorites.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Vantrel_Quen_FCP/SharedControlModels/FontFamily.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

using namespace vantrel;
using vantrel::testing::ScopedEnvironment;
using vantrel::testing::TemporaryFolder;

namespace {

std::filesystem::path favoritesFile(const TemporaryFolder& folder) {
    return folder.path() / "Vantrel" / "font_favorites.json";
}

// Creates the folder first because an ofstream does not create missing directories. The temporary
// stream closes at the end of the statement, so the text is on disk before a FontFavorites reads
// it.
void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// Parsing throws on a missing or malformed file, which fails the calling test.
nlohmann::json read(const std::filesystem::path& file) {
    std::ifstream stream(file);
    return nlohmann::json::parse(stream);
}

}  // namespace

TEST(FontFavorites, StartsEmptyWithoutAFileAndCreatesItOnTheFirstToggle) {
    TemporaryFolder folder;
    // The variable has to be set before FontFavorites is constructed, or the test would work on
    // the user's real favourites. Locals are destroyed in reverse order, so the folder outlives
    // both the setting and the favourites.
    ScopedEnvironment data("XDG_DATA_HOME", folder.path().string());
    FontFavorites favorites;
    EXPECT_TRUE(favorites.familyNames().get().empty());

    favorites.toggle("Inter");
    EXPECT_EQ(read(favoritesFile(folder)), nlohmann::json::array({"Inter"}));
    EXPECT_TRUE(favorites.contains("Inter"));

    // Names differing only in case are different favourites.
    favorites.toggle("inter");
    EXPECT_EQ(favorites.familyNames().get(), (std::set<std::string>{"Inter", "inter"}));

    // Toggling twice leaves the set, and the file, as they were.
    favorites.toggle("DejaVu Sans");
    favorites.toggle("DejaVu Sans");
    EXPECT_EQ(favorites.familyNames().get(), (std::set<std::string>{"Inter", "inter"}));
    // Read as a set, so the check does not depend on the order of names in the file.
    const auto stored = read(favoritesFile(folder)).get<std::set<std::string>>();
    EXPECT_EQ(stored, (std::set<std::string>{"Inter", "inter"}));

    // A later launch reads them back.
    FontFavorites relaunched;
    EXPECT_EQ(relaunched.familyNames().get(), stored);
}

TEST(FontFavorites, MalformedFileStartsEmptyAndIsReplacedOnToggle) {
    struct Case {
        const char* name;
        std::string content;
    };
    // One wrong element discards the whole list: in the array with a number, "Inter" is not kept
    // either.
    const Case cases[] = {
        {"object", R"({"names": ["Inter"]})"}, {"number", "42"},   {"array with a number", R"(["Inter", 3])"},
        {"not JSON", "Inter, DejaVu"},         {"empty file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the file written by one toggle from becoming the input
        // of the next case.
        TemporaryFolder folder;
        ScopedEnvironment data("XDG_DATA_HOME", folder.path().string());
        write(favoritesFile(folder), c.content);
        FontFavorites favorites;
        EXPECT_TRUE(favorites.familyNames().get().empty());
        favorites.toggle("Liberation Serif");
        EXPECT_EQ(read(favoritesFile(folder)), nlohmann::json::array({"Liberation Serif"}));
    }
}

TEST(FontFavorites, DuplicateNamesInTheFileCollapseAndChangesAreAnnounced) {
    TemporaryFolder folder;
    ScopedEnvironment data("XDG_DATA_HOME", folder.path().string());
    write(favoritesFile(folder), R"(["Gone Family", "Inter", "Inter"])");
    FontFavorites favorites;
    EXPECT_EQ(favorites.familyNames().get(), (std::set<std::string>{"Gone Family", "Inter"}));

    // Declared before the subscription so that it outlives it, since the callback holds a
    // reference to this vector.
    std::vector<std::set<std::string>> announced;
    auto subscription = favorites.familyNames().subscribe([&](const auto& names) { announced.push_back(names); });
    favorites.toggle("Inter");
    // A single entry shows that subscribing does not deliver the current value; only the toggle is
    // announced, with the set as it is after the change.
    ASSERT_EQ(announced.size(), 1u);
    // A favourite whose family is not installed stays.
    EXPECT_EQ(announced[0], (std::set<std::string>{"Gone Family"}));
}

TEST(FontFamily, ListsInstalledFamiliesInCodePointOrderWithTheirFaces) {
    const auto families = FontFamily::loadInstalled();
    ASSERT_FALSE(families.empty());
    for (std::size_t index = 1; index < families.size(); ++index) {
        // Strictly less, so a family listed twice fails as well as one out of order. Comparing
        // UTF-8 strings byte by byte gives code point order.
        EXPECT_LT(families[index - 1].name, families[index].name);
    }
    // The bootstrap installs DejaVu Sans; its faces carry PostScript and style names.
    const auto dejaVu =
        std::find_if(families.begin(), families.end(), [](const auto& f) { return f.name == "DejaVu Sans"; });
    // An assertion rather than an expectation, because the code below dereferences the iterator.
    ASSERT_NE(dejaVu, families.end());
    const auto book = std::find_if(dejaVu->variants.begin(), dejaVu->variants.end(),
                                   [](const auto& v) { return v.postScriptName == "DejaVuSans"; });
    ASSERT_NE(book, dejaVu->variants.end());
    EXPECT_EQ(book->styleName, "Book");
}

TEST(FontFamily, PreloadFillsTheCacheOnTheMainQueueAndFallbackReadsAreNotKept) {
    // The cache is static and may have been filled earlier in the same process, so it is emptied
    // to make the checks below independent of test order.
    FontFamily::installedCache().reset();
    // Before any preload completes, a list reads the fonts on the spot and keeps nothing.
    EXPECT_FALSE(FontFamily::installedOrLoad().empty());
    EXPECT_FALSE(FontFamily::installedCache().has_value());

    FontFavorites::preloadFontFamilies();
    // The read runs elsewhere; only the main queue stores its result.
    EXPECT_FALSE(FontFamily::installedCache().has_value());
    // Runs the main queue from this thread until the result is stored. Nothing drains the queue
    // before this call, so the check above holds even when the background read finishes early.
    ASSERT_TRUE(runMainQueueUntil([] { return FontFamily::installedCache().has_value(); }, std::chrono::seconds(20)));
    EXPECT_EQ(*FontFamily::installedCache(), FontFamily::loadInstalled());
    EXPECT_EQ(FontFamily::installedOrLoad(), *FontFamily::installedCache());
}
