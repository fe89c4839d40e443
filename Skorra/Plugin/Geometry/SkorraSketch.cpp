/*
 * Turns clean outlines and hatch lines into rough ones by adding seeded random offsets to points
 * and Bezier controls. The parameter function merges a layer's stored settings with its timeline
 * lanes; the path function splits several contours, sketches each by calling itself, and runs one
 * or two passes over a single outline. Both passes draw from one generator, so the number and
 * order of draws are part of the result: an extra or reordered draw changes the later random
 * values and with them the look of existing seeds. Hatch lines use their own generator and work in
 * pixels, while outlines work in normalised units.
 */
#include "Skorra/Plugin/Geometry/SkorraSketch.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel {
namespace {

using simd::float2;

constexpr std::uint32_t kContourSeedStep = 0x9E3779B1u;
constexpr std::uint32_t kHatchSeedMask = 0xBEEF1234u;
constexpr float kFallbackPixelSize = 1920.0f;

// The look's random stream: xorshift32, one per call, so concurrent sketches never disturb each
// other's draws.
class SketchRandom {
public:
    // Zero is a fixed point of xorshift and would yield zeros forever, so it becomes 1. A zero can
    // still arise from a caller's valid seed, through the wrapping contour step or the hatch mask.
    explicit SketchRandom(std::uint32_t seed) : state_(seed == 0 ? 1u : seed) {}
    // 0 <= u < 1, from the low 16 bits of the next state.
    float next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // The largest result is 65535 / 65536, so 1 is never reached and nextSigned() stays in
        // [-1, 1).
        return static_cast<float>(state_ & 0xFFFFu) / 65536.0f;
    }
    float nextSigned() { return 2.0f * next() - 1.0f; }

private:
    std::uint32_t state_;
};

float2 vec(QVFloat2 p) {
    return {p.x, p.y};
}
QVFloat2 qv(float2 p) {
    return {p.x, p.y};
}
float length(float2 v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}
float lengthSquared(QVFloat2 v) {
    return v.x * v.x + v.y * v.y;
}

// How much a segment of length L (normalised units) jitters: short segments little, medium ones
// fully, long ones less.
float lengthFactor(float L) {
    if (L < 0.005f)
        return 0.15f;
    if (L < 0.02f)
        return (L - 0.005f) * 56.666668f + 0.15f;
    if (L < 0.1f)
        return 1.0f;
    if (L > 0.25f)
        return 0.4f;
    return L * -3.334f + 1.333f;
}

bool segmentCurved(const QVBezierPoint& a, const QVBezierPoint& b) {
    if (a.type == kQVPointTypeCorner && b.type == kQVPointTypeCorner)
        return false;
    // The two facing handles count as absent when their squared lengths sum to less than 1e-6,
    // about 0.001 units together; such a segment is bowed like a straight one.
    if (a.type == kQVPointTypeSmooth && lengthSquared(a.outHandle) + lengthSquared(b.inHandle) < 1e-6f)
        return false;
    return true;
}

