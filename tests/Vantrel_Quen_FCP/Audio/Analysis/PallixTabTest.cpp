/*
 * Drives a PallixTab through analysis, publishing and source management, with a recorder in place
 * of the real analyzer. Analyses and publishes finish later, so a test starts one, checks the
 * state that changes at once, then runs the main queue until a flag says the work is over. Only
 * after that wait are results, messages and the publish button compared. The publishing test keeps
 * its sources in a temporary folder, and the failure test swaps in a publisher that throws.
 */
#include "Vantrel_Quen_FCP/Audio/Analysis/PallixTab.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Foundation/TaskCancellation.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace vantrel;
using namespace std::chrono_literals;
using Clip = FCPXMLParser::AudioClip;
using Button = PallixTab::PublishButton;

namespace {

// The url need not exist on disk, because the recorder looks only at names.
Clip clip(const std::string& name) {
    Clip made;
    made.name = name;
    made.url = "file:///media/" + name + ".wav";
    made.role = "dialogue";
    made.sourceDuration = 1;
    made.end = 1;
    return made;
}

// Stands in for the analysis: records what it was asked, makes a small spectrogram, or fails.
struct RecordingAnalyzer {
    std::mutex mutex;
    std::vector<std::vector<std::string>> calls;
    std::atomic<bool> fail = false;

    // The returned function captures this, so the recorder has to outlive each call to it. It
    // ignores the stop token: a call that has begun runs to its end.
    PallixTab::Analyzer analyzer() {
        return [this](const std::vector<Clip>& clips, std::stop_token) {
            std::vector<std::string> names;
            for (const auto& c : clips) {
                names.push_back(c.name);
            }
            {
                std::lock_guard lock(mutex);
                calls.push_back(names);
            }
            // Thrown after the call is recorded, so a failed analysis still counts in calls.
            if (fail) {
                throw std::runtime_error("Couldn't read any selected audio - the media may have moved (a)");
            }
            SpectrogramAnalyzer::Analysis analysis;
            analysis.spectrogram.id = "analysis-" + std::to_string(calls.size());
            analysis.spectrogram.numFrames = 60;
            analysis.spectrogram.numBands = 4;
            analysis.spectrogram.hopSeconds = 1.0 / 60;
            // 60 frames of 4 bands need 240 values. At 1/60 s a hop that is one second, which the
            // 12000 waveform samples at 12000 Hz match.
            analysis.spectrogram.data.assign(240, 0.5f);
            analysis.spectrogram.floorDB = -85;
            analysis.spectrogram.ceilingDB = -15;
            analysis.spectrogram.waveformSampleRate = 12000;
            analysis.spectrogram.waveform.assign(12000, 0.1f);
            // With two or more clips the last is reported as skipped, which gives tests a partial
            // result: a and c yield a skipped c.
            if (names.size() > 1) {
                analysis.skipped = {names.back()};
            }
            return analysis;
        };
    }
};

// analyze() raises isAnalyzing before it returns, so this wait can't pass before the work has
// begun. The 10 s limit turns a hang into a failed assertion.
bool settled(PallixTab& tab) {
    return runMainQueueUntil([&] { return !tab.isAnalyzing.get(); }, 10s);
}

}  // namespace

TEST(PallixTab, PicksBurstIntoOneAnalysisOfTheLast) {
    RecordingAnalyzer recorder;
    auto tab = PallixTab::create(recorder.analyzer());
    const std::vector<Clip> all = {clip("a"), clip("b"), clip("c")};
    tab->analyze(PallixTab::analysisClips(all, {0}));
    tab->analyze(PallixTab::analysisClips(all, {0, 1}));
    // The pick order doesn't matter: 2, 0 and 7 come out as a, then c.
    tab->analyze(PallixTab::analysisClips(all, {2, 0, 7}));  // 7 is no clip
    EXPECT_TRUE(tab->isAnalyzing.get());
    EXPECT_TRUE(tab->publishButton().disabled);
    ASSERT_TRUE(settled(*tab));
    // The main queue doesn't run between the three calls, so the first two picks are replaced
    // before they reach the analyzer.
    EXPECT_EQ(recorder.calls, (std::vector<std::vector<std::string>>{{"a", "c"}}));
    ASSERT_NE(tab->spectrogram.get(), nullptr);
    EXPECT_EQ(tab->skippedClips.get(), std::vector<std::string>{"c"});
    EXPECT_EQ(tab->publishButton(), (Button{"Publish", "square.and.arrow.up", false}));
    EXPECT_EQ(tab->warningLine({"x", "y", "z"}), "Excluded - media couldn't be read: x, y +2 more");

    // An emptied pick drops the spectrogram at once and analyses nothing.
    tab->analyze({});
    EXPECT_EQ(tab->spectrogram.get(), nullptr);
    EXPECT_FALSE(tab->isAnalyzing.get());
    EXPECT_TRUE(tab->publishButton().disabled);
    // Gives a wrongly queued analysis its chance to run; without it the count below would prove
    // little.
    drainMainQueue();
    EXPECT_EQ(recorder.calls.size(), 1u);
}

