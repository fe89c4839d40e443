/*
 * Turns a chain of points into Bezier records with handles. The chain is first simplified to find
 * its sharp turns, which divide it into spans; simplification only locates corners, and the
 * fitting goes back to all the original points. A span that hardly leaves its chord becomes a
 * straight cubic, and the others go to a least-squares fitter that splits wherever one cubic is
 * not close enough. The cubics come out in chain order, each starting where the last one ended,
 * which lets the final loop join them into records by filling in the previous record's outgoing
 * handle.
 */
#include "Skorra/Plugin/Geometry/SkorraCenterlineFit.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantrel {
namespace {

struct Vec {
    double x = 0.0;
    double y = 0.0;
};
Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y};
}
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y};
}
Vec operator*(Vec a, double s) {
    return {a.x * s, a.y * s};
}
double dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y;
}
double length(Vec a) {
    return std::sqrt(dot(a, a));
}
// The unit vector along `a`; zero for a zero vector.
Vec unit(Vec a) {
    const double l = length(a);
    return l > 0.0 ? a * (1.0 / l) : Vec{};
}

// Distance of p from the line through a and b; from a when the two are closer than `shortChord`.
double distanceToLine(Vec p, Vec a, Vec b, double shortChord) {
    const Vec chord = b - a;
    const double chordLength = length(chord);
    // Avoids dividing by a length near zero, as happens when a chain closes on itself and both
    // ends coincide.
    if (chordLength < shortChord)
        return length(p - a);
    // The cross product is twice the triangle's area, so dividing by the base gives the height:
    // for a (0,0), b (4,0) and p (1,3) it is 12 / 4 = 3.
    return std::fabs(chord.x * (p.y - a.y) - chord.y * (p.x - a.x)) / chordLength;
}

// A cubic Bezier with absolute control points; the handles become offsets only when records are
// written. At t = 0.5 the four points weigh 1/8, 3/8, 3/8 and 1/8.
struct Cubic {
    Vec p0, p1, p2, p3;
    Vec at(double t) const {
        const double s = 1.0 - t;
        return p0 * (s * s * s) + p1 * (3 * s * s * t) + p2 * (3 * s * t * t) + p3 * (t * t * t);
    }
    Vec firstDerivative(double t) const {
        const double s = 1.0 - t;
        return (p1 - p0) * (3 * s * s) + (p2 - p1) * (6 * s * t) + (p3 - p2) * (3 * t * t);
    }
    Vec secondDerivative(double t) const { return (p2 - p1 * 2 + p0) * (6 * (1 - t)) + (p3 - p2 * 2 + p1) * (6 * t); }
};

// Fits cubics to digitised points with chord-length parameters, splitting where one cubic cannot
// follow them closely enough.
class CurveFitter {
public:
    CurveFitter(const std::vector<Vec>& points, double toleranceSquared)
        : points_(points), toleranceSquared_(toleranceSquared) {}

