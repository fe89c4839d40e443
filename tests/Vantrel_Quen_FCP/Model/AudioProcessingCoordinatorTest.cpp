/*
 * Runs the processing coordinator from clip selection to stored transcripts and checks what each
 * ending leaves behind. The first test feeds progress reports by hand with a manual clock; the
 * others use a fixture with generated audio, a three-clip project and a tiny model. A run works in
 * the background and publishes through the main queue, so the tests pump that queue until a
 * condition holds. Afterwards they often open a second store on the same folder, to see what was
 * really written to disk.
 */
#include "Vantrel_Quen_FCP/Model/AudioProcessingCoordinator.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "Platform/Foundation/AtomicFile.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Media/TemporaryDirectory.hpp"
#include "Platform/XML/XMLDocument.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLParser.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "Platform/Speech/RandomWeightModels.hpp"
#include "tests/Vantrel_Quen_FCP/ConsoleCapture.hpp"

namespace vantrel {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using testing::ConsoleCapture;
using testing::ScopedEnvironment;
using testing::TemporaryFolder;
using Phase = AudioTranscriber::Phase;
using Indices = std::set<std::int64_t>;

// Just an upper bound for a stuck run; the waits end as soon as their condition holds.
constexpr auto kWait = std::chrono::seconds(120);
constexpr const char* kModel = "ggml-tiny-q5_1";

// A clock the test moves by hand.
struct ManualClock {
    // Held by shared pointer so that the function handed to the coordinator sees later advances,
    // and stays valid by itself.
    std::shared_ptr<std::chrono::steady_clock::time_point> now =
        std::make_shared<std::chrono::steady_clock::time_point>();
    AudioProcessingCoordinator::Clock clock() const {
        return [now = now] { return *now; };
    }
    void advance(double seconds) {
        *now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    }
};

TEST(AudioProcessingCoordinatorProgress, ReportsSetLabelBarAndRemainingTime) {
    // Work an earlier test of this process left on the main queue is not this coordinator's.
    drainMainQueue();
    TemporaryFolder folder;
    ScopedEnvironment data{"XDG_DATA_HOME", folder.path().string()};
    TranscriptionStore store;
    ManualClock clock;
    auto coordinator = AudioProcessingCoordinator::create(store, clock.clock());
    // A report changes nothing visible until the main queue runs. The count of one also checks
    // that each report queues a single piece of work.
    const auto apply = [&](Phase phase, std::int64_t done, std::int64_t total, double fraction) {
        coordinator->handleProgress({phase, done, total, fraction});
        EXPECT_EQ(drainMainQueue(), 1);
    };

    apply(Phase::transcribing, 0, 2, 0);
    EXPECT_EQ(coordinator->statusLabel.get(), "Transcribing");
    EXPECT_EQ(coordinator->progress.get(), std::nullopt);
    EXPECT_EQ(coordinator->etaText(0.5), std::nullopt);  // not started measuring yet

    // One clip of two is done and the second is half way: (1 + 0.5) / 2 = 0.75.
    apply(Phase::transcribing, 1, 2, 0.5);
    EXPECT_EQ(coordinator->progress.get(), 0.75);
    EXPECT_EQ(coordinator->estimatedTimeRemaining.get(), "Almost done");  // no time has passed

    struct Case {
        double elapsed;
        double progress;
        std::optional<std::string> text;
    };
    double elapsed = 0;
    // The remaining time is elapsed * (1 - p) / p. At 12 s and 0.1 that is 108 s, shown as 1 min
    // because minutes are rounded down; at 30 s and 0.06 it is 470 s, shown as 7 min. A fraction
    // of 0.05 is too little to estimate from, and at 0.9 the 3.3 s left read as "Almost done".
    for (const auto& [at, fraction, text] : std::vector<Case>{{10, 0.5, "About 10s remaining"},
                                                              {12, 0.1, "About 1 min remaining"},
                                                              {30, 0.1, "About 4 min remaining"},
                                                              {30, 0.05, std::nullopt},
                                                              {30, 0.06, "About 7 min remaining"},
                                                              {30, 0.9, "Almost done"}}) {
        // The table gives times since the start while the clock takes steps, so the repeated 30 s
        // rows advance it by zero.
        clock.advance(at - elapsed);
        elapsed = at;
        EXPECT_EQ(coordinator->etaText(fraction), text) << at << " s at " << fraction;
    }

    // Loading has no measurable progress, so the bar and the estimate are cleared even though the
    // report carries a fraction.
    apply(Phase::loadingModel, 1, 2, 0.5);
    EXPECT_EQ(coordinator->statusLabel.get(), "Loading model");
    EXPECT_EQ(coordinator->progress.get(), std::nullopt);
    EXPECT_EQ(coordinator->estimatedTimeRemaining.get(), std::nullopt);
    // With a total of zero the bar shows 0 instead of dividing by it.
    apply(Phase::transcribing, 0, 0, 0.5);
    EXPECT_EQ(coordinator->progress.get(), 0.0);
    apply(Phase::refiningTerms, 0, 0, 0);
    EXPECT_EQ(coordinator->statusLabel.get(), "Refining with terms");
    EXPECT_EQ(coordinator->progress.get(), std::nullopt);

    // Late reports of a released coordinator are dropped.
    coordinator->handleProgress({Phase::transcribing, 0, 1, 0.5});
    coordinator.reset();
    // The queued work still runs and is counted, but it must cope with the coordinator being gone.
    EXPECT_EQ(drainMainQueue(), 1);
}

// A dropped project whose clips use generated media, processed with the real extraction and the
// real whisper.cpp engine on a tiny generated model.
class AudioProcessingCoordinatorRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also skips the test body, so the members prepared below are not used
        // half built.
        if (AudioModelManager::currentProcessorFamily() != AudioModelManager::ProcessorFamily::intel) {
            GTEST_SKIP() << "the whisper.cpp catalogue is the x86-64 one";
        }
        testing::writeWav(folder / "talk.wav", {48000, 1}, 48000 * 6,
                          [](std::uint32_t, std::int64_t f) { return testing::sine(300.0, 48000.0, f, 0.3); });
        // First and Second share one recording but use different parts of it, 0 to 2 s and 3 to 5
        // s. The file behind Missing is not created, which gives the tests a clip whose audio
        // cannot be read.
        const std::string project = R"(<fcpxml version="1.11"><resources>
            <format id="r1" name="FFVideoFormat1080p25" frameDuration="100/2500s" width="1920" height="1080"/>
            <asset id="a1" name="Talk" start="0s" duration="6s" hasAudio="1" audioSources="1" audioChannels="1" audioRate="48000">
              <media-rep kind="original-media" src="file://)" +
                                    (folder / "talk.wav").string() + R"("/></asset>
            <asset id="a2" name="Gone" start="0s" duration="6s" hasAudio="1" audioSources="1" audioChannels="1" audioRate="48000">
              <media-rep kind="original-media" src="file://)" +
                                    (folder / "gone.wav").string() + R"("/></asset>
            </resources><project name="Film"><sequence format="r1" duration="6s"><spine>
              <asset-clip ref="a1" name="First" offset="0s" start="0s" duration="2s" audioRole="dialogue"/>
              <asset-clip ref="a1" name="Second" offset="2s" start="3s" duration="2s" audioRole="dialogue"/>
              <asset-clip ref="a2" name="Missing" offset="4s" start="0s" duration="2s" audioRole="dialogue"/>
            </spine></sequence></project></fcpxml>)";
        model->audioClips = FCPXMLParser::audioClips(XMLDocument::parse(project), true);
        ASSERT_EQ(model->audioClips.get().size(), 3u);

        // The model file has to exist before the manager is created, and the queue is drained
        // before a model is chosen, so that the choice is made on a settled manager.
        const auto file = *AudioModelManager::modelURL(kModel);
        std::filesystem::create_directories(file.parent_path());
        writeTinyWhisperModel(file);
        manager = AudioModelManager::create();
        drainMainQueue();
        manager->selectedModel = std::string(kModel);
        ASSERT_EQ(manager->selectedModel.get(), kModel);

        // Progress reports repeat the label, so only changes are recorded and the list reads as
        // the sequence of phases. The hook receives every label and lets a test act in the middle
        // of a run.
        labels = coordinator->statusLabel.subscribe([this](const std::string& label) {
            if (phases.empty() || phases.back() != label) {
                phases.push_back(label);
            }
            if (onLabel) {
                onLabel(label);
            }
        });
        // Phases without a bar publish no value; leaving those out keeps a plain list of fractions
        // that can be checked for order.
        bars = coordinator->progress.subscribe([this](const std::optional<double>& value) {
            if (value) {
                fractions.push_back(*value);
            }
        });
    }

    const std::vector<FCPXMLParser::AudioClip>& clips() const { return model->audioClips.get(); }

    // The caller marks processing as requested before calling process(), and the coordinator
    // clears the mark when the run ends. The call returns before the transcripts are ready, so
    // tests must pump the main queue afterwards.
    void start(const Indices& selection, bool replaceAll) {
        model->selectedClips = selection;
        coordinator->isProcessing = true;
        coordinator->process(model, manager, replaceAll);
    }
    // The line must match in full. False means that the time ran out.
    bool waitForLine(const ConsoleCapture& console, const std::string& line) {
        return runMainQueueUntil(
            [&] {
                const auto& lines = console.lines();
                return std::find(lines.begin(), lines.end(), line) != lines.end();
            },
            kWait);
    }

    // Order matters here: the folder comes first, then the environment that points into it, then
    // the objects that use those paths.
    TemporaryFolder folder;
    ScopedEnvironment data{"XDG_DATA_HOME", (folder / "data").string()};
    ScopedEnvironment config{"XDG_CONFIG_HOME", (folder / "config").string()};
    // Temporary audio goes into the test's own folder, so a listing shows files of this test
    // alone.
    ScopedEnvironment temporary{"TMPDIR", folder.path().string()};
    TranscriptionStore store;
    std::shared_ptr<AudioModel> model = std::make_shared<AudioModel>();
    std::shared_ptr<AudioModelManager> manager;
    std::shared_ptr<AudioProcessingCoordinator> coordinator = AudioProcessingCoordinator::create(store);
    std::vector<std::string> phases;
    std::vector<double> fractions;
    std::function<void(const std::string&)> onLabel;
    // The subscriptions are declared last and so end first, before the lists and the hook their
    // callbacks use are destroyed.
    Observable<std::string>::Subscription labels;
    Observable<std::optional<double>>::Subscription bars;
};

