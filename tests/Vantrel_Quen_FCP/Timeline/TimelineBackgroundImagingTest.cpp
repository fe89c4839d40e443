#include "Vantrel_Quen_FCP/Timeline/TimelineBackgroundImaging.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/AudioExtractionLimiter.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/ProcessedAudioRenderer.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"
#include "tests/Support/Gate.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

using namespace vantrel;
using namespace std::chrono_literals;
using Clip = FCPXMLParser::AudioClip;
using Plan = TimelineBackgroundImaging::DetailPlan;
using vantrel::testing::ScopedEnvironment;
using vantrel::testing::Gate;
using vantrel::testing::TemporaryFolder;

namespace {

constexpr double kRate = 48000;

class TimelineBackgroundImagingTest : public ::testing::Test {
protected:
    TimelineBackgroundImagingTest()
        : tmp_("TMPDIR", renders_.path().string()), renderer_(std::make_shared<AudioExtractionLimiter>()), loader_(renderer_) {}

    // A mono tone of the given length and level, as a clip of the whole file.
    Clip toneClip(const std::string& name, double seconds, double amplitude) {
        const auto path = media_ / name;
        vantrel::testing::writeWav(path, AudioFormat{kRate, 1}, std::llround(seconds * kRate),
                          [&](std::uint32_t, std::int64_t frame) { return vantrel::testing::sine(220, kRate, frame, amplitude); });
        Clip clip;
        clip.name = name;
        clip.url = "file://" + path.string();
        clip.sourceDuration = seconds;
        clip.end = seconds;
        return clip;
    }

    // The real loader, counting its calls and waiting at the gate when one is given.
    TimelineBackgroundImaging::WaveformSource source(Gate* gate = nullptr) {
        return [this, gate](const Clip& clip, const WaveformLoader::UpdateCallback& onUpdate) {
            ++calls_;
            // Counted however the read ends, so a test can wait for every read to be over before
            // the loader it uses goes away.
            struct Finished {
                std::atomic<int>& count;
                ~Finished() { ++count; }
            } finished{finished_};
            if (gate != nullptr) {
                gate->wait();
            }
            return loader_.waveform(clip, onUpdate);
        };
    }

    static bool waitUntilLoaded(TimelineBackgroundImaging& imaging) {
        return runMainQueueUntil([&] { return imaging.loadingIndices().empty(); }, 30s);
    }

    TemporaryFolder renders_;
    TemporaryFolder media_;
    ScopedEnvironment tmp_;
    ProcessedAudioRenderer renderer_;
    WaveformLoader loader_;
    std::atomic<int> calls_ = 0;
    std::atomic<int> finished_ = 0;
};

Spectrogram spectrogram(const std::string& id, std::int64_t frames, std::int64_t bands = 4, double hop = 0.01) {
    Spectrogram made;
    made.id = id;
    made.numFrames = frames;
    made.numBands = bands;
    made.hopSeconds = hop;
    made.data.assign(static_cast<std::size_t>(frames * bands), 0.5f);
    return made;
}

}  // namespace

TEST_F(TimelineBackgroundImagingTest, AGeneratedClipsWaveformArrivesInPartsThenWhole) {
    // 9 s is seven chunks of 65,536 frames: one partial envelope, then the final one. The read
    // waits after the partial one until the timeline has shown it.
    const Clip clip = toneClip("long.wav", 9, 0.5);
    Gate partialShown;
    auto imaging = TimelineBackgroundImaging::create([&](const Clip& read, const WaveformLoader::UpdateCallback& onUpdate) {
        ++calls_;
        bool first = true;
        return loader_.waveform(read, [&](const std::vector<float>& envelope) {
            onUpdate(envelope);
            if (std::exchange(first, false)) {
                partialShown.wait();
            }
        });
    });
    std::vector<std::vector<float>> shown;
    imaging->onWaveformsChanged = [&](const std::vector<std::int64_t>& indices) {
        EXPECT_EQ(indices, std::vector<std::int64_t>{0});
        const auto& envelope = imaging->waveforms().at(0);
        if (shown.empty() || shown.back() != envelope) {
            shown.push_back(envelope);
        }
        partialShown.open();
    };
    imaging->reloadWaveforms({clip}, {});
    EXPECT_EQ(imaging->loadingIndices(), (std::set<std::int64_t>{0}));
    ASSERT_TRUE(waitUntilLoaded(*imaging));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown.front().back(), 0.0f);  // the partial envelope has not reached the end yet
    EXPECT_EQ(shown.back().size(), 1800u);
    EXPECT_NEAR(shown.back()[900], 0.5f, 1e-2);
    EXPECT_EQ(imaging->waveforms().at(0), shown.back());

    // The same clips again: everything is kept and nothing loads.
    imaging->reloadWaveforms({clip}, {clip});
    EXPECT_TRUE(imaging->loadingIndices().empty());
    EXPECT_EQ(calls_, 1);
}