    // Appends the cubics through points first..last, in order. `startTangent` points into the
    // curve at `first`, `endTangent` back into it at `last`.
    void fit(std::size_t first, std::size_t last, Vec startTangent, Vec endTangent, std::vector<Cubic>& out) const {
        // Pieces wait on a stack, the later half below the earlier, so cubics come out in order and
        // a long chain cannot recurse deeply.
        struct Piece {
            // Both indices are inclusive, and neighbouring pieces share the point where they were
            // split.
            std::size_t first, last;
            Vec startTangent, endTangent;
        };
        std::vector<Piece> pending{{first, last, startTangent, endTangent}};
        while (!pending.empty()) {
            const Piece piece = pending.back();
            pending.pop_back();
            std::size_t split = 0;
            if (std::optional<Cubic> cubic =
                    fitOne(piece.first, piece.last, piece.startTangent, piece.endTangent, split)) {
                out.push_back(*cubic);
                continue;
            }
            // The direction at the split is taken across up to six points on either side, to even
            // out jitter, without leaving the piece. In a piece 0..20, a split at 10 uses points 4
            // and 16, and a split at 4 uses 0 and 10. The comparison adds to the start because
            // subtracting first could wrap the unsigned index.
            const Vec before = points_[split >= piece.first + 6 ? split - 6 : piece.first];
            const Vec after = points_[std::min(split + 6, piece.last)];
            // Points back towards the start of the chain, as an end tangent must. The later piece
            // gets the same direction negated, so the two cubics meet without a kink.
            const Vec splitTangent = unit(before - after);
            // The split lies strictly inside the piece, so both parts are shorter and the
            // splitting ends at the latest with two-point pieces.
            pending.push_back({split, piece.last, splitTangent * -1.0, piece.endTangent});
            pending.push_back({piece.first, split, piece.startTangent, splitTangent});
        }
    }

private:
    // One cubic through first..last, or nothing with `split` set to where the points stray most.
    std::optional<Cubic> fitOne(std::size_t first, std::size_t last, Vec startTangent, Vec endTangent,
                                std::size_t& split) const {
        const Vec a = points_[first];
        const Vec b = points_[last];
        // Two points leave nothing to fit, so the handles are a third of the chord: 3 for a chord
        // of 9. This case cannot fail, which is what ends the splitting.
        if (last - first == 1) {
            const double handle = length(b - a) / 3.0;
            return Cubic{a, a + startTangent * handle, b + endTangent * handle, b};
        }
        std::vector<double> parameters = chordLengthParameters(first, last);
        Cubic cubic = generate(first, last, parameters, startTangent, endTangent);
        double error = maxError(first, last, cubic, parameters, split);
        if (error < toleranceSquared_)
            return cubic;
        // Errors are squared, so a factor of four means at most twice the tolerance in distance.
        // Only such near misses get up to four rounds of refinement; worse fits are split at once.
        if (error < 4.0 * toleranceSquared_) {
            for (int round = 0; round < 4; ++round) {
                reparameterise(first, cubic, parameters);
                cubic = generate(first, last, parameters, startTangent, endTangent);
                // Also refreshes the split index, so a failed refinement splits where the latest
                // curve strays most.
                error = maxError(first, last, cubic, parameters, split);
                if (error < toleranceSquared_)
                    return cubic;
            }
        }
        return std::nullopt;
    }

    std::vector<double> chordLengthParameters(std::size_t first, std::size_t last) const {
        std::vector<double> u(last - first + 1, 0.0);
        for (std::size_t i = first + 1; i <= last; ++i) {
            // Running distance along the points, later scaled to 0..1. Steps of 3 and 1 give
            // parameters 0, 0.75 and 1.
            u[i - first] = u[i - first - 1] + length(points_[i] - points_[i - 1]);
        }
        const double total = u.back();
        // When all the points practically coincide, the distances stay as they are instead of
        // being divided by almost zero.
        if (total > 1e-12) {
            for (double& value : u)
                value /= total;
        }
        return u;
    }

    // The cubic whose handle lengths along the tangents best fit the points at their parameters.
    Cubic generate(std::size_t first, std::size_t last, const std::vector<double>& u, Vec startTangent,
                   Vec endTangent) const {
        const Vec a = points_[first];
        const Vec b = points_[last];
        // Sums for the two least-squares equations whose unknowns are the two handle lengths: the
        // c values form the symmetric matrix, the x values the right-hand side.
        double c00 = 0, c01 = 0, c11 = 0, x0 = 0, x1 = 0;
        for (std::size_t i = first; i <= last; ++i) {
            const double t = u[i - first];
            const double s = 1.0 - t;
            const double b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
            const Vec along0 = startTangent * b1;
            const Vec along1 = endTangent * b2;
            c00 += dot(along0, along0);
            c01 += dot(along0, along1);
            c11 += dot(along1, along1);
            // What remains of the point after a cubic with zero-length handles, where each inner
            // control point sits on its end point. The handles have to make up this difference.
            const Vec rest = points_[i] - (a * (b0 + b1) + b * (b2 + b3));
            x0 += dot(along0, rest);
            x1 += dot(along1, rest);
        }
        const double determinant = c00 * c11 - c01 * c01;
        const double chord = length(b - a);
        // A third of the chord is the fallback for both handles, used when the equations have no
        // stable solution, for example because a tangent is zero.
        double startHandle = chord / 3.0;
        double endHandle = chord / 3.0;
        if (std::fabs(determinant) >= 1e-18) {
            // Cramer's rule for the two unknowns. The results are accepted only as a pair, so a
            // solved handle is never mixed with a fallback one.
            const double solvedStart = (x0 * c11 - x1 * c01) / determinant;
            const double solvedEnd = (c00 * x1 - c01 * x0) / determinant;
            // A handle that comes out tiny or backwards means the points do not pin it down.
            if (solvedStart >= 1e-6 * chord && solvedEnd >= 1e-6 * chord) {
                startHandle = solvedStart;
                endHandle = solvedEnd;
            }
        }
        return {a, a + startTangent * startHandle, b + endTangent * endHandle, b};
    }

