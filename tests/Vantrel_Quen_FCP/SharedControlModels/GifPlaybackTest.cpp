/*
 * Checks the timing, progress and size limits used to play a GIF. Delays from the file are
 * replaced when absent or too short, progress follows the current frame as playback advances, and
 * images outside the limits are refused.
 */
#include "Vantrel_Quen_FCP/SharedControlModels/GifPlayback.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantrel;

TEST(GifPlayback, FrameDelaysKeepTheFilesButNeverSpin) {
    struct Case {
        const char* name;
        std::optional<double> fileDelay;
        double shown;
    };
    // A missing delay and NaN take the default, while zero and negative numbers are raised to the
    // minimum. NaN needs its own case because every ordering comparison with it is false.
    const Case cases[] = {
        {"half a second", 0.5, 0.5},
        {"short but allowed", 0.02, 0.02},
        {"zero is raised", 0, GifPlayback::kMinimumFrameDelaySeconds},
        {"a few milliseconds are raised", 0.005, GifPlayback::kMinimumFrameDelaySeconds},
        {"negative is raised", -1, GifPlayback::kMinimumFrameDelaySeconds},
        {"none given", std::nullopt, GifPlayback::kDefaultFrameDelaySeconds},
        {"not a number", std::nan(""), GifPlayback::kDefaultFrameDelaySeconds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(GifPlayback::frameDelaySeconds(c.fileDelay), c.shown);
    }
}

TEST(GifPlayback, ProgressRunsFromFirstToLastFrameAndLoops) {
    GifPlayback playback(5);
    std::vector<double> seen{playback.progress()};
    for (int step = 0; step < 5; ++step) {
        playback.advance();
        seen.push_back(playback.progress());
    }
    // Progress is the frame index divided by the last index, here 4. Quarters are exact in binary,
    // so the doubles can be compared directly. The fifth advance wraps to frame 0.
    EXPECT_EQ(seen, (std::vector<double>{0, 0.25, 0.5, 0.75, 1, 0}));

    // With one frame the last index is 0, so the plain division would be 0 by 0; progress stays at
    // 0 instead.
    GifPlayback still(1);
    EXPECT_EQ(still.advance(), 0u);
    EXPECT_EQ(still.progress(), 0);
    GifPlayback none(0);
    EXPECT_EQ(none.advance(), 0u);
    // An index past the last frame gives 1, not more.
    EXPECT_EQ(GifPlayback::progress(2, 1), 1);
}

TEST(GifPlayback, RefusesImagesBeyondTheLimits) {
    struct Case {
        const char* name;
        std::int64_t width;
        std::int64_t height;
        std::int64_t frames;
        bool allowed;
    };
    // The limit applies to each side and not just to the area: 4097 by 10 is refused although it
    // has far fewer pixels than 4096 by 4096.
    const Case cases[] = {
        {"preview size", 480, 270, 120, true},
        {"largest square", 4096, 4096, 1, true},
        {"one side too long", 4097, 10, 1, false},
        {"huge logical screen", 65535, 65535, 1, false},
        {"too many frames", 16, 16, GifPlayback::kMaximumFrames + 1, false},
        {"no frames", 16, 16, 0, false},
        {"empty", 0, 10, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GifPlayback::isWithinLimits(c.width, c.height, c.frames), c.allowed);
    }
}
