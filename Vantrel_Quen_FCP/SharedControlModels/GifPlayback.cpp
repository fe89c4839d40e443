/*
 * Decides whether an animation may play, how long a frame lasts and which comes next. The only
 * state that changes is the current index, moved by advance().
 */
#include "Vantrel_Quen_FCP/SharedControlModels/GifPlayback.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel {

bool GifPlayback::isWithinLimits(std::int64_t width, std::int64_t height, std::int64_t frameCount) {
    // Both sides are capped before they are multiplied, so the product cannot overflow.
    return width > 0 && height > 0 && width <= kMaximumSide && height <= kMaximumSide &&
           width * height <= kMaximumPixels && frameCount > 0 && frameCount <= kMaximumFrames;
}

double GifPlayback::frameDelaySeconds(std::optional<double> fileDelaySeconds) {
    if (!fileDelaySeconds || !std::isfinite(*fileDelaySeconds)) {
        return kDefaultFrameDelaySeconds;
    }
    return std::max(*fileDelaySeconds, kMinimumFrameDelaySeconds);
}

std::size_t GifPlayback::advance() {
    // Avoids a modulo by zero; without frames the index stays 0.
    if (frameCount_ > 0) {
        currentFrame_ = (currentFrame_ + 1) % frameCount_;
    }
    return currentFrame_;
}

double GifPlayback::progress(std::size_t frameCount, std::size_t index) {
    if (frameCount < 2) {
        return 0;
    }
    return static_cast<double>(index) / static_cast<double>(frameCount - 1);
}

}  // namespace vantrel
