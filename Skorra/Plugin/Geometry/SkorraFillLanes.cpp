/*
 * Resolves a layer's fill settings at a moment of the clip and builds the triangles that fill its
 * outline. Each setting starts from the layer's static property and gives way to a timeline lane
 * only if that lane overrides it and yields a value. The fan builder is independent of the lanes:
 * it samples the contours into pixels and reports their bounds along the way.
 */
#include "Skorra/Plugin/Geometry/SkorraFillLanes.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace vantrel {
namespace {

constexpr int kFanSamplesPerSegment = 32;

// The first lane with the key that overrides the static value; null otherwise.
const QVLane* overridingLane(const QVTimeline* timeline, std::string_view key, SkorraLaneLinks links) {
    if (!timeline)
        return nullptr;
    const QVLane* lane = timeline->laneWithKey(key);
    return lane && SkorraLaneOverridesStatic(*lane, links) ? lane : nullptr;
}

}  // namespace

bool SkorraFillEnabledAtFraction(const QVBezierPath& layer, const SkorraTimelineOverride* timelineOverride,
                                 double fraction) {
    return SkorraLayerToggleAtFraction(layer, timelineOverride, "Fill Enabled", layer.fillEnabled, fraction);
}

QVColorRecord SkorraFillColorAtFraction(const QVBezierPath& layer, const SkorraTimelineOverride* timelineOverride,
                                        double fraction) {
    // Colour lanes replace the whole record; the static colour is built only when there are none.
    if (auto lanes = SkorraLayerColorLanesAtFraction(layer, timelineOverride, "Fill", fraction))
        return *lanes;
    QVColorRecord record;
    // Only mode 1 is passed on; any other stored value becomes 0.
    record.mode = layer.fillColorMode == 1 ? 1 : 0;
    record.r = layer.fillR;
    record.g = layer.fillG;
    record.b = layer.fillB;
    return record;
}

float SkorraFillTintAtFraction(const QVBezierPath& layer, const SkorraTimelineOverride* timelineOverride,
                               double fraction) {
    // The lane used below is a pointer obtained from this timeline, so the local has to stay in
    // scope until the value has been read.
    const auto timeline = SkorraLayerEffectiveTimeline(layer, timelineOverride);
    if (const QVLane* lane = overridingLane(timeline.get(), "Fill Amount", SkorraLaneLinks::ignored)) {
        if (const auto value = SkorraLaneComponent(SkorraResolvedLaneValue(*lane, fraction))) {
            // Lanes hold percent while the result is a share: 40 gives 0.4 and 150 is held at 1.
            // The static tint below is returned as stored, without this clamp.
            return static_cast<float>(std::clamp(*value / 100.0, 0.0, 1.0));
        }
    }
    return layer.fillTint;
}

SkorraFillStyle SkorraFillStyleAtFraction(const QVBezierPath& layer, const SkorraTimelineOverride* timelineOverride,
                                          double fraction) {
    // Static values are taken as they are, apart from the angle, which is stored in degrees. The
    // lower limits further down apply to lane values only.
    SkorraFillStyle style{layer.sketchFillStyle, layer.sketchFillGap,
                          static_cast<float>(layer.sketchFillAngle * std::numbers::pi / 180.0), layer.sketchFillWeight};
    const auto timeline = SkorraLayerEffectiveTimeline(layer, timelineOverride);
    auto continuous = [&](std::string_view key) -> std::optional<double> {
        const QVLane* lane = overridingLane(timeline.get(), key, SkorraLaneLinks::count);
        return lane ? SkorraLaneComponent(SkorraResolvedLaneValue(*lane, fraction)) : std::nullopt;
    };
    if (const QVLane* lane = overridingLane(timeline.get(), "Fill Style", SkorraLaneLinks::count)) {
        if (const auto value = SkorraLaneComponent(SkorraResolvedDiscreteLaneValue(*lane, fraction))) {
            // The style is a choice, not a quantity, so it goes through the discrete lookup; 2.6
            // rounds to style 3 and negative values become 0.
            style.style = static_cast<std::uint8_t>(std::llround(std::max(*value, 0.0)));
        }
    }
    if (const auto gap = continuous("Fill Gap"))
        style.gap = static_cast<float>(std::max(*gap, 1.0));
    // Lane angles are in degrees too: 45 becomes about 0.785.
    if (const auto angle = continuous("Fill Angle"))
        style.angle = static_cast<float>(*angle * std::numbers::pi / 180.0);
    if (const auto weight = continuous("Fill Weight"))
        style.weight = static_cast<float>(std::max(*weight, 0.5));
    return style;
}

std::vector<SkorraFillVertex> SkorraBuildFillFan(const QVBezierPath& path, float imageWidth, float imageHeight,
                                                 simd::float2* low, simd::float2* high) {
    std::vector<SkorraFillVertex> triangles;
    // The bounds start inverted, so a path without samples reports a low of FLT_MAX and a high of
    // -FLT_MAX; callers can recognise the empty case by low being above high.
    simd::float2 lowest{FLT_MAX, FLT_MAX};
    simd::float2 highest{-FLT_MAX, -FLT_MAX};
    std::vector<simd::float2> samples;
    for (std::size_t contour = 0; contour < path.contourCount(); ++contour) {
        const QVIndexRange range = path.contourRangeAtIndex(contour);
        samples.clear();
        for (std::size_t s = 0; s < range.length; ++s) {
            const std::size_t a = range.location + s;
            // The last segment runs back to the contour's first point, which closes it.
            const std::size_t b = s + 1 < range.length ? a + 1 : range.location;
            for (int k = 0; k < kFanSamplesPerSegment; ++k) {
                // The parameter runs from 0 to 31/32. The end of a segment is left to the next
                // segment's first sample, so joints are not doubled. A contour of three points
                // gives 96 samples and, if none is dropped, 96 triangles.
                const QVFloat2 p = path.evaluatePointAtIndex(a, b, static_cast<float>(k) / kFanSamplesPerSegment);
                const simd::float2 q{(p.x - 0.5f) * imageWidth, (p.y - 0.5f) * imageHeight};
                samples.push_back(q);
                if (!std::isnan(q.x))
                    lowest.x = std::min(lowest.x, q.x), highest.x = std::max(highest.x, q.x);
                if (!std::isnan(q.y))
                    lowest.y = std::min(lowest.y, q.y), highest.y = std::max(highest.y, q.y);
            }
        }
        if (samples.size() >= 2) {
            const simd::float2 d = samples.back() - samples.front();
            // A last sample on top of the first would close the fan with a sliver.
            if (d.x * d.x + d.y * d.y < 1.0f)
                samples.pop_back();
        }
        const std::size_t n = samples.size();
        if (n < 2)
            continue;
        // The mean may lie outside a concave contour. That does no harm under an inverting
        // stencil, where areas covered an even number of times cancel out.
        simd::float2 centre;
        for (const simd::float2& q : samples)
            centre = centre + q;
        centre = centre * (1.0f / static_cast<float>(n));
        for (std::size_t i = 0; i < n; ++i) {
            const simd::float2& p = samples[i];
            // The modulo joins the last sample to the first, so n samples give n triangles.
            const simd::float2& q = samples[(i + 1) % n];
            triangles.push_back({centre.x, centre.y, 0.0f, 0.0f});
            triangles.push_back({p.x, p.y, 0.0f, 0.0f});
            triangles.push_back({q.x, q.y, 0.0f, 0.0f});
        }
    }
    if (low)
        *low = lowest;
    if (high)
        *high = highest;
    return triangles;
}

}  // namespace vantrel