// One tracing of the outline; `scale` is the jitter amplitude of this pass.
std::vector<QVBezierPoint> sketchPass(const std::vector<QVBezierPoint>& input, bool closed, float scale,
                                      float jitterScale, float roughness, float bowing, SketchRandom& random) {
    const std::size_t n = input.size();
    const std::size_t segments = closed ? n : n - 1;
    std::vector<bool> curved(segments);
    // Both ends of a curved segment are marked, so a point between a straight and a curved segment
    // also gets the smaller jitter.
    std::vector<bool> flagged(n);
    for (std::size_t i = 0; i < segments; ++i) {
        curved[i] = segmentCurved(input[i], input[(i + 1) % n]);
        if (curved[i])
            flagged[i] = flagged[(i + 1) % n] = true;
    }

    std::vector<QVBezierPoint> output(n);
    for (std::size_t i = 0; i < n; ++i) {
        float L = 0.0f;
        // The last point of an open path starts no segment, so it takes the length of the one
        // before it.
        if (i < segments) {
            L = length(vec(input[(i + 1) % n].position) - vec(input[i].position));
        } else if (n > 1) {
            L = length(vec(input[i].position) - vec(input[i - 1].position));
        }
        // Points on curves move only a fifth as far as those between straight segments.
        const float amplitude = flagged[i] ? 0.2f * scale : scale;
        const float dx = random.nextSigned();
        const float dy = random.nextSigned();
        const float reach = amplitude * lengthFactor(L) * roughness;
        output[i].position = {input[i].position.x + dx * reach, input[i].position.y + dy * reach};
    }

    for (std::size_t i = 0; i < segments; ++i) {
        const std::size_t b = (i + 1) % n;
        const float2 from = vec(input[i].position);
        const float2 d = vec(input[b].position) - from;
        const float F = length(d);
        const float k = lengthFactor(F) * roughness;
        // Very short segments and tiny bowing values skip the bow and its draws; a straight
        // segment then stays without handles from this loop.
        const bool bows = bowing > 1e-4f && F > 1e-4f;
        if (!curved[i]) {
            if (!bows)
                continue;
            float r[7];
            for (float& draw : r)
                draw = random.next();
            auto s = [&](int index) { return 2.0f * r[index] - 1.0f; };
            // The vector keeps the length of d, so the bow grows with the segment: for F = 0.2,
            // bowing 1 and scale 0.005 it is 0.002 long, before k and the random signs.
            const float2 perpendicular = float2{d.y, -d.x} * (2.0f * bowing * scale);
            const float2 X = from + float2{k * s(0) * perpendicular.x, k * s(1) * perpendicular.y};
            // t lies in [0.2, 0.4), which puts the controls at t and 2t along the segment, such as
            // 0.3 and 0.6 for a draw of 0.5.
            const float t = 0.2f + 0.2f * r[2];
            const float2 control1 = X + d * t + float2{s(3), s(4)} * (k * scale);
            const float2 control2 = X + d * (2.0f * t) + float2{s(5), s(6)} * (k * scale);
            output[i].type = kQVPointTypeSmooth;
            // Handles are offsets from their point. The controls were computed from the input
            // positions, so the already jittered position is subtracted here; this is why all
            // points must be moved before this loop starts.
            output[i].outHandle = qv(control1 - vec(output[i].position));
            output[b].type = kQVPointTypeSmooth;
            output[b].inHandle = qv(control2 - vec(output[b].position));
            continue;
        }
        float j[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (bows) {
            // Existing curve handles are kept and pushed sideways, with a separate draw for each
            // coordinate, instead of being replaced as on straight segments.
            const float amount = 0.5f * bowing * scale * k;
            j[0] = amount * random.nextSigned() * -d.y;
            j[1] = amount * random.nextSigned() * d.x;
            j[2] = amount * random.nextSigned() * -d.y;
            j[3] = amount * random.nextSigned() * d.x;
        }
        // Uses jitterScale rather than scale, so the handle wobble keeps its full size in the
        // second pass while the point jitter is halved.
        const float wobble = 0.2f * jitterScale * k;
        const float outX = random.nextSigned();
        const float outY = random.nextSigned();
        output[i].type = kQVPointTypeSmooth;
        output[i].outHandle = {input[i].outHandle.x + j[0] + wobble * outX,
                               input[i].outHandle.y + j[1] + wobble * outY};
        const float inX = random.nextSigned();
        const float inY = random.nextSigned();
        output[b].type = kQVPointTypeSmooth;
        output[b].inHandle = {input[b].inHandle.x + j[2] + wobble * inX, input[b].inHandle.y + j[3] + wobble * inY};
    }
    return output;
}

// Appends points as the sketch hands them on: handles only where the point uses them.
void appendPoints(std::vector<QVBezierPoint>& to, const std::vector<QVBezierPoint>& points) {
    for (const QVBezierPoint& point : points) {
        QVBezierPoint copy{point.position, {}, {}, point.type};
        if (point.type == kQVPointTypeSmooth) {
            copy.inHandle = point.inHandle;
            copy.outHandle = point.outHandle;
        }
        to.push_back(copy);
    }
}

}  // namespace

