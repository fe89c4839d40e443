#include "Vantrel_Quen_FCP/Model/SRTImport.hpp"

#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Transcription/TranscriptionStore.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

class SRTImportTest : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;
    testing::ScopedEnvironment data{"XDG_DATA_HOME", (folder / "data").string()};
    TranscriptionStore store;
    AudioModel model;
    const std::vector<SRTCue> cues{{1, 2, "Hello"}, {3, 4, "there"}};

    void SetUp() override {
        FCPXMLParser::AudioClip clip;
        clip.name = "a";
        clip.url = "file:///media/a.wav";
        clip.sourceDuration = 10;
        model.audioClips = std::vector{clip};
    }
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
    // Nothing to say for these: the user sees no import, as for a cancelled panel.
    for (const auto& text : {std::string("no cues here"), std::string("1\n00:00:01,000 --> 00:00:02,500\n\xE9\n")}) {
        const auto nothing = SRTImport::readSRTFile(*file(text));
        EXPECT_FALSE(nothing.cues);
        EXPECT_FALSE(nothing.refusal);
    }
    EXPECT_FALSE(SRTImport::readSRTFile(folder / "missing.srt").cues);
}

// A huge or endless file named ".srt" is refused before it is read into memory, with a reason.
TEST_F(SRTImportTest, RefusesFilesNoSubtitleFileIsLike) {
    const auto huge = folder / "huge.srt";
    std::ofstream(huge) << "1\n00:00:01,000 --> 00:00:02,500\nHello\n";
    fs::resize_file(huge, SRTImport::kMaxSRTFileSizeBytes + 1);  // sparse: costs no disk
    const auto endless = folder / "endless.srt";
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
        EXPECT_NE(read.refusal->find(c.path.filename().string()), std::string::npos) << *read.refusal;
        EXPECT_NE(read.refusal->find(c.says), std::string::npos) << *read.refusal;
    }
}

TEST_F(SRTImportTest, ProjectImportSelectsTheProjectCaptions) {
    SRTImport::importProjectSRT(model, store, cues);
    EXPECT_EQ(store.projectSRTCues("default"), cues);
    EXPECT_EQ(model.editSelectedClips.get(), std::optional(std::set<std::int64_t>{-1}));
    model.editSelectedClips = std::set<std::int64_t>{0};
    SRTImport::importProjectSRT(model, store, cues);
    EXPECT_EQ(model.editSelectedClips.get(), std::optional(std::set<std::int64_t>{-1, 0}));
    EXPECT_EQ(model.srtImportVersion.get(), 2);
}

TEST_F(SRTImportTest, ClipImportAndRemovalCheckTheIndex) {
    EXPECT_FALSE(SRTImport::importSRT(model, store, cues, -1));
    EXPECT_FALSE(SRTImport::importSRT(model, store, cues, 1));
    EXPECT_EQ(model.srtImportVersion.get(), 0);
    EXPECT_TRUE(SRTImport::importSRT(model, store, cues, 0));
    EXPECT_EQ(store.srtCues(model.audioClips.get()[0]), cues);
    EXPECT_EQ(model.editSelectedClips.get(), std::nullopt);
    SRTImport::removeSRT(model, store, 5);
    EXPECT_EQ(model.srtImportVersion.get(), 1);
    SRTImport::removeSRT(model, store, 0);
    EXPECT_FALSE(store.srtCues(model.audioClips.get()[0]));
    EXPECT_EQ(model.srtImportVersion.get(), 2);
}

}  // namespace
}  // namespace vantrel
