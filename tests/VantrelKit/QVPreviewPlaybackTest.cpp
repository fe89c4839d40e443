// The inspector's preview playback against a clock the test moves: real speed from the playhead,
// the clip's end, the loop, and a clip whose length is not known.
#include "VantrelKit/QVPreviewPlayback.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vantrel {
namespace {

using Clock = QVPreviewPlayback::Clock;
using namespace std::chrono_literals;

// Each case starts a fresh playback and then reads it at rising offsets from the same start time.
// The readings share state, so their order matters: the reading that reaches the end also stops
// playback, and the one after it gets nothing.
TEST(QVPreviewPlayback, RunsAtRealSpeedToTheClipsEndOrRoundWhileLooping) {
    struct Reading {
        Clock::duration after;
        std::optional<double> fraction;
        // Compared after the fraction is read. playing() takes no time, so it can only answer as
        // of the last fractionAt().
        bool playing;
    };
    struct Case {
        const char* name;
        double start, durationSeconds;
        bool loop;
        std::vector<Reading> readings;
    };
    // Half of a 2 s clip is 1 s in. Without the loop, 500 ms more gives 1.5 / 2 = 0.75 and 3 s
    // overshoots to a held 1.0. With it, 1.5 s more gives 2.5 s, which wraps to 0.5 s or 0.25, and
    // a reading exactly on the seam is 0.0, not 1.0.
    const std::vector<Case> cases = {
        {"from the playhead at real speed", 0.25, 4, false, {{0s, 0.25, true}, {1s, 0.5, true}, {2s, 0.75, true}}},
        {"stops at the end, once", 0.5, 2, false, {{500ms, 0.75, true}, {3s, 1.0, false}, {4s, std::nullopt, false}}},
        {"loops round", 0.5, 2, true, {{1500ms, 0.25, true}, {2500ms, 0.75, true}, {3s, 0.0, true}}},
        {"at the end starts from the beginning", 1.0, 4, false, {{0s, 0.0, true}, {1s, 0.25, true}}},
        {"a clock going back holds the playhead", 0.5, 2, false, {{-1s, 0.5, true}}},
    };
    const Clock::time_point t0 = Clock::time_point{} + 100s;
    for (const Case& c : cases) {
        QVPreviewPlayback playback;
        playback.setLoop(c.loop);
        ASSERT_TRUE(playback.start(c.start, c.durationSeconds, t0)) << c.name;
        for (const Reading& r : c.readings) {
            const auto fraction = playback.fractionAt(t0 + r.after);
            // Stops the test on a mismatch, so the expected optional is not dereferenced while
            // empty.
            ASSERT_EQ(fraction.has_value(), r.fraction.has_value()) << c.name;
            if (fraction) {
                EXPECT_NEAR(*fraction, *r.fraction, 1e-9) << c.name;
            }
            EXPECT_EQ(playback.playing(), r.playing) << c.name;
        }
    }
}

TEST(QVPreviewPlayback, ALoopSwitchedOffPlaysOnFromWhereThePlayheadIs) {
    QVPreviewPlayback playback;
    playback.setLoop(true);
    const Clock::time_point t0{};
    ASSERT_TRUE(playback.start(0, 2, t0));
    EXPECT_NEAR(*playback.fractionAt(t0 + 5s), 0.5, 1e-9);  // two and a half rounds
    // At 5 s the playhead is 1 s into its third round. Playback goes on from there, giving 1.5 / 2
    // = 0.75 half a second later and the end at 6 s. Counting from the first start would put it
    // past the end at once.
    playback.setLoop(false);
    EXPECT_NEAR(*playback.fractionAt(t0 + 5500ms), 0.75, 1e-9);
    EXPECT_TRUE(playback.playing());
    EXPECT_EQ(playback.fractionAt(t0 + 6s), 1.0);
    EXPECT_FALSE(playback.playing());
}

TEST(QVPreviewPlayback, NothingPlaysWhileTheClipsLengthIsUnknown) {
    for (double duration : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        QVPreviewPlayback playback;
        EXPECT_FALSE(playback.start(0.5, duration, Clock::time_point{})) << duration;
        EXPECT_FALSE(playback.playing());
        EXPECT_EQ(playback.fractionAt(Clock::time_point{} + 1s), std::nullopt);
    }
}

}  // namespace
}  // namespace vantrel
