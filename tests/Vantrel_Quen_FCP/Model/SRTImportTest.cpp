/*
 * Follows subtitle files from reading to export: a file yields cues, a refusal with a reason, or
 * neither; cues are stored for the whole project or for one clip; and stored cues become rows that
 * are written out again as SRT and FCPXML. The model and the store work together: the store keeps
 * the cues, while the model carries the selection and a version that rises with each import or
 * removal that takes effect.
 */
#include "Vantrel_Quen_FCP/Model/SRTImport.hpp"

#include "Platform/Foundation/AtomicFile.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Model/CaptionExport.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptRows.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

class SRTImportTest : public ::testing::Test {
protected:
    // Declared first because the data path below is built from it, and it must outlive the store
    // that works under that path.
    testing::TemporaryFolder folder;
    testing::ScopedEnvironment data{"XDG_DATA_HOME", (folder / "data").string()};
    TranscriptionStore store;
    AudioModel model;
    const std::vector<SRTCue> cues{{1, 2, "Hello"}, {3, 4, "there"}};

    void SetUp() override {
        // One clip only, so 0 is the single valid clip index in these tests.
        FCPXMLParser::AudioClip clip;
        clip.name = "a";
        clip.url = "file:///media/a.wav";
        clip.sourceDuration = 10;
        model.audioClips = std::vector{clip};
    }
    // Each call overwrites the same in.srt. Binary mode writes the bytes as given, which the
    // Latin-1 case needs, and the temporary stream closes before the path is returned.
    std::optional<fs::path> file(const std::string& text) {
        std::ofstream(folder / "in.srt", std::ios::binary) << text;
        return folder / "in.srt";
    }
};

TEST_F(SRTImportTest, ReadsOnlyFilesWithCues) {
    const auto read = SRTImport::readSRTFile(*file("1\n00:00:01,000 --> 00:00:02,500\nHello\n"));
    ASSERT_TRUE(read.cues);
    EXPECT_EQ(read.cues->size(), 1u);
    EXPECT_FALSE(read.refusal);
    // Nothing to say for this: the user sees no import, as for a cancelled panel.
    const auto nothing = SRTImport::readSRTFile(*file("no cues here"));
    EXPECT_FALSE(nothing.cues);
    EXPECT_FALSE(nothing.refusal);
    // A file in a legacy encoding (Latin-1 "é") is refused with what to do about it.
    const auto latin1 = SRTImport::readSRTFile(*file("1\n00:00:01,000 --> 00:00:02,500\nCaf\xE9\n"));
    EXPECT_FALSE(latin1.cues);
    ASSERT_TRUE(latin1.refusal);
    // Only part of the message is compared, but it has to name both the file and the reason.
    EXPECT_NE(latin1.refusal->find("\"in.srt\" was not imported: it is not UTF-8 text"), std::string::npos)
        << *latin1.refusal;
    EXPECT_FALSE(SRTImport::readSRTFile(folder / "missing.srt").cues);
}

