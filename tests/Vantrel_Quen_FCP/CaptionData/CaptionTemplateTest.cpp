/*
 * Checks how a caption template is located, read and stored. A uid is turned into a path with the
 * help of folders that come from settings or the desktop's defaults; going the other way, a .moti
 * file and its neighbours are turned into a record with a uid. The per-word animation is found by
 * matching the text of the template, so those cases are small strings that differ in order and
 * nesting. The last test sends a record through JSON and back. Files, settings and environment
 * variables are kept inside temporary folders.
 */
#include "Vantrel_Quen_FCP/CaptionData/CaptionTemplate.hpp"

#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/Text/RegularExpression.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Vantrel_Quen_FCP/OzmlFixtures.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// The scene text goes in front of the block, because the lookup searches for scene nodes that come
// before the object's own.
std::string perWordTemplate(const std::string& targets, const std::string& scene = "") {
    return scene + "<publishSettings>" + targets + "</publishSettings>";
}

// A leading ~ stands for the motion templates folder, not for the home folder. An absolute path is
// taken as it is. A leading ... lies within the host application and has no path until that folder
// is known.
TEST(CaptionTemplate, ResolvesTheThreeUidForms) {
    TemplateFolders folders{"/home/u/Videos/Motion Templates.localized", std::nullopt};
    CaptionTemplate entry;
    struct Case { const char* uid; std::optional<fs::path> expected; };
    const Case cases[] = {
        {"~/Titles.localized/Vantrel/Clean/Clean.moti",
         fs::path("/home/u/Videos/Motion Templates.localized/Titles.localized/Vantrel/Clean/Clean.moti")},
        {"/Users/a/b.moti", fs::path("/Users/a/b.moti")},
        {".../Titles.localized/Basic.moti", std::nullopt},  // no host application
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid);
        entry.uid = c.uid;
        EXPECT_EQ(entry.motiURL(folders), c.expected);
    }
    // The same uid now resolves: the dots are replaced by the fixed path of the template folder
    // inside the host application.
    folders.hostApplication = "/opt/host";
    entry.uid = ".../Titles.localized/Basic.moti";
    EXPECT_EQ(entry.motiURL(folders), fs::path("/opt/host/Contents/PlugIns/MediaProviders/MotionEffect.fxp/Contents/"
                                               "Resources/METemplates.localized/Titles.localized/Basic.moti"));
}

TEST(CaptionTemplate, FoldersComeFromSettingsWithXDGDefaults) {
    testing::TemporaryFolder folder;
    // Both variables are redirected before the first lookup, so the user's own folders cannot
    // influence the result.
    testing::ScopedEnvironment home("HOME", folder.path().string());
    testing::ScopedEnvironment config("XDG_CONFIG_HOME", (folder / "config").string());
    UserDefaults settings("templates-test", folder / "settings");
    // With neither a setting nor a user-dirs file, the videos folder falls back to Videos under
    // HOME.
    EXPECT_EQ(TemplateFolders::fromSettings(settings).motionTemplates, folder / "Videos" / "Motion Templates.localized");
    // The file is written between two calls, so the second must read it afresh and expand $HOME in
    // its value.
    testing::writeText(folder / "config" / "user-dirs.dirs", "# user dirs\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
    EXPECT_EQ(TemplateFolders::fromSettings(settings).motionTemplates, folder / "Filme" / "Motion Templates.localized");

    // An explicit setting wins over the desktop's folder and is used whole: no "Motion
    // Templates.localized" is added to it, unlike the defaults above.
    settings.set("com.vantrel.templates.motionTemplatesFolder", (folder / "mine").string());
    settings.set("com.vantrel.templates.hostApplicationFolder", (folder / "absent").string());
    const auto chosen = TemplateFolders::fromSettings(settings);
    EXPECT_EQ(chosen.motionTemplates, folder / "mine");
    EXPECT_EQ(chosen.makerFolder(), folder / "mine" / "Titles.localized" / "Vantrel");
    EXPECT_EQ(chosen.customFolder(), folder / "mine" / "Titles.localized" / "Vantrel Custom");
    EXPECT_FALSE(chosen.hostApplication);  // a host folder that does not exist counts as none
}

TEST(CaptionTemplate, CustomImportRecord) {
    testing::TemporaryFolder folder;
    const TemplateFolders folders{folder / "Motion Templates.localized", std::nullopt};
    const fs::path inside = folders.motionTemplates / "Titles.localized" / "X" / "X.moti";
    testing::writeText(inside, testing::titleTemplate());
    testing::writeText(inside.parent_path() / "small.png", "png");
    testing::writeText(inside.parent_path() / "author.txt", "  \n Ana Lima \n");
    // The link leads to Titles.localized itself, so linked/X/X.moti and the file above are one and
    // the same.
    fs::create_directory_symlink(folders.motionTemplates / "Titles.localized", folder / "linked");
    // The folder's name begins with the full name of the templates folder. A plain comparison of
    // text prefixes would take this file for one inside; only whole path components tell them
    // apart.
    const fs::path sibling = folder / "Motion Templates.localized2" / "Y.moti";
    testing::writeText(sibling, "<publishSettings></publishSettings>");
    // An author file of nothing but white space counts as no author, while the one above is
    // trimmed to the name.
    testing::writeText(sibling.parent_path() / "author.txt", " \n\t ");

    const auto direct = CaptionTemplate::fromCustomMotiURL(inside, folders);
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->id, "custom:" + inside.string());
    EXPECT_EQ(direct->uid, "~/Titles.localized/X/X.moti");
    EXPECT_EQ(direct->name, "X");
    EXPECT_EQ(direct->author, "Ana Lima");
    EXPECT_EQ(direct->thumbnailPath, (inside.parent_path() / "small.png").string());
    EXPECT_TRUE(direct->supportsPerWordAnimation);
    EXPECT_EQ(direct->wordsInParamName, "Words In");
    EXPECT_TRUE(direct->isCustom);
    EXPECT_FALSE(direct->isBuiltIn);

    // Through a link into the folder: the same record, uid and id both from the resolved path.
    const fs::path linked = folder / "linked" / "X" / "X.moti";
    const auto throughLink = CaptionTemplate::fromCustomMotiURL(linked, folders);
    EXPECT_EQ(throughLink->uid, "~/Titles.localized/X/X.moti");
    EXPECT_EQ(throughLink->id, direct->id);

    // A file outside the templates folder cannot use the ~ form, so its uid is the full path. Its
    // publish block is empty, hence no per-word animation.
    const auto outside = CaptionTemplate::fromCustomMotiURL(sibling, folders);
    EXPECT_EQ(outside->uid, sibling.string());
    EXPECT_FALSE(outside->author);
    EXPECT_FALSE(outside->thumbnailPath);
    EXPECT_FALSE(outside->supportsPerWordAnimation);

    // Both pictures now exist, and the large one is preferred; earlier the small one served
    // because it was alone.
    testing::writeText(inside.parent_path() / "large.png", "png");
    EXPECT_EQ(CaptionTemplate::thumbnailPathIn(inside.parent_path()), (inside.parent_path() / "large.png").string());
}

