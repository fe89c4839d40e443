/*
 * Turns a bezier outline into hatch strokes and then into a triangle list.
 * SkorraGenerateHachureLines flattens each contour to sample points, rotates them so the hatch
 * direction lies horizontal, cuts them with evenly spaced lines and rotates the resulting pieces
 * back. Its result is kept in a process-wide cache keyed by a hash of all the inputs, so an
 * unchanged shape is scanned again only after another key has taken its slot.
 * SkorraHachureTriangles is a separate second step that uses no cache: it takes the segments and
 * widens them to quads, or places discs along them.
 */
#include "Skorra/Plugin/Geometry/SkorraHachure.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

namespace vantrel {
namespace {

using simd::float2;

constexpr std::size_t kCacheSlots = 64;
constexpr std::size_t kSamplesPerSegment = 16;
constexpr int kDotTriangles = 14;

// 64-bit FNV-1a over the bytes fed to it.
class Fnv1a {
public:
    // Hashes the bytes of the value and not its meaning, so 0.0 and -0.0 give different keys. Such
    // a difference costs a recomputation, not a wrong result.
    template <class T>
    void add(const T& value) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (unsigned char byte : bytes)
            hash_ = (hash_ ^ byte) * 1099511628211ull;
    }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 14695981039346656037ull;
};

// The key covers every point, so moving any anchor (or changing the image size or fill settings)
// gives a new hatching.
std::uint64_t hachureKey(const QVBezierPath& path, float imageWidth, float imageHeight, std::uint8_t style, float gap,
                         float angle) {
    Fnv1a hash;
    hash.add(static_cast<std::uint64_t>(path.count()));
    hash.add(static_cast<std::uint8_t>(path.closed() ? 1 : 0));
    // The contour ranges go into the key because the same points split differently between
    // contours enclose a different area.
    hash.add(static_cast<std::uint64_t>(path.contourCount()));
    for (std::size_t c = 0; c < path.contourCount(); ++c) {
        const QVIndexRange range = path.contourRangeAtIndex(c);
        hash.add(static_cast<std::uint64_t>(range.location));
        hash.add(static_cast<std::uint64_t>(range.length));
    }
    for (const QVBezierPoint& point : path.points())
        hash.add(point);
    hash.add(imageWidth);
    hash.add(imageHeight);
    hash.add(style);
    hash.add(gap);
    hash.add(angle);
    // An unused slot has key 0, so a hash of 0 is moved to 1. Otherwise it would match a slot that
    // was never filled and return an empty hatching as a hit.
    return hash.value() == 0 ? 1 : hash.value();
}

// Direct-mapped cache: a key can live in one slot only, so two keys that are equal modulo 64 evict
// each other. Segments are copied in and out under the lock, so a caller owns its result and a
// later overwrite cannot change it. Two threads that miss on the same key both do the work, and
// the later store replaces the earlier one.
class HachureCache {
public:
    static HachureCache& shared() {
        static HachureCache* const cache = new HachureCache;  // lives as long as the process
        return *cache;
    }
    bool find(std::uint64_t key, std::vector<SkorraHatchSegment>& out) {
        std::lock_guard lock(mutex_);
        const Slot& slot = slots_[key % kCacheSlots];
        if (slot.key != key)
            return false;
        out = slot.segments;
        return true;
    }
    void store(std::uint64_t key, const std::vector<SkorraHatchSegment>& segments) {
        std::lock_guard lock(mutex_);
        Slot& slot = slots_[key % kCacheSlots];
        slot.key = key;
        slot.segments = segments;
    }

private:
    struct Slot {
        std::uint64_t key = 0;  // keys are never 0
        std::vector<SkorraHatchSegment> segments;
    };
    std::mutex mutex_;
    std::array<Slot, kCacheSlots> slots_;
};

// Half-open range [begin, end) into the flattened samples, not into the path's anchors.
struct Contour {
    std::size_t begin;
    std::size_t end;
};

// Rotations are computed in double: a quarter turn in float leaves a 1e-6 slant that can add a
// scanline along an edge the hatch direction runs parallel to.
float2 rotatedAbout(float2 point, float2 centre, double cosine, double sine) {
    const double dx = static_cast<double>(point.x) - centre.x;
    const double dy = static_cast<double>(point.y) - centre.y;
    return {static_cast<float>(centre.x + dx * cosine - dy * sine),
            static_cast<float>(centre.y + dx * sine + dy * cosine)};
}

// Scans the samples (already rotated by `rotation` about the centre) with horizontal lines every
// gap, pairs the crossings even-odd and appends the pairs rotated back.
void scan(std::span<const float2> samples, std::span<const Contour> contours, float2 centre, double rotation, float gap,
          std::vector<SkorraHatchSegment>& out) {
    const double cosine = std::cos(rotation);
    const double sine = std::sin(rotation);
    std::vector<float2> rotated(samples.size());
    float lowest = INFINITY;
    float highest = -INFINITY;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        rotated[i] = rotatedAbout(samples[i], centre, cosine, sine);
        // std::min and std::max keep their first argument when the second is NaN. If every rotated
        // sample is NaN, the bounds stay infinite and the test after the loop rejects the shape.
        lowest = std::min(lowest, rotated[i].y);
        highest = std::max(highest, rotated[i].y);
    }
    // A shape that is not finite everywhere has no scanlines that end.
    if (!std::isfinite(lowest) || !std::isfinite(highest))
        return;
    std::vector<float> crossings;
    for (std::size_t line = 1;; ++line) {
        // Each line is computed from its index, so rounding does not build up over many lines.
        // Counting starts at 1, which leaves the lowest edge itself without a stroke: with bounds
        // -50 and 50 and a gap of 10, the lines lie at -40 to 40, nine in all.
        const float y = static_cast<float>(lowest + static_cast<double>(line) * gap);
        if (!(y < highest))
            break;
        crossings.clear();
        for (const Contour& contour : contours) {
            if (contour.end - contour.begin < 2)
                continue;
            for (std::size_t i = contour.begin; i < contour.end; ++i) {
                const float2 g = rotated[i];
                // The last sample connects back to the first, which closes every contour,
                // including an open one.
                const float2 h = rotated[i + 1 < contour.end ? i + 1 : contour.begin];
                // The lower end of an edge counts and the upper end does not, so a corner shared
                // by a rising pair is hit once: for edges 0 to 10 and 10 to 20, the line at 10
                // crosses only the second. Horizontal edges never pass, so the division below
                // cannot be by zero. Counting both ends would upset the even-odd pairing.
                if ((g.y <= y && y < h.y) || (h.y <= y && y < g.y)) {
                    const float x = g.x + (h.x - g.x) * (y - g.y) / (h.y - g.y);
                    if (std::isfinite(x))
                        crossings.push_back(x);  // sorting needs comparable values
                }
            }
        }
        std::sort(crossings.begin(), crossings.end());
        // Crossings from all contours are sorted together, so holes drop out by themselves: 10,
        // 30, 50, 90 gives strokes 10 to 30 and 50 to 90. A leftover crossing without a partner is
        // ignored.
        for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
            if (out.size() == out.capacity())
                out.reserve(std::max<std::size_t>(64, out.capacity() * 2));
            // Negating the sine inverts the rotation applied to the samples, which puts the stroke
            // back in object space.
            out.push_back({rotatedAbout({crossings[k], y}, centre, cosine, -sine),
                           rotatedAbout({crossings[k + 1], y}, centre, cosine, -sine)});
        }
    }
}

