// The analysis tab on the offscreen platform: drops, the pick's analysis, publishing and the list
// of published sources.
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/UI/DropDelivery.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/HelperText.hpp"
#include "Vantrel_Quen_FCP/Views/ClipSelectionToolbar.hpp"
#include "Vantrel_Quen_FCP/Views/PallixView.hpp"
#include "Vantrel_Quen_FCP/Views/ProjectTimelineBox.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"
#include "tests/Support/QtTestApplication.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Vantrel_Quen_FCP/DropFixtures.hpp"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QLabel>
#include <QMimeData>

#include <atomic>
#include <fstream>

namespace vantrel {
namespace {

using namespace std::chrono_literals;

// Member order matters here: the two environment variables point into the temporary folder and are
// set before the tab and the model are built, so data and group paths lead there instead of to the
// user's own folders. The view is built last, in SetUp, and destroyed first.
class PallixTabView : public ::testing::Test {
protected:
    void SetUp() override {
        view = std::make_unique<PallixView>(model, ProjectImport::PendingRepublishClips{}, tab);
        view->resize(900, 700);
        view->show();
        QApplication::processEvents();
    }
    // The two-clip project over a real one-second file, so its clips can be read.
    std::string project() {
        const auto media = folder / "talk.wav";
        if (!std::filesystem::exists(media)) {
            // 6 * 48000 = 288000 mono frames, which last six seconds at 48 kHz. The file is
            // written on the first call and reused by later ones in the same test.
            vantrel::testing::writeWav(media, AudioFormat{48000, 1}, 6 * 48000,
                                       [](std::uint32_t, std::int64_t) { return 0.25f; });
        }
        std::string text = testing::twoClipProject();
        const std::string from = "file:///nowhere/talk.wav";
        text.replace(text.find(from), from.size(), "file://" + media.string());
        return text;
    }
    bool drop(const std::string& document) {
        QMimeData mime;
        mime.setData("com.apple.finalcutpro.xml.v1-10", QByteArray::fromStdString(document));
        // Delivers the drop at the centre of the project box and passes on whether it was
        // accepted.
        return deliverDrop(*view->box(), mime, view->box()->rect().center());
    }
    void settle() {
        // Returns at once if no analysis is running. The result of the wait is not checked here,
        // so an analysis stuck for ten seconds shows up in the caller's expectations. The events
        // run afterwards let the widgets catch up with the tab.
        runMainQueueUntil([&] { return !tab->isAnalyzing.get(); }, 10s);
        QApplication::processEvents();
    }