TEST_F(AudioProcessingCoordinatorRun, ProcessSelectedStoresWordsPerClipAndSkipsAFailingClip) {
    // Clip 0 already has words, so the run may not count it among the newly transcribed clips. The
    // edit selection {5} gains 1 and 2 and becomes {1, 2, 5}, although clip 2 fails.
    store.setWords({{"kept", 0, 1}}, clips()[0]);
    model->editSelectedClips = Indices{5};
    ConsoleCapture console;
    manager->selectedLanguage = std::string("en");
    start({0, 1, 2}, false);
    ASSERT_TRUE(runMainQueueUntil([&] { return !coordinator->isProcessing.get(); }, kWait));

    EXPECT_EQ(model->stage.get(), AudioModel::Stage::edit);
    EXPECT_EQ(model->editSelectedClips.get(), (Indices{1, 2, 5}));  // the clips that had no words
    EXPECT_THAT(phases, ::testing::ElementsAre("Preparing audio", "Loading model", "Transcribing"));
    // The bar must not move backwards when the run passes from one clip to the next.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    ASSERT_FALSE(fractions.empty());
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    EXPECT_THAT(console.lines(), Contains(HasSubstr("gone.wav")));  // the missing media is reported

    // A new store reads from disk, so these checks do not rely on what the first store holds in
    // memory.
    TranscriptionStore restarted;
    // What the tiny model hears in a sine tone is not fixed, so a clip may end with words or with
    // the logged notice that it produced none. Silence about a clip without words is the failure.
    for (const auto index : {0, 1}) {
        const auto words = restarted.words(clips()[std::size_t(index)]);
        ASSERT_TRUE(words || std::find(console.lines().begin(), console.lines().end(),
                                       "[TranscriptionStore] clip " + std::to_string(index) + " (" +
                                           clips()[std::size_t(index)].name +
                                           ") produced 0 words - skipping store") != console.lines().end());
    }
    // The old words must be gone whichever of the two outcomes clip 0 had.
    EXPECT_NE(restarted.words(clips()[0]), (std::vector<StoredWord>{{"kept", 0, 1}}));
    EXPECT_FALSE(restarted.words(clips()[2]));
    // Word times count from the start of the media, not of the clip, so Second must stay within 3
    // to 5 s. The 0.05 s is slack for rounding. If there are no words, the loop has nothing to
    // check.
    for (const auto& word : restarted.words(clips()[1]).value_or(std::vector<StoredWord>{})) {
        EXPECT_GE(word.start, 3.0f - 0.05f);
        EXPECT_LE(word.end, 5.0f + 0.05f);
    }
}

