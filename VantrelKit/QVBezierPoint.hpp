#pragma once

#include <cstdint>

namespace vantrel {

// A pair of single-precision numbers: a position, or a handle offset.
struct QVFloat2 {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const QVFloat2&, const QVFloat2&) = default;
};

// One point of a layer's path, 28 bytes: position, in-handle and out-handle (offsets from the
// position) and the point type (1 = the handles are used). Layer space is normalised: (0.5, 0.5)
// is the centre of the frame.
struct QVBezierPoint {
    QVFloat2 position;
    QVFloat2 inHandle;
    QVFloat2 outHandle;
    std::int32_t type = 0;
    friend bool operator==(const QVBezierPoint&, const QVBezierPoint&) = default;
};
static_assert(sizeof(QVBezierPoint) == 28, "the point record is 28 bytes");

inline constexpr std::int32_t kQVPointTypeCorner = 0;
inline constexpr std::int32_t kQVPointTypeSmooth = 1;

}  // namespace vantrel