// Replaces each stroke with a connected chain of shorter ones whose inner joints lie alternately
// half a gap to either side. The first and last points stay on the original ends. With a gap of 8
// and a length of 20, the amplitude is 4 and there are 5 pieces, with joints offset by +4, -4, +4,
// -4.
std::vector<SkorraHatchSegment> zigzags(const std::vector<SkorraHatchSegment>& segments, float gap) {
    std::vector<SkorraHatchSegment> out;
    const float amplitude = gap / 2.0f;
    for (const SkorraHatchSegment& segment : segments) {
        const float2 along = segment.end - segment.start;
        const float length = std::sqrt(along.x * along.x + along.y * along.y);
        if (length < 0.001f)
            continue;
        // A stroke shorter than half a gap would get zero pieces and vanish; with the minimum of 1
        // it stays a straight line.
        const std::size_t pieces = std::max<std::size_t>(static_cast<std::size_t>(length / amplitude), 1);
        const float2 d = along * (1.0f / length);
        const float2 normal{-d.y, d.x};
        float2 previous = segment.start;
        for (std::size_t j = 1; j <= pieces; ++j) {
            const float2 next = j == pieces ? segment.end
                                            : segment.start + d * (static_cast<float>(j) * length / pieces) +
                                                  normal * (j % 2 == 1 ? amplitude : -amplitude);
            out.push_back({previous, next});
            previous = next;
        }
    }
    return out;
}

}  // namespace

