#pragma once

#include <cmath>
#include <cstdint>

namespace vantrel {

// A point or span on the host's time line, kept as a rational number of seconds so that frame
// boundaries stay exact (value / timescale). A timescale of 0 marks an invalid time.
struct FxTime {
    std::int64_t value = 0;
    std::int32_t timescale = 0;

    bool valid() const { return timescale > 0; }
    double seconds() const { return valid() ? static_cast<double>(value) / timescale : 0.0; }

    // The nearest time to `seconds` on a grid of 1/timescale; a non-finite input gives zero time.
    static FxTime fromSeconds(double seconds, std::int32_t timescale = 600000) {
        if (!std::isfinite(seconds) || timescale <= 0) {
            return FxTime{0, timescale > 0 ? timescale : 600000};
        }
        return FxTime{static_cast<std::int64_t>(std::llround(seconds * timescale)), timescale};
    }
    static FxTime zero() { return FxTime{0, 600000}; }
};

inline bool operator==(const FxTime& a, const FxTime& b) {
    // Compare as rationals so 1/2 equals 300000/600000.
    return static_cast<__int128>(a.value) * b.timescale == static_cast<__int128>(b.value) * a.timescale &&
           a.valid() == b.valid();
}

}  // namespace vantrel