// A big project's loads finish by the hundred between two turns of the main loop: they are taken
// in together, with one redraw of the clips that changed and one report of the loading set, not
// one of each per clip.
TEST_F(TimelineBackgroundImagingTest, LoadsThatEndTogetherAreTakenInTogether) {
    constexpr int kClips = 200;
    Gate start;
    // Every load's work item holds a copy of the source, and so of this, until the item is over:
    // after the load has handed its envelope in. The imaging keeps one copy of its own.
    auto itemsHoldThis = std::make_shared<int>(0);
    const std::weak_ptr<int> heldByItems = itemsHoldThis;
    auto imaging = TimelineBackgroundImaging::create(
        [&, itemsHoldThis](const Clip&, const WaveformLoader::UpdateCallback& onUpdate) {
            start.wait();
            const std::vector<float> envelope(200, 0.25f);
            onUpdate(std::vector<float>(200, 0.0f));
            return envelope;
        });
    itemsHoldThis.reset();
    std::vector<std::set<std::int64_t>> reports;
    std::vector<std::vector<std::int64_t>> redrawn;
    imaging->onLoadingChanged = [&](const std::set<std::int64_t>& loading) { reports.push_back(loading); };
    imaging->onWaveformsChanged = [&](const std::vector<std::int64_t>& indices) { redrawn.push_back(indices); };
    std::vector<Clip> clips(kClips);
    for (int i = 0; i < kClips; ++i) {
        clips[static_cast<std::size_t>(i)].name = "Clip " + std::to_string(i);
        clips[static_cast<std::size_t>(i)].url = "file:///media/clip-" + std::to_string(i) + ".wav";
    }
    imaging->reloadWaveforms(clips, {});
    start.open();
    while (heldByItems.use_count() > 1) {
        std::this_thread::yield();  // the main queue is not pumped meanwhile, as when it is busy
    }
    ASSERT_TRUE(waitUntilLoaded(*imaging));
    drainMainQueue();
    ASSERT_EQ(imaging->waveforms().size(), std::size_t(kClips));
    EXPECT_EQ(imaging->waveforms().at(kClips - 1), std::vector<float>(200, 0.25f));
    ASSERT_EQ(redrawn.size(), 1u);
    EXPECT_EQ(redrawn.front().size(), std::size_t(kClips));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports.front().size(), std::size_t(kClips));
    EXPECT_TRUE(reports.back().empty());
}

TEST_F(TimelineBackgroundImagingTest, LoadingIsReportedLaterAndAFailedClipHasNoWaveform) {
    Clip missing;
    missing.name = "gone";
    missing.url = "file:///nowhere/gone.wav";
    missing.sourceDuration = 2;
    auto imaging = TimelineBackgroundImaging::create(source());
    std::vector<std::set<std::int64_t>> reports;
    imaging->onLoadingChanged = [&](const std::set<std::int64_t>& loading) { reports.push_back(loading); };
    imaging->reloadWaveforms({missing}, {});
    EXPECT_TRUE(reports.empty());  // never from inside the call
    ASSERT_TRUE(waitUntilLoaded(*imaging));
    drainMainQueue();
    EXPECT_EQ(reports, (std::vector<std::set<std::int64_t>>{{0}, {}}));
    EXPECT_TRUE(imaging->waveforms().empty());
}

