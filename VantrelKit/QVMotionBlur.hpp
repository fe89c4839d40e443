#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "Platform/FxPlug/FxHostAPI.hpp"

namespace vantrel {

// The motion-blur state of one frame, 24 bytes that travel inside a plug-in state blob:
//   byte 0 enabled flag (then 3 bytes of padding), int32 sample count at 4, double shutter
//   duration in seconds at 8, int32 shutter angle in whole degrees at 16, int32 technique at 20
//   (0 velocity reconstruction, any other value sampled).
// Numbers are in the machine's byte order, as the blob copies the record byte for byte.
struct QVMotionBlurSnapshot {
    std::array<std::uint8_t, 24> bytes{};

    bool enabled() const { return bytes[0] != 0; }
    std::int32_t sampleCount() const;
    double shutterSeconds() const;
    std::int32_t shutterAngleDegrees() const;
    std::int32_t technique() const;
    void setEnabled(bool enabled);
    void setSampleCount(std::int32_t count);
    void setShutterSeconds(double seconds);
    void setShutterAngleDegrees(std::int32_t degrees);
    void setTechnique(std::int32_t technique);
};
static_assert(sizeof(QVMotionBlurSnapshot) == 24, "the snapshot is 24 bytes");

// Motion blur settings and sampling. Pure functions; any thread.
class QVMotionBlur {
public:
    // The frame's snapshot from the settings JSON {"enabled", "shutterAngle" (degrees, 0..360),
    // "samples" (1..64), "technique"}: missing or wrong-typed members take 180 degrees, 6 samples
    // and technique 0; text that is not a JSON object (an empty parameter included) gives motion
    // blur off with those defaults. The shutter duration is the angle's share of one frame, from the
    // timing interface (1/60 s when it does not know the frame). `atTime` is the frame's time; the
    // settings do not animate, so it does not change the answer.
    static QVMotionBlurSnapshot snapshotStateFromJSON(std::string_view json, const FxTimingAPI* timing, FxTime atTime);

    // The times at which a frame is sampled, in time order: `sampleCount` times spread evenly over
    // the shutter, centred on the render time. One time (the render time) when blur is off, there is
    // one sample or the shutter is closed. Never empty.
    static std::vector<FxTime> sampleTimesForState(const QVMotionBlurSnapshot& state, FxTime renderTime);
};

}  // namespace vantrel
