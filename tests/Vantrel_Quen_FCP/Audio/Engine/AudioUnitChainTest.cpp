/*
 * Checks how a chain of audio units is built, fed parameters and rendered, both slice by slice and
 * through the offline AudioUnitRenderer. Fake gain units are registered with a chosen behaviour,
 * turned into project filters and handed to a chain; their logs then show which parameters, state
 * and slice sizes reached them. Captured log lines prove which failures were skipped. Most units
 * are declared before the chain that uses them, so the chain is destroyed first and the log stays
 * readable throughout.
 */
#include "Vantrel_Quen_FCP/Audio/Engine/AudioUnitChain.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "Platform/Foundation/Logger.hpp"
#include "Platform/Foundation/TaskCancellation.hpp"
#include "Vantrel_Quen_FCP/Audio/AudioEngineError.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/AudioUnitRenderer.hpp"
#include "Vantrel_Quen_FCP/Audio/Engine/FCPAudioUnitLoader.hpp"
#include "tests/Vantrel_Quen_FCP/Audio/Engine/TestEffectUnits.hpp"

namespace vantrel {
namespace {

using FCPXMLParser::AudioFilter;
using Override = AudioFilter::ParamOverride;
using testing::GainUnit;
using testing::RegisteredGainUnit;
using ::testing::HasSubstr;

const AudioFormat kMono48k{48000, 1};

// Every channel gets the same sawtooth, which climbs from 0 to 0.999 and starts again each 1000
// frames. Frame 4096 therefore holds 0.096.
AudioPCMBuffer ramp(std::uint32_t frames, const AudioFormat& format = kMono48k) {
    auto buffer = AudioPCMBuffer::make(format, frames);
    buffer->setFrameLength(frames);
    for (std::uint32_t c = 0; c < format.channelCount; ++c) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            buffer->channelData(c)[i] = float(i % 1000) / 1000.0f;
        }
    }
    return std::move(*buffer);
}

// There must be at least one keyframe, since the first one also supplies the static value. The
// braces evaluate from left to right, so that value is read before the vector is moved away.
Override keyframed(std::uint32_t key, std::vector<Override::Keyframe> keyframes) {
    return Override{key, keyframes.front().value, std::move(keyframes)};
}

// Values keep the order in which they were set, so back() is the latest one; it must not be called
// when the parameter was never set.
std::vector<float> valuesSetFor(testing::GainUnitLog& log, std::uint32_t key) {
    std::vector<float> values;
    for (const auto& [id, value] : log.parameterSets) {
        if (id == key) {
            values.push_back(value);
        }
    }
    return values;
}

