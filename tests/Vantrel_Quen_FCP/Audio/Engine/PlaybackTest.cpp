// Playback through a capturing output: the session's fold-down and mix, its queue, the shared
// engine's idle stop on a manual clock, and the clip player's playhead.
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/Media/MediaError.hpp"
#include "Vantrel_Quen_FCP/Audio/AudioEngineError.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/AudioPlayer.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/LivePlaybackSession.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/PlaybackEngine.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>

using namespace vantrel;
using namespace std::chrono_literals;
using Clip = FCPXMLParser::AudioClip;

namespace {

constexpr double kRate = 48000;

// The idle stop's pending work, run when the test says the time has come. The schedulers handed
// out share the list rather than point at the clock: a playback start still in flight when a test
// ends keeps its engine, and the engine may arm its idle stop after the clock is gone.
struct ManualClock {
    std::shared_ptr<std::vector<std::function<void()>>> pending = std::make_shared<std::vector<std::function<void()>>>();
    PlaybackEngine::Scheduler scheduler() {
        return [pending = pending](std::chrono::milliseconds, std::function<void()> work) {
            pending->push_back(std::move(work));
        };
    }
    void runAll() {
        auto due = std::exchange(*pending, {});
        for (auto& work : due) {
            work();
        }
    }
};

class Playback : public ::testing::Test {
protected:
    Playback() {
        auto output = std::make_unique<CapturingAudioOutput>(kRate, CapturingAudioOutput::Pacing::manual, 0.1);
        capture = output.get();
        engine = PlaybackEngine::create(std::move(output), clock.scheduler());
    }

    // Two seconds of a stereo file, each channel a constant level.
    Clip stereoClip(float left, float right) {
        const auto path = media / "stereo.wav";
        vantrel::testing::writeWav(path, AudioFormat{kRate, 2}, std::llround(2 * kRate),
                                   [&](std::uint32_t channel, std::int64_t) { return channel == 0 ? left : right; });
        Clip clip;
        clip.name = "stereo";
        clip.url = "file://" + path.string();
        clip.sourceDuration = 2;
        clip.end = 2;
        return clip;
    }

    // Pulls from the output until `frames` frames of sound arrived (the session decodes on its own
    // queue); the frames pulled.
    std::vector<float> listen(std::size_t frames) {
        std::vector<float> heard;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (heard.size() < frames && std::chrono::steady_clock::now() < deadline) {
            const auto chunk = capture->pull(480);
            for (const float sample : chunk) {
                if (!heard.empty() || sample != 0.0f) {
                    heard.push_back(sample);
                }
            }
            if (heard.empty()) {
                std::this_thread::yield();
            }
        }
        heard.resize(std::min(heard.size(), frames));
        return heard;
    }

    vantrel::testing::TemporaryFolder media;
    ManualClock clock;
    CapturingAudioOutput* capture = nullptr;
    std::shared_ptr<PlaybackEngine> engine;
};

}  // namespace

