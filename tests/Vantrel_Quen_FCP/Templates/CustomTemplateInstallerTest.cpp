/*
 * Tests the two ways of bringing a chosen .moti file into the Motion Templates folder.
 * installIfComplete() looks for the referenced media and returns MissingMedia without copying if
 * some is absent; install() goes ahead and cuts the references to absent files from the installed
 * text. On success both return Installed with the final path, and on an error Failed with a
 * message. The tests compare that Result and then read the disk, since the path alone does not
 * show what was copied.
 */
#include "Vantrel_Quen_FCP/Templates/CustomTemplateInstaller.hpp"

#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Vantrel_Quen_FCP/OzmlFixtures.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace CustomTemplateInstaller;

// A template with two media references and the lines around them.
const std::string kWithMedia = "<ozml>\n"
                               "\t<clip>\n"
                               "\t\t<relativeURL>Media/photo%201.png</relativeURL>\n"
                               "\t</clip>\n"
                               "  <relativeURL>Media/gone.png</relativeURL>\n"
                               "\t<clip><relativeURL>Media/gone.png</relativeURL></clip>\n"
                               "</ozml>\n";

class CustomTemplateInstallerTest : public ::testing::Test {
protected:
    // Has to stay declared before folders, whose initialiser uses it; members are initialised in
    // the order of their declaration.
    testing::TemporaryFolder folder;
    TemplateFolders folders{folder / "Motion Templates.localized", std::nullopt};

    // Writes name.moti into the folder where, so that a test can make two templates with one file
    // name in different folders.
    fs::path chosen(const std::string& where, const std::string& name, const std::string& text) {
        const fs::path file = folder / where / (name + ".moti");
        testing::writeText(file, text);
        return file;
    }
};

TEST_F(CustomTemplateInstallerTest, CompleteTemplateOutsideIsCopiedWithItsSupportFiles) {
    const fs::path source = chosen("downloads", "Clean", "<ozml/>");
    testing::writeText(source.parent_path() / "Media" / "a.png", "a");
    testing::writeText(source.parent_path() / "small.png", "s");
    testing::writeText(source.parent_path() / "unrelated.txt", "u");

    const auto result = installIfComplete(source, folders);
    const fs::path destination = folders.customFolder() / "Clean" / "Clean.moti";
    ASSERT_EQ(result, Result(Installed{destination}));
    EXPECT_EQ(testing::readText(destination), "<ozml/>");
    EXPECT_EQ(testing::readText(destination.parent_path() / "Media" / "a.png"), "a");
    EXPECT_EQ(testing::readText(destination.parent_path() / "small.png"), "s");
    // Items are copied by known support names, so a stray file beside the template stays behind.
    EXPECT_FALSE(fs::exists(destination.parent_path() / "unrelated.txt"));

    // Installing the same file again replaces the copy item by item; an item the source no longer
    // has stays.
    testing::writeText(source, "<ozml>2</ozml>");
    fs::remove(source.parent_path() / "small.png");
    testing::writeText(source.parent_path() / "large.png", "l");
    // The same source leads back to the Clean folder instead of getting a numbered one.
    EXPECT_EQ(installIfComplete(source, folders), Result(Installed{destination}));
    EXPECT_EQ(testing::readText(destination), "<ozml>2</ozml>");
    EXPECT_EQ(testing::readText(destination.parent_path() / "small.png"), "s");
    EXPECT_EQ(testing::readText(destination.parent_path() / "large.png"), "l");
}

TEST_F(CustomTemplateInstallerTest, SameFileNameFromAnotherFolderGetsAFolderOfItsOwn) {
    const fs::path first = chosen("a", "Title", "<first/>");
    const fs::path second = chosen("b", "Title", "<second/>");
    EXPECT_EQ(installIfComplete(first, folders), Result(Installed{folders.customFolder() / "Title" / "Title.moti"}));
    // The number goes to the folder and not to the file, so Title 2 holds Title.moti.
    EXPECT_EQ(installIfComplete(second, folders), Result(Installed{folders.customFolder() / "Title 2" / "Title.moti"}));
    // The first source finds its own folder again, although both folders now hold a Title.moti.
    EXPECT_EQ(installIfComplete(first, folders), Result(Installed{folders.customFolder() / "Title" / "Title.moti"}));
    EXPECT_EQ(testing::readText(folders.customFolder() / "Title" / "Title.moti"), "<first/>");
    EXPECT_EQ(testing::readText(folders.customFolder() / "Title 2" / "Title.moti"), "<second/>");
}

TEST_F(CustomTemplateInstallerTest, TemplatesInsideTheMotionFolderAreUsedWhereTheyLie) {
    const fs::path inside = folders.motionTemplates / "Titles.localized" / "Mine" / "Mine.moti";
    testing::writeText(inside, "<ozml/>");
    EXPECT_EQ(installIfComplete(inside, folders), Result(Installed{inside}));
    EXPECT_FALSE(fs::exists(folders.customFolder()));

    // The Motion Templates folder reached through a link still counts as inside.
    fs::create_directory_symlink(folders.motionTemplates, folder / "link");
    const fs::path linked = folder / "link" / "Titles.localized" / "Mine" / "Mine.moti";
    // The path comes back as it was given, through the link and not resolved. The next check turns
    // this round, with the file's real path and a linked Motion Templates folder.
    EXPECT_EQ(installIfComplete(linked, folders), Result(Installed{linked}));
    TemplateFolders throughLink{folder / "link", std::nullopt};
    EXPECT_EQ(installIfComplete(inside, throughLink), Result(Installed{inside}));
    EXPECT_FALSE(fs::exists(folders.customFolder()));
}