bool SkorraSketchEnabledAtFraction(const QVBezierPath& layer, const SkorraTimelineOverride* timelineOverride,
                                   double fraction) {
    return SkorraLayerToggleAtFraction(layer, timelineOverride, "Sketch Enabled", layer.sketchEnabled, fraction);
}

// Starts from the stored settings, with 2 strokes for a stored 0 and seed 1 for a stored 0, then
// lets the lanes replace single fields. Where two lanes share a key, the later one that yields a
// value wins.
SkorraSketchParams SkorraSketchParamsAtFraction(const QVBezierPath& layer,
                                                const SkorraTimelineOverride* timelineOverride, double fraction) {
    SkorraSketchParams params{layer.sketchEnabled, layer.sketchRoughness, layer.sketchBowing,
                              static_cast<std::uint8_t>(layer.sketchStrokes == 0 ? 2 : layer.sketchStrokes),
                              layer.sketchSeed == 0 ? 1u : layer.sketchSeed};
    const auto timeline = SkorraLayerEffectiveTimeline(layer, timelineOverride);
    if (!timeline)
        return params;
    for (const QVLane& lane : timeline->lanes) {
        if (!SkorraLaneOverridesStatic(lane, SkorraLaneLinks::count))
            continue;
        const bool discrete = lane.key == "Sketch Enabled" || lane.key == "Sketch Strokes" || lane.key == "Sketch Seed";
        const bool continuous = lane.key == "Sketch Roughness" || lane.key == "Sketch Bowing";
        if (!discrete && !continuous)
            continue;
        const auto value = SkorraLaneComponent(discrete ? SkorraResolvedDiscreteLaneValue(lane, fraction)
                                                        : SkorraResolvedLaneValue(lane, fraction));
        // A lane without a value leaves the field as it was.
        if (!value)
            continue;
        if (lane.key == "Sketch Enabled") {
            params.enabled = *value >= 0.5;
        } else if (lane.key == "Sketch Strokes") {
            // The lane holds a two-way choice and not a count: 1.0 selects two strokes, 0.0
            // selects one.
            params.strokes = *value >= 0.5 ? 2 : 1;
        } else if (lane.key == "Sketch Seed") {
            // Seeds beyond 32 bits (or not numbers) keep the lowest valid seed's behaviour.
            const double rounded = std::isfinite(*value) ? std::clamp(std::round(*value), 1.0, 4294967295.0) : 1.0;
            // Clamping happens in double because converting an out-of-range double to a 32-bit
            // integer is undefined. 5e9 ends as 4294967295, -3 as 1, and NaN or infinity as 1.
            params.seed = static_cast<std::uint32_t>(rounded);
        } else {
            (lane.key == "Sketch Roughness" ? params.roughness : params.bowing) =
                static_cast<float>(std::max(*value, 0.0));
        }
    }
    return params;
}

