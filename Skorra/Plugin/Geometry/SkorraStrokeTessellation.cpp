/*
 * Turns a path into stroke vertices, either as one triangle strip or, for dots, as separate
 * triangles. Each contour is sampled into a polyline in pixels, its arc lengths set the tapered
 * half width at each point, and SkorraEmitContourStrip writes left and right vertices, joins and
 * caps. A draw-on window first cuts the polyline by arc position and then uses the same strip
 * code, while a complete window on a single contour goes through SkorraTessellateStrokeArc.
 * Contours and pieces are linked by repeated vertices, so the running vertex index is passed from
 * one step to the next. Callers size the output beforehand with the capacity functions; writing
 * stops when the output is full.
 */
#include "Skorra/Plugin/Geometry/SkorraStrokeTessellation.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel {
namespace {

using simd::float2;

// The count and the step must change together: 32 * 0.03125 = 1. The samples of a segment run from
// 0 to 0.96875, and its end point comes from the next segment or from a separate final sample.
constexpr std::size_t kSamplesPerSegment = 32;
constexpr float kSampleStep = 0.03125f;
// Added to each half width, so a stroke 10 wide is emitted with a half width of 5.75.
constexpr float kFringe = 0.75f;
constexpr float kMiterLimit = 4.0f;
constexpr float kRoundJoinStep = 0.1308997f;  // pi / 24
// A half turn of pi radians divided into steps of pi / 24 needs 24 steps, so this limit matches
// the sharpest possible turn.
constexpr int kRoundJoinMaxSteps = 24;
constexpr int kRoundCapSteps = 24;
// Must follow kRoundCapSteps: 24 steps give 25 rim positions with two vertices each, and the
// bridge adds two more, 52 in all.
constexpr std::size_t kRoundCapVertices = 52;  // bridge pair + 25 rim/centre pairs
constexpr int kDotTriangles = 48;

float dot(float2 a, float2 b) {
    return a.x * b.x + a.y * b.y;
}
float lengthSquared(float2 a) {
    return dot(a, a);
}
float length(float2 a) {
    return std::sqrt(lengthSquared(a));
}
float2 lerp(float2 a, float2 b, float t) {
    return a + (b - a) * t;
}

// Vectors up to 1e-6 long become zero instead of being divided by a tiny length, so coinciding
// points give a zero normal and not infinities or NaN.
float2 unitOrZero(float2 v) {
    const float squared = lengthSquared(v);
    if (squared <= 1e-12f)
        return {};
    return v * (1.0f / std::sqrt(squared));
}

// The left unit normal of a direction; zero for a degenerate one.
float2 leftNormal(float2 direction) {
    const float2 unit = unitOrZero(direction);
    return {-unit.y, unit.x};
}

float2 rotated(float2 v, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Moves the middle of the 0..1 square to the origin: with scaleX 200, x = 0.5 gives 0 and x = 1
// gives 100.
float2 layerToPixels(QVFloat2 point, float scaleX, float scaleY) {
    return {(point.x - 0.5f) * scaleX, (point.y - 0.5f) * scaleY};
}

// Four points make three segments when open and four when closed, the extra one leading back to
// the first point. Fewer than two points make none, even when closed.
std::size_t segmentCount(std::size_t length, bool closed) {
    if (length < 2)
        return 0;
    return closed ? length : length - 1;
}

struct Normals {
    float2 incoming;
    float2 outgoing;
};

// Finds the normals of the segments before and after point i. A closed contour wraps round, so
// point 0 takes its incoming normal from the last point. An open end has one neighbour only and
// copies that segment's normal to the other side, which makes the joins treat it as a straight
// run. Needs at least two points.
Normals contourNormals(std::span<const float2> p, std::size_t i, bool closed) {
    const std::size_t n = p.size();
    Normals normals;
    const bool hasIncoming = i > 0 || closed;
    const bool hasOutgoing = i + 1 < n || closed;
    if (hasIncoming)
        normals.incoming = leftNormal(p[i] - p[i == 0 ? n - 1 : i - 1]);
    if (hasOutgoing)
        normals.outgoing = leftNormal(p[i + 1 < n ? i + 1 : 0] - p[i]);
    if (!hasIncoming)
        normals.incoming = normals.outgoing;
    if (!hasOutgoing)
        normals.outgoing = normals.incoming;
    return normals;
}

// A miter longer than four half widths is cut to that length along the bisector, not bevelled, so
// a sharp corner never spikes far out.
float2 miterOffset(Normals normals, float halfWidth) {
    const float2 sum = normals.incoming + normals.outgoing;
    const float squared = lengthSquared(sum);
    // Opposite normals cancel out when the line doubles back, and there is no bisector to
    // normalise; the incoming normal is used instead.
    if (squared < 1e-12f)
        return normals.incoming * halfWidth;
    const float2 bisector = sum * (1.0f / std::sqrt(squared));
    const float c = dot(normals.incoming, bisector);
    // The factor is 1 / cos of half the turn. A right-angle turn has c = 0.707 and k = 1.414, so a
    // half width of 5 reaches 7.07. Once c drops below 0.25, a turn of about 151 degrees, the
    // limit of 4 applies.
    const float k = c > 0.001f ? 1.0f / c : kMiterLimit;
    return bisector * (halfWidth * std::min(kMiterLimit, k));
}

// Writes vertices while they fit; `capacity` is the usable length of both outputs.
class StripWriter {
public:
    // Starts at `index` so that several contours can append to the same arrays. With a distance
    // output, the shorter of the two arrays sets the capacity; with an empty one, distances are
    // not written at all.
    StripWriter(std::span<SkorraStrokeVertex> vertices, std::span<float> distances, std::size_t index)
        : vertices_(vertices),
          distances_(distances),
          index_(index),
          capacity_(distances.empty() ? vertices.size() : std::min(vertices.size(), distances.size())) {}

    bool fits(std::size_t count) const { return index_ + count <= capacity_; }
    std::size_t index() const { return index_; }

    // Does no bounds check of its own, so callers must ask fits() first. `edge` is 1 on the left
    // side, -1 on the right, and 0 at the centre of caps and dots.
    void write(float2 position, float edge, float distance) {
        vertices_[index_] = {position.x, position.y, 0.0f, edge};
        if (!distances_.empty())
            distances_[index_] = distance;
        ++index_;
    }
    // Reads the vertex before the current index, so at least one must have been written already.
    void repeatLast() {
        vertices_[index_] = vertices_[index_ - 1];
        if (!distances_.empty())
            distances_[index_] = distances_[index_ - 1];
        ++index_;
    }

private:
    std::span<SkorraStrokeVertex> vertices_;
    std::span<float> distances_;
    std::size_t index_;
    std::size_t capacity_;
};

// Adds a half disc to the strip, all or nothing: if the full 52 vertices do not fit, none are
// written. The rim starts at `normal`, passes through `direction` a quarter turn later and ends at
// the opposite normal, so `direction` must point away from the stroke.
void emitRoundCap(StripWriter& out, float2 centre, float2 normal, float2 direction, float radius, float distance) {
    if (!out.fits(kRoundCapVertices))
        return;
    // Repeating the last vertex and then writing the first rim vertex, which the loop writes
    // again, makes triangles with no area. The strip can jump to the cap without drawing anything
    // in between.
    if (out.index() > 0) {
        out.repeatLast();
        out.write(centre + normal * radius, 1.0f, distance);
    }
    for (int i = 0; i <= kRoundCapSteps; ++i) {
        const float theta = static_cast<float>(i) / kRoundCapSteps * std::numbers::pi_v<float>;
        out.write(centre + (normal * std::cos(theta) + direction * std::sin(theta)) * radius, 1.0f, distance);
        // Returning to the centre after each rim vertex makes the strip behave like a fan: every
        // second triangle has two corners at the centre and covers nothing.
        out.write(centre, 0.0f, distance);
    }
}

// Writes the join pairs of one polyline point; false when the array filled up.
bool emitJoin(StripWriter& out, float2 p, Normals normals, std::uint8_t join, float halfWidth, float distance) {
    // A miter needs one pair for any angle, since both sides lie on the same line through the
    // point.
    if (join == kSkorraLineJoinMiter) {
        if (!out.fits(2))
            return false;
        const float2 offset = miterOffset(normals, halfWidth);
        out.write(p + offset, 1.0f, distance);
        out.write(p - offset, -1.0f, distance);
        return true;
    }
    const float2 nIn = normals.incoming;
    const float2 nOut = normals.outgoing;
    // Rounding can push the dot product of two unit vectors slightly past 1, and acos below would
    // then return NaN.
    const float c = std::clamp(dot(nIn, nOut), -1.0f, 1.0f);
    // Turns under about 0.8 degrees are treated as straight and get a single pair. This covers
    // most points of a smooth curve's gentle bends and the ends of open contours, where both
    // normals are equal.
    if (c > 0.9999f) {
        if (!out.fits(2))
            return false;
        out.write(p + nIn * halfWidth, 1.0f, distance);
        out.write(p - nIn * halfWidth, -1.0f, distance);
        return true;
    }
    // The sign tells which side is the inside of the turn: positive bends towards the left normal,
    // so the left side is inner and the right side gets the outer arc or bevel.
    const float cross = nIn.x * nOut.y - nIn.y * nOut.x;
    // The inner side meets at one point on the bisector, held to four half widths so a reversal
    // does not throw it far away.
    float2 inner = p;
    const float2 sum = nIn + nOut;
    if (length(sum) > 1e-4f) {
        const float2 bisector = unitOrZero(sum);
        // The distance along the bisector to where the inner edges meet is the half width over the
        // cosine of half the turn: 7.07 for a half width of 5 at a right angle. The floor of 0.1
        // avoids dividing by almost zero on a reversal.
        float reach = std::min(4.0f * halfWidth, halfWidth / std::max(dot(nIn, bisector), 0.1f));
        if (std::isnan(reach))
            reach = 4.0f * halfWidth;
        inner = p + bisector * ((cross >= 0.0f ? 1.0f : -1.0f) * reach);
    }
    const float angle = std::acos(c);
    const bool round = join == kSkorraLineJoinRound;
    // Rounds up so that no step exceeds 7.5 degrees: a 50 degree turn takes 7 steps and so 8
    // pairs. A bevel takes one step, whose two pairs use the incoming and outgoing normals and
    // leave a flat edge between them.
    const int steps =
        round ? std::clamp(static_cast<int>(std::ceil(angle / kRoundJoinStep)), 1, kRoundJoinMaxSteps) : 1;
    for (int j = 0; j <= steps; ++j) {
        if (!out.fits(2))
            return false;
        float2 direction;
        if (round) {
            // The rotation follows the sign of the turn, so the last step lands on the outgoing
            // normal.
            direction = rotated(nIn, static_cast<float>(j) / steps * (cross >= 0.0f ? angle : -angle));
        } else {
            direction = j == 0 ? nIn : nOut;
        }
        // The inner point is repeated in each pair while the outer one moves. Left is still
        // written before right in both branches; swapping them would twist the strip.
        if (cross < 0.0f) {
            out.write(p + direction * halfWidth, 1.0f, distance);
            out.write(inner, -1.0f, distance);
        } else {
            out.write(inner, 1.0f, distance);
            out.write(p - direction * halfWidth, -1.0f, distance);
        }
    }
    return true;
}

// Cumulative arc lengths of a polyline: cumulative[k] is the length up to point k.
void cumulativeLengths(std::span<const float2> points, std::vector<float>& cumulative) {
    cumulative.resize(points.size());
    if (points.empty())
        return;
    cumulative[0] = 0.0f;
    for (std::size_t k = 1; k < points.size(); ++k) {
        cumulative[k] = cumulative[k - 1] + length(points[k] - points[k - 1]);
    }
}

// Pixel-space polyline buffers for one call: the caller's scratch, or a local one.
struct PolylineBuffers {
    // `scratch` may point at this object's own `local`, so the struct must stay where it was
    // built: a copy would still point into the original.
    SkorraStrokeScratch local;
    SkorraStrokeScratch* scratch;
    PolylineBuffers(SkorraStrokeScratch* given, std::size_t pointCount) : scratch(given ? given : &local) {
        scratch->reserve(pointCount);
    }
};

float halfWidthOf(float width) {
    return width * 0.5f + kFringe;
}

// Linear change of half width over a contour, with the fringe already included: from 5 to 3,
// fraction 0.5 gives 4.
struct Taper {
    float halfStart;
    float halfEnd;
    float at(float fraction) const { return halfStart + fraction * (halfEnd - halfStart); }
};

// The part of a polyline between two arc positions, resampled at its vertices. Fractions are
// positions along the whole contour (wrapped by `period` when `wrap`), distances run from the
// window's start. Returns the points written, 0 for fewer than two.
std::size_t extractArcWindow(std::span<const float2> points, std::span<const float> cumulative, bool wrap,
                             std::span<float2> outPoints, std::span<float> outFractions, float from, float to,
                             float period, std::span<float> outDistances) {
    const std::size_t count = points.size();
    const std::size_t capacity = std::min({outPoints.size(), outFractions.size(), outDistances.size()});
    // The negated comparisons also reject NaN, which fails every ordered comparison.
    if (count < 2 || capacity == 0 || !(to - from >= 0.001f) || !(period >= 1e-6f))
        return 0;
    const float endPos = std::min(cumulative[count - 1], to);
    const float startPos = std::max(0.0f, from);
    if (!(endPos - startPos >= 0.001f))
        return 0;
    // Finds the segment containing the start. A start exactly on a vertex belongs to the segment
    // after it, and the search stops at the last segment so that segment + 1 stays a valid index.
    std::size_t segment = 0;
    while (segment + 1 < count - 1 && !(cumulative[segment + 1] > startPos))
        ++segment;

    std::size_t stored = 0;
    float pos = startPos;
    // Each pass stores the point at `pos`, then moves to the next vertex inside the window or else
    // to its end. With cumulative lengths 0, 10, 20, 30 and a window from 5 to 25, it visits 5,
    // 10, 20 and 25, with distances 0, 5, 15 and 20.
    for (;;) {
        const float segmentLength = cumulative[segment + 1] - cumulative[segment];
        const float t = segmentLength < 1e-6f ? 0.0f : std::min((pos - cumulative[segment]) / segmentLength, 1.0f);
        const float2 point = lerp(points[segment], points[segment + 1], t);
        // Points within 1e-4 of the last stored one are dropped, as they would have no usable
        // direction for a normal. When the outputs are full the walk goes on but stores nothing
        // more.
        if (stored == 0 || (stored < capacity && length(point - outPoints[stored - 1]) > 1e-4f)) {
            outPoints[stored] = point;
            // On a doubled loop the second lap has to taper like the first: with a period of 100,
            // position 130 gives fraction 0.3.
            outFractions[stored] = std::clamp((wrap ? std::fmod(pos, period) : pos) / period, 0.0f, 1.0f);
            outDistances[stored] = pos - startPos;
            ++stored;
        }
        if (pos >= endPos - 1e-4f)
            break;
        if (cumulative[segment + 1] < endPos - 1e-4f && segment + 2 < count) {
            pos = cumulative[segment + 1];
            ++segment;
        } else {
            pos = endPos;
        }
    }
    return stored < 2 ? 0 : stored;
}

// Everything the pieces of one draw-on window share.
struct WindowContext {
    // The piece buffers are working space that strokeDrawOnWindows sizes for each contour before
    // emitWindowPiece uses them; their sizes are capacities, not point counts.
    std::span<SkorraStrokeVertex> vertices;
    std::span<float> distanceOut;
    std::uint8_t cap;
    std::uint8_t join;
    Taper taper;
    std::vector<float2> piecePoints;
    std::vector<float> pieceFractions;
    std::vector<float> pieceDistances;
    std::vector<float> pieceHalfWidths;
};

// Emits one piece of the window as an open polyline whose taper follows its position on the whole
// contour.
std::size_t emitWindowPiece(WindowContext& context, std::size_t index, std::span<const float2> points,
                            std::span<const float> cumulative, bool wrap, float from, float to, float period,
                            bool bridge) {
    // A piece too short to give two points leaves the index as it was, so nothing is written for
    // it.
    const std::size_t count = extractArcWindow(points, cumulative, wrap, context.piecePoints, context.pieceFractions,
                                               from, to, period, context.pieceDistances);
    if (count < 2)
        return index;
    for (std::size_t k = 0; k < count; ++k)
        context.pieceHalfWidths[k] = context.taper.at(context.pieceFractions[k]);
    // One entry past the last point is filled so both arrays have the n + 1 layout of
    // SkorraEmitContourStrip. That is why these two buffers are one longer than the point buffer.
    context.pieceHalfWidths[count] = context.pieceHalfWidths[count - 1];
    context.pieceDistances[count] = context.pieceDistances[count - 1];
    return SkorraEmitContourStrip(context.vertices, index, std::span(context.piecePoints).first(count), false,
                                  std::span<const float>(context.pieceHalfWidths).first(count + 1),
                                  std::span<const float>(context.pieceDistances).first(count + 1), context.cap,
                                  context.join, bridge, context.distanceOut);
}

// The visible window of one contour of length E: s hidden before it, F long, o the offset in
// pixels.
std::size_t strokeDrawOnWindows(WindowContext& context, std::size_t index, std::span<const float2> contour, bool closed,
                                float E, float s, float F, float o, float trimStart, float trimEnd, bool bridge) {
    // The caller passes F above half a pixel. For E = 100, s = 10, F = 40 and o = 80 the window
    // starts at 90 and runs to 130. A closed contour reads that as one stretch of the doubled
    // loop; an open one splits it into 90 to 100 and 0 to 30.
    const std::size_t m = contour.size();
    std::vector<float2> loop;
    if (closed) {
        // Twice round the loop, so a window that wraps past the start is one piece.
        loop.reserve(2 * m + 1);
        loop.insert(loop.end(), contour.begin(), contour.end());
        loop.insert(loop.end(), contour.begin(), contour.end());
        loop.push_back(contour[0]);
    } else {
        loop.assign(contour.begin(), contour.end());
    }
    std::vector<float> cumulative;
    cumulativeLengths(loop, cumulative);
    context.piecePoints.resize(loop.size() + 2);
    context.pieceFractions.resize(loop.size() + 2);
    context.pieceDistances.resize(loop.size() + 3);
    context.pieceHalfWidths.resize(loop.size() + 3);

    auto wrapped = [E](float position) {
        // std::fmod keeps the sign of its first argument, so a negative remainder is moved up by
        // one length to land in 0..E.
        float a = std::fmod(position, E);
        if (a < 0.0f)
            a += E;
        return a;
    };
    if (closed) {
        const float a = wrapped(s + o);
        return emitWindowPiece(context, index, loop, cumulative, true, a + trimStart, a + F - trimEnd, E, bridge);
    }
    // An offset of up to half a pixel is treated as none, which keeps an open contour's window in
    // one piece.
    if (o <= 0.5f) {
        return emitWindowPiece(context, index, loop, cumulative, false, s + trimStart, s + F - trimEnd, E, bridge);
    }
    const float a = wrapped(s + o);
    const float endPos = a + F;
    // An overrun of up to half a pixel does not start a second piece; extractArcWindow cuts the
    // window at the end of the polyline instead.
    const bool continuesAtStart = endPos > E + 0.5f;
    index = emitWindowPiece(context, index, loop, cumulative, false, a + trimStart,
                            continuesAtStart ? E : endPos - trimEnd, E, bridge);
    if (continuesAtStart) {
        // The end trim belongs to whichever piece holds the visible end, so the first piece goes
        // untrimmed to E when a second one follows. The second is bridged only if something has
        // been written before it.
        index = emitWindowPiece(context, index, loop, cumulative, false, 0.0f, endPos - E - trimEnd, E, index > 0);
    }
    return index;
}

// The point at arc position `pos` of a polyline with its cumulative lengths.
float2 pointAtArc(std::span<const float2> points, std::span<const float> cumulative, float pos) {
    const float total = cumulative.back();
    if (pos <= 0.0f)
        return points.front();
    if (pos >= total)
        return points.back();
    // The early returns leave a position strictly inside the line, so upper_bound finds a vertex
    // beyond it and the one before starts the segment. With lengths 0, 10, 20 and position 10 the
    // result is segment 1 at t = 0.
    const auto upper = std::upper_bound(cumulative.begin(), cumulative.end(), pos);
    const std::size_t segment = static_cast<std::size_t>(upper - cumulative.begin()) - 1;
    const float segmentLength = cumulative[segment + 1] - cumulative[segment];
    const float t = segmentLength < 1e-6f ? 0.0f : (pos - cumulative[segment]) / segmentLength;
    return lerp(points[segment], points[segment + 1], t);
}

}  // namespace

void SkorraStrokeScratch::reserve(std::size_t pointCount) {
    // Buffers that are already large enough are kept, so one scratch can serve many calls. Old
    // contents are not cleared. `halfWidths` gets one extra entry for the point that closes a
    // loop.
    if (pointCount <= capacity && points.size() >= pointCount)
        return;
    points.resize(pointCount);
    arcFractions.resize(pointCount);
    halfWidths.resize(pointCount + 1);
    capacity = pointCount;
}

bool SkorraContourClosed(const QVBezierPath& path) {
    return path.closed();
}

// Gives the polyline size that fits any one contour of the path. An open contour with three
// segments needs 96 samples and its end point, and gets 3 * 32 + 2 = 98. Contours with fewer than
// two points still count as 2, so the result is 0 only when there are no contours.
std::size_t SkorraMaxContourPolyCap(const QVBezierPath& path, bool closed) {
    std::size_t largest = 0;
    for (std::size_t contour = 0; contour < path.contourCount(); ++contour) {
        const QVIndexRange range = path.contourRangeAtIndex(contour);
        const std::size_t need = range.length < 2 ? 2 : segmentCount(range.length, closed) * kSamplesPerSegment + 2;
        largest = std::max(largest, need);
    }
    return largest;
}

// Samples one contour into pixel positions and returns how many were kept. Neighbours closer than
// 0.001 are merged, so a contour collapsed onto one spot returns 1; callers skip anything below 2.
// An index range outside the path returns 0.
std::size_t SkorraBuildContourPolyline(const QVBezierPath& path, std::size_t location, std::size_t length, bool closed,
                                       std::span<float2> outPoints, float scaleX, float scaleY) {
    const std::size_t segments = segmentCount(length, closed);
    if (segments == 0 || outPoints.empty() || location + length > path.count())
        return 0;
    std::size_t count = 0;
    auto append = [&](float2 point, bool strictlyApart) {
        if (count == 0) {
            outPoints[count++] = point;
            return;
        }
        const float squared = lengthSquared(point - outPoints[count - 1]);
        const bool apart = strictlyApart ? squared > 1e-6f : squared >= 1e-6f;
        // When the output is full further points are dropped without notice, so size it with
        // SkorraMaxContourPolyCap.
        if (apart && count < outPoints.size())
            outPoints[count++] = point;
    };
    for (std::size_t i = 0; i < segments; ++i) {
        const std::size_t a = location + i;
        // The modulo leads the last segment of a closed contour back to its first point; on an
        // open contour it never takes effect.
        const std::size_t b = location + (i + 1) % length;
        for (std::size_t k = 0; k < kSamplesPerSegment; ++k) {
            append(layerToPixels(path.evaluatePointAtIndex(a, b, static_cast<float>(k) * kSampleStep), scaleX, scaleY),
                   false);
        }
    }
    // The loop stops one step before the end of each segment, so an open contour needs its last
    // point added here.
    if (!closed) {
        const std::size_t a = location + segments - 1;
        // On a closed contour a last sample that falls on the first point is removed; the closing
        // edge would otherwise have no length and no normal.
        append(layerToPixels(path.evaluatePointAtIndex(a, a + 1, 1.0f), scaleX, scaleY), true);
    } else if (count >= 2 && lengthSquared(outPoints[count - 1] - outPoints[0]) < 1e-6f) {
        --count;
    }
    return count;
}

float SkorraContourArcLength(std::span<const float2> points, bool closed) {
    if (points.size() < 2)
        return 0.0f;
    float total = 0.0f;
    for (std::size_t k = 1; k < points.size(); ++k)
        total += length(points[k] - points[k - 1]);
    if (closed)
        total += length(points.front() - points.back());
    return total;
}

float SkorraContourTotalArc(const QVBezierPath& path, float scaleX, float scaleY) {
    if (path.count() < 2)
        return 0.0f;
    const bool closed = path.closed();
    // One buffer sized for the largest contour serves them all, since each pass overwrites it from
    // the start.
    std::vector<float2> points(SkorraMaxContourPolyCap(path, closed));
    float total = 0.0f;
    for (std::size_t contour = 0; contour < path.contourCount(); ++contour) {
        const QVIndexRange range = path.contourRangeAtIndex(contour);
        const std::size_t m =
            SkorraBuildContourPolyline(path, range.location, range.length, closed, points, scaleX, scaleY);
        if (m >= 2)
            total += SkorraContourArcLength(std::span(points).first(m), closed);
    }
    return total;
}

// Estimates the strip size from segment counts alone, without sampling the curve. One open contour
// of four points has three segments: 3 * 178 + 108 = 642, and 642 + 106 + 6 = 754 vertices.
// Returns 0 when no contour has a segment.
std::size_t SkorraStrokeVertexCapacity(const QVBezierPath& path) {
    if (path.count() < 2)
        return 0;
    std::size_t sum = 0;
    for (std::size_t contour = 0; contour < path.contourCount(); ++contour) {
        const std::size_t segments = segmentCount(path.contourRangeAtIndex(contour).length, path.closed());
        if (segments > 0)
            sum += segments * 178 + 108;
    }
    return sum == 0 ? 0 : sum + path.contourCount() * 106 + 6;
}

std::size_t SkorraDottedStrokeVertexCapacity(const QVBezierPath& path, float dotGap, float scaleX, float scaleY) {
    if (path.count() < 2)
        return 0;
    const bool closed = path.closed();
    const double gap = dotGap >= 1.0f ? dotGap : 1.0;  // NaN counts as 1
    std::vector<float2> points(SkorraMaxContourPolyCap(path, closed));
    std::size_t total = 64;
    for (std::size_t contour = 0; contour < path.contourCount(); ++contour) {
        const QVIndexRange range = path.contourRangeAtIndex(contour);
        const std::size_t m =
            SkorraBuildContourPolyline(path, range.location, range.length, closed, points, scaleX, scaleY);
        if (m < 2)
            continue;
        const double arc = SkorraContourArcLength(std::span(points).first(m), closed);
        // An arc that is not finite gets no dots (the tessellator skips it too).
        const double dots = std::isfinite(arc) ? std::floor(arc / gap) : 0.0;
        // A dot takes 48 triangles of three vertices, hence 144. An arc of 100 with a gap of 10
        // counts 10 dots: 576 + 1440, plus the initial 64, is 2080. The tessellator spaces dots by
        // the gap plus the start width, so for a positive width this count is on the high side.
        total += 576 + 144 * static_cast<std::size_t>(dots);
    }
    return total;
}

// Shortens an open polyline in place by arc length and returns the new point count, or 0 when a
// trim uses up the line. The end is cut first, and the start trim then works on what is left.
std::size_t SkorraTrimOpenPolyline(std::span<float2> points, float trimStart, float trimEnd) {
    std::size_t n = points.size();
    if (n < 2)
        return n;
    if (trimEnd > 0.0f) {
        float remaining = trimEnd;
        for (;;) {
            const float segment = length(points[n - 1] - points[n - 2]);
            // Whole segments are removed while the trim is longer than they are. With points at 0,
            // 10 and 20 and an end trim of 12, the last segment goes, 2 remains, and the new last
            // point moves from 10 to 8. A trim exactly as long as the segment moves the end onto
            // its neighbour without removing it.
            if (!(remaining > segment))
                break;
            if (n == 2)
                return 0;
            remaining -= segment;
            --n;
        }
        const float segment = length(points[n - 1] - points[n - 2]);
        const float t = segment < 1e-6f ? 0.0f : remaining / segment;
        points[n - 1] = lerp(points[n - 1], points[n - 2], t);
    }
    if (trimStart > 0.0f) {
        float remaining = trimStart;
        std::size_t first = 0;
        for (;;) {
            const float segment = length(points[first + 1] - points[first]);
            if (!(remaining > segment))
                break;
            if (n - first == 2)
                return 0;
            remaining -= segment;
            ++first;
        }
        if (first > 0) {
            // Callers read the result from the start of the span, so the surviving points are
            // moved to the front before the first one is adjusted.
            std::copy(points.begin() + static_cast<std::ptrdiff_t>(first),
                      points.begin() + static_cast<std::ptrdiff_t>(n), points.begin());
            n -= first;
        }
        const float segment = length(points[1] - points[0]);
        const float t = segment < 1e-6f ? 0.0f : remaining / segment;
        points[0] = lerp(points[0], points[1], t);
    }
    return n < 2 ? 0 : n;
}

// Writes one polyline as a strip from `index` and returns the index after it, unchanged if there
// are too few points or half widths. A closed contour needs n + 1 half widths, the last for the
// repeated first point. Distances missing from a shorter span read as 0. Square caps move the end
// points in `points` itself, so the caller's buffer changes.
std::size_t SkorraEmitContourStrip(std::span<SkorraStrokeVertex> vertices, std::size_t index, std::span<float2> points,
                                   bool closed, std::span<const float> halfWidths, std::span<const float> distances,
                                   std::uint8_t cap, std::uint8_t join, bool bridge, std::span<float> distanceOut) {
    const std::size_t n = points.size();
    if (n < 2 || halfWidths.size() < n + (closed ? 1 : 0))
        return index;
    auto distanceAt = [&](std::size_t k) { return k < distances.size() ? distances[k] : 0.0f; };
    auto& p = points;
    StripWriter out(vertices, distanceOut, index);

    // A square cap is made by lengthening the end segments by the half width at that end, before
    // any normals are taken. The distances stay as they were passed in.
    if (cap == kSkorraLineCapSquare && !closed) {
        const float2 startDirection = p[0] - p[1];
        if (lengthSquared(startDirection) > 1e-12f)
            p[0] = p[0] + unitOrZero(startDirection) * halfWidths[0];
        const float2 endDirection = p[n - 1] - p[n - 2];
        if (lengthSquared(endDirection) > 1e-12f)
            p[n - 1] = p[n - 1] + unitOrZero(endDirection) * halfWidths[n - 1];
    }

    // Links this strip to the previous one with a repeat of its last vertex and a copy of the new
    // first vertex, so the triangles between them have no area. On an open contour the copy equals
    // the first vertex emitJoin writes. Two vertices keep left and right in step, and room for
    // four makes sure the first pair can follow.
    if (bridge && out.index() > 0 && out.fits(4)) {
        const Normals first = contourNormals(p, 0, closed);
        const float2 offset =
            join == kSkorraLineJoinMiter ? miterOffset(first, halfWidths[0]) : first.incoming * halfWidths[0];
        out.repeatLast();
        out.write(p[0] + offset, 1.0f, distanceAt(0));
    }

    // A closed contour visits its first point again at the end, using entry n of the half widths
    // and distances. The strip thus closes with the values of the loop's end and not those of its
    // start.
    const std::size_t iterations = closed ? n + 1 : n;
    for (std::size_t k = 0; k < iterations; ++k) {
        const std::size_t i = k % n;
        if (!emitJoin(out, p[i], contourNormals(p, i, closed), join, halfWidths[k], distanceAt(k)))
            break;
    }

    // Caps are added after the body, the start cap too, and each one bridges itself to the strip.
    // The start direction is reversed so its half disc points backwards, away from the line.
    if (cap == kSkorraLineCapRound && !closed) {
        const float2 startSegment = p[1] - p[0];
        if (lengthSquared(startSegment) > 1e-12f) {
            const float2 u = unitOrZero(startSegment);
            emitRoundCap(out, p[0], {-u.y, u.x}, u * -1.0f, halfWidths[0], distanceAt(0));
        }
        const float2 endSegment = p[n - 1] - p[n - 2];
        if (lengthSquared(endSegment) > 1e-12f) {
            const float2 u = unitOrZero(endSegment);
            emitRoundCap(out, p[n - 1], {-u.y, u.x}, u, halfWidths[n - 1], distanceAt(n - 1));
        }
    }
    return out.index();
}

// Tessellates every contour in full, with an optional trim. Buffers come from `scratch` if one is
// given, otherwise from the call itself. Distances are only computed when `distanceOut` has room
// for them.
std::size_t SkorraTessellateStrokeArc(const QVBezierPath& path, std::uint8_t cap, std::uint8_t join,
                                      std::span<SkorraStrokeVertex> vertices, SkorraStrokeScratch* scratch,
                                      float widthStart, float widthEnd, float scaleX, float scaleY, float trimStart,
                                      float trimEnd, std::span<float> distanceOut) {
    if (vertices.size() < 4 || path.count() < 2)
        return 0;
    const bool closed = path.closed();
    const std::size_t n = SkorraMaxContourPolyCap(path, closed);
    if (n == 0)
        return 0;
    PolylineBuffers buffers(scratch, n);
    SkorraStrokeScratch& s = *buffers.scratch;
    std::vector<float> distances;
    if (!distanceOut.empty())
        distances.resize(n + 1);
    const Taper taper{halfWidthOf(widthStart), halfWidthOf(widthEnd)};
    // Trims apply only to a path that is a single open contour; otherwise both values are ignored.
    const bool trimming = !closed && path.contourCount() == 1 && (trimStart > 0.0f || trimEnd > 0.0f);

    std::size_t index = 0;
    bool bridge = false;
    for (std::size_t contour = 0; contour < path.contourCount(); ++contour) {
        const QVIndexRange range = path.contourRangeAtIndex(contour);
        std::size_t m = SkorraBuildContourPolyline(path, range.location, range.length, closed,
                                                   std::span(s.points).first(n), scaleX, scaleY);
        if (m < 2)
            continue;
        if (trimming) {
            m = SkorraTrimOpenPolyline(std::span(s.points).first(m), trimStart, trimEnd);
            if (m < 2)
                continue;
        }
        // Arc fractions first hold cumulative lengths, then fractions of the contour's total.
        float total = 0.0f;
        s.arcFractions[0] = 0.0f;
        for (std::size_t k = 1; k < m; ++k) {
            total += length(s.points[k] - s.points[k - 1]);
            s.arcFractions[k] = total;
        }
        // The closing edge counts towards the total, so on a closed contour the last point's
        // fraction stays below 1. A square with sides of 10 has corners at 0, 0.25, 0.5 and 0.75
        // of a total of 40.
        if (closed)
            total += length(s.points[0] - s.points[m - 1]);
        for (std::size_t k = 0; k < m; ++k) {
            s.arcFractions[k] = total < 1e-6f ? 0.0f : s.arcFractions[k] / total;
            s.halfWidths[k] = taper.at(s.arcFractions[k]);
            if (!distances.empty())
                distances[k] = s.arcFractions[k] * total;
        }
        // Entry m belongs to the repeated first point of a closed contour, where the taper has
        // reached its end width and the distance is the full length.
        s.halfWidths[m] = taper.halfEnd;
        if (!distances.empty())
            distances[m] = total;
        index = SkorraEmitContourStrip(
            vertices, index, std::span(s.points).first(m), closed, std::span<const float>(s.halfWidths).first(m + 1),
            distances.empty() ? std::span<const float>() : std::span<const float>(distances).first(m + 1), cap, join,
            bridge, distanceOut);
        // Set only after a contour has been emitted, so skipped ones do not ask for a bridge.
        bridge = true;
    }
    return index;
}

std::size_t SkorraTessellateStrokeScratch(const QVBezierPath& path, std::uint8_t cap, std::uint8_t join,
                                          std::span<SkorraStrokeVertex> vertices, SkorraStrokeScratch* scratch,
                                          float widthStart, float widthEnd, float scaleX, float scaleY) {
    return SkorraTessellateStrokeArc(path, cap, join, vertices, scratch, widthStart, widthEnd, scaleX, scaleY, 0.0f,
                                     0.0f, {});
}

// Applies the window to each contour by its own length, so several contours grow side by side and
// not one after another. Start, end and offset are clamped to 0..1, and the trims take effect only
// when the path has a single contour.
std::size_t SkorraTessellateStrokeDrawOn(const QVBezierPath& path, std::uint8_t cap, std::uint8_t join,
                                         std::span<SkorraStrokeVertex> vertices, std::span<float> distanceOut,
                                         float widthStart, float widthEnd, float scaleX, float scaleY,
                                         float drawOnStart, float drawOnEnd, float drawOnOffset, float trimStart,
                                         float trimEnd) {
    if (vertices.size() < 4 || path.count() < 2)
        return 0;
    const float start = std::clamp(drawOnStart, 0.0f, 1.0f);
    const float end = std::clamp(drawOnEnd, 0.0f, 1.0f);
    const float offset = std::clamp(drawOnOffset, 0.0f, 1.0f);
    const bool closed = path.closed();
    const bool single = path.contourCount() == 1;
    const std::size_t n = SkorraMaxContourPolyCap(path, closed);
    std::vector<float2> points(n);
    WindowContext context{vertices, distanceOut, cap, join, {halfWidthOf(widthStart), halfWidthOf(widthEnd)},
                          {},       {},          {},  {}};
    std::vector<float> cumulative;
    std::vector<float> halfWidths;
    std::vector<float> distances;

    std::size_t index = 0;
    for (std::size_t contour = 0; contour < path.contourCount(); ++contour) {
        const QVIndexRange range = path.contourRangeAtIndex(contour);
        const std::size_t m =
            SkorraBuildContourPolyline(path, range.location, range.length, closed, points, scaleX, scaleY);
        if (m < 2) {
            if (single)
                return 0;
            continue;
        }
        const std::span<float2> contourPoints = std::span(points).first(m);
        const float E = SkorraContourArcLength(contourPoints, closed);
        if (!(E >= 0.001f))
            continue;
        // For a length of 200 with start 0.25 and end 0.75, 50 is hidden at each side and F = 100
        // stays visible. Half a pixel or less is not drawn.
        const float s = start * E;
        const float e = (1.0f - end) * E;
        const float F = E - s - e;
        if (F <= 0.5f)
            continue;
        const float o = offset * E;

        // A window within half a pixel of the full length is drawn as the whole contour. On a
        // closed one the offset no longer matters then, as there is no gap for it to move; an open
        // one must also have next to no offset, or it would have to be split.
        if (F >= E - 0.5f && (closed || o <= 0.5f)) {
            if (single) {
                // With one contour the whole path can be handed over. This samples the curve
                // again, and trims are passed on for an open contour only.
                return SkorraTessellateStrokeArc(path, cap, join, vertices, nullptr, widthStart, widthEnd, scaleX,
                                                 scaleY, closed ? 0.0f : trimStart, closed ? 0.0f : trimEnd,
                                                 distanceOut);
            }
            // SkorraTessellateStrokeArc would draw all contours of the path, so with several of
            // them this one is emitted here from the polyline already built.
            cumulativeLengths(contourPoints, cumulative);
            halfWidths.resize(m + 1);
            distances.resize(m + 1);
            for (std::size_t k = 0; k < m; ++k) {
                const float fraction = E <= 1e-6f ? 0.0f : std::min(cumulative[k] / E, 1.0f);
                halfWidths[k] = context.taper.at(fraction);
                distances[k] = cumulative[k];
            }
            halfWidths[m] = halfWidths[m - 1];
            distances[m] = distances[m - 1];
            index = SkorraEmitContourStrip(vertices, index, contourPoints, closed, halfWidths, distances, cap, join,
                                           index > 0, distanceOut);
            continue;
        }
        index = strokeDrawOnWindows(context, index, contourPoints, closed, E, s, F, o, single ? trimStart : 0.0f,
                                    single ? trimEnd : 0.0f, index > 0);
    }
    return index;
}

// Writes each dot as 48 separate triangles round its centre, not as a strip, and returns the
// vertex count. The draw-on window applies only to a path with one contour; with more, dots run
// along the full length of each.
std::size_t SkorraTessellateDottedStroke(const QVBezierPath& path, std::span<SkorraStrokeVertex> vertices,
                                         float widthStart, float widthEnd, float scaleX, float scaleY, float dotGap,
                                         float phase, float drawOnStart, float drawOnEnd, float drawOnOffset) {
    if (vertices.size() < 4 || path.count() < 2)
        return 0;
    const bool windowed =
        path.contourCount() == 1 && !(drawOnEnd >= 1.0f && drawOnOffset <= 0.0f && drawOnStart <= 0.0f);
    const float start = std::clamp(drawOnStart, 0.0f, 1.0f);
    const float end = std::clamp(drawOnEnd, 0.0f, 1.0f);
    const float offset = std::clamp(drawOnOffset, 0.0f, 1.0f);
    const Taper taper{halfWidthOf(widthStart), halfWidthOf(widthEnd)};
    // The spacing is at least 1, so the position always advances. A gap of 6 and a start width of
    // 4 put dots 10 apart; a phase of 23 then starts at 3, and a phase of -3 starts at 7.
    const float period = std::max(1.0f, dotGap + widthStart);
    float first = std::fmod(phase, period);
    if (first < 0.0f)
        first += period;
    if (!std::isfinite(period) || !std::isfinite(first))
        return 0;

    const bool closed = path.closed();
    // One spare entry holds the first point again when the contour is closed.
    std::vector<float2> points(SkorraMaxContourPolyCap(path, closed) + 1);
    std::vector<float> cumulative;
    StripWriter out(vertices, {}, 0);
    for (std::size_t contour = 0; contour < path.contourCount(); ++contour) {
        const QVIndexRange range = path.contourRangeAtIndex(contour);
        std::size_t m = SkorraBuildContourPolyline(path, range.location, range.length, closed,
                                                   std::span(points).first(points.size() - 1), scaleX, scaleY);
        if (m < 2)
            continue;
        // Repeating the first point lets the rest treat the loop as an open line whose cumulative
        // lengths already include the closing edge.
        if (closed)
            points[m++] = points[0];
        const std::span<const float2> polyline = std::span(points).first(m);
        cumulativeLengths(polyline, cumulative);
        const float J = cumulative.back();
        // A contour whose length is not finite would never end its run of dots.
        if (!(J >= 0.001f) || !std::isfinite(J))
            continue;
        float visible = 0.0f;
        float windowStart = 0.0f;
        if (windowed) {
            const float K = start * J;
            visible = J - K - (1.0f - end) * J;
            if (visible <= 0.5f)
                continue;
            // For J = 100, start 0.1, end 0.5 and offset 0.8, K is 10, 40 is visible and the
            // window starts at 90, so it wraps past the end of the contour.
            windowStart = std::fmod(offset * J + K, J);
            if (windowStart < 0.0f)
                windowStart += J;
        }
        // Positions are counted, not summed, so a long contour cannot stall on float rounding.
        for (std::size_t step = 0;; ++step) {
            const float pos = static_cast<float>(first + static_cast<double>(step) * period);
            if (!(pos <= J + 0.001f))
                break;
            // Measures how far the dot lies past the window start, going round the contour. Adding
            // J keeps the value from being negative before fmod. With the window from 90 and 40
            // visible, a dot at 20 is 30 in and drawn; one at 50 is 60 in and skipped.
            if (windowed && std::fmod(pos - windowStart + J, J) > visible + 0.001f)
                continue;
            if (!out.fits(3))
                return out.index();
            const float2 centre = pointAtArc(polyline, cumulative, pos);
            // The radius follows the same taper as a solid stroke, fringe included, so dots grow
            // or shrink along the contour.
            const float radius = taper.at(std::min(1.0f, pos / J));
            // Room is checked for each triangle, so a full array can end in a partly drawn dot but
            // never in an incomplete triangle.
            for (int k = 0; k < kDotTriangles && out.fits(3); ++k) {
                const float a0 = static_cast<float>(k) / kDotTriangles * 2.0f * std::numbers::pi_v<float>;
                const float a1 = static_cast<float>(k + 1) / kDotTriangles * 2.0f * std::numbers::pi_v<float>;
                out.write(centre, 0.0f, 0.0f);
                out.write(centre + float2{std::cos(a0), std::sin(a0)} * radius, 1.0f, 0.0f);
                out.write(centre + float2{std::cos(a1), std::sin(a1)} * radius, 1.0f, 0.0f);
            }
        }
    }
    return out.index();
}

}  // namespace vantrel
