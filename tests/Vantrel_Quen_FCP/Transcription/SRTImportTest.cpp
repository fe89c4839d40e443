/*
 * Drives SRT import from the file choice to the cues in the store and the state of the model. A
 * picker callback supplies the path, the cues then go to the project or to one clip by index, and
 * the checks read them back from the store along with the model's selection and import counter.
 * The fixture gives its store a temporary data folder and its model a single clip.
 */
#include "Vantrel_Quen_FCP/Transcription/SRTImport.hpp"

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
    // Members are built in declaration order: the folder must exist before its path is used here,
    // and the variable must be set before the store below is built.
    testing::ScopedEnvironment data{"XDG_DATA_HOME", (folder / "data").string()};
    TranscriptionStore store;
    AudioModel model;
    const std::vector<SRTCue> cues{{1, 2, "Hello"}, {3, 4, "there"}};

    // With one clip in the model, 0 is the one valid clip index.
    void SetUp() override {
        FCPXMLParser::AudioClip clip;
        clip.name = "a";
        clip.url = "file:///media/a.wav";
        clip.sourceDuration = 10;
        model.audioClips = std::vector{clip};
    }
    std::optional<fs::path> file(const std::string& text) {
        // The temporary stream is destroyed at the end of this statement, so the text is on disk
        // before the path is returned. Binary mode keeps the bytes as given, and a second call
        // replaces the same file.
        std::ofstream(folder / "in.srt", std::ios::binary) << text;
        return folder / "in.srt";
    }
};

TEST_F(SRTImportTest, PicksOnlyFilesWithCues) {
    const auto picked = SRTImport::pickSRTFile([&] { return file("1\n00:00:01,000 --> 00:00:02,500\nHello\n"); });
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->size(), 1u);
    EXPECT_FALSE(SRTImport::pickSRTFile([] { return std::optional<fs::path>(); }));
    EXPECT_FALSE(SRTImport::pickSRTFile([&] { return file("no cues here"); }));
    // 0xE9 opens a multi-byte UTF-8 sequence that the line feed breaks, so a file with a
    // well-formed time line is still refused for its text.
    EXPECT_FALSE(SRTImport::pickSRTFile([&] { return file("1\n00:00:01,000 --> 00:00:02,500\n\xE9\n"); }));
}

TEST_F(SRTImportTest, ProjectImportSelectsTheProjectCaptions) {
    SRTImport::importProjectSRT(model, store, cues);
    EXPECT_EQ(store.projectSRTCues("default"), cues);
    // Index -1 stands for the project's captions. A later import adds it to the clips already
    // selected, so {0} becomes {-1, 0}.
    EXPECT_EQ(model.editSelectedClips.get(), std::optional(std::set<std::int64_t>{-1}));
    model.editSelectedClips = std::set<std::int64_t>{0};
    SRTImport::importProjectSRT(model, store, cues);
    EXPECT_EQ(model.editSelectedClips.get(), std::optional(std::set<std::int64_t>{-1, 0}));
    EXPECT_EQ(model.srtImportVersion.get(), 2);
}

TEST_F(SRTImportTest, ClipImportAndRemovalCheckTheIndex) {
    // The nearest indexes on either side of the valid range; a refused import must not raise the
    // version either.
    EXPECT_FALSE(SRTImport::importSRT(model, store, cues, -1));
    EXPECT_FALSE(SRTImport::importSRT(model, store, cues, 1));
    EXPECT_EQ(model.srtImportVersion.get(), 0);
    EXPECT_TRUE(SRTImport::importSRT(model, store, cues, 0));
    EXPECT_EQ(store.srtCues(model.audioClips.get()[0]), cues);
    // Unlike a project import, a clip import leaves the selection unset.
    EXPECT_EQ(model.editSelectedClips.get(), std::nullopt);
    SRTImport::removeSRT(model, store, 5);
    EXPECT_EQ(model.srtImportVersion.get(), 1);
    SRTImport::removeSRT(model, store, 0);
    EXPECT_FALSE(store.srtCues(model.audioClips.get()[0]));
    EXPECT_EQ(model.srtImportVersion.get(), 2);
}

}  // namespace
}  // namespace vantrel