    QApplication& application = testing::qtTestApplication();
    testing::TemporaryFolder folder;
    testing::ScopedEnvironment data{"XDG_DATA_HOME", (folder / "data").string()};
    testing::ScopedEnvironment container{"VANTREL_GROUP_CONTAINER", (folder / "group").string()};
    std::atomic<int> analyses = 0;
    // Stands in for the real analyzer with sizes that agree: 60 frames of 4 bands need 240 values,
    // 60 hops of 1/60 s last one second, and so do 12000 waveform samples at 12000 Hz. The last
    // clip is always reported as skipped, and back() requires a pick that is not empty.
    std::shared_ptr<PallixTab> tab = PallixTab::create([this](const std::vector<FCPXMLParser::AudioClip>& clips,
                                                              std::stop_token) {
        ++analyses;
        SpectrogramAnalyzer::Analysis analysis;
        analysis.spectrogram.id = "a" + std::to_string(analyses.load());
        analysis.spectrogram.numFrames = 60;
        analysis.spectrogram.numBands = 4;
        analysis.spectrogram.hopSeconds = 1.0 / 60;
        analysis.spectrogram.data.assign(240, 0.4f);
        analysis.spectrogram.ceilingDB = -15;
        analysis.spectrogram.floorDB = -85;
        analysis.spectrogram.waveformSampleRate = 12000;
        analysis.spectrogram.waveform.assign(12000, 0.1f);
        analysis.skipped = {clips.back().name};
        return analysis;
    });
    std::shared_ptr<AudioModel> model = std::make_shared<AudioModel>();
    std::unique_ptr<PallixView> view;
};

TEST_F(PallixTabView, APickIsAnalysedOncePublishedAndListed) {
    EXPECT_FALSE(view->publishButton()->isEnabled());  // nothing to publish without a project
    ASSERT_TRUE(drop(project()));
    EXPECT_EQ(model->allAudioClips.get().size(), 2u);
    EXPECT_EQ(view->dropState().dropState.get(), AudioSetupState::DropState::dropped);
    EXPECT_EQ(view->title()->text(), "Interview");

    // Picking twice in a row ends in one analysis.
    model->pallixSelectedClips = {0};
    // No events run between the two assignments, so the second pick replaces the first before
    // settle() waits for the result.
    model->pallixSelectedClips = {0, 1};
    settle();
    EXPECT_EQ(analyses, 1);
    ASSERT_NE(tab->spectrogram.get(), nullptr);
    ASSERT_TRUE(view->publishButton()->isEnabled());
    ASSERT_NE(view->warning(), nullptr);
    // The fake analysis skips the last clip of the pick, which for {0, 1} is the one named "Two".
    EXPECT_EQ(view->warning()->content().text, "Excluded - media couldn't be read: Two");

    view->publishButton()->click();
    ASSERT_TRUE(runMainQueueUntil([&] { return tab->justPublished.get(); }, 10s));
    QApplication::processEvents();
    EXPECT_EQ(view->publishButton()->text(), "Published");
    ASSERT_EQ(tab->sources.get().size(), 1u);
    ASSERT_EQ(view->sourceRows().size(), 1u);

    // The list is read again when the tab is shown anew.
    PallixView again(model, {}, PallixTab::create());
    again.show();
    QApplication::processEvents();
    // The second view has a tab of its own, created without the fake analysis and never told to
    // publish, so it has to load the source that the first one published.
    EXPECT_EQ(again.tab().sources.get().size(), 1u);
}

// Sources of an older identity version are listed nowhere, so no program could ever delete their
// files. Showing the analysis tab loads the list and removes them, files and all.
TEST_F(PallixTabView, ShowingTheTabRemovesSourcesOfAnOlderIdentityVersionWithTheirFiles) {
    // SetUp has already shown the view. Hiding it first makes the later show() a new one, which
    // loads the list after the files below are in place.
    view->hide();
    const auto sources = folder / "group" / "Pallix" / "Sources";
    std::filesystem::create_directories(sources);
    for (const char* id : {"old_audio", "older_audio"}) {
        std::ofstream(sources / (std::string(id) + ".qvsg")) << std::string(100000, '\0');
    }
    // The two entries cover both forms of an old source: the first carries identityVersion 1, the
    // second has no such field at all. Both must go, which leaves an empty array in the manifest
    // rather than no manifest.
    std::ofstream(sources / "manifest.json")
        << R"([{"id":"old_audio","name":"Audio","roles":[],"clipCount":1,"duration":4,"publishedAt":700000000,)"
           R"("identityVersion":1},{"id":"older_audio","name":"Audio 2","roles":[],"clipCount":1,"duration":4,)"
           R"("publishedAt":700000001}])";

    view->show();
    QApplication::processEvents();
    EXPECT_TRUE(tab->sources.get().empty());
    EXPECT_FALSE(std::filesystem::exists(sources / "old_audio.qvsg"));
    EXPECT_FALSE(std::filesystem::exists(sources / "older_audio.qvsg"));
    std::ifstream manifest(sources / "manifest.json");
    EXPECT_EQ(nlohmann::json::parse(manifest), nlohmann::json::array());
}

TEST_F(PallixTabView, ARefusedDropIsShownAndKeepsTheProject) {
    ASSERT_TRUE(drop(project()));
    // The good drop comes first, so the two clips counted below prove that the refusal left the
    // loaded project alone.
    EXPECT_FALSE(drop(testing::kLibraryDocument));
    EXPECT_EQ(view->dropState().dropState.get(), AudioSetupState::DropState::denied);
    EXPECT_EQ(model->allAudioClips.get().size(), 2u);
}

}  // namespace
}  // namespace vantrel
