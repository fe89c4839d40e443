#include "Vantrel_Quen_FCP/Audio/Analysis/SpectrogramAnalyzer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Platform/Foundation/TaskCancellation.hpp"
#include "Vantrel_Quen_FCP/Audio/Analysis/SpectrogramFrameCache.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/ProcessedAudioRenderer.hpp"
#include "VantrelKit/QVSpectrogramFile.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

using FCPXMLParser::AudioClip;
using Settings = SpectrogramAnalyzer::Settings;
using testing::ScopedEnvironment;
using testing::TemporaryFolder;

constexpr double kRate = 48000;

std::vector<float> sineSamples(double frequency, double amplitude, std::size_t count, double rate = kRate) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
    }
    return samples;
}

TEST(SpectrogramAnalyzer, BandEdgesAndFrameCounts) {
    const Settings settings;
    const std::vector<int> edges = SpectrogramAnalyzer::bandEdges(settings, kRate);
    ASSERT_EQ(edges.size(), 129u);
    EXPECT_EQ(edges.front(), 1);
    EXPECT_EQ(edges.back(), 682);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(edges[std::size_t(i)], 1) << i;
    }
    EXPECT_EQ(edges[10], 2);
    EXPECT_TRUE(std::is_sorted(edges.begin(), edges.end()));

    struct Case {
        std::size_t samples;
        std::int64_t frames;
    };
    // One hop is 800 samples and one window 2048.
    for (const Case c : {Case{2047, 0}, Case{2048, 1}, Case{2048 + 799, 1}, Case{2048 + 800, 2}, Case{48000, 58}}) {
        SCOPED_TRACE(c.samples);
        const auto analysis =
            SpectrogramAnalyzer::bandFrames(sineSamples(440, 0.5, c.samples), settings, edges, kRate);
        EXPECT_EQ(analysis.frameCount, c.frames);
        EXPECT_EQ(analysis.bands.size(), std::size_t(c.frames) * 128);
    }

    // Streamed in small pieces, the frames are the same.
    const auto samples = sineSamples(1000, 0.3, 20'000);
    SpectrogramAnalyzer::FrameBuilder builder(settings, edges, kRate);
    for (std::size_t at = 0; at < samples.size(); at += 777) {
        builder.push(std::span(samples).subspan(at, std::min<std::size_t>(777, samples.size() - at)));
    }
    EXPECT_EQ(builder.takeBands(), SpectrogramAnalyzer::bandFrames(samples, settings, edges, kRate).bands);
}

TEST(SpectrogramAnalyzer, A1500HzSineReadsItsLevelInItsBand) {
    // 1500 Hz is FFT bin 64 of a 2048-point window at 48 kHz. The normalised Hann window's mean is
    // 0.8165 and the transform is scaled by 2 / N after the platform's factor of two, so a sine of
    // amplitude A peaks at 2 × A × 0.8165 there.
    const Settings settings;
    const std::vector<int> edges = SpectrogramAnalyzer::bandEdges(settings, kRate);
    std::size_t band = 0;
    while (!(edges[band] <= 64 && 64 < edges[band + 1])) {
        ++band;
    }
    struct Case {
        double amplitude;
        float expected;
    };
    const auto level = [](double amplitude) {
        return float((20 * std::log10(2 * amplitude * 0.8165) + 85) / 70);
    };
    for (const Case c : {Case{0.01, level(0.01)}, Case{0.001, level(0.001)}, Case{0.5, 1.0f}, Case{0.0, 0.0f}}) {
        SCOPED_TRACE(c.amplitude);
        const auto analysis = SpectrogramAnalyzer::bandFrames(sineSamples(1500, c.amplitude, 2048), settings, edges, kRate);
        ASSERT_EQ(analysis.frameCount, 1);
        EXPECT_NEAR(analysis.bands[band], c.expected, 1e-3);
        // Far from the tone, nothing.
        EXPECT_EQ(analysis.bands[120], 0.0f);
    }
}

TEST(SpectrogramAnalyzer, DecimationAveragesGroups) {
    struct Case {
        const char* name;
        std::vector<float> input;
        double from;
        double to;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"groups of four", {1, 1, 1, 1, 2, 2, 2, 2}, 48000, 12000, {1, 2}},
        {"a short last group", {1, 1, 1, 1, 3}, 48000, 12000, {1, 3}},
        {"signed samples cancel", {1, -1, 1, -1}, 48000, 12000, {0}},
        {"upsampling leaves it", {1, 2, 3}, 12000, 48000, {1, 2, 3}},
        {"equal rates leave it", {1, 2, 3}, 12000, 12000, {1, 2, 3}},
        {"no samples", {}, 48000, 12000, {}},
        {"no rate", {1, 2}, 0, 12000, {}},
        {"uneven ratio", {1, 2, 3, 4, 5, 6, 7}, 3, 2, {1, 2.5f, 4, 5.5f, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SpectrogramAnalyzer::decimate(c.input, c.from, c.to), c.expected);
    }
}