bool anyLineContains(const LogCapture& capture, const std::string& text) {
    const auto lines = capture.lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

TEST(AudioUnitChain, WithoutUsableEffectsTheVeryInputComesBack) {
    AudioPCMBuffer input = ramp(1000);
    // Comparing the address, not the samples, proves that the buffer was passed through and not
    // copied. The pointer stays comparable because the buffer is only moved from here on.
    const float* samples = input.channelData(0);
    AudioPCMBuffer same = AudioUnitRenderer::render(std::move(input), {}, 0);
    EXPECT_EQ(same.channelData(0), samples);

    LogCapture capture;
    AudioFilter missing;
    missing.auType = 0x61756678;
    missing.auSubtype = 0x68756d72;
    missing.auManufacturer = 0x6170706c;
    missing.name = "Hum Removal";
    AudioPCMBuffer unchanged = AudioUnitRenderer::render(std::move(same), {missing}, 0);
    EXPECT_EQ(unchanged.channelData(0), samples);
    EXPECT_EQ(unchanged.frameLength(), 1000u);
    EXPECT_TRUE(anyLineContains(capture, "[AudioUnitChain] skipping 'Hum Removal' (not installed)"));

    // The host's framework is looked for once per process, however many chains are built.
    AudioUnitChain second({missing}, kMono48k);
    EXPECT_EQ(FCPAudioUnitLoader::attemptCount(), 1);
}

TEST(AudioUnitChain, RendersInSlicesOfAtMost4096Frames) {
    RegisteredGainUnit unit(1);
    const AudioPCMBuffer input = ramp(10'000);
    AudioUnitChain chain({unit.filter("Gain", {Override{0, 0.5f, std::nullopt}})}, kMono48k);
    ASSERT_EQ(chain.nodeCount(), 1u);
    std::vector<float> output(10'000);
    // 10,000 frames split into 4096, 4096 and a remainder of 1808. The last argument is the
    // slice's start in seconds, so the second slice starts at 4096 / 48000, about 0.085 s.
    for (std::uint32_t p = 0; p < 10'000; p += 4096) {
        const std::uint32_t n = std::min(10'000u - p, 4096u);
        ASSERT_EQ(chain.renderSlice(input.channelData(0) + p, n, output.data() + p, p / 48000.0), 0);
    }
    EXPECT_EQ(unit.log().sliceSizes, (std::vector<std::uint32_t>{4096, 4096, 1808}));
    EXPECT_EQ(chain.renderedFrames(), 10'000);
    // A step of 997 reaches all three slices and lands on a different point of the sawtooth each
    // time.
    for (std::uint32_t i = 0; i < 10'000; i += 997) {
        EXPECT_FLOAT_EQ(output[i], input.channelData(0)[i] * 0.5f) << i;
    }

    // The offline renderer slices the same way and keeps every frame.
    RegisteredGainUnit other(2);
    const AudioPCMBuffer rendered = AudioUnitRenderer::render(ramp(10'000), {other.filter("Gain")}, 0);
    EXPECT_EQ(rendered.frameLength(), 10'000u);
    EXPECT_EQ(other.log().sliceSizes, (std::vector<std::uint32_t>{4096, 4096, 1808}));
}

TEST(AudioUnitChain, KeyframedParametersFollowSourceTime) {
    RegisteredGainUnit unit(3);
    // Parameter 0 moves from 0 at 1 s to 1 at 3 s, while parameter 1 has a single keyframe and so
    // nothing to interpolate.
    AudioUnitChain chain(
        {unit.filter("Gain", {keyframed(0, {{1.0, 0.0f}, {3.0, 1.0f}}), keyframed(1, {{1.0, 0.25f}})})}, kMono48k);
    // Neither a keyframed value nor a lone keyframe is set statically.
    EXPECT_TRUE(unit.log().parameterSets.empty());

    struct Case {
        double time;
        float expected;
    };
    // Between the keyframes the value is linear: at 2.5 s it is (2.5 - 1) / (3 - 1) = 0.75. Before
    // the first and after the last keyframe the nearest value holds.
    for (const Case c : {Case{0.5, 0.0f}, Case{1.0, 0.0f}, Case{2.0, 0.5f}, Case{2.5, 0.75f}, Case{3.0, 1.0f},
                         Case{9.0, 1.0f}}) {
        SCOPED_TRACE(c.time);
        chain.applyKeyframes(c.time);
        EXPECT_FLOAT_EQ(valuesSetFor(unit.log(), 0).back(), c.expected);
    }
    // Applying keyframes leaves the lone one alone too, so its 0.25 never reaches the unit.
    EXPECT_TRUE(valuesSetFor(unit.log(), 1).empty());
}

TEST(AudioUnitChain, SavedStateWinsOverStaticValuesButNotOverKeyframes) {
    RegisteredGainUnit unit(4);
    AudioFilter filter = unit.filter("Gain", {Override{0, 0.5f, std::nullopt}, keyframed(1, {{0, 0}, {10, 1}})});
    // The zero byte in the middle would expose a copy that treats the state as text and stops
    // there.
    filter.effectState = FCPXMLParser::Bytes{0x62, 0x70, 0x6c, 0x00, 0xff};
    AudioUnitChain chain({filter}, kMono48k);
    EXPECT_EQ(unit.log().classInfo, *filter.effectState);  // handed over untouched
    EXPECT_TRUE(valuesSetFor(unit.log(), 0).empty());
    // Halfway from 0 s to 10 s the keyframed parameter is 0.5. It is still applied although a
    // saved state was accepted.
    chain.applyKeyframes(5);
    EXPECT_EQ(valuesSetFor(unit.log(), 1), std::vector<float>{0.5f});

    // A state the unit refuses falls back to the project's values.
    LogCapture capture;
    // This unit answers the state with an error status, which must not abort the chain: the static
    // 0.5 that an accepted state would have suppressed is set instead.
    RegisteredGainUnit refusing(5, GainUnit::Behaviour{.classInfoStatus = -10868});
    AudioFilter refused = refusing.filter("Voice", {Override{0, 0.5f, std::nullopt}});
    refused.effectState = FCPXMLParser::Bytes{1, 2, 3};
    AudioUnitChain fallback({refused}, kMono48k);
    EXPECT_EQ(valuesSetFor(refusing.log(), 0), std::vector<float>{0.5f});
    EXPECT_TRUE(anyLineContains(capture, "[FCPEffectState] ClassInfo set failed (-10868) for Voice"));
}

TEST(AudioUnitChain, FailuresSkipOrFailAsTheirStepDemands) {
    LogCapture capture;
    RegisteredGainUnit good(6);
    RegisteredGainUnit unformattable(7, GainUnit::Behaviour{.streamFormatStatus = -10868});
    RegisteredGainUnit broken(8, GainUnit::Behaviour{.initializeStatus = -10875});

    // A unit that rejects the stream format is left out, and the chain goes on with the others.
    AudioUnitChain skipping({unformattable.filter("Odd"), good.filter("Gain")}, kMono48k);
    EXPECT_EQ(skipping.nodeCount(), 1u);
    EXPECT_TRUE(anyLineContains(capture, "[AudioUnitChain] StreamFormat scope=1 failed for 'Odd': -10868"));

    try {
        // The order matters: the good unit has to be initialized before the broken one fails, or
        // there would be nothing to release. A failed initialization throws and is not skipped.
        AudioUnitChain chain({good.filter("Gain"), broken.filter("Broken")}, kMono48k);
        ADD_FAILURE() << "no error";
    } catch (const AudioEngineError& error) {
        EXPECT_EQ(error.domain(), "AudioUnitChain");
        EXPECT_EQ(error.code(), 7);
        EXPECT_STREQ(error.what(), "Initialize failed: -10875");
    }
    // The unit that had been initialized is released with the half-built chain.
    EXPECT_EQ(good.log().initializeCount, 2);
    // The two initializations come from the two chains. Only the abandoned one has let go, because
    // the chain that skipped a unit is still alive here.
    EXPECT_EQ(good.log().uninitializeCount, 1);
}

TEST(AudioUnitRenderer, AFailedSliceKeepsWhatWasRenderedAndAStopEndsTheRender) {
    LogCapture capture;
    // Slices count from zero, so the first 4096 frames succeed and the second slice fails. The
    // result is cut to the finished frames and no error is thrown.
    RegisteredGainUnit failing(9, GainUnit::Behaviour{.failRenderFromSlice = 1});
    const AudioPCMBuffer partial = AudioUnitRenderer::render(ramp(10'000), {failing.filter("Gain")}, 0);
    EXPECT_EQ(partial.frameLength(), 4096u);
    EXPECT_TRUE(anyLineContains(capture, "[AudioUnitRenderer] render failed at frame 4096: -50"));

    RegisteredGainUnit unit(10);
    std::stop_source stop;
    stop.request_stop();
    // Unlike a failed slice, a stop throws and returns no partial audio.
    EXPECT_THROW(AudioUnitRenderer::render(ramp(10'000), {unit.filter("Gain")}, 0, stop.get_token()),
                 CancellationError);
}

TEST(AudioUnitChain, ParameterChangesNeverLandInsideARender) {
    RegisteredGainUnit unit(11, GainUnit::Behaviour{.latency = 0.01});
    RegisteredGainUnit second(12, GainUnit::Behaviour{.latency = 0.002});
    AudioUnitChain chain({unit.filter("Gain", {keyframed(0, {{0, 0}, {1, 1}})}), second.filter("Gain")}, kMono48k);
    // The latencies of units in series add up: 0.01 + 0.002 s.
    EXPECT_DOUBLE_EQ(chain.latency(), 0.012);

    std::atomic<bool> done{false};
    // This thread plays the part of a keyframe timer, sweeping from 0 to 0.99 s over and over
    // while the main thread renders. The overlap gives a missing lock in the chain many chances to
    // show.
    std::thread timer([&] {
        for (int i = 0; !done; ++i) {
            chain.applyKeyframes((i % 100) / 100.0);
        }
    });
    const AudioPCMBuffer input = ramp(4096);
    std::vector<float> output(4096);
    for (int slice = 0; slice < 300; ++slice) {
        chain.renderSlice(input.channelData(0), 4096, output.data(), slice / 100.0);
    }
    done = true;
    // The join must come before the log is read, since the timer thread writes to it through the
    // chain.
    timer.join();
    EXPECT_EQ(unit.log().setsDuringRender, 0);
    EXPECT_EQ(chain.renderedFrames(), 300 * 4096);
}

}  // namespace
}  // namespace vantrel