TEST(CaptionTemplate, PublishSettingsPerWordInfo) {
    // The channel's leading "./" is dropped in the key path: "./1/200" ends up as "1/200". A
    // channel without it is used unchanged.
    const std::string animateOn = R"(<target object="10042" channel="./1/200" name="Animate On"/>)";
    const std::string wordsIn = R"(<target object="7" channel="3" name="Words In"/>)";
    // Three nested nodes, of which the last, 10042, is the animated object itself. The nearest one
    // before it is 10040, so the path reads 9999/10040/100/10042/1/200. Without scene nodes the
    // object's id takes that place and appears twice.
    const std::string scenes = R"(<scenenode name="a" id="10001"><scenenode name="b" id="10040">)"
                               R"(<scenenode name="c" id="10042" factoryID="1">)";
    struct Case { const char* name; std::string document; std::optional<CaptionTemplate::PerWordInfo> expected; };
    // Animate On wins even when Words In comes first in the text. The match depends on attribute
    // order, though: a target with channel before object is passed over and Words In is used. A
    // closing tag ahead of the opening one encloses nothing, so no information results.
    const Case cases[] = {
        {"nearest scene node before the object's own", perWordTemplate(animateOn, scenes),
         CaptionTemplate::PerWordInfo{"Animate On", "9999/10040/100/10042/1/200"}},
        {"no scene node of the object: the object id", perWordTemplate(animateOn),
         CaptionTemplate::PerWordInfo{"Animate On", "9999/10042/100/10042/1/200"}},
        {"Animate On before Words In", perWordTemplate(wordsIn + animateOn),
         CaptionTemplate::PerWordInfo{"Animate On", "9999/10042/100/10042/1/200"}},
        {"Words In when Animate On does not match",
         perWordTemplate(wordsIn + R"(<target channel="1" object="2" name="Animate On"/>)"),
         CaptionTemplate::PerWordInfo{"Words In", "9999/7/100/7/3"}},
        {"block closed before it opens", "</publishSettings>" + animateOn + "<publishSettings>", std::nullopt},
        {"no per-word name", perWordTemplate(R"(<target object="1" channel="2" name="Size"/>)"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The converted text is a temporary that lasts until the end of this statement, so the
        // view of it must not be stored for later use.
        EXPECT_EQ(CaptionTemplate::publishSettingsInfo(std::u16string_view(utf16FromUTF8(c.document))), c.expected);
    }
}

TEST(CaptionTemplate, JSONFormAndEquality) {
    CaptionTemplate entry = CaptionTemplate::basicTitle();
    // Optional fields that are not set are left out of the object instead of being written as
    // null. The order of keys plays no part in the comparison.
    EXPECT_EQ(entry.toJSON(), nlohmann::json::parse(R"({"id":"basic-title","name":"Basic Title",
        "uid":".../Titles.localized/Bumper:Opener.localized/Basic Title.localized/Basic Title.moti",
        "supportsPerWordAnimation":false,"isBuiltIn":true,"isCustom":false})"));
    // Two optional fields are filled first, so the round trip covers them as well as the required
    // ones.
    entry.author = "A";
    entry.wordsInKeyPath = "9999/1/100/1/2";
    EXPECT_EQ(CaptionTemplate::fromJSON(entry.toJSON()), entry);

    CaptionTemplate other = entry;
    other.previewGifPath = "/p.gif";
    EXPECT_NE(other, entry);

    // Each of these keys is required. One at a time is removed from a fresh copy, so a refusal can
    // be due to that key alone.
    for (const char* key : {"id", "name", "uid", "supportsPerWordAnimation", "isBuiltIn", "isCustom"}) {
        SCOPED_TRACE(key);
        nlohmann::json object = entry.toJSON();
        object.erase(key);
        EXPECT_FALSE(CaptionTemplate::fromJSON(object));
    }
    // An optional field may be missing or null, and null reads as not set. A value of the wrong
    // type is not ignored but makes the whole record invalid.
    nlohmann::json wrongType = entry.toJSON();
    wrongType["author"] = 3;
    EXPECT_FALSE(CaptionTemplate::fromJSON(wrongType));
    nlohmann::json nullAuthor = entry.toJSON();
    nullAuthor["author"] = nullptr;
    EXPECT_EQ(CaptionTemplate::fromJSON(nullAuthor)->author, std::nullopt);
}

}  // namespace
}  // namespace vantrel