std::vector<SkorraHatchSegment> SkorraGenerateHachureLines(const QVBezierPath& path, std::uint8_t style,
                                                           float imageWidth, float imageHeight, float gap,
                                                           float angle) {
    // Written as a negation so that a NaN gap is rejected too. The later steps rely on the gap
    // being at least 1: the scan advances by it and the zigzag divides by half of it.
    if (!(gap >= 1.0f) || path.count() < 3)
        return {};
    const std::uint64_t key = hachureKey(path, imageWidth, imageHeight, style, gap, angle);
    std::vector<SkorraHatchSegment> segments;
    if (HachureCache::shared().find(key, segments))
        return segments;

    std::vector<float2> samples;
    std::vector<Contour> contours;
    const bool singleOpen = path.contourCount() == 1 && !path.closed();
    auto toObject = [&](QVFloat2 p) { return float2{(p.x - 0.5f) * imageWidth, (p.y - 0.5f) * imageHeight}; };
    for (std::size_t c = 0; c < path.contourCount(); ++c) {
        const QVIndexRange range = path.contourRangeAtIndex(c);
        const std::size_t begin = samples.size();
        // A closed contour has as many curves as anchors, the last one leading back to the first;
        // an open one has one fewer. Four anchors give 4 x 16 = 64 samples when closed and 3 x 16
        // + 1 = 49 when open.
        const std::size_t segmentCount = singleOpen ? range.length - 1 : range.length;
        for (std::size_t i = 0; i < segmentCount; ++i) {
            const std::size_t a = range.location + i;
            const std::size_t b = range.location + (i + 1) % range.length;
            // The parameter stops at 15/16, because the end of a curve is the start of the next
            // and would otherwise be sampled twice. An open contour has no next curve, so its last
            // anchor is added after the loop.
            for (std::size_t k = 0; k < kSamplesPerSegment; ++k) {
                samples.push_back(toObject(
                    path.evaluatePointAtIndex(a, b, static_cast<float>(k) / static_cast<float>(kSamplesPerSegment))));
            }
        }
        if (singleOpen)
            samples.push_back(toObject(path.pointAtIndex(range.location + range.length - 1).position));
        contours.push_back({begin, samples.size()});
    }
    if (samples.size() >= 3) {
        float2 centre;
        for (const float2& sample : samples)
            centre = centre + sample;
        centre = centre * (1.0f / static_cast<float>(samples.size()));
        segments.reserve(64);
        // Turning the samples by minus the angle makes strokes along the angle horizontal. The
        // cross set is turned a further quarter turn, so its strokes come out perpendicular to
        // these.
        scan(samples, contours, centre, -static_cast<double>(angle), gap, segments);
        if (style == kSkorraFillStyleCross) {
            scan(samples, contours, centre, std::numbers::pi / 2.0 - angle, gap, segments);
        }
        if (style == kSkorraFillStyleZigzag)
            segments = zigzags(segments, gap);
    }
    // Empty results are stored as well, so a shape without strokes is not scanned again while it
    // keeps its slot.
    HachureCache::shared().store(key, segments);
    return segments;
}

