/*
 * Checks the stores that keep custom templates, favourites and installed versions as JSON files,
 * along with the save function for such files. A store loads its file when it is built and writes
 * when it is changed, so the tests build a new store to see what was saved. Changes are merged
 * with what the file holds at that moment, which lets two stores that loaded the same file keep
 * each other's entries. Content that cannot be read is left out on loading, and the old file is
 * copied or moved aside at the next write.
 */
#include "Vantrel_Quen_FCP/Templates/CustomTemplateStore.hpp"
#include "Vantrel_Quen_FCP/Templates/InstalledTemplateVersions.hpp"
#include "Vantrel_Quen_FCP/Templates/JSONFileStore.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplateFavorites.hpp"

#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Vantrel_Quen_FCP/OzmlFixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Application Support in a fresh temporary folder for each test.
class TemplateStores : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;
    // Depends on folder being declared above it, since its path is read while the members are
    // built.
    testing::ScopedEnvironment data{"XDG_DATA_HOME", folder.path().string()};
    fs::path file(const std::string& name) const { return folder / "Vantrel" / name; }
    json stored(const std::string& name) const { return json::parse(testing::readText(file(name))); }
    // Copies are found by prefix because what follows ".corrupt-" is not fixed. The folder is
    // checked first: iterating a directory that does not exist throws, and a test may ask before
    // anything was written.
    std::vector<fs::path> asideCopies(const std::string& name) const {
        std::vector<fs::path> copies;
        if (fs::exists(folder / "Vantrel")) {
            for (const auto& entry : fs::directory_iterator(folder / "Vantrel")) {
                if (entry.path().filename().string().starts_with(name + ".corrupt-")) {
                    copies.push_back(entry.path());
                }
            }
        }
        return copies;
    }
};

// The uid is built from the name, so two entries with one id and different names differ in uid as
// well.
CaptionTemplate custom(const std::string& id, const std::string& name = "T") {
    CaptionTemplate entry;
    entry.id = id;
    entry.name = name;
    entry.uid = "/t/" + name + ".moti";
    entry.isCustom = true;
    return entry;
}

TEST_F(TemplateStores, SaveCreatesFoldersAndWritesCompactJSON) {
    // The fresh temporary folder has no "Vantrel" folder yet, so this first save has to create it.
    // An empty map and an empty list must stay distinct in the file and not both turn into null.
    JSONFileStore::save(json::object(), "empty_map.json");
    JSONFileStore::save(json::array(), "empty_list.json");
    EXPECT_EQ(testing::readText(file("empty_map.json")), "{}");
    EXPECT_EQ(testing::readText(file("empty_list.json")), "[]");
    JSONFileStore::save(json{{"a", 1}}, "value.json");
    // The JSON library prints NaN as null without complaint, so save has to notice the value
    // itself before it touches the file.
    JSONFileStore::save(json{{"a", std::nan("")}}, "value.json");
    EXPECT_EQ(testing::readText(file("value.json")), R"({"a":1})");  // not finite: the old file stays
}

TEST_F(TemplateStores, CustomTemplatesAddOnceAndPersist) {
    EXPECT_FALSE(fs::exists(file("custom_templates.json")));
    CustomTemplateStore store;
    EXPECT_TRUE(store.templates.empty());
    store.add(custom("custom:/a"));
    store.add(custom("custom:/b"));
    const std::string before = testing::readText(file("custom_templates.json"));
    // Entries are matched by id alone. The second "custom:/a" is ignored, not merged, so the name
    // stays "T" and the file does not change.
    store.add(custom("custom:/a", "Different"));
    EXPECT_EQ(testing::readText(file("custom_templates.json")), before);
    EXPECT_EQ(store.templates.size(), 2u);
    EXPECT_EQ(store.templates[0].name, "T");

    CustomTemplateStore reloaded;
    EXPECT_EQ(reloaded.templates, store.templates);
    reloaded.remove("custom:/a");
    EXPECT_EQ(CustomTemplateStore().templates, (std::vector<CaptionTemplate>{custom("custom:/b")}));
}

