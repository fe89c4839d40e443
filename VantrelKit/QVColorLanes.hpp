#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VantrelKit/QVLane.hpp"

namespace vantrel {

// A colour lane group: three lanes that together colour something (a stroke, a fill) with either a
// solid colour or a gradient.
//   "<group> Mode": 0 solid, 1 gradient (a choice, not animatable).
//   "<group> Solid": value type 4, red, green, blue, alpha in sRGB 0..1.
//   "<group> Gradient": value type 5: gradient kind (1 linear, other values radial), angle in
//     degrees, then per stop five numbers: position 0..1, red, green, blue, midpoint 0..1.

// The resolved colour of a group, 1072 bytes, in the layout the GPU code reads: the mode word at 0
// (1 = gradient), red, green, blue, alpha at 16..28, the gradient kind at 32, the gradient angle in
// radians at 36, and at 48 a ramp of 64 sRGB colours (RGBA floats) sampled evenly from position 0
// to 1.
struct QVColorRecord {
    std::int64_t mode = 0;
    float reserved0[2] = {0.0f, 0.0f};
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
    std::int32_t gradientKind = 0;
    float gradientAngle = 0.0f;
    float reserved1[2] = {0.0f, 0.0f};
    std::array<std::array<float, 4>, 64> ramp{};
};
static_assert(sizeof(QVColorRecord) == 1072, "the colour record is 1072 bytes");
static_assert(offsetof(QVColorRecord, r) == 16 && offsetof(QVColorRecord, gradientKind) == 32 &&
                  offsetof(QVColorRecord, gradientAngle) == 36 && offsetof(QVColorRecord, ramp) == 48,
              "the GPU code reads these offsets");

std::string QVColorLanesModeLabel(std::string_view group);
std::string QVColorLanesSolidLabel(std::string_view group);
std::string QVColorLanesGradientLabel(std::string_view group);

// The three lanes of a group, in the order mode, solid, gradient, each with one keypose at 0:
// mode `defaultMode`, solid white, a black-to-white linear gradient. The solid lane shows while the
// mode is 0 and the gradient lane while it is 1; `gradientShowsTypeAngle` says whether the editor
// offers the gradient's kind and angle.
std::vector<QVLane> QVColorLanesMake(std::string_view group, int defaultMode, bool gradientShowsTypeAngle);

// Resolves a group's colour from lane values: `lookup(key)` gives a lane's values at the frame, or
// nothing when there is no such lane. Missing or short values keep the fallback record's fields
// (a zeroed record with opaque alpha when there is no fallback). Gradient stops are sorted by
// position; positions outside the stops take the nearest stop's colour; a midpoint moves where the
// blend between two stops reaches half way. Pure; any thread.
QVColorRecord QVColorLanesResolve(std::string_view group, const QVColorRecord* fallback,
                                  const std::function<std::optional<std::vector<double>>(const std::string&)>& lookup);

}  // namespace vantrel