TEST(SpectrogramAnalyzer, UnreadableTextNamesThreeClipsAndCountsTheRest) {
    EXPECT_STREQ(SpectrogramAnalyzer::AnalysisError({"A", "B", "C"}).what(),
                 "Couldn't read any selected audio - the media may have moved (A, B, C)");
    EXPECT_STREQ(SpectrogramAnalyzer::AnalysisError({"A", "B", "C", "D", "E"}).what(),
                 "Couldn't read any selected audio - the media may have moved (A, B, C +2 more)");
}

class SpectrogramTimeline : public ::testing::Test {
protected:
    SpectrogramTimeline()
        : tmp_("TMPDIR", temporaryRoot_.path().string()), renderer_(std::make_shared<AudioExtractionLimiter>()) {}

    AudioClip clip(const std::string& name, double start, std::int64_t frames, double frequency,
                   double amplitude, double rate = kRate) {
        const auto path = media_ / (name + ".wav");
        testing::writeWav(path, AudioFormat{rate, 1}, frames, [&](std::uint32_t, std::int64_t f) {
            return float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(f) / rate));
        });
        AudioClip c;
        c.name = name;
        c.url = "file://" + path.string();
        c.start = start;
        c.sourceDuration = double(frames) / rate;
        c.end = start + c.sourceDuration;
        return c;
    }

    SpectrogramAnalyzer::Analysis analyze(const std::vector<AudioClip>& clips, std::stop_token stop = {}) {
        return SpectrogramAnalyzer::analyze(clips, Settings{}, stop, renderer_, cache_);
    }

    TemporaryFolder temporaryRoot_;
    TemporaryFolder media_;
    ScopedEnvironment tmp_;
    ProcessedAudioRenderer renderer_;
    SpectrogramFrameCache cache_;
};

TEST_F(SpectrogramTimeline, AnEmptySelectionIsOneSilentFrame) {
    const auto result = analyze({});
    EXPECT_EQ(result.spectrogram.numFrames, 1);
    EXPECT_EQ(result.spectrogram.numBands, 128);
    EXPECT_EQ(result.spectrogram.data, std::vector<float>(128, 0.0f));
    EXPECT_EQ(result.spectrogram.waveform, std::vector<float>{0.0f});
    EXPECT_DOUBLE_EQ(result.spectrogram.waveformSampleRate, 12000);
    EXPECT_TRUE(result.skipped.empty());
    EXPECT_EQ(result.spectrogram.id.size(), 36u);
}

TEST_F(SpectrogramTimeline, ClipsMergeAtTheirOffsets) {
    const AudioClip a = clip("a", 0.0, 48000, 1500, 0.01);
    const AudioClip b = clip("b", 0.025, 48000, 1500, 0.001);  // 0.025 / (1/60) is 1.5: frame 2
    const AudioClip shortClip = clip("short", 0.5, 1000, 1500, 0.2);
    AudioClip missing = a;
    missing.name = "missing";
    missing.url = "file://" + (media_ / "gone.wav").string();

    const auto alone = analyze({a});
    const auto other = analyze({b});
    const auto merged = analyze({a, b, shortClip, missing});
    EXPECT_EQ(merged.skipped, std::vector<std::string>{"missing"});
    const auto& s = merged.spectrogram;
    const double total = b.end;
    EXPECT_EQ(s.numFrames, std::int64_t(std::ceil(total * 60)));
    EXPECT_EQ(s.waveform.size(), std::size_t(std::ceil(total * 12000)));

    // Each analysis alone is laid out on the same timeline, so the merge is their sum per sample
    // and their mean per frame where both have frames.
    const auto brief = analyze({shortClip});
    const std::vector<int> edges = SpectrogramAnalyzer::bandEdges(Settings{}, kRate);
    std::size_t band = 0;
    while (!(edges[band] <= 64 && 64 < edges[band + 1])) {
        ++band;
    }
    // Timeline frame f and sample w of an analysis, which begins where its first clip does.
    auto at = [&](const SpectrogramAnalyzer::Analysis& one, std::int64_t f) {
        const std::int64_t i = f - std::int64_t(std::round(one.spectrogram.timelineStart * 60));
        return i < 0 || i >= one.spectrogram.numFrames ? 0.0f : one.spectrogram.data[std::size_t(i) * 128 + band];
    };
    auto sampleAt = [](const SpectrogramAnalyzer::Analysis& one, std::int64_t w) {
        const std::int64_t i = w - std::int64_t(std::round(one.spectrogram.timelineStart * 12000));
        return i < 0 || i >= std::int64_t(one.spectrogram.waveform.size()) ? 0.0f
                                                                             : one.spectrogram.waveform[std::size_t(i)];
    };
    ASSERT_GT(at(alone, 10), 0.5f);  // the tone's band is lit
    for (std::int64_t f : {0, 1}) {  // only clip a
        EXPECT_FLOAT_EQ(at(merged, f), at(alone, f)) << f;
        EXPECT_EQ(at(other, f), 0.0f) << f;
    }
    EXPECT_GT(at(other, 2), 0.0f);  // clip b begins at frame 2
    for (std::int64_t f : {2, 10, 40}) {
        EXPECT_NEAR(at(merged, f), (at(alone, f) + at(other, f)) / 2, 1e-6) << f;
    }
    for (std::int64_t w : {100, 400, 6010}) {
        const float expected = sampleAt(alone, w) + sampleAt(other, w) + sampleAt(brief, w);
        EXPECT_NEAR(s.waveform[std::size_t(w)], expected, 1e-6) << w;
    }
    EXPECT_EQ(sampleAt(other, 299), 0.0f);  // clip b's first sample lands at 300
    EXPECT_NE(sampleAt(other, 300), 0.0f);
    // The short clip gave its waveform but no frames, and was not skipped.
    const auto shortOnly = analyze({shortClip});
    EXPECT_TRUE(shortOnly.skipped.empty());
    EXPECT_TRUE(std::all_of(shortOnly.spectrogram.data.begin(), shortOnly.spectrogram.data.end(),
                            [](float v) { return v == 0.0f; }));
}