QVBezierPath SkorraSketchPath(const QVBezierPath& path, std::uint32_t seed, std::uint8_t strokes, float roughness,
                              float bowing, float strokeWidth, float pixelWidth, float pixelHeight) {
    // The negated comparison also returns the path unchanged for a NaN roughness.
    if (!(roughness > 1e-4f) || path.count() < 2)
        return path;

    if (path.contourCount() > 1) {
        const std::vector<QVBezierPath> parts = path.splitContours();
        if (parts.size() > 1) {
            std::vector<QVBezierPoint> points;
            std::vector<std::uint32_t> starts;
            for (std::size_t i = 0; i < parts.size(); ++i) {
                // Unsigned arithmetic wraps, so any contour index is valid; the first contour
                // keeps the caller's seed, which makes it match a lone contour sketched with that
                // seed.
                const std::uint32_t partSeed = seed + static_cast<std::uint32_t>(i) * kContourSeedStep;
                const QVBezierPath sketched = SkorraSketchPath(parts[i], partSeed, strokes, roughness, bowing,
                                                               strokeWidth, pixelWidth, pixelHeight);
                // Starts are counted in output points, since two strokes double each sketched
                // contour: contours of 4 and 3 points give 14 points and a single start at 8.
                if (i > 0)
                    starts.push_back(static_cast<std::uint32_t>(points.size()));
                appendPoints(points, sketched.points());
            }
            // Copying the path first keeps its other properties; only points, closed flag and
            // contour starts are replaced.
            QVBezierPath result = path;
            result.setBezierPoints(points, path.closed());
            result.setContourStarts(starts);
            return result;
        }
    }

    SketchRandom random(seed);
    float largest = std::fmax(pixelWidth, pixelHeight);
    // Written as a negation so that NaN, zero and negative sizes all take the fallback and the
    // division below stays finite.
    if (!(largest >= 1.0f))
        largest = kFallbackPixelSize;
    // A 4 pixel stroke in a 1920 pixel drawing gives 4 / 1920 * 1.5 + 0.003 = 0.006125; the
    // constant keeps thin strokes visibly rough.
    const float jitterScale = std::max(strokeWidth, 1.0f) / largest * 1.5f + 0.003f;
    const std::vector<QVBezierPoint>& input = path.points();

    std::vector<QVBezierPoint> points;
    appendPoints(points, sketchPass(input, path.closed(), jitterScale, jitterScale, roughness, bowing, random));
    bool closed = path.closed();
    if (strokes >= 2) {
        // The second tracing continues the same stream and starts where the first ends, so the
        // outline is drawn twice as one open contour.
        appendPoints(points,
                     sketchPass(input, path.closed(), jitterScale / 2.0f, jitterScale, roughness, bowing, random));
        closed = false;
    }
    QVBezierPath result = path;
    result.setBezierPoints(points, closed);
    return result;
}

void SkorraSketchifyHachureLines(std::vector<SkorraHatchSegment>& segments, std::uint32_t seed, float roughness,
                                 float bowing) {
    if (segments.empty() || !(roughness > 1e-4f))
        return;
    SketchRandom random(seed ^ kHatchSeedMask);
    const float off = 2.0f * roughness;
    std::vector<SkorraHatchSegment> out;
    out.reserve(segments.size() * 8);
    for (const SkorraHatchSegment& segment : segments) {
        const float2 p0 = segment.start;
        const float2 d = segment.end - p0;
        const float L = length(d);
        // Segments copied unchanged use no draws, so adding or removing one leaves the shape of
        // the others alone.
        if (!(L >= 0.5f)) {
            out.push_back(segment);
            continue;
        }
        // Below ten times off the offset is a tenth of the length, so short lines are not torn
        // apart. With roughness 1, off is 2: a 10 pixel line gets 1, a 50 pixel line gets 2.
        const float o = L * L < off * off * 100.0f ? L / 10.0f : off;
        // Long lines are calmed: the factor is 1 below 200 pixels, about 0.65 at 350 and 0.4
        // beyond 500, before roughness is applied.
        const float g = (L < 200.0f ? 1.0f : L > 500.0f ? 0.4f : L * -0.0016668f + 1.233334f) * roughness;
        float r[9];
        for (float& draw : r)
            draw = random.next();
        auto s = [&](int index) { return 2.0f * r[index] - 1.0f; };
        // Only the end is moved; p0 stays put, and the bow X shifts just the two inner controls.
        const float2 end = segment.end + float2{s(0), s(1)} * (g * o);
        const float2 m = float2{d.y, -d.x} * (bowing * off / 200.0f);
        const float2 X = p0 + float2{g * s(2) * m.x, g * s(3) * m.y};
        const float t = 0.2f + 0.2f * r[4];
        const float2 c1 = X + d * t + float2{s(5), s(6)} * (g * o);
        const float2 c2 = X + d * (2.0f * t) + float2{s(7), s(8)} * (g * o);
        float2 previous = p0;
        // Samples the cubic at eighths and joins the samples with chords. Each piece starts where
        // the last one stopped, and at k = 8 the point is exactly the jittered end.
        for (int k = 1; k <= 8; ++k) {
            const float u = static_cast<float>(k) / 8.0f;
            const float v = 1.0f - u;
            const float2 point =
                p0 * (v * v * v) + c1 * (3.0f * v * v * u) + c2 * (3.0f * v * u * u) + end * (u * u * u);
            out.push_back({previous, point});
            previous = point;
        }
    }
    segments = std::move(out);
}

}  // namespace vantrel