TEST_F(Playback, FoldsTheChosenChannelsToMono) {
    struct Case {
        const char* name;
        std::optional<std::vector<std::int64_t>> channels;
        float level;
    };
    const Case cases[] = {
        {"no choice: the media's channels, as transcribed", std::nullopt, 0.4f},
        {"both: their mean", std::vector<std::int64_t>{1, 2}, 0.4f},
        {"the second alone", std::vector<std::int64_t>{2}, 0.6f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip = stereoClip(0.2f, 0.6f);
        clip.sourceChannels = c.channels;
        auto session = LivePlaybackSession::start(clip, 0, *engine);
        const auto heard = listen(4800);
        ASSERT_EQ(heard.size(), 4800u);
        EXPECT_NEAR(heard[100], c.level, 1e-5);
        EXPECT_NEAR(heard[4700], c.level, 1e-5);
        session->stop();
    }
    Clip none = stereoClip(0.2f, 0.6f);
    none.sourceChannels = std::vector<std::int64_t>{3};
    EXPECT_THROW(LivePlaybackSession::start(none, 0, *engine), std::exception);
}

TEST_F(Playback, AStartThatCannotPlaySaysWhy) {
    // A file whose header claims a rate no output plays (20 MHz): the mono format cannot be made.
    Clip fast = stereoClip(0.2f, 0.6f);
    const auto path = media / "stereo.wav";
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto format = bytes.find("fmt ");
    ASSERT_NE(format, std::string::npos);
    const std::uint32_t rate = 20'000'000;
    for (int i = 0; i < 4; ++i) {
        bytes[format + 12 + i] = char((rate >> (8 * i)) & 0xff);
    }
    std::ofstream(media / "fast.wav", std::ios::binary) << bytes;
    fast.url = "file://" + (media / "fast.wav").string();
    Clip noChannel = stereoClip(0.2f, 0.6f);
    noChannel.sourceChannels = std::vector<std::int64_t>{3};

    struct Case {
        const char* name;
        Clip clip;
        int code;
    };
    const Case cases[] = {{"none of its channels", noChannel, 2}, {"a rate with no mono format", fast, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            LivePlaybackSession::start(c.clip, 0, *engine);
            ADD_FAILURE() << "started";
        } catch (const AudioEngineError& error) {
            EXPECT_EQ(error.domain(), "LivePlaybackSession");
            EXPECT_EQ(error.code(), c.code);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "another failure: " << error.what();
        }
        EXPECT_EQ(engine->liveNodes(), 0u);
    }
}

TEST_F(Playback, AppliesTheClipsGainWithItsCompoundsMix) {
    Clip clip = stereoClip(0.5f, 0.5f);
    clip.volumeCurve = std::vector<FCPXMLParser::VolumePoint>{{0, -6}};
    FCPXMLParser::OuterCompound outer;
    outer.volumeCurve = std::vector<FCPXMLParser::VolumePoint>{{0, -6}};
    outer.compoundDuration = 10;
    clip.outer = outer;
    auto session = LivePlaybackSession::start(clip, 1.0, *engine);
    const auto heard = listen(480);
    ASSERT_EQ(heard.size(), 480u);
    EXPECT_NEAR(heard[10], 0.5 * std::pow(10.0, -12.0 / 20), 1e-4);

    // An ease-in fade of 1 s: half a second in, the gain is 0.25.
    Clip faded = stereoClip(1.0f, 1.0f);
    faded.fadeIn = FCPXMLParser::FadeSpec{1, "easeIn"};
    session->stop();
    capture->clearCaptured();
    auto second = LivePlaybackSession::start(faded, 0.5, *engine);
    const auto fading = listen(48);
    second->stop();
    ASSERT_FALSE(fading.empty());
    EXPECT_NEAR(fading[0], 0.25, 1e-3);
}

TEST_F(Playback, KeepsAtMostFourBuffersQueuedAndAReleasedSessionStopsItself) {
    auto session = LivePlaybackSession::start(stereoClip(0.1f, 0.1f), 0, *engine);
    ASSERT_TRUE(runMainQueueUntil([&] { return session->playerNode()->queuedBufferCount() == 4; }, 10s));
    std::this_thread::sleep_for(50ms);  // the producer would have gone past four by now
    EXPECT_EQ(session->playerNode()->queuedBufferCount(), 4u);
    capture->pull(4800);
    ASSERT_TRUE(runMainQueueUntil([&] { return session->playerNode()->queuedBufferCount() == 4; }, 10s));
    EXPECT_EQ(engine->liveNodes(), 1u);
    session.reset();  // a producer step may hold it a moment longer
    ASSERT_TRUE(runMainQueueUntil([&] { return engine->liveNodes() == 0; }, 10s));
    EXPECT_EQ(engine->engine().attachedCount(), 0u);
}

TEST_F(Playback, TheEngineStopsAMinuteAfterTheLastNodeLeaves) {
    auto node = std::make_shared<AudioPlayerNode>();
    engine->attach(node, kRate);
    EXPECT_TRUE(engine->isRunning());
    engine->release(node);
    ASSERT_EQ(clock.pending->size(), 1u);
    // A node attached before the minute is up keeps it running.
    engine->attach(node, kRate);
    clock.runAll();
    EXPECT_TRUE(engine->isRunning());
    engine->release(node);
    clock.runAll();
    EXPECT_FALSE(engine->isRunning());
}

TEST(PlaybackEngine, AnEngineThatFailsToStartLetsItsNodeGo) {
    class BrokenOutput : public CapturingAudioOutput {
    public:
        void start(RenderCallback) override { throw MediaError(MediaError::Kind::unreadable, "no sound"); }
    };
    ManualClock clock;
    auto engine = PlaybackEngine::create(std::make_unique<BrokenOutput>(), clock.scheduler());
    auto node = std::make_shared<AudioPlayerNode>();
    EXPECT_THROW(engine->attach(node, kRate), MediaError);
    EXPECT_EQ(engine->liveNodes(), 0u);
    EXPECT_EQ(engine->engine().attachedCount(), 0u);
    EXPECT_EQ(clock.pending->size(), 1u);  // the idle stop still comes
}

TEST_F(Playback, ThePlayheadFollowsThePlayedAudioLessLatency) {
    auto player = AudioPlayer::create(engine.get());
    std::vector<std::optional<double>> times;
    auto subscription = player->currentTimeSubject.subscribe([&](const auto& time) { times.push_back(time); });
    Clip clip = stereoClip(0.3f, 0.3f);
    clip.sourceStart = 0.5;
    clip.sourceDuration = 1.5;
    player->play(clip, 7, 0.2);  // 0.5 + 0.2 × 1.5 = 0.8 s
    EXPECT_EQ(player->playingIndex.get(), 7);
    ASSERT_FALSE(times.empty());
    EXPECT_DOUBLE_EQ(*times.back(), 0.8);  // before any sound
    EXPECT_TRUE(AudioPlayer::isAnyPlaying());

    ASSERT_TRUE(runMainQueueUntil(
        [&] { return player->session() && player->session()->playerNode()->queuedBufferCount() == 4; }, 10s));
    capture->pull(2400);  // 0.05 s played: still within the 0.1 s latency
    player->tick();
    EXPECT_DOUBLE_EQ(*player->currentTime(), 0.8);
    capture->pull(14400);  // 0.35 s played in all
    player->tick();
    EXPECT_NEAR(*player->currentTime(), 0.8 + 0.35 - 0.1, 1e-9);
    EXPECT_EQ(times.back(), player->currentTime());

    // A fraction past the clip's end plays from its end; stop sends nothing.
    player->play(clip, 7, 5.0);
    EXPECT_DOUBLE_EQ(*player->currentTime(), 2.0);
    player->stop();
    EXPECT_EQ(times.back(), std::nullopt);
    EXPECT_FALSE(AudioPlayer::isAnyPlaying());
}

TEST_F(Playback, AFailedStaleStartNeverStopsANewerPlayback) {
    auto player = AudioPlayer::create(engine.get());
    Clip missing;
    missing.name = "gone";
    missing.url = "file:///nowhere/gone.wav";
    missing.sourceDuration = 3;
    player->toggle(missing, 1);
    player->toggle(stereoClip(0.3f, 0.3f), 2);  // replaces it before its failure arrives
    ASSERT_TRUE(runMainQueueUntil([&] { return player->session() != nullptr; }, 10s));
    std::this_thread::sleep_for(100ms);  // the failed start has reported by now
    drainMainQueue();
    EXPECT_EQ(player->playingIndex.get(), 2);

    // Alone, a failed start leaves the player idle.
    player->stop();
    player->toggle(missing, 1);
    ASSERT_TRUE(runMainQueueUntil([&] { return !player->playingIndex.get(); }, 10s));

    // Two players: either playing counts; a released one does not.
    auto other = AudioPlayer::create(engine.get());
    other->toggle(stereoClip(0.3f, 0.3f), 0);
    EXPECT_TRUE(AudioPlayer::isAnyPlaying());
    other.reset();
    EXPECT_FALSE(AudioPlayer::isAnyPlaying());
}