TEST_F(AudioProcessingCoordinatorRun, ProcessReplacesEveryTranscriptOfTheProjectOnceTheRunEndsWell) {
    // Clip 2 is not selected below, yet it belongs to the project, so a replacing run must clear
    // its words too.
    store.setWords({{"other", 0, 1}}, clips()[2]);
    store.setSentenceEdit(std::vector<StoredWord>{{"Other!", 0, 1}}, clips()[2], 0);
    // This clip is not in the model's list, and its transcript has to survive the clearing.
    FCPXMLParser::AudioClip otherProject;
    otherProject.name = "Elsewhere";
    store.setWords({{"elsewhere", 0, 1}}, otherProject);
    store.setProjectSRTCues({{0, 1, "Cue"}}, model->projectName());
    manager->selectedLanguage = std::string("en");
    start({0, 1}, true);
    // Clearing waits for a good ending, so the old transcript is still there right after the
    // start.
    EXPECT_EQ(store.words(clips()[2]), (std::vector<StoredWord>{{"other", 0, 1}}));  // not yet
    ASSERT_TRUE(runMainQueueUntil([&] { return !coordinator->isProcessing.get(); }, kWait));

    EXPECT_EQ(model->stage.get(), AudioModel::Stage::edit);
    EXPECT_EQ(model->editSelectedClips.get(), std::nullopt);
    TranscriptionStore restarted;
    EXPECT_FALSE(restarted.words(clips()[2]));
    EXPECT_FALSE(restarted.projectSRTCues(model->projectName()));
    EXPECT_TRUE(restarted.sentenceEdit(clips()[2], 0));  // a user's correction outlives a clearing
    EXPECT_EQ(restarted.words(otherProject), (std::vector<StoredWord>{{"elsewhere", 0, 1}}));
    // One clip with words is enough, since either may turn out empty.
    EXPECT_TRUE(restarted.words(clips()[0]) || restarted.words(clips()[1]));
}