TEST_F(TemplateStores, TwoProcessesKeepEachOthersChanges) {
    // Two stores loaded from the same file stand for two extension processes.
    CustomTemplateStore first;
    CustomTemplateStore second;
    first.add(custom("custom:/a"));
    // The second store was loaded before "custom:/a" existed. Writing its own list as it stands
    // would lose that entry, so add has to start from the file's current content.
    second.add(custom("custom:/b"));
    EXPECT_EQ(CustomTemplateStore().templates.size(), 2u);
    // The same holds for removal: the first store did not add this entry and was loaded before it
    // existed, yet it must be able to remove it.
    first.remove("custom:/b");
    EXPECT_EQ(CustomTemplateStore().templates, (std::vector<CaptionTemplate>{custom("custom:/a")}));

    TemplateFavorites favoritesHere;
    TemplateFavorites favoritesThere;
    favoritesHere.toggle("x");
    favoritesThere.toggle("y");
    EXPECT_EQ(TemplateFavorites().ids.get(), (std::set<std::string>{"x", "y"}));

    InstalledTemplateVersions versionsHere;
    InstalledTemplateVersions versionsThere;
    versionsHere.setVersion(3, "a");
    versionsThere.setVersion(1, "b");
    EXPECT_EQ(InstalledTemplateVersions().versions.get(), (std::map<std::string, std::int64_t>{{"a", 3}, {"b", 1}}));
}

TEST_F(TemplateStores, ADamagedRecordIsLeftOutAndTheFileKeptAside) {
    json entries = json::array({custom("custom:/a").toJSON(), custom("custom:/b").toJSON()});
    // A record without a uid cannot be loaded, while the JSON around it stays valid.
    entries[1].erase("uid");
    const std::string damaged = entries.dump();
    testing::writeText(file("custom_templates.json"), damaged);

    CustomTemplateStore store;
    EXPECT_EQ(store.templates, (std::vector<CaptionTemplate>{custom("custom:/a")}));
    EXPECT_TRUE(asideCopies("custom_templates.json").empty());  // nothing moves until a write
    store.add(custom("custom:/c"));
    const auto copies = asideCopies("custom_templates.json");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(testing::readText(copies[0]), damaged);
    // The two entries are "custom:/a" and "custom:/c"; the damaged one now survives in the copy
    // alone.
    EXPECT_EQ(stored("custom_templates.json").size(), 2u);

    // A file that is not JSON at all: the store starts empty, and the first write keeps it aside.
    testing::writeText(file("template_favorites.json"), "[\"x\",");
    TemplateFavorites favorites;
    EXPECT_TRUE(favorites.ids.get().empty());
    favorites.toggle("y");
    EXPECT_EQ(asideCopies("template_favorites.json").size(), 1u);
    EXPECT_EQ(stored("template_favorites.json"), json::array({"y"}));
}

TEST_F(TemplateStores, FavoritesAndVersions) {
    testing::writeText(file("template_favorites.json"), R"(["a","a","b"])");
    TemplateFavorites favorites;
    // Repeated ids in the file collapse, because the ids are held as a set.
    EXPECT_EQ(favorites.ids.get(), (std::set<std::string>{"a", "b"}));
    int notified = 0;
    const auto subscription = favorites.ids.subscribe([&](const std::set<std::string>&) { ++notified; });
    favorites.toggle("c");
    // The second toggle removes the id again, which brings both the set and the file back to where
    // they were.
    favorites.toggle("c");
    EXPECT_EQ(favorites.ids.get(), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(stored("template_favorites.json"), json::array({"a", "b"}));
    // One call for each toggle and none for subscribing, although the set was not empty at that
    // time.
    EXPECT_EQ(notified, 2);

    InstalledTemplateVersions versions;
    versions.setVersion(5, "t");
    versions.setVersion(2, "t");  // lower replaces: no ordering is enforced
    EXPECT_EQ(stored("installed_template_versions.json"), json::parse(R"({"t":2})"));

    // Valid JSON of the wrong shape: a list where a map is expected loads as no versions instead
    // of failing.
    testing::writeText(file("installed_template_versions.json"), "[]");
    EXPECT_TRUE(InstalledTemplateVersions().versions.get().empty());
}

}  // namespace
}  // namespace vantrel
