/*
 * Loads small FCPXML projects into an AudioModel and checks the clip lists, selections and export
 * settings that result. The project text is built around a temporary folder in which only one of
 * its two media files exists, so the split between kept and excluded clips is real. Loading
 * replaces the earlier project's state, a callback may choose the selected clips, and a refused
 * drop clears the project but not the export size.
 */
#include "Vantrel_Quen_FCP/Model/ProjectImport.hpp"

#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// A project with two dialogue clips (one whose media is gone), a music clip, and a clip without
// media: the drop the tool model must split into its two lists.
std::string project(const fs::path& media, const std::string& frameDuration, const std::string& fadeIn = "1s") {
    // Only Take1.wav is written by the fixture. Moved.wav is named in the project but never
    // created, which is what makes its clip an excluded one.
    const std::string present = "file://" + (media / "Take1.wav").string();
    const std::string gone = "file://" + (media / "Moved.wav").string();
    // The raw string is closed and opened again around each inserted value. Frame duration and
    // fade length are parameters because the tests vary just these; the music clip refers to the
    // same present file as the first clip.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<fcpxml version="1.11">
  <resources>
    <format id="r1" name="FFVideoFormat1080p2997" frameDuration=")" + frameDuration + R"(" width="3840" height="2160"/>
    <asset id="a1" name="Take 1" start="0s" duration="600s" hasAudio="1" audioSources="1" audioChannels="2"><media-rep kind="original-media" src=")" + present + R"("/></asset>
    <asset id="a2" name="Moved" start="0s" duration="600s" hasAudio="1" audioSources="1" audioChannels="2"><media-rep kind="original-media" src=")" + gone + R"("/></asset>
  </resources>
  <project name="Interview">
    <sequence format="r1" duration="30s" tcStart="0s">
      <spine>
        <asset-clip ref="a1" name="Take 1" offset="0s" start="0s" duration="10s" audioRole="dialogue.dialogue-1">
          <adjust-volume amount="-3dB"><param name="amount"><fadeIn duration=")" + fadeIn + R"("/></param></adjust-volume>
        </asset-clip>
        <asset-clip ref="a2" name="Moved" offset="10s" start="0s" duration="10s" audioRole="dialogue.dialogue-1"/>
        <asset-clip ref="a1" name="Music" offset="20s" start="0s" duration="10s" audioRole="music.music-1"/>
      </spine>
    </sequence>
  </project>
</fcpxml>
)";
}

class ProjectImportTest : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;
    // Four bytes are enough, as these tests need the file to exist and not to hold audio. The
    // temporary stream closes at the end of the statement, so the file is complete before a test
    // runs.
    void SetUp() override { std::ofstream(folder / "Take1.wav") << "RIFF"; }
    XMLDocument document(const std::string& text) { return XMLDocument::parse(text); }
};

TEST_F(ProjectImportTest, SplitsClipsByMediaAndDerivesExportSettings) {
    AudioModel model;
    // Both selections are set beforehand so that the checks below prove loading resets them: one
    // to an empty set, the other to no value, which means every clip.
    model.selectedClips = std::set<std::int64_t>{0};
    model.editSelectedClips = std::set<std::int64_t>{1};
    ProjectImport::loadProject(model, document(project(folder.path(), "1001/30000s")));

    ASSERT_EQ(model.audioClips.get().size(), 2u);  // dialogue clips, media not checked
    std::vector<std::string> kept;
    // The kept list covers all roles, so Music is in it, while Moved goes to the excluded names
    // because its file is missing. The dialogue list above has two entries as well, but different
    // ones: Take 1 and Moved.
    for (const auto& clip : model.allAudioClips.get()) {
        kept.push_back(clip.name);
    }
    EXPECT_EQ(kept, (std::vector<std::string>{"Take 1", "Music"}));
    EXPECT_EQ(model.excludedClipNames.get(), (std::vector<std::string>{"Moved"}));
    // No callback was given, so both kept clips, 0 and 1, start out selected.
    EXPECT_EQ(model.pallixSelectedClips.get(), (std::set<std::int64_t>{0, 1}));
    EXPECT_TRUE(model.selectedClips.get().empty());
    EXPECT_EQ(model.editSelectedClips.get(), std::nullopt);
    EXPECT_EQ(model.projectName(), "Interview");
    EXPECT_EQ(model.exportWidth.get(), "3840");
    EXPECT_EQ(model.exportHeight.get(), "2160");
    // A frame of 1001/30000s gives 29.97 frames per second.
    EXPECT_EQ(model.exportFramerate.get(), Framerate::fps2997);
    EXPECT_TRUE(model.exportSettingsInitialized);
    EXPECT_TRUE(model.useTimecode);

    // The same drop gives the same signature; a changed fade changes it.
    const std::string signature = model.allClipsSignature;
    EXPECT_FALSE(signature.empty());
    ProjectImport::loadProject(model, document(project(folder.path(), "1001/30000s")));
    EXPECT_EQ(model.allClipsSignature.get(), signature);
    // Only the fade grows from 1s to 2s; names, times and media stay the same. The signature
    // therefore has to cover volume fades and not just the list of clips.
    ProjectImport::loadProject(model, document(project(folder.path(), "1001/30000s", "2s")));
    EXPECT_NE(model.allClipsSignature.get(), signature);
}