TEST(PallixTab, AFailedAnalysisShowsItsMessageUntilANewOneStarts) {
    RecordingAnalyzer recorder;
    recorder.fail = true;
    auto tab = PallixTab::create(recorder.analyzer());
    tab->analyze({clip("a")});
    ASSERT_TRUE(settled(*tab));
    EXPECT_EQ(tab->spectrogram.get(), nullptr);
    // An analysis error takes precedence over the excluded names, so x doesn't appear.
    EXPECT_EQ(tab->warningLine({"x"}), "Couldn't read any selected audio - the media may have moved (a)");
    tab->analyze({});  // the message stays when the pick is emptied
    EXPECT_TRUE(tab->warningLine({}).has_value());
    recorder.fail = false;
    tab->analyze({clip("a")});
    // Read without running the queue: the old message goes when the analysis starts, not when it
    // succeeds.
    EXPECT_FALSE(tab->analyzeError.get());
}

TEST(PallixTab, ExcludedMessage) {
    struct Case {
        std::vector<std::string> names;
        std::string text;
    };
    // Up to two names are written out. With four, A and B are shown and the other 4 - 2 = 2 are
    // counted.
    const Case cases[] = {
        {{"A"}, "Excluded - media couldn't be read: A"},
        {{"A", "B"}, "Excluded - media couldn't be read: A, B"},
        {{"A", "B", "C", "D"}, "Excluded - media couldn't be read: A, B +2 more"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PallixTab::excludedMessage(c.names), c.text);
    }
}

TEST(PallixTab, RelativeTimesInAbbreviatedUnits) {
    EXPECT_EQ(PallixTab::relativeTimeText(100, 130), "30 sec. ago");
    EXPECT_EQ(PallixTab::relativeTimeText(0, 300), "5 min. ago");
    EXPECT_EQ(PallixTab::relativeTimeText(0, 7200), "2 hr. ago");
    EXPECT_EQ(PallixTab::relativeTimeText(0, 86400 * 3), "3 days ago");
    // 21 days divided by 7 gives 3 weeks, while 3 days above stays in days.
    EXPECT_EQ(PallixTab::relativeTimeText(0, 86400 * 21), "3 wk. ago");
    EXPECT_EQ(PallixTab::clipCountText(1), "1 clips");
}

TEST(PallixTab, PublishesThenListsRenamesAndDeletes) {
    vantrel::testing::TemporaryFolder container;
    // Set before the tab is created, so the sources live in the temporary folder and the list
    // starts empty.
    vantrel::testing::ScopedEnvironment environment("VANTREL_GROUP_CONTAINER", container.path().string());
    RecordingAnalyzer recorder;
    auto tab = PallixTab::create(recorder.analyzer());
    tab->reloadSources();
    EXPECT_TRUE(tab->sources.get().empty());
    tab->publish({clip("a")}, "Interview", 0);  // no spectrogram yet: nothing
    EXPECT_FALSE(tab->isPublishing.get());

    tab->analyze({clip("a")});
    ASSERT_TRUE(settled(*tab));
    tab->publish({clip("a")}, "Interview", 3600);
    EXPECT_EQ(tab->publishButton(), (Button{"Publishing\u2026", "square.and.arrow.up", true}));
    ASSERT_TRUE(runMainQueueUntil([&] { return tab->justPublished.get(); }, 10s));
    EXPECT_EQ(tab->publishButton(), (Button{"Published", "checkmark.circle.fill", false}));
    ASSERT_EQ(tab->sources.get().size(), 1u);
    const auto source = tab->sources.get().front();
    EXPECT_EQ(source.projectName, "Interview");
    EXPECT_EQ(source.clipCount, 1);

    // Publishing the same clips again keeps the source; a reload from the store agrees.
    tab->publish({clip("a")}, "Interview", 3600);
    // Waits on isPublishing, since justPublished may still be true from the first publish and
    // would end the wait at once.
    ASSERT_TRUE(runMainQueueUntil([&] { return !tab->isPublishing.get(); }, 10s));
    tab->reloadSources();
    ASSERT_EQ(tab->sources.get().size(), 1u);
    EXPECT_EQ(tab->sources.get().front().id, source.id);

    tab->rename(source.id, "Host");
    // Rename and delete update the list before they return, so no wait is needed.
    ASSERT_EQ(tab->sources.get().size(), 1u);
    EXPECT_EQ(tab->sources.get().front().name, "Host");
    tab->deleteSource(tab->sources.get().front().id);
    EXPECT_TRUE(tab->sources.get().empty());
}

TEST(PallixTab, AFailedPublishKeepsTheSpectrogram) {
    RecordingAnalyzer recorder;
    // The return type is spelled out because the body only throws and would otherwise be deduced
    // as void.
    auto tab = PallixTab::create(recorder.analyzer(), [](const Spectrogram&, const std::vector<Clip>&,
                                                         const std::optional<std::string>&, double) -> PallixSource {
        throw std::runtime_error("Couldn't reach the shared container that plugins read from.");
    });
    tab->analyze({clip("a")});
    ASSERT_TRUE(settled(*tab));
    tab->publish({clip("a")}, std::nullopt, 0);
    ASSERT_TRUE(runMainQueueUntil([&] { return !tab->isPublishing.get(); }, 10s));
    // Publishing failures share analyzeError with analysis failures. The spectrogram stays and the
    // button is enabled, so publishing can be tried again without a new analysis.
    EXPECT_EQ(tab->analyzeError.get(), "Couldn't reach the shared container that plugins read from.");
    EXPECT_NE(tab->spectrogram.get(), nullptr);
    EXPECT_FALSE(tab->publishButton().disabled);
}