TEST_F(SpectrogramTimeline, ClipsBeforeZeroLoseTheirHeadAndUnreadableSelectionsFail) {
    const AudioClip early = clip("early", -0.5, 96000, 1500, 0.01);
    const auto result = analyze({early});
    EXPECT_EQ(result.spectrogram.numFrames, 90);  // the timeline ends at 1.5 s
    const auto whole = SpectrogramAnalyzer::analyzeClip(early, Settings{}, SpectrogramAnalyzer::bandEdges(Settings{}, kRate),
                                                        renderer_, cache_);
    ASSERT_TRUE(whole);
    // Timeline frame 0 is the clip's frame 30.
    EXPECT_EQ(std::vector<float>(result.spectrogram.data.begin(), result.spectrogram.data.begin() + 128),
              std::vector<float>(whole->bands.begin() + 30 * 128, whole->bands.begin() + 31 * 128));

    AudioClip gone = early;
    gone.url = "file://" + (media_ / "gone.wav").string();
    std::vector<AudioClip> unreadable(4, gone);
    for (std::size_t i = 0; i < 4; ++i) unreadable[i].name = std::string(1, char('A' + i));
    try {
        analyze(unreadable);
        ADD_FAILURE() << "no error";
    } catch (const SpectrogramAnalyzer::AnalysisError& error) {
        EXPECT_EQ(error.names(), (std::vector<std::string>{"A", "B", "C", "D"}));
    }

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(analyze({early}, stop.get_token()), CancellationError);
}