std::vector<SkorraHatchVertex> SkorraHachureTriangles(std::span<const SkorraHatchSegment> segments, std::uint8_t style,
                                                      float gap, float weight) {
    std::vector<SkorraHatchVertex> vertices;
    auto put = [&](float2 p) { vertices.push_back({p.x, p.y, p.x, p.y}); };
    if (style == kSkorraFillStyleDots) {
        // Counted, not summed, so the dots of a long segment cannot stall on float rounding.
        const float step = gap >= 1.0f ? gap : 1.0f;
        // Upper bound for the whole list. A disc takes 14 x 3 = 42 vertices and a segment has one
        // more disc than it has whole steps; the other 42 are slack for rounding. A length of 25
        // with step 10 reserves 168 and uses 126, for discs at 0, 10 and 20. Infinite lengths are
        // left out, since they cannot be converted to an integer.
        std::size_t capacity = 0;
        for (const SkorraHatchSegment& segment : segments) {
            const float2 along = segment.end - segment.start;
            const float length = std::sqrt(along.x * along.x + along.y * along.y);
            if (std::isfinite(length))
                capacity += static_cast<std::size_t>(length / step) * 42 + 84;
        }
        vertices.reserve(capacity);
        const float radius = (std::isnan(weight) ? 0.18f * gap : std::max(0.18f * gap, weight)) / 2.0f;
        for (const SkorraHatchSegment& segment : segments) {
            const float2 along = segment.end - segment.start;
            const float length = std::sqrt(along.x * along.x + along.y * along.y);
            if (!(length >= 1e-4f) || !std::isfinite(length))
                continue;
            const float2 d = along * (1.0f / length);
            for (std::size_t k = 0;; ++k) {
                const float at = static_cast<float>(k) * step;
                // The second test ends the loop when the reserved space is used up, so the list
                // never grows past the estimate.
                if (!(at <= length) || vertices.size() + 3 * kDotTriangles > capacity)
                    break;
                const float2 centre = segment.start + d * at;
                for (int t = 0; t < kDotTriangles; ++t) {
                    const float a0 = 2.0f * std::numbers::pi_v<float> * static_cast<float>(t) / kDotTriangles;
                    const float a1 = 2.0f * std::numbers::pi_v<float> * static_cast<float>(t + 1) / kDotTriangles;
                    // Each disc is a fan written out as separate triangles: the centre and two
                    // neighbouring rim points.
                    put(centre);
                    put(centre + float2{std::cos(a0), std::sin(a0)} * radius);
                    put(centre + float2{std::cos(a1), std::sin(a1)} * radius);
                }
            }
        }
        return vertices;
    }
    vertices.reserve(segments.size() * 6);
    const float halfWidth = (weight >= 0.5f ? weight : 0.5f) / 2.0f;  // NaN draws the thinnest line
    for (const SkorraHatchSegment& segment : segments) {
        const float2 along = segment.end - segment.start;
        const float length = std::sqrt(along.x * along.x + along.y * along.y);
        if (!(length >= 1e-4f))
            continue;
        // Dividing by the length makes the offset half the line width whatever the segment's
        // length. From (0,0) to (10,0) with weight 2, n is (0,1) and the quad spans y from -1 to
        // 1. Its two triangles share the diagonal from start - n to end + n.
        const float2 n = float2{-along.y, along.x} * (halfWidth / length);
        put(segment.start + n);
        put(segment.start - n);
        put(segment.end + n);
        put(segment.start - n);
        put(segment.end - n);
        put(segment.end + n);
    }
    return vertices;
}

}  // namespace vantrel
