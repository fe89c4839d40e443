#include "VantrelKit/QVPreviewPlayback.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel {

bool QVPreviewPlayback::start(double fraction, double durationSeconds, Clock::time_point now) {
    playing_ = false;
    if (!std::isfinite(durationSeconds) || durationSeconds <= 0)
        return false;
    if (!std::isfinite(fraction))
        fraction = 0;
    fraction = std::clamp(fraction, 0.0, 1.0);
    startFraction_ = fraction >= 1 ? 0 : fraction;
    durationSeconds_ = durationSeconds;
    startTime_ = now;
    playing_ = true;
    return true;
}

double QVPreviewPlayback::elapsedFraction(Clock::time_point now) const {
    const double seconds = std::chrono::duration<double>(now - startTime_).count();
    return std::max(seconds, 0.0) / durationSeconds_;
}

std::optional<double> QVPreviewPlayback::fractionAt(Clock::time_point now) {
    if (!playing_)
        return std::nullopt;
    const double position = startFraction_ + elapsedFraction(now);
    if (loop_) {
        // Each reading while looping starts the count afresh, so a loop switched off later plays on
        // from where the playhead is rather than from a position some rounds past the end.
        startFraction_ = std::fmod(position, 1.0);
        startTime_ = now;
        return startFraction_;
    }
    if (position >= 1) {
        playing_ = false;
        return 1.0;
    }
    return position;
}

}  // namespace vantrel
