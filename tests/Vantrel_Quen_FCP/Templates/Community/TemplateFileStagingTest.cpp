/*
 * Tests the path from a template file to the folder that gets published, plus the filter on
 * dropped files. Each staging test writes a small tree into a temporary folder and passes its
 * template to listTemplateFiles. The resulting list is a snapshot: StagedTemplateFiles copies from
 * it later, so files deleted in between exercise the failure paths. The drop test needs no disk,
 * since it only compares path names.
 */
#include "Vantrel_Quen_FCP/Templates/Community/TemplateFileStaging.hpp"

#include "Vantrel_Quen_FCP/Templates/Community/CommunityPublisher.hpp"
#include "Vantrel_Quen_FCP/Templates/DroppedFiles.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Vantrel_Quen_FCP/OzmlFixtures.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::writeText;

// Paths go in verbatim, without escaping, so a caller can write the same file both percent-encoded
// and plain.
std::string references(std::initializer_list<const char*> paths) {
    std::string text = "<ozml>\n";
    for (const char* path : paths) {
        text += std::string("\t<clip><relativeURL>") + path + "</relativeURL></clip>\n";
    }
    return text + "</ozml>\n";
}

TEST(TemplateFileStaging, ListsOnlyTheTemplateAndWhatItRefersTo) {
    testing::TemporaryFolder folder;
    // The template sits among unrelated work, which must never be listed.
    writeText(folder / "Projects/Secret.txt", "private");
    writeText(folder / "Projects/Title/Other.moti", "<ozml/>");
    writeText(folder / "Projects/Title/Media/photo 1.png", "png");
    writeText(folder / "Projects/Title/Media/unused.png", "png");
    writeText(folder / "Projects/Title/Sequence/b.png", "b");
    writeText(folder / "Projects/Title/Sequence/a.png", "a");
    writeText(folder / "Projects/Title/Sequence/.DS_Store", "x");
    // The link lies inside the template's folder but its target does not, so a check on the path
    // text alone would let Secret.txt through.
    fs::create_symlink(folder / "Projects/Secret.txt", folder / "Projects/Title/Media/link.txt");
    const fs::path moti = folder / "Projects/Title/Title.moti";
    writeText(moti, references({"Media/photo%201.png", "Media/photo 1.png", "Sequence", "Media/gone.png",
                                "../Secret.txt", "Media/link.txt", "/Media/photo%201.png"}));

    const TemplateFileList list = listTemplateFiles(moti);
    EXPECT_EQ(list.folder, folder / "Projects/Title");
    // The template comes first, then files in order of reference. Both spellings of "photo 1.png"
    // give one entry, and the folder "Sequence" expands to its files sorted by name, a before b
    // although b was written first, without .DS_Store.
    EXPECT_EQ(list.files, (std::vector<fs::path>{"Title.moti", "Media/photo 1.png", "Sequence/a.png", "Sequence/b.png"}));
    EXPECT_EQ(list.missing, (std::vector<std::string>{"Media/gone.png"}));
    EXPECT_EQ(list.outside, (std::vector<std::string>{"../Secret.txt", "Media/link.txt"}));

    // An unreadable template lists itself only.
    EXPECT_EQ(listTemplateFiles(folder / "none/None.moti").files, (std::vector<fs::path>{"None.moti"}));
}

TEST(TemplateFileStaging, CopiesTheListIntoAPrivateFolderAndRemovesIt) {
    testing::TemporaryFolder folder;
    // Must be set before any staging, because the private folder is created below this directory.
    testing::ScopedEnvironment runtime("XDG_RUNTIME_DIR", (folder / "run").string());
    fs::create_directories(folder / "run");
    fs::permissions(folder / "run", fs::perms::owner_all);
    writeText(folder / "Title/Title.moti", references({"Media/a.png"}));
    writeText(folder / "Title/Media/a.png", "png");
    writeText(folder / "Title/notes.txt", "not part of the template");
    const TemplateFileList list = listTemplateFiles(folder / "Title/Title.moti");

    // Declared outside the block so the path can still be checked once the staging object is
    // destroyed.
    fs::path staged;
    {
        StagedTemplateFiles staging(list);
        staged = staging.folder();
        // Two levels up from the staged folder is the runtime directory: run/vantrel/<staged
        // folder>.
        EXPECT_EQ(staged.parent_path().parent_path(), folder / "run");
        struct stat info {};
        ASSERT_EQ(::stat(staged.c_str(), &info), 0);
        // The mask drops the file type bits that st_mode also carries, leaving the permissions:
        // owner only.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // notes.txt is absent because only listed files are copied, and "Media" keeps its place as
        // a subfolder.
        EXPECT_EQ(CommunityPublisher::collectFiles(staged),
                  (std::vector<fs::path>{staged / "Media/a.png", staged / "Title.moti"}));
        EXPECT_EQ(testing::readText(staged / "Media/a.png"), "png");
    }
    EXPECT_FALSE(fs::exists(staged));

    // A template file removed after listing cannot be sent.
    fs::remove(folder / "Title/Title.moti");
    // A try block instead of EXPECT_THROW, so that the error's kind and text can be checked too.
    try {
        StagedTemplateFiles staging(list);
        ADD_FAILURE() << "staged a template without its file";
    } catch (const CommunityPublisher::PublishError& e) {
        EXPECT_EQ(e.kind(), CommunityPublisher::PublishError::Kind::motiNotFound);
        EXPECT_STREQ(e.what(), "Template .moti directory not found");
    }
    // A media file gone since listing fails the copy and leaves no private folder behind.
    writeText(folder / "Title/Title.moti", references({"Media/a.png"}));
    fs::remove(folder / "Title/Media/a.png");
    // The list still names Media/a.png from when it existed.
    EXPECT_THROW(StagedTemplateFiles staging(list), fs::filesystem_error);
    // The parent "vantrel" stays; being empty, it shows that all three stagings removed their own
    // folders.
    EXPECT_TRUE(fs::is_empty(folder / "run/vantrel"));
}

TEST(DroppedFiles, TakesOnlyFilesOfTheWantedExtension) {
    // "/a/.gif" is a name starting with a dot, which std::filesystem treats as having no
    // extension, just like "/a/gif". Matching ignores case, so "one.GIF" counts.
    const std::vector<fs::path> drop{"/a/one.GIF", "/a/two.png", "/a/three.gif", "/a/gif", "/a/.gif"};
    std::vector<fs::path> handed;
    EXPECT_TRUE(loadDroppedFile(drop, "gif", [&](const fs::path& file) { handed.push_back(file); }));
    EXPECT_EQ(handed, (std::vector<fs::path>{"/a/one.GIF", "/a/three.gif"}));
    EXPECT_TRUE(offersFileWithExtension(drop, "gif"));

    struct Case {
        const char* name;
        std::vector<fs::path> drop;
    };
    const Case refused[] = {{"nothing", {}}, {"a picture of another type", {"/a/two.png"}},
                            {"a name without extension", {"/a/gif"}}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(offersFileWithExtension(c.drop, "moti"));
        EXPECT_FALSE(loadDroppedFile(c.drop, "gif", [](const fs::path&) { ADD_FAILURE() << "handed on"; }));
    }
}

}  // namespace
}  // namespace vantrel