    // The largest squared distance of a point from the curve at its parameter; `split` gets the
    // last point that has it.
    double maxError(std::size_t first, std::size_t last, const Cubic& cubic, const std::vector<double>& u,
                    std::size_t& split) const {
        double worst = 0.0;
        split = (first + last) / 2;
        // The end points are left out because the cubic passes through them, and a split there
        // would leave a piece as long as before.
        for (std::size_t i = first + 1; i < last; ++i) {
            const Vec d = cubic.at(u[i - first]) - points_[i];
            const double error = dot(d, d);
            if (error >= worst) {
                worst = error;
                split = i;
            }
        }
        return worst;
    }

    // One Newton-Raphson step towards each point's nearest curve parameter.
    void reparameterise(std::size_t first, const Cubic& cubic, std::vector<double>& u) const {
        for (std::size_t k = 0; k < u.size(); ++k) {
            const Vec offset = cubic.at(u[k]) - points_[first + k];
            const Vec d1 = cubic.firstDerivative(u[k]);
            const Vec d2 = cubic.secondDerivative(u[k]);
            // Derivative of the dot product of offset and tangent, which is zero where the curve
            // is nearest the point. If it is almost zero, the step would be huge, so the parameter
            // is kept.
            const double denominator = dot(d1, d1) + dot(offset, d2);
            if (std::fabs(denominator) >= 1e-18)
                u[k] -= dot(offset, d1) / denominator;
        }
    }

    // A reference, not a copy: the point list must outlive the fitter.
    const std::vector<Vec>& points_;
    double toleranceSquared_;
};

// The indices Douglas-Peucker keeps at the tolerance; the first and last always.
std::vector<std::size_t> simplifiedIndices(const std::vector<Vec>& points, double tolerance) {
    // Needs at least one point, since front and back are undefined on an empty vector. Flags are
    // used so that the indices come out ascending whatever order the spans are handled in.
    std::vector<bool> kept(points.size(), false);
    kept.front() = kept.back() = true;
    std::vector<std::pair<std::size_t, std::size_t>> spans{{0, points.size() - 1}};
    while (!spans.empty()) {
        const auto [start, end] = spans.back();
        spans.pop_back();
        if (end - start < 2)
            continue;
        // Starts below any real distance, so the first inner point always becomes a candidate,
        // even when it lies on the chord.
        double farthest = -1.0;
        std::size_t at = start;
        for (std::size_t i = start + 1; i < end; ++i) {
            const double d = distanceToLine(points[i], points[start], points[end], 1e-12);
            if (d > farthest) {
                farthest = d;
                at = i;
            }
        }
        // If the farthest point is within tolerance, so are the others, and the whole inside of
        // the span is dropped.
        if (farthest > tolerance) {
            kept[at] = true;
            spans.emplace_back(start, at);
            spans.emplace_back(at, end);
        }
    }
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (kept[i])
            indices.push_back(i);
    }
    return indices;
}

// The kept indices where the direction turns more sharply than the preset's corner cosine, with
// the first and last.
std::vector<std::size_t> cornerIndices(const std::vector<Vec>& points, const std::vector<std::size_t>& kept,
                                       double cornerCosine) {
    std::vector<std::size_t> corners{kept.front()};
    for (std::size_t k = 1; k + 1 < kept.size(); ++k) {
        const Vec incoming = unit(points[kept[k]] - points[kept[k - 1]]);
        const Vec outgoing = unit(points[kept[k + 1]] - points[kept[k]]);
        // The dot product of unit vectors is the cosine of the turn: 1 straight on, 0 at a right
        // angle, -1 for a reversal. With a corner cosine of 0.5, turns above 60 degrees count.
        if (dot(incoming, outgoing) < cornerCosine)
            corners.push_back(kept[k]);
    }
    corners.push_back(kept.back());
    return corners;
}

}  // namespace