TEST_F(AudioProcessingCoordinatorRun, CancelMidRunKeepsTheEarlierStore) {
    store.setWords({{"earlier", 0, 1}}, clips()[0]);
    store.setSentenceEdit(std::vector<StoredWord>{{"Earlier!", 0, 1}}, clips()[0], 0);
    ConsoleCapture console;
    // Cancelling from the label callback hits the run at a known point, after the audio is
    // prepared and before any words exist. The flag drops at once, inside the call.
    onLabel = [&](const std::string& label) {
        if (label == "Loading model") {
            coordinator->cancel();
            EXPECT_FALSE(coordinator->isProcessing.get());
        }
    };
    start({0, 1}, true);
    // The processing flag is already false here, so only the log line tells that the background
    // run has noticed the cancellation.
    ASSERT_TRUE(waitForLine(console, "[AudioProcessing] cancelled"));

    EXPECT_FALSE(coordinator->isProcessing.get());
    EXPECT_EQ(model->stage.get(), AudioModel::Stage::setup);
    TranscriptionStore restarted;
    EXPECT_EQ(restarted.words(clips()[0]), (std::vector<StoredWord>{{"earlier", 0, 1}}));
    EXPECT_TRUE(restarted.sentenceEdit(clips()[0], 0));
    // The second clip was selected too, but the cancelled run stored nothing for it.
    EXPECT_FALSE(restarted.words(clips()[1]));
}

// A run that ends before storing anything, cancelled or failing once its audio is prepared,
// removes the segment files it prepared.
TEST_F(AudioProcessingCoordinatorRun, ARunThatEndsEarlyLeavesNoSegmentFiles) {
    struct Case {
        const char* name;
        bool damagedModel;
        const char* line;
    };
    // The damaged case comes last because it overwrites the model file, and nothing restores it
    // for a later case.
    const Case cases[] = {
        {"cancelled while the model loads", false, "[AudioProcessing] cancelled"},
        {"the model does not load", true, "[AudioProcessing] error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.damagedModel) {
            std::ofstream(*AudioModelManager::modelURL(kModel)) << "not a model";
        }
        bool sawSegments = false;
        // Segment files must be seen while the model loads. Without that, finding none at the end
        // would prove nothing.
        onLabel = [&](const std::string& label) {
            if (label != "Loading model") {
                return;
            }
            for (const auto& entry : std::filesystem::directory_iterator(temporaryDirectory())) {
                sawSegments = sawSegments || entry.path().filename().string().starts_with("qv_segment_");
            }
            if (!c.damagedModel) {
                coordinator->cancel();
            }
        };
        // A capture for each case keeps a line from the previous one from ending the wait early.
        ConsoleCapture console;
        start({0, 1}, false);
        ASSERT_TRUE(runMainQueueUntil(
            [&] {
                const auto& lines = console.lines();
                // Only the beginning is compared, because the error line goes on with a message.
                return std::any_of(lines.begin(), lines.end(),
                                   [&](const std::string& line) { return line.starts_with(c.line); });
            },
            kWait));
        // The log line may appear before the run has finished tidying up, so the folder is listed
        // only once no run is left.
        ASSERT_TRUE(runMainQueueUntil([&] { return !coordinator->hasUnfinishedRuns(); }, kWait));
        EXPECT_TRUE(sawSegments);
        for (const auto& entry : std::filesystem::directory_iterator(temporaryDirectory())) {
            EXPECT_FALSE(entry.path().filename().string().starts_with("qv_segment_")) << entry.path();
        }
    }
}

