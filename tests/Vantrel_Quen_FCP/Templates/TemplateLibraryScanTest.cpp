/*
 * Tests the scan that builds the template catalogue from the maker folder, the built-in Basic
 * Title and the custom entries passed in, in that order. The scan also records the text settings
 * of maker templates in the store it is given. On the main thread these are there when the call
 * returns; from another thread they are queued for the main thread, so the store has to outlive
 * that work and the main queue has to run before they can be read.
 */
#include "Vantrel_Quen_FCP/Templates/TemplateLibraryScan.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Vantrel_Quen_FCP/OzmlFixtures.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

class TemplateLibraryScanTest : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;
    // XDG_DATA_HOME is the base folder for a user's application data. Pointing it into the
    // temporary folder keeps what is stored below it out of the real one.
    testing::ScopedEnvironment data{"XDG_DATA_HOME", (folder / "support").string()};
    TemplateFolders folders{folder / "Motion Templates.localized", std::nullopt};

    // Folder and file share one name because the scan skips a .moti file whose name differs from
    // its folder's.
    fs::path makerTemplate(const std::string& name, const std::string& text = testing::titleTemplate()) {
        const fs::path file = folders.makerFolder() / name / (name + ".moti");
        testing::writeText(file, text);
        return file;
    }
    std::vector<std::string> ids(const std::vector<CaptionTemplate>& catalogue) const {
        std::vector<std::string> out;
        for (const auto& entry : catalogue) {
            out.push_back(entry.id);
        }
        return out;
    }
    // The ids the maker folder's listing gives, in its own order.
    std::vector<std::string> listedMakerIDs(const std::set<std::string>& templates) const {
        // The order of a directory listing is unspecified, so the expected order is read from the
        // same folder instead of being written down. Names outside the given set, such as Other
        // and Loose.moti, are left out.
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(folders.makerFolder())) {
            const std::string name = entry.path().filename().string();
            if (templates.contains(name)) {
                out.push_back("~/Titles.localized/Vantrel/" + name + "/" + name + ".moti");
            }
        }
        return out;
    }
};

TEST_F(TemplateLibraryScanTest, WithoutTemplatesOnlyBasicTitle) {
    TemplatePublishedParamsStore store;
    // The maker folder does not exist yet; the scan gives the same result for that as for the
    // empty folder created below.
    const auto catalogue = scanLibrary({}, folders, store);
    ASSERT_EQ(catalogue.size(), 1u);
    EXPECT_EQ(catalogue[0], CaptionTemplate::basicTitle());
    fs::create_directories(folders.makerFolder());
    EXPECT_EQ(scanLibrary({}, folders, store), catalogue);
}

TEST_F(TemplateLibraryScanTest, CatalogueOrderWithALinkedTemplateFolder) {
    makerTemplate("Lower Third");
    testing::writeText(folders.makerFolder() / "Lower Third" / "preview.gif", "gif");
    testing::writeText(folders.makerFolder() / "Lower Third" / "author.txt", "Studio\n");
    makerTemplate("Plain", "<publishSettings></publishSettings>");
    testing::writeText(folders.makerFolder() / "Other" / "Different.moti", "x");     // name differs: skipped
    testing::writeText(folders.makerFolder() / "Loose.moti", "x");                   // no folder: skipped
    const fs::path elsewhere = folder / "elsewhere" / "Linked";
    testing::writeText(elsewhere / "Linked.moti", testing::titleTemplate());
    fs::create_directory_symlink(elsewhere, folders.makerFolder() / "Linked");

    const fs::path customFile = folder / "imports" / "Mine.moti";
    testing::writeText(customFile, "x");
    CaptionTemplate present;
    present.id = "custom:" + customFile.string();
    present.name = "Mine";
    present.uid = customFile.string();
    present.isCustom = true;
    CaptionTemplate gone = present;
    // No file exists at this path, so the scan drops the entry: the expected ids below hold
    // present and not gone.
    gone.id = "custom:/gone.moti";
    gone.uid = "/gone.moti";

    TemplatePublishedParamsStore store;
    int storeWrites = 0;
    const auto subscription = store.settings.subscribe([&](const auto&) { ++storeWrites; });
    const auto catalogue = scanLibrary({gone, present}, folders, store);
    EXPECT_EQ(storeWrites, 1);  // one write for both templates with text
    std::vector<std::string> expected = listedMakerIDs({"Lower Third", "Plain", "Linked"});
    ASSERT_EQ(expected.size(), 3u);
    expected.push_back("basic-title");
    expected.push_back(present.id);
    EXPECT_EQ(ids(catalogue), expected);
    EXPECT_EQ(scanLibrary({gone, present}, folders, store), catalogue);

    // Looked up by name, as its position depends on the folder listing.
    const auto lowerThird = std::find_if(catalogue.begin(), catalogue.end(),
                                         [](const CaptionTemplate& entry) { return entry.name == "Lower Third"; });
    EXPECT_EQ(lowerThird->uid, "~/Titles.localized/Vantrel/Lower Third/Lower Third.moti");
    EXPECT_TRUE(lowerThird->supportsPerWordAnimation);
    EXPECT_EQ(lowerThird->wordsInKeyPath, "9999/10060/100/10060/201/203");
    EXPECT_EQ(lowerThird->author, "Studio");
    EXPECT_EQ(lowerThird->previewGifPath, (folders.makerFolder() / "Lower Third" / "preview.gif").string());
    EXPECT_FALSE(lowerThird->thumbnailPath);

    // The text objects were recorded, in one write, for the maker templates that have one.
    EXPECT_TRUE(store.settingsFor(lowerThird->id));
    EXPECT_TRUE(store.settingsFor("~/Titles.localized/Vantrel/Linked/Linked.moti"));
    EXPECT_FALSE(store.settingsFor("~/Titles.localized/Vantrel/Plain/Plain.moti"));
}