std::optional<std::vector<QVBezierPoint>> CenterlineFitChain(std::span<const QVFloat2> chain, int innerWidth,
                                                             int innerHeight, double thickness,
                                                             const CenterlinePreset& preset) {
    if (chain.size() < 2)
        return std::nullopt;
    // Two points need no fitting and become a straight segment with zero handles.
    if (chain.size() == 2) {
        return std::vector<QVBezierPoint>{{chain[0], {}, {}, kQVPointTypeCorner},
                                          {chain[1], {}, {}, kQVPointTypeCorner}};
    }
    const double w = innerWidth;
    const double h = innerHeight;
    std::vector<Vec> points;
    points.reserve(chain.size());
    for (const QVFloat2& p : chain)
        points.push_back({p.x, p.y});
    const auto inPixels = [w, h](Vec p) { return Vec{p.x * w, p.y * h}; };

    // The tolerance is worked out in pixels, at least 0.8, and divided by the height because the
    // points are fractions of the inner size. Thickness 10 with simplify 0.1 gives 1 pixel, or
    // 0.005 at height 200. The height must not be zero.
    const std::vector<std::size_t> kept = simplifiedIndices(points, std::max(preset.simplify * thickness, 0.8) / h);
    const std::vector<std::size_t> corners = cornerIndices(points, kept, preset.cornerCosine);

    // Pixels a span may stray from its chord and still count as straight: 2 for a thickness of 10,
    // and 1.5 for a thickness of 5.
    const double curvedSpan = std::max(0.2 * thickness, 1.5);
    // A count of points, not pixels: a thickness of 40 looks 10 points along for a tangent, and a
    // thickness of 10 uses the minimum of 6.
    const long tangentReach = std::max(std::lround(thickness / 4.0), 6L);
    const double fitTolerance = std::max(preset.fit * thickness, 1.2) / h;
    const CurveFitter fitter(points, fitTolerance * fitTolerance);
    std::vector<Cubic> cubics;
    for (std::size_t k = 0; k + 1 < corners.size(); ++k) {
        const std::size_t c0 = corners[k];
        const std::size_t c1 = corners[k + 1];
        double strayPixels = 0.0;
        for (std::size_t i = c0 + 1; i < c1; ++i) {
            strayPixels = std::max(
                strayPixels, distanceToLine(inPixels(points[i]), inPixels(points[c0]), inPixels(points[c1]), 1e-9));
        }
        // A span without inner points has nothing to measure and takes the straight branch.
        if (c1 - c0 > 1 && strayPixels >= curvedSpan) {
            const std::size_t reach = static_cast<std::size_t>(tangentReach);
            const Vec startTangent = unit(points[std::min(c0 + reach, c1)] - points[c0]);
            // Looks back from the end of the span, stopping at its start; the comparison keeps the
            // unsigned subtraction from wrapping. Tangents stay within their own span, so the
            // corner between two spans remains sharp.
            const Vec endTangent = unit(points[c1 >= c0 + reach ? c1 - reach : c0] - points[c1]);
            fitter.fit(c0, c1, startTangent, endTangent, cubics);
        } else {
            // Handles at thirds of the chord make the cubic an exact straight line, in the same
            // form as the fitted ones.
            const Vec third = (points[c1] - points[c0]) * (1.0 / 3.0);
            cubics.push_back({points[c0], points[c0] + third, points[c1] - third, points[c1]});
        }
    }

    const auto toFloat2 = [](Vec v) { return QVFloat2{static_cast<float>(v.x), static_cast<float>(v.y)}; };
    std::vector<QVBezierPoint> records{{toFloat2(points.front()), {}, {}, kQVPointTypeCorner}};
    for (const Cubic& cubic : cubics) {
        // Handles are stored relative to their own point. Each cubic completes the record before
        // it and appends one for its end, so three cubics give four records; the last keeps a zero
        // outgoing handle.
        records.back().outHandle = toFloat2(cubic.p1 - cubic.p0);
        records.back().type = kQVPointTypeSmooth;
        records.push_back({toFloat2(cubic.p3), toFloat2(cubic.p2 - cubic.p3), {}, kQVPointTypeSmooth});
    }
    if (records.size() < 2)
        return std::nullopt;
    return records;
}

}  // namespace vantrel