TEST_F(AudioProcessingCoordinatorRun, ARunWhoseEveryClipFailsEndsWithAnErrorAndStoresNothing) {
    store.setWords({{"earlier", 0, 1}}, clips()[0]);
    ConsoleCapture console;
    // The selection holds just the clip without a media file. Replacing is requested, but with no
    // clip succeeding the earlier transcripts must stay.
    start({2}, true);
    ASSERT_TRUE(runMainQueueUntil([&] { return !coordinator->isProcessing.get(); }, kWait));
    EXPECT_THAT(console.lines(), Contains(::testing::StartsWith("[AudioProcessing] error: ")));
    EXPECT_EQ(model->stage.get(), AudioModel::Stage::setup);
    EXPECT_EQ(TranscriptionStore().words(clips()[0]), (std::vector<StoredWord>{{"earlier", 0, 1}}));
}

// A damaged model file where the tool looks for the model ends the run with an error that names
// the file, as any failed run ends: the process lives on (whisper.cpp never reads the file) and
// the next run starts without the message.
TEST_F(AudioProcessingCoordinatorRun, ADamagedModelFileEndsTheRunWithAMessage) {
    const auto file = *AudioModelManager::modelURL(kModel);
    std::string bytes = readFileContents(file).value_or("");
    // Sets ten 32-bit integers in a row, at byte offsets 4 to 43, to the largest value. The first
    // four bytes and the file's length stay the same, so the damage lies in the numbers alone.
    // memcpy writes them without needing alignment.
    for (std::size_t field = 0; field < 10; ++field) {
        const std::int32_t maximum = 0x7fffffff;
        std::memcpy(bytes.data() + 4 + 4 * field, &maximum, sizeof maximum);
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    ConsoleCapture console;
    start({0}, true);
    ASSERT_TRUE(runMainQueueUntil([&] { return !coordinator->isProcessing.get(); }, kWait));
    const std::string message = "Could not load the speech model " + file.string() + ": the file is damaged.";
    EXPECT_THAT(console.lines(), Contains("[AudioProcessing] error: " + message));
    // The same text goes to the log and to the observable failure.
    EXPECT_EQ(coordinator->failure.get(), message);
    EXPECT_EQ(model->stage.get(), AudioModel::Stage::setup);

    // With a good file back in place, the same coordinator must be able to run again.
    writeTinyWhisperModel(file);
    start({0}, true);
    // Checked before the queue is pumped: the old message goes away when the run starts, not when
    // it succeeds.
    EXPECT_EQ(coordinator->failure.get(), std::nullopt);
    ASSERT_TRUE(runMainQueueUntil([&] { return !coordinator->isProcessing.get(); }, kWait));
    EXPECT_EQ(coordinator->failure.get(), std::nullopt);
    EXPECT_EQ(model->stage.get(), AudioModel::Stage::edit);
}

TEST_F(AudioProcessingCoordinatorRun, EmptySelectionOrNoModelLeaveEverythingAsItWas) {
    store.setWords({{"earlier", 0, 1}}, clips()[0]);
    // With nothing selected, process() takes back the request before it returns. No label appears,
    // and even a replacing run clears nothing.
    start({}, true);
    EXPECT_FALSE(coordinator->isProcessing.get());
    EXPECT_TRUE(phases.empty());
    EXPECT_EQ(store.entries.size(), 1u);

    manager->selectedModel = std::nullopt;
    // The manager may not accept having no model, so this part runs only when the selection really
    // became empty.
    if (!manager->selectedModel.get()) {
        start({0}, true);
        EXPECT_TRUE(coordinator->isProcessing.get());  // stays requested until cancelled
        coordinator->cancel();
        EXPECT_FALSE(coordinator->isProcessing.get());
    }
    // Any work still queued runs first, so a late change to the store would show in the count.
    drainMainQueue();
    EXPECT_EQ(store.entries.size(), 1u);
}

}  // namespace
}  // namespace vantrel
