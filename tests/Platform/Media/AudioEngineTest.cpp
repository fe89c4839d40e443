/*
 * Drives the engine by hand through a capturing output, where each pull renders a number of
 * frames, so that mixing, completion callbacks and player time can be checked step by step.
 */
#include "Platform/Media/AudioEngine.hpp"

#include <gtest/gtest.h>

using namespace vantrel;

TEST(AudioEngine, MixesNodesAndCompletesBuffersAsTheyPlayOut) {
    auto output = std::make_unique<CapturingAudioOutput>(48000);
    // Taken before the move, which empties the pointer; the engine then owns the object this
    // refers to.
    auto& capture = *output;
    AudioEngine engine(std::move(output));
    auto first = std::make_shared<AudioPlayerNode>();
    auto second = std::make_shared<AudioPlayerNode>();
    engine.attach(first, 48000);
    engine.attach(second, 24000);  // half the rate: each sample lasts two output frames
    engine.start();
    std::vector<int> completed;
    first->scheduleBuffer(std::vector<float>(4, 0.25f), [&] { completed.push_back(1); });
    first->scheduleBuffer(std::vector<float>(4, 0.5f), [&] { completed.push_back(2); });
    second->scheduleBuffer({0.1f, 0.1f}, [&] { completed.push_back(3); });
    EXPECT_EQ(first->playerTime(), std::nullopt);
    first->play();
    second->play();

    // The second node's two samples fill all four frames, so each frame is 0.25 + 0.1.
    EXPECT_EQ(capture.pull(4), (std::vector<float>{0.35f, 0.35f, 0.35f, 0.35f}));
    EXPECT_EQ(completed, (std::vector<int>{1, 3}));
    EXPECT_EQ(capture.pull(6), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f}));
    EXPECT_EQ(completed, (std::vector<int>{1, 3, 2}));
    // Player time counts all 4 + 6 pulled frames, including the two silent ones after the queue
    // ran dry.
    EXPECT_DOUBLE_EQ(*first->playerTime(), 10 / 48000.0);

    // Stopping completes what is still queued; a stopped engine renders nothing.
    first->scheduleBuffer(std::vector<float>(100, 1.0f), [&] { completed.push_back(4); });
    first->stop();
    EXPECT_EQ(completed.back(), 4);
    EXPECT_EQ(first->playerTime(), std::nullopt);
    engine.stop();
    EXPECT_TRUE(capture.pull(4).empty());
}
