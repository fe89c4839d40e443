/*
 * Runs the Whisper and Parakeet engines on tiny models and a generated tone, to exercise loading,
 * options, callbacks, timings and cancellation. The models are written once per suite and each
 * test loads its own engine from them. No recognised text is checked, only the form of the
 * results: ordered times, rising progress and the right exceptions.
 */
#include "Platform/Foundation/TaskCancellation.hpp"
#include "Platform/Speech/ParakeetEngine.hpp"
#include "Platform/Speech/WhisperEngine.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "Platform/Speech/RandomWeightModels.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <mutex>
#include <numbers>

namespace vantrel {
namespace {

// Makes a 220 Hz sine at 16000 samples per second with a peak of 0.3, so tone(2.0) returns 32000
// samples.
std::vector<float> tone(double seconds) {
    std::vector<float> samples(std::size_t(seconds * 16000));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.3f * float(std::sin(2 * std::numbers::pi * 220.0 * double(i) / 16000.0));
    }
    return samples;
}

class SpeechEngines : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new testing::TemporaryFolder();
        writeTinyWhisperModel(*folder_ / "ggml-tiny-test.bin");
        writeTinyParakeetModel(*folder_ / "ggml-parakeet-test.bin");
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static testing::TemporaryFolder* folder_;
};
testing::TemporaryFolder* SpeechEngines::folder_ = nullptr;

TEST_F(SpeechEngines, WhisperRunsWithProgressWindowsPromptAndFilter) {
    auto engine = WhisperEngine::load(*folder_ / "ggml-tiny-test.bin");
    ASSERT_GT(engine->specialTokenBegin(), 0);
    EXPECT_FALSE(engine->tokenize(" vantrel").empty());

    // The callbacks may come from other threads than the test's, so the lists are guarded by the
    // lock and the counter is atomic.
    std::mutex lock;
    std::vector<int> percents, windows;
    std::atomic<int> filtered{0};
    const std::string prompt = "Vantrel, Quen";
    WhisperDecodeOptions options;
    options.splitOnWord = true;
    options.maxSegmentLength = 1;
    options.tokenTimestamps = true;
    options.threads = 2;
    // The named string outlives the transcribe call, so the pointer stays valid for as long as the
    // engine can read it.
    options.initialPrompt = prompt.c_str();
    options.logitsFilter = [&](float* logits, int count) {
        // A failure here leaves only the lambda, not the test, but is still recorded. The bound
        // guards the write to logits[3] below.
        ASSERT_GT(count, 50000);
        logits[3] += 5.0f;
        ++filtered;
    };
    options.onProgress = [&](int percent) {
        std::lock_guard guard(lock);
        percents.push_back(percent);
    };
    options.onWindow = [&](int window) {
        std::lock_guard guard(lock);
        windows.push_back(window);
    };
    const auto result = engine->transcribe(tone(2.0), options);

    EXPECT_EQ(windows.front(), 0);
    EXPECT_GT(filtered.load(), 0);
    ASSERT_FALSE(percents.empty());
    // Equal neighbours pass, so a percentage may be reported twice but must not go back.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    for (const auto& segment : result.segments) {
        // Segment times come in whole milliseconds, converted from whisper's 10 ms steps.
        EXPECT_EQ(segment.startMilliseconds % 10, 0);
        EXPECT_LE(segment.startMilliseconds, segment.endMilliseconds);
        EXPECT_LE(segment.endMilliseconds, 30000);  // within the one decoding window
    }
}

TEST_F(SpeechEngines, WhisperStopsWhenCancelled) {
    auto engine = WhisperEngine::load(*folder_ / "ggml-tiny-test.bin");
    std::stop_source stop;
    WhisperDecodeOptions options;
    // Stops from inside the run. The 40-second tone is longer than one 30-second window, so work
    // is still left when the first window is announced.
    options.onWindow = [&](int) { stop.request_stop(); };
    EXPECT_THROW(engine->transcribe(tone(40.0), options, stop.get_token()), CancellationError);

    // The same engine is used again after a cancelled run. A stop requested before the call must
    // throw as well.
    std::stop_source before;
    before.request_stop();
    EXPECT_THROW(engine->transcribe(tone(1.0), {}, before.get_token()), CancellationError);
}

TEST_F(SpeechEngines, LoadFailuresAndLanguages) {
    EXPECT_THROW(WhisperEngine::load(*folder_ / "missing.bin"), SpeechEngineError);
    {
        // The temporary stream closes at the semicolon, so the text is on disk before the load
        // below.
        std::ofstream(*folder_ / "not-a-model.bin") << "not a model";
        EXPECT_THROW(WhisperEngine::load(*folder_ / "not-a-model.bin"), SpeechEngineError);
    }
    EXPECT_THROW(ParakeetEngine::load(*folder_ / "missing.bin"), SpeechEngineError);
    EXPECT_TRUE(WhisperEngine::hasLanguage("ja"));
    EXPECT_TRUE(WhisperEngine::hasLanguage("en"));
    EXPECT_FALSE(WhisperEngine::hasLanguage("xx"));
    EXPECT_FALSE(WhisperEngine::hasLanguage(""));
}

TEST_F(SpeechEngines, ParakeetRunsWithProgressAndTokenTimes) {
    auto engine = ParakeetEngine::load(*folder_ / "ggml-parakeet-test.bin");
    std::vector<double> fractions;
    const auto result = engine->transcribe(tone(2.0), 2, [&](double p) { fractions.push_back(p); });
    ASSERT_FALSE(fractions.empty());
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    for (const auto& token : result.tokenTimings) {
        EXPECT_LE(token.start, token.end);
        // Token times are in seconds; the tone lasts 2.0, which leaves 0.1 for rounding to the
        // model's time steps.
        EXPECT_LE(token.end, 2.1);
    }
    EXPECT_FALSE(engine->tokenize("ab").empty());

    std::stop_source stop;
    stop.request_stop();
    // The empty braces pass no progress callback, which the engine has to accept.
    EXPECT_THROW(engine->transcribe(tone(1.0), 1, {}, stop.get_token()), CancellationError);
}

}  // namespace
}  // namespace vantrel