// A short clip late in a long sequence, a music cue at the end of a film, costs what the clip
// covers, not the hours of timeline before it; frames keep their places on the timeline.
TEST_F(SpectrogramTimeline, AnAnalysisCoversOnlyTheStretchItsClipsTakeUp) {
    const AudioClip atZero = clip("cue", 0, 48000, 1500, 0.01);
    const auto reference = analyze({atZero});
    ASSERT_EQ(reference.spectrogram.numFrames, 60);
    for (const double start : {720.0, 7200.0}) {
        SCOPED_TRACE(start);
        AudioClip late = atZero;
        late.start = start;
        late.end = start + atZero.sourceDuration;
        const auto result = analyze({late});
        const Spectrogram& s = result.spectrogram;
        EXPECT_NEAR(s.timelineStart, start, 1e-6);
        EXPECT_EQ(s.numFrames, reference.spectrogram.numFrames);
        EXPECT_EQ(s.data, reference.spectrogram.data);
        EXPECT_EQ(s.waveform, reference.spectrogram.waveform);

        // The published file starts there too, offset by the project's timecode start, and the
        // plug-ins read the cue at its time and silence before it.
        const auto file = media_ / "late.qvsg";
        s.write(file, 3600);
        const auto handle = QVSpectrogramOpen(file);
        ASSERT_TRUE(handle);
        EXPECT_NEAR(QVSpectrogramStartSeconds(handle), 3600 + start, 1e-6);
        std::vector<float> bands(128);
        ASSERT_TRUE(QVSpectrogramSampleAtTime(handle, 3600 + start + 0.5, bands.data(), 128));
        EXPECT_GT(*std::max_element(bands.begin(), bands.end()), 0.5f);
        EXPECT_FALSE(QVSpectrogramSampleAtTime(handle, 3600 + start - 1, bands.data(), 128));
    }

    // Frame 0 lies on the hop grid that counts from timeline 0: a clip starting at 0.025 s keeps
    // timeline frame 2 (0.025 / (1/60) is 1.5, and halves go away from zero).
    AudioClip offGrid = atZero;
    offGrid.start = 0.025;
    offGrid.end = 0.025 + atZero.sourceDuration;
    const auto shifted = analyze({offGrid});
    EXPECT_NEAR(shifted.spectrogram.timelineStart, 1.0 / 60, 1e-12);
    EXPECT_EQ(std::vector<float>(shifted.spectrogram.data.begin() + 128, shifted.spectrogram.data.begin() + 256),
              std::vector<float>(reference.spectrogram.data.begin(), reference.spectrogram.data.begin() + 128));

    // Clips apart make one analysis from the first to the last; more than an hour apart they are
    // refused before any audio is read, since the silence between them would cost as much as sound.
    AudioClip twoMinutesOn = atZero;
    twoMinutesOn.start = 120;
    twoMinutesOn.end = 121;
    EXPECT_EQ(analyze({twoMinutesOn, atZero}).spectrogram.numFrames, 121 * 60);
    AudioClip later = atZero;
    later.start = SpectrogramAnalyzer::kMaxSpanSeconds;
    later.end = later.start + 1.5;
    later.url = "file://" + (media_ / "never-read.wav").string();
    try {
        analyze({atZero, later});
        ADD_FAILURE() << "no error";
    } catch (const SpectrogramAnalyzer::SpanError& error) {
        EXPECT_STREQ(error.what(), "The selected clips lie too far apart: they span more than an hour of the "
                                   "timeline. Select clips within an hour of each other.");
    }
}

TEST_F(SpectrogramTimeline, OtherRatesAreResampledToTheirLastSample) {
    // 44.1 kHz becomes 48 kHz: one second must give one second, the resampler's tail included.
    const AudioClip c = clip("cd", 0, 44100, 1500, 0.25, 44100);
    const std::filesystem::path file = media_ / "cd.wav";
    std::vector<float> samples;
    SpectrogramAnalyzer::readMonoSamples(file, kRate, [&](std::span<const float> chunk) {
        samples.insert(samples.end(), chunk.begin(), chunk.end());
    });
    EXPECT_NEAR(double(samples.size()), 48000.0, 2.0);
    float tailPeak = 0;
    for (std::size_t i = samples.size() - 100; i < samples.size() - 10; ++i) {
        tailPeak = std::max(tailPeak, std::abs(samples[i]));
    }
    EXPECT_GT(tailPeak, 0.2f);
    EXPECT_EQ(analyze({c}).spectrogram.waveform.size(), 12000u);
}

TEST_F(SpectrogramTimeline, TheFrameCacheKeysEverySettingAndStaysBounded) {
    const AudioClip a = clip("a", 0, 4800, 1500, 0.01);
    Settings louder;
    louder.floorDB = -60;
    EXPECT_NE(SpectrogramFrameCache::key(a, Settings{}), SpectrogramFrameCache::key(a, louder));
    Settings wider;
    wider.maxFrequency = 8000;
    EXPECT_NE(SpectrogramFrameCache::key(a, Settings{}), SpectrogramFrameCache::key(a, wider));

    analyze({a});
    EXPECT_EQ(cache_.count(), 1u);
    const std::uint64_t rendersBefore = renderer_.renderCount();
    analyze({a});
    EXPECT_EQ(renderer_.renderCount(), rendersBefore);  // served from the cache

    SpectrogramFrameCache small(3000);
    auto entry = [](std::size_t floats) {
        auto analysis = std::make_shared<SpectrogramAnalyzer::ClipAnalysis>();
        analysis->waveform.resize(floats);
        return analysis;
    };
    small.store("one", entry(250));    // 1000 bytes
    small.store("two", entry(250));
    ASSERT_TRUE(small.find("one"));   // "two" is now the least recently used
    small.store("three", entry(250));
    small.store("four", entry(250));
    EXPECT_LE(small.sizeBytes(), 3000u);
    EXPECT_TRUE(small.find("one"));
    EXPECT_FALSE(small.find("two"));
    small.store("huge", entry(1000));
    EXPECT_FALSE(small.find("huge"));
}

}  // namespace
}  // namespace vantrel