// A huge or endless file named ".srt" is refused before it is read into memory, with a reason.
TEST_F(SRTImportTest, RefusesFilesNoSubtitleFileIsLike) {
    const auto huge = folder / "huge.srt";
    std::ofstream(huge) << "1\n00:00:01,000 --> 00:00:02,500\nHello\n";
    // One byte above the limit, so the case tests its very edge.
    fs::resize_file(huge, SRTImport::kMaxSRTFileSizeBytes + 1);  // sparse: costs no disk
    const auto endless = folder / "endless.srt";
    // Reading /dev/zero never reaches an end, so the type of the file has to be checked before its
    // content. The link gives it an ordinary .srt name.
    fs::create_symlink("/dev/zero", endless);
    const auto folderNamedSRT = folder / "folder.srt";
    fs::create_directory(folderNamedSRT);
    struct Case {
        const char* name;
        fs::path path;
        const char* says;
    };
    const Case cases[] = {
        {"larger than the limit", huge, "too large"},
        {"a device that never ends", endless, "not a file"},
        {"a folder", folderNamedSRT, "not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = SRTImport::readSRTFile(c.path);
        EXPECT_FALSE(read.cues);
        ASSERT_TRUE(read.refusal);
        // The message must name the file under the name the user picked, which for the device is
        // that of the link.
        EXPECT_NE(read.refusal->find(c.path.filename().string()), std::string::npos) << *read.refusal;
        EXPECT_NE(read.refusal->find(c.says), std::string::npos) << *read.refusal;
    }
}

TEST_F(SRTImportTest, ProjectImportSelectsTheProjectCaptions) {
    // No project is loaded, so the cues are stored under the name "default".
    SRTImport::importProjectSRT(model, store, cues);
    EXPECT_EQ(store.projectSRTCues("default"), cues);
    // Index -1 stands for the project's own captions, as clips count from 0. Before the import
    // there was no selection; now only these captions are selected.
    EXPECT_EQ(model.editSelectedClips.get(), std::optional(std::set<std::int64_t>{-1}));
    model.editSelectedClips = std::set<std::int64_t>{0};
    SRTImport::importProjectSRT(model, store, cues);
    // An existing selection is extended, not replaced: clip 0 stays and -1 joins it.
    EXPECT_EQ(model.editSelectedClips.get(), std::optional(std::set<std::int64_t>{-1, 0}));
    EXPECT_EQ(model.srtImportVersion.get(), 2);
}

TEST_F(SRTImportTest, ClipImportAndRemovalCheckTheIndex) {
    // For a single clip, -1 is out of range, although it means the project captions in a
    // selection. Index 1 lies just past the only clip. Neither call may raise the version.
    EXPECT_FALSE(SRTImport::importSRT(model, store, cues, -1));
    EXPECT_FALSE(SRTImport::importSRT(model, store, cues, 1));
    EXPECT_EQ(model.srtImportVersion.get(), 0);
    EXPECT_TRUE(SRTImport::importSRT(model, store, cues, 0));
    EXPECT_EQ(store.srtCues(model.audioClips.get()[0]), cues);
    // A clip import leaves the selection alone, here at no value, which already covers every clip.
    EXPECT_EQ(model.editSelectedClips.get(), std::nullopt);
    // Removing from a clip that does not exist changes nothing, so the version stays at 1; the
    // valid removal below brings it to 2.
    SRTImport::removeSRT(model, store, 5);
    EXPECT_EQ(model.srtImportVersion.get(), 1);
    SRTImport::removeSRT(model, store, 0);
    EXPECT_FALSE(store.srtCues(model.audioClips.get()[0]));
    EXPECT_EQ(model.srtImportVersion.get(), 2);
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// An imported cue that needs several captions shares its time among them by characters, as the
// text would be read out: every caption of the SRT export and every title lasts a while (at least
// the shortest caption the builder makes), in order, and together they cover the cue.
TEST_F(SRTImportTest, ACueCutIntoCaptionsSharesItsTimeAmongThem) {
    struct Case {
        const char* name;
        SRTCue cue;
    };
    // The second cue is the tight one: twelve words share 0.6 seconds, room for at most four
    // captions of the shortest length, 0.15 seconds.
    const Case cases[] = {
        {"a long cue", {1.5, 6.0, "This cue holds far more words than one caption of five words can show at once"}},
        {"a short cue of many words", {2.0, 2.6, "one two three four five six seven eight nine ten eleven twelve"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same store, so the import has to replace the earlier cue: the second
        // file must start at 2.0 and not at 1.5.
        SRTImport::importProjectSRT(model, store, {c.cue});
        const auto rows = buildTranscriptRows(model.audioClips.get(), std::nullopt, model.projectName(), store);
        FolderExportDestination destination(folder.path());
        const auto saved = CaptionExport::exportSRT(model, rows, std::nullopt, destination);
        ASSERT_TRUE(saved);
        // A file that cannot be read gives an empty text and so no cues, which the next check
        // catches before front() and back() are used.
        const auto written = SRTCue::parse(readFileContents(*saved).value_or(""));
        ASSERT_GT(written.size(), 1u);
        EXPECT_NEAR(written.front().startTime, c.cue.startTime, 0.002);
        // The last may reach past the cue, to the shortest caption's length.
        EXPECT_GE(written.back().endTime, c.cue.endTime - 0.002);
        EXPECT_LE(written.back().endTime, c.cue.endTime + 0.15);
        for (std::size_t i = 0; i < written.size(); ++i) {
            SCOPED_TRACE(i);
            // SRT times have whole milliseconds, so rounding both ends can change a length
            // slightly; 0.002 allows for that.
            EXPECT_GE(written[i].endTime - written[i].startTime, 0.15 - 0.002);
            if (i > 0) {
                // A caption may start where the one before it ends, but not earlier.
                EXPECT_GE(written[i].startTime, written[i - 1].endTime - 0.002);
            }
        }
        TemplatePublishedParamsStore parameters;
        model.captionImportType = CaptionImportType::title;
        const auto titles = readFileContents(CaptionExport::exportFCPXML(model, rows, std::nullopt, parameters, destination));
        // FCPXML writes times as fractions, so a duration starting with "0/" would be a title of
        // no length.
        EXPECT_EQ(titles.value_or("").find("duration=\"0/"), std::string::npos);
        // Removed so that the next case starts without the earlier SRT file in the folder.
        std::filesystem::remove(*saved);
    }
}

}  // namespace
}  // namespace vantrel