TEST_F(ProjectImportTest, FrameRatesAndTheDefaultFormat) {
    struct Case { const char* name; std::string frameDuration; Framerate rate; bool timecode; };
    // 100/2500s shortens to 1/25s, which is exactly 25. 1001/25000s is about 24.98 and matches no
    // listed rate, so it becomes 30. A zero duration gives no rate at all: the export still gets
    // 30, but timecode is turned off.
    const Case cases[] = {
        {"exact rate", "100/2500s", Framerate::fps25, true},
        {"no exact rate", "1001/25000s", Framerate::fps30, true},
        {"no frame rate", "0/2500s", Framerate::fps30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioModel model;
        ProjectImport::loadProject(model, document(project(folder.path(), c.frameDuration)));
        EXPECT_EQ(model.exportFramerate.get(), c.rate);
        EXPECT_EQ(model.useTimecode.get(), c.timecode);
    }
    AudioModel empty;
    // An event without a project has no format of its own, so the default of 1920x1080 at 60 is
    // used, and timecode stays on.
    ProjectImport::loadProject(empty, document(R"(<fcpxml version="1.11"><event name="E"/></fcpxml>)"));
    EXPECT_EQ(empty.projectFormat.get()->name, "FFVideoFormat1080p60");
    EXPECT_EQ(empty.exportWidth.get(), "1920");
    EXPECT_EQ(empty.exportHeight.get(), "1080");
    EXPECT_EQ(empty.exportFramerate.get(), Framerate::fps60);
    EXPECT_TRUE(empty.useTimecode);
    EXPECT_TRUE(empty.audioClips.get().empty());
}

TEST_F(ProjectImportTest, PendingRepublishSelectsItsClips) {
    AudioModel model;
    std::optional<std::string> askedFor;
    // The callback is given the project's name and may return the clips to select. Its {1}
    // replaces the usual selection of 0 and 1.
    ProjectImport::loadProject(model, document(project(folder.path(), "100/2500s")),
                               [&](const std::optional<std::string>& name, const auto&) {
                                   askedFor = name;
                                   return std::optional(std::set<std::int64_t>{1});
                               });
    // The outer variable starts empty, so this also proves that the callback ran.
    EXPECT_EQ(askedFor, "Interview");
    EXPECT_EQ(model.pallixSelectedClips.get(), (std::set<std::int64_t>{1}));
}

TEST_F(ProjectImportTest, ARefusedDropLeavesNothingOfTheOldProject) {
    AudioModel model;
    ProjectImport::loadProject(model, document(project(folder.path(), "100/2500s")));
    // Set after loading, because loading empties this selection; the check below would otherwise
    // hold without the refusal doing anything.
    model.selectedClips = std::set<std::int64_t>{0};
    ProjectImport::refuseDrop(model);
    EXPECT_TRUE(model.audioClips.get().empty());
    EXPECT_TRUE(model.allAudioClips.get().empty());
    EXPECT_TRUE(model.excludedClipNames.get().empty());
    EXPECT_TRUE(model.pallixSelectedClips.get().empty());
    EXPECT_TRUE(model.selectedClips.get().empty());
    EXPECT_TRUE(model.dropItems.get().empty());
    EXPECT_EQ(model.projectFormat.get(), std::nullopt);
    EXPECT_EQ(model.allClipsSignature.get(), "");
    // With the project gone, the name falls back to "default".
    EXPECT_EQ(model.projectName(), "default");
    EXPECT_EQ(model.exportWidth.get(), "3840");  // the user's export settings stay
}

}  // namespace
}  // namespace vantrel
