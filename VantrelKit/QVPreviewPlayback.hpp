#pragma once

#include <chrono>
#include <optional>

namespace vantrel {

// The inspector's own preview playback: the playhead runs at real speed from where it stood when
// playback started to the clip's end, or round and round while looping. It keeps no timer and reads
// no clock: the view asks it where the playhead is at each display frame, giving the time, so a
// test can hand it any time it likes. Any thread, one at a time.
class QVPreviewPlayback {
public:
    using Clock = std::chrono::steady_clock;

    // Starts at `fraction` of a clip `durationSeconds` long, at `now`. A playhead at (or past) the
    // clip's end starts again from its beginning. Nothing starts while the clip's duration is not
    // known (zero, negative or not finite): false then.
    bool start(double fraction, double durationSeconds, Clock::time_point now);
    void stop() { playing_ = false; }
    bool playing() const { return playing_; }

    // While looping, the end of the clip leads back to its beginning.
    void setLoop(bool loop) { loop_ = loop; }
    bool loop() const { return loop_; }

    // Where the playhead is at `now`, as a fraction of the clip; nothing while not playing. Without
    // looping, the first time asked at or past the clip's end gives 1 and stops the playback.
    std::optional<double> fractionAt(Clock::time_point now);

private:
    double elapsedFraction(Clock::time_point now) const;

    bool playing_ = false;
    bool loop_ = false;
    double startFraction_ = 0;
    double durationSeconds_ = 0;
    Clock::time_point startTime_;
};

}  // namespace vantrel
