/*
 * Checks how an audio clip becomes a waveform envelope, first piece by piece and then as a whole.
 * Smoothing, bin counting and scanning are static and are tested on values worked out by hand. The
 * fixture then writes WAV files, wraps them in clips and sends them through the renderer and the
 * loader, as a caller of waveform() would. The tests keep hold of the renderer too, because its
 * leases and its render count show whether the loader gave files back and whether the cache was
 * used.
 */
#include "Vantrel_Quen_FCP/Audio/Engine/WaveformLoader.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "Vantrel_Quen_FCP/Audio/AudioEngineError.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

using FCPXMLParser::AudioClip;
using testing::ScopedEnvironment;
using testing::TemporaryFolder;

constexpr double kRate = 48000;

TEST(WaveformLoader, SmoothingIsACentredAverageCutShortAtTheEnds) {
    struct Case {
        const char* name;
        std::vector<float> input;
        std::vector<float> expected;
    };
    // Each window reaches five values to either side. The spike of 11 at index 10 is therefore
    // seen from indices 5 to 15, and each of these averages 11 / 11 = 1.
    std::vector<float> spike(21, 0.0f);
    spike[10] = 11;
    std::vector<float> plateau(21, 0.0f);
    std::fill(plateau.begin() + 5, plateau.begin() + 16, 1.0f);
    // In the last case index 0 averages only indices 0 to 5, so 6 / 6 = 1. Indices 1 to 5 see all
    // seven values and give 6 / 7, while the window of index 6 starts at index 1 and misses the 6.
    // Two values are too few to smooth: averaged, they would both become 0.5.
    const Case cases[] = {
        {"two values unchanged", {1, 0}, {1, 0}},
        {"three values share their mean", {3, 0, 6}, {3, 3, 3}},
        {"a spike spreads over eleven", spike, plateau},
        {"windows shrink at the start", {6, 0, 0, 0, 0, 0, 0}, {1, 6.0f / 7, 6.0f / 7, 6.0f / 7, 6.0f / 7, 6.0f / 7, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> smoothed = WaveformLoader::smooth(c.input);
        ASSERT_EQ(smoothed.size(), c.expected.size());
        for (std::size_t i = 0; i < smoothed.size(); ++i) {
            EXPECT_NEAR(smoothed[i], c.expected[i], 1e-6) << i;
        }
    }
}

// 0.3 s would give 60 bins and is raised to 200; 2.5 s gives 500. A duration that is not a number,
// or one so long that its bins would run to 2e14, throws instead of yielding a count.
TEST(WaveformLoader, BinsCountTwoHundredPerSecondAndNeverFewer) {
    EXPECT_EQ(WaveformLoader::binCount(0.3), 200u);
    EXPECT_EQ(WaveformLoader::binCount(0), 200u);
    EXPECT_EQ(WaveformLoader::binCount(2.5), 500u);
    EXPECT_EQ(WaveformLoader::binCount(600), 120'000u);
    EXPECT_THROW(WaveformLoader::binCount(std::nan("")), AudioEngineError);
    EXPECT_THROW(WaveformLoader::binCount(1e12), AudioEngineError);
}

class WaveformLoaderTest : public ::testing::Test {
protected:
    WaveformLoaderTest()
        : tmp_("TMPDIR", temporaryRoot_.path().string()),
          renderer_(std::make_shared<AudioExtractionLimiter>()),
          loader_(renderer_) {}

    // Writes one channel. The frame count is rounded, not cut off, so a product just below a whole
    // number does not lose a frame.
    std::filesystem::path writeFile(const std::string& name, double seconds,
                                    const std::function<float(std::int64_t)>& sample, double rate = kRate) {
        const auto path = media_ / name;
        testing::writeWav(path, AudioFormat{rate, 1}, std::llround(seconds * rate),
                          [&](std::uint32_t, std::int64_t frame) { return sample(frame); });
        return path;
    }

    // The duration is stated by the caller and not read from the file, so a clip can be shorter
    // than its file or name a file that does not exist yet.
    static AudioClip clipOf(const std::filesystem::path& file, double duration) {
        AudioClip clip;
        clip.name = file.filename().string();
        clip.url = "file://" + file.string();
        clip.sourceDuration = duration;
        return clip;
    }

    // Members are built in this order: the root folder must exist before TMPDIR points to it,
    // TMPDIR must be set before the renderer is made, and the loader needs the renderer.
    TemporaryFolder temporaryRoot_;
    TemporaryFolder media_;
    ScopedEnvironment tmp_;
    ProcessedAudioRenderer renderer_;
    WaveformLoader loader_;
};

TEST_F(WaveformLoaderTest, EnvelopesOfAToneSilenceAndOverload) {
    struct Case {
        const char* name;
        std::function<float(std::int64_t)> sample;
        float level;
    };
    const Case cases[] = {
        {"tone at half scale", [](std::int64_t f) { return testing::sine(440, kRate, f, 0.5); }, 0.5f},
        {"silence", [](std::int64_t) { return 0.0f; }, 0.0f},
        {"beyond full scale", [](std::int64_t f) { return testing::sine(440, kRate, f, 3.0); }, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AudioClip clip = clipOf(writeFile(std::string(c.name) + ".wav", 2.5, c.sample), 2.5);
        const std::vector<float> envelope = loader_.waveform(clip);
        ASSERT_EQ(envelope.size(), 500u);
        // 2.5 s at 48,000 Hz over 500 bins is 240 frames a bin, more than two periods of 440 Hz,
        // so each bin meets a crest. The tolerance covers crests that fall between two samples.
        for (const float value : envelope) {
            EXPECT_NEAR(value, c.level, 2e-3);
        }
        EXPECT_EQ(renderer_.entry(clip.cacheKey())->leases, 0);  // the lease went back
    }
}

TEST_F(WaveformLoaderTest, ReportsProgressAndServesTheCacheWithOneCall) {
    // 9 s is seven chunks of 65,536 frames: one partial envelope after the fourth, then the final one.
    const AudioClip clip = clipOf(writeFile("long.wav", 9, [](std::int64_t f) { return testing::sine(100, kRate, f); }), 9);
    std::vector<std::vector<float>> updates;
    const std::vector<float> envelope = loader_.waveform(clip, [&](const std::vector<float>& e) { updates.push_back(e); });
    // 432,000 frames make 1,800 bins of 240. After four chunks 262,144 frames are read, which
    // reaches bin 1092: bin 100 is filled and bin 1799 still zero. At 100 Hz a bin spans exactly
    // half a period and so holds one crest.
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates.back(), envelope);
    EXPECT_NEAR(updates.front()[100], 0.5f, 1e-3);  // scanned already
    EXPECT_EQ(updates.front()[1799], 0.0f);         // not yet

    // With the rendered file gone, a second scan could not succeed, so an equal envelope can only
    // come from the cache. The single progress call then carries the finished result.
    std::filesystem::remove(renderer_.entry(clip.cacheKey())->url);
    updates.clear();
    EXPECT_EQ(loader_.waveform(clip, [&](const std::vector<float>& e) { updates.push_back(e); }), envelope);
    EXPECT_EQ(updates.size(), 1u);
    EXPECT_EQ(renderer_.renderCount(), 1u);  // the renderer was not asked again
}

TEST_F(WaveformLoaderTest, ScansOnlyTheClipsLengthAndOneFramePerBinWhenShort) {
    // One loud second after a quiet one: a clip of one second never sees the loud part.
    const auto file = writeFile("two.wav", 2, [](std::int64_t f) { return f < 48000 ? 0.25f : 1.0f; });
    // scan returns peaks before smoothing, so the comparison can be exact; 0.25 has an exact
    // binary form.
    const std::vector<float> first = WaveformLoader::scan(file, 1.0, 200);
    EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](float v) { return v == 0.25f; }));

    // 100 frames at 6,400 Hz: 1/64 s, a duration that binary floating point holds exactly.
    const auto tiny = writeFile("tiny.wav", 1.0 / 64, [](std::int64_t f) { return float(f + 1) / 1000.0f; }, 6400);
    // With 100 frames for 200 bins, each frame gets a bin of its own and the rest stay zero. Every
    // frame has a different value, so a skipped or doubled one would show: bin 0 holds 0.001 and
    // bin 99 holds 0.1.
    const std::vector<float> raw = WaveformLoader::scan(tiny, 1.0 / 64, 200);
    ASSERT_EQ(raw.size(), 200u);
    for (std::size_t bin = 0; bin < 200; ++bin) {
        EXPECT_FLOAT_EQ(raw[bin], bin < 100 ? float(bin + 1) / 1000.0f : 0.0f) << bin;
    }
}

// A failure must not be remembered. The same clip, and so the same cache key, is asked for before
// and after its file appears.
TEST_F(WaveformLoaderTest, AClipThatCouldNotBeReadIsTriedAgain) {
    const auto path = media_ / "arrives-later.wav";
    const AudioClip clip = clipOf(path, 1);
    EXPECT_ANY_THROW(loader_.waveform(clip));

    writeFile("arrives-later.wav", 1, [](std::int64_t f) { return testing::sine(440, kRate, f, 0.5); });
    const std::vector<float> envelope = loader_.waveform(clip);
    ASSERT_EQ(envelope.size(), 200u);
    EXPECT_NEAR(envelope[50], 0.5f, 2e-3);
}

}  // namespace
}  // namespace vantrel