TEST_F(TemplateLibraryScanTest, CustomTemplatesRefreshTheirPerWordFields) {
    // The target determines the key path: object 5 and channel ./2 become 9999/5/100/5/2, with the
    // object twice and the channel without its leading dot and slash.
    const std::string animateOn = R"(<publishSettings><target object="5" channel="./2" name="Animate On"/></publishSettings>)";
    testing::writeText(folders.customFolder() / "X" / "X.moti", animateOn);
    testing::writeText(folder / "plain" / "P.moti", "<publishSettings></publishSettings>");

    CaptionTemplate matching;
    matching.id = "custom:a";
    matching.uid = "~/Titles.localized/Vantrel Custom/X/X.moti";
    matching.supportsPerWordAnimation = true;
    matching.wordsInParamName = "Old Name";
    matching.wordsInKeyPath = "9999/5/100/5/2";
    CaptionTemplate stale = matching;
    stale.id = "custom:b";
    // A path for object 1, which the file does not declare, so the scan has to replace it with the
    // one for object 5.
    stale.wordsInKeyPath = "9999/1/100/1/1";
    CaptionTemplate noLongerDeclared;
    noLongerDeclared.id = "custom:c";
    noLongerDeclared.uid = (folder / "plain" / "P.moti").string();
    noLongerDeclared.supportsPerWordAnimation = true;
    noLongerDeclared.wordsInParamName = "Words In";
    noLongerDeclared.wordsInKeyPath = "9999/1/100/1/1";

    TemplatePublishedParamsStore store;
    const auto catalogue = scanLibrary({matching, stale, noLongerDeclared}, folders, store);
    // Basic Title is at index 0 because there are no maker templates, so the custom entries start
    // at 1.
    ASSERT_EQ(catalogue.size(), 4u);
    EXPECT_EQ(catalogue[1], matching);  // equal key path: unchanged, even with another name
    EXPECT_EQ(catalogue[2].wordsInParamName, "Animate On");
    EXPECT_EQ(catalogue[2].wordsInKeyPath, "9999/5/100/5/2");
    EXPECT_EQ(catalogue[2].uid, stale.uid);
    // The file declares no such parameter, yet the entry keeps its stored fields: the scan
    // refreshes them from a declaration but does not clear them.
    EXPECT_EQ(catalogue[3], noLongerDeclared);
}

TEST_F(TemplateLibraryScanTest, AScanOffTheMainThreadRecordsOnTheMainQueue) {
    makerTemplate("Lower Third");
    TemplatePublishedParamsStore store;
    std::vector<CaptionTemplate> catalogue;
    // The join makes the catalogue complete before it is read. The main queue has not been run
    // meanwhile, so the recording is still pending at the check before the drain.
    std::thread([&] { catalogue = scanLibrary({}, folders, store); }).join();
    EXPECT_EQ(catalogue.size(), 2u);
    EXPECT_FALSE(store.settingsFor(catalogue[0].id));
    drainMainQueue();
    EXPECT_EQ(store.settingsFor(catalogue[0].id)->textOzmlKey, "9999/10020/10040");
}

}  // namespace
}  // namespace vantrel
