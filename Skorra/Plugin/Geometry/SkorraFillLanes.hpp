#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "Skorra/Plugin/Geometry/SkorraSIMD.hpp"
#include "VantrelKit/QVBezierPath.hpp"
#include "VantrelKit/QVColorLanes.hpp"

namespace vantrel {

// A layer's fill settings at a clip fraction (its static properties unless a lane of its
// effective timeline overrides them), and the triangle fan that turns its outline into stencil
// geometry. Pure; any thread.

struct SkorraFillStyle {
    std::uint8_t style = 0;  // 0 Solid, 1 Hachure, 2 Cross, 3 Zigzag, 4 Dots
    float gap = 25.0f;       // pixels
    float angle = 0.0f;      // radians
    float weight = 3.0f;     // pixels
};

bool SkorraFillEnabledAtFraction(const QVBezierPath& layer, const SkorraTimelineOverride* timelineOverride,
                                 double fraction);
QVColorRecord SkorraFillColorAtFraction(const QVBezierPath& layer, const SkorraTimelineOverride* timelineOverride,
                                        double fraction);
// The fill amount, 0..1 (image layers are tinted by it).
float SkorraFillTintAtFraction(const QVBezierPath& layer, const SkorraTimelineOverride* timelineOverride,
                               double fraction);
SkorraFillStyle SkorraFillStyleAtFraction(const QVBezierPath& layer, const SkorraTimelineOverride* timelineOverride,
                                          double fraction);

// One fan vertex: object-space pixels (origin at the image centre), then two zeros.
struct SkorraFillVertex {
    float x = 0.0f;
    float y = 0.0f;
    float zero0 = 0.0f;
    float zero1 = 0.0f;
};

// Triangles (three vertices each) fanning every contour from its samples' mean, 32 samples per
// segment, closing segments included (an open contour fills as if closed). Drawn with a stencil
// that inverts, they fill by the even-odd rule. `low` and `high` get the samples' bounds.
std::vector<SkorraFillVertex> SkorraBuildFillFan(const QVBezierPath& path, float imageWidth, float imageHeight,
                                                 simd::float2* low = nullptr, simd::float2* high = nullptr);

}  // namespace vantrel