TEST_F(CustomTemplateInstallerTest, ReportsMissingMediaDecodedAndRepeated) {
    const fs::path source = chosen("downloads", "Photo", kWithMedia);
    // %20 is decoded to a space, so the file looked for is photo 1.png. gone.png is referenced in
    // two places and listed twice, as repeats are not merged.
    EXPECT_EQ(missingMedia(source), (std::vector<std::string>{"Media/photo 1.png", "Media/gone.png", "Media/gone.png"}));
    testing::writeText(source.parent_path() / "Media" / "photo 1.png", "p");
    EXPECT_EQ(installIfComplete(source, folders), Result(MissingMedia{{"Media/gone.png", "Media/gone.png"}}));
    EXPECT_FALSE(fs::exists(folders.customFolder()));

    // Malformed escapes stay as written; an unreadable file has nothing missing.
    const fs::path odd = chosen("odd", "Odd", "<relativeURL>a%2</relativeURL><relativeURL>b%00c</relativeURL>");
    // %2 lacks its second hex digit and %00 would put a null character into the path, so both stay
    // undecoded.
    EXPECT_EQ(missingMedia(odd), (std::vector<std::string>{"a%2", "b%00c"}));
    EXPECT_TRUE(missingMedia(folder / "none.moti").empty());
}

TEST_F(CustomTemplateInstallerTest, InstallWithoutMissingMediaDeletesOnlyTheirLines) {
    const fs::path source = chosen("downloads", "Photo", kWithMedia);
    testing::writeText(source.parent_path() / "Media" / "photo 1.png", "p");
    testing::writeText(source.parent_path() / "author.txt", "Ana");
    const fs::path destination = folders.customFolder() / "Photo" / "Photo.moti";
    ASSERT_EQ(install(source, folders), Result(Installed{destination}));
    // A line that holds nothing but the absent reference goes together with its line break. Where
    // the reference shares its line with the clip tags, the element alone is cut and the empty
    // clip remains. The reference to the photo that exists keeps its %20.
    EXPECT_EQ(testing::readText(destination), "<ozml>\n"
                                              "\t<clip>\n"
                                              "\t\t<relativeURL>Media/photo%201.png</relativeURL>\n"
                                              "\t</clip>\n"
                                              "\t<clip></clip>\n"
                                              "</ozml>\n");
    EXPECT_EQ(testing::readText(destination.parent_path() / "Media" / "photo 1.png"), "p");
    EXPECT_EQ(testing::readText(destination.parent_path() / "author.txt"), "Ana");

    // A lone E9 byte is not valid UTF-8, so the file exists but does not count as readable text.
    testing::writeText(folder / "latin1" / "L.moti", "\xE9");
    EXPECT_EQ(install(folder / "latin1" / "L.moti", folders), Result(Failed{"Couldn't read the template file."}));
}

TEST_F(CustomTemplateInstallerTest, ImportWithoutImageInItsOwnFolderCopiesNothing) {
    // A template already in its destination folder, with media missing: the text is rewritten in
    // place, and no support item is deleted or copied.
    const fs::path own = folders.customFolder() / "Photo" / "Photo.moti";
    testing::writeText(own, kWithMedia);
    testing::writeText(own.parent_path() / "Media" / "photo 1.png", "p");
    testing::writeText(own.parent_path() / "large.png", "l");
    // Lying in the custom folder does not excuse a template from the media check: it is still
    // reported as incomplete.
    ASSERT_TRUE(std::holds_alternative<MissingMedia>(installIfComplete(own, folders)));
    ASSERT_EQ(install(own, folders), Result(Installed{own}));
    // Source and destination folder are the same here. Replacing an item by deleting it and
    // copying it again would delete the source first and lose the photo.
    EXPECT_EQ(testing::readText(own.parent_path() / "Media" / "photo 1.png"), "p");
    EXPECT_EQ(testing::readText(own.parent_path() / "large.png"), "l");
    EXPECT_TRUE(missingMedia(own).empty());
    EXPECT_FALSE(fs::exists(folders.customFolder() / "Photo 2"));
}

TEST_F(CustomTemplateInstallerTest, AFailedInstallReportsItsError) {
    // The custom folder's place is taken by a file, so no template folder can be made in it.
    const fs::path source = chosen("downloads", "Blocked", "<ozml/>");
    testing::writeText(folders.customFolder(), "not a folder");
    // The message names the template without its extension and ends with the system's error text.
    // Both functions give the same one.
    const Result expected = Failed{"Couldn't install \"Blocked\": Not a directory."};
    EXPECT_EQ(installIfComplete(source, folders), expected);
    EXPECT_EQ(install(source, folders), expected);
    EXPECT_EQ(testing::readText(folders.customFolder()), "not a folder");
}

}  // namespace
}  // namespace vantrel