TEST_F(TimelineBackgroundImagingTest, ACancelledLoadStoresNothing) {
    const Clip first = toneClip("first.wav", 1, 0.9);
    const Clip second = toneClip("second.wav", 1, 0.2);
    Gate gate;
    auto imaging = TimelineBackgroundImaging::create(source(&gate));
    imaging->reloadWaveforms({first}, {});
    // Other clips replace the list while the first load still waits: it is cancelled.
    imaging->reloadWaveforms({second}, {first});
    gate.open();
    ASSERT_TRUE(waitUntilLoaded(*imaging));
    // Both loads ran to their end; only the second one's envelope was stored.
    ASSERT_TRUE(runMainQueueUntil([&] { return finished_ == 2; }, 30s));
    drainMainQueue();
    ASSERT_EQ(imaging->waveforms().size(), 1u);
    EXPECT_NEAR(imaging->waveforms().at(0)[100], 0.2f, 1e-2);
}

TEST(TimelineBackgroundImaging, DetailIsAskedOnlyWhereTheWholePictureIsTooCoarse) {
    // 40,000 frames of 10 ms: 400 s, a whole picture of 16,384 columns.
    const auto analysis = spectrogram("a", 40000);
    // Zoomed in on 2,000 frames (100 s to 120 s) across 1,600 points.
    EXPECT_EQ(TimelineBackgroundImaging::planDetail(analysis, 400, 32000, 8000, 9600),
              (Plan{Plan::Action::request, 8960, 13056, 3200}));
    // The whole timeline on 1,600 points: the whole picture is fine.
    EXPECT_EQ(TimelineBackgroundImaging::planDetail(analysis, 400, 1600, 0, 1600).action, Plan::Action::drop);
    // Nothing to plan: no duration, nothing visible, or a span outside the analysis.
    EXPECT_EQ(TimelineBackgroundImaging::planDetail(analysis, 0, 1600, 0, 1600).action, Plan::Action::keep);
    EXPECT_EQ(TimelineBackgroundImaging::planDetail(analysis, 400, 1600, 10, 10.5).action, Plan::Action::keep);
    auto later = analysis;
    later.timelineStart = 500;
    EXPECT_EQ(TimelineBackgroundImaging::planDetail(later, 400, 1600, 0, 1600).action, Plan::Action::keep);
}

TEST(TimelineBackgroundImaging, ANewerSpectrogramWinsAndNoneClearsAtOnce) {
    auto imaging = TimelineBackgroundImaging::create();
    imaging->setSpectrogram(std::make_shared<const Spectrogram>(spectrogram("first", 300)));
    imaging->setSpectrogram(std::make_shared<const Spectrogram>(spectrogram("second", 500, 4, 0.02)));
    ASSERT_TRUE(runMainQueueUntil([&] { return imaging->baseImage().has_value(); }, 30s));
    drainMainQueue();
    EXPECT_EQ(imaging->baseImage()->width, 500);
    EXPECT_EQ(imaging->baseImage()->height, 4);
    EXPECT_DOUBLE_EQ(imaging->baseImage()->duration, 10);

    // 20,000 frames are more than the whole picture's 16,384 columns: zoomed in on the first
    // second, a detail picture of the first 256 frames follows after the pause.
    imaging->setSpectrogram(std::make_shared<const Spectrogram>(spectrogram("big", 20000, 2)));
    ASSERT_TRUE(runMainQueueUntil([&] { return imaging->baseImage() && imaging->baseImage()->width == 16384; }, 30s));
    imaging->updateDetail(200, 200000, std::pair<double, double>(0, 1000));
    ASSERT_TRUE(runMainQueueUntil([&] { return imaging->detailImage().has_value(); }, 30s));
    EXPECT_EQ(imaging->detailImage()->start, 0);
    EXPECT_DOUBLE_EQ(imaging->detailImage()->duration, 2.56);
    EXPECT_EQ(imaging->detailImage()->width, 256);

    imaging->setSpectrogram(nullptr);
    EXPECT_FALSE(imaging->baseImage());
    EXPECT_FALSE(imaging->detailImage());
}
