#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vantrel {

// The timing of an animated image: frames in order, each for its own delay, the last wrapping to
// the first, and progress from 0 on the first frame to 1 on the last. Owned by the view that plays
// the image; main thread.
class GifPlayback {
public:
    // Files often store 0 (or a few milliseconds) to mean "as fast as possible"; playing that
    // literally would keep the UI thread busy redrawing. No frame shows for less than this.
    static constexpr double kMinimumFrameDelaySeconds = 0.02;
    // A frame whose delay cannot be read shows this long.
    static constexpr double kDefaultFrameDelaySeconds = 0.1;

    // Limits on what is played at all: a preview larger than this would take its memory per frame
    // from the UI thread. Checked from the file's header, before any frame is decoded.
    static constexpr std::int64_t kMaximumSide = 4096;
    static constexpr std::int64_t kMaximumPixels = 4096LL * 4096;
    static constexpr std::int64_t kMaximumFrames = 5000;
    static bool isWithinLimits(std::int64_t width, std::int64_t height, std::int64_t frameCount);

    // How long a frame shows, from the delay the file gives (nothing when it gives none).
    static double frameDelaySeconds(std::optional<double> fileDelaySeconds);

    explicit GifPlayback(std::size_t frameCount) : frameCount_(frameCount) {}

    std::size_t frameCount() const { return frameCount_; }
    std::size_t currentFrame() const { return currentFrame_; }
    // Moves to the next frame, wrapping after the last; returns it.
    std::size_t advance();

    // Playback position of a frame: 0 for fewer than two frames, else index / (frameCount - 1).
    static double progress(std::size_t frameCount, std::size_t index);
    double progress() const { return progress(frameCount_, currentFrame_); }

private:
    std::size_t frameCount_;
    std::size_t currentFrame_ = 0;
};

}  // namespace vantrel
