/*
 * Turns SVG number lists, transform attributes, path data and basic shapes into subpaths of cubic
 * segments, then measures or flattens them. A small cursor class reads the text, and the path
 * parser hands what it finds to line and arc helpers that append cubics, so that bounds and
 * flattening meet a single kind of segment. Each cubic stores its two controls and its end; it
 * starts where the one before it ended, or at the subpath's start, so segments must be appended in
 * drawing order. Nothing is kept between calls.
 */
#include "VantrelKit/QVSVGGeometry.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>

namespace vantrel {
namespace {

// A cursor over text it does not own, so the text must outlive the reader. The reads skip white
// space and commas first; one that fails leaves the cursor at the text it could not use, and the
// callers stop there.
class NumberReader {
public:
    explicit NumberReader(std::string_view text) : text_(text) {}

    void skipSeparators() {
        while (pos_ < text_.size() && (std::isspace(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == ',')) {
            ++pos_;
        }
    }
    bool atEnd() {
        skipSeparators();
        return pos_ >= text_.size();
    }
    char peek() {
        skipSeparators();
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }
    void advance() { ++pos_; }
    bool startsNumber() {
        const char ch = peek();
        return std::isdigit(static_cast<unsigned char>(ch)) || ch == '-' || ch == '+' || ch == '.';
    }
    // Takes the longest number at the cursor, so no separator is needed where a new one must
    // begin: "1.5.5-2" gives 1.5, 0.5 and -2.
    std::optional<double> number() {
        skipSeparators();
        if (pos_ >= text_.size())
            return std::nullopt;
        const char* begin = text_.data() + pos_;
        const char* end = text_.data() + text_.size();
        // std::from_chars accepts a minus sign but no plus sign, so a plus is stepped over here.
        if (*begin == '+')
            ++begin;
        double value = 0.0;
        const auto [stop, error] = std::from_chars(begin, end, value);
        // from_chars also reads words such as "inf" and "nan", and reports a value beyond the
        // range of double as an error. Both count as failure, so a number that is returned is
        // finite.
        if (error != std::errc() || !std::isfinite(value))
            return std::nullopt;
        pos_ = static_cast<std::size_t>(stop - text_.data());
        return value;
    }
    // An arc flag: a single 0 or 1, which may be written without a separator.
    std::optional<bool> flag() {
        // In "0110 10" two calls take 0 and 1 and leave "10 10" for the end point; number() would
        // have read 0110 as one value.
        const char ch = peek();
        if (ch != '0' && ch != '1')
            return std::nullopt;
        ++pos_;
        return ch == '1';
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// A straight line as a cubic whose controls sit on its two ends. The curve stays on the line, so
// the code that reads cubics needs no case for lines.
void lineTo(QVSVGSubpath& path, QVSVGPoint from, QVSVGPoint to) {
    path.cubics.push_back({from, to, to});
}

// The cubics of an elliptical arc (endpoint parameterisation), in pieces of at most 90 degrees.
void arcTo(QVSVGSubpath& path, QVSVGPoint from, double rx, double ry, double rotationDegrees, bool largeArc,
           bool sweep, QVSVGPoint to) {
    // The sign of a radius is ignored. Past the check below both radii are above 0, which the
    // divisions rely on.
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (rx == 0 || ry == 0 || (from.x == to.x && from.y == to.y)) {
        lineTo(path, from, to);
        return;
    }
    const double phi = rotationDegrees * std::numbers::pi / 180.0;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    // Half the chord, turned into the ellipse's own axes. In this frame the chord's middle is the
    // origin, the start is (x1, y1) and the end is (-x1, -y1).
    const double dx = (from.x - to.x) / 2, dy = (from.y - to.y) / 2;
    const double x1 = cosPhi * dx + sinPhi * dy, y1 = -sinPhi * dx + cosPhi * dy;
    // Above 1 the ellipse is too small to reach both ends, and scaling the radii by the root makes
    // it just reach: for radius 5 and ends 20 apart, lambda is 100 / 25 = 4 and the radius becomes
    // 10.
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    double factor = denominator > 0 ? std::sqrt(std::max(0.0, numerator / denominator)) : 0.0;
    // Two ellipses pass through both ends, their centres on opposite sides of the chord, and the
    // flags choose between them. From (0, 0) to (10, 10) with radius 10, sweep set and largeArc
    // clear, factor stays 1 and the centre is (0, 10).
    if (largeArc == sweep)
        factor = -factor;
    const double cxp = factor * rx * y1 / ry, cyp = -factor * ry * x1 / rx;
    const double cx = cosPhi * cxp - sinPhi * cyp + (from.x + to.x) / 2;
    const double cy = sinPhi * cxp + cosPhi * cyp + (from.y + to.y) / 2;
    const auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double theta = angle(1, 0, (x1 - cxp) / rx, (y1 - cyp) / ry);
    double delta = angle((x1 - cxp) / rx, (y1 - cyp) / ry, (-x1 - cxp) / rx, (-y1 - cyp) / ry);
    // End points or radii so far apart that the ellipse's centre overflows give no arc to follow.
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(theta) || !std::isfinite(delta)) {
        lineTo(path, from, to);
        return;
    }
    // atan2 gives the shorter way round, which may run against sweep. A whole turn is then added
    // or taken away: a delta of 90 degrees without sweep becomes -270.
    if (!sweep && delta > 0)
        delta -= 2 * std::numbers::pi;
    if (sweep && delta < 0)
        delta += 2 * std::numbers::pi;
    // The 1e-9 keeps rounding from adding a piece: a quarter turn that comes out a hair over 90
    // degrees is still one piece.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / (std::numbers::pi / 2) - 1e-9)));
    const double step = delta / pieces;
    // The handle length as a factor of the derivative. For 90 degrees it is 4/3 * tan(22.5
    // degrees), about 0.5523. It is negative when step is, which keeps the handles pointing along
    // the direction of travel.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    const auto onEllipse = [&](double t) {
        return QVSVGPoint{cx + rx * std::cos(t) * cosPhi - ry * std::sin(t) * sinPhi,
                          cy + rx * std::cos(t) * sinPhi + ry * std::sin(t) * cosPhi};
    };
    const auto derivative = [&](double t) {
        return QVSVGPoint{-rx * std::sin(t) * cosPhi - ry * std::cos(t) * sinPhi,
                          -rx * std::sin(t) * sinPhi + ry * std::cos(t) * cosPhi};
    };
    for (int i = 0; i < pieces; ++i) {
        const double t0 = theta + step * i, t1 = t0 + step;
        // The last piece ends on the given point itself and not on a computed one, so the path
        // agrees exactly with the caller's pen.
        const QVSVGPoint p0 = onEllipse(t0), p1 = i + 1 == pieces ? to : onEllipse(t1);
        const QVSVGPoint d0 = derivative(t0), d1 = derivative(t1);
        path.cubics.push_back(
            {QVSVGPoint{p0.x + k * d0.x, p0.y + k * d0.y}, QVSVGPoint{p1.x - k * d1.x, p1.y - k * d1.y}, p1});
    }
}

// The quarter-circle constant: a cubic with handles this long (times the radius) along the axes
// follows a quarter of a circle.
constexpr double kQuarterArc = 0.5522847498307936;

}  // namespace

double QVSVGAffine::meanScale() const { return std::sqrt(std::fabs(a * d - b * c)); }

std::pair<double, double> QVSVGAffine::scaleRange() const {
    // The singular values of [[a, c], [b, d]].
    const double p = (a * a + b * b + c * c + d * d) / 2;
    const double q = std::sqrt(std::max(0.0, p * p - (a * d - b * c) * (a * d - b * c)));
    return {std::sqrt(p + q), std::sqrt(std::max(0.0, p - q))};
}

std::optional<QVSVGAffine> QVSVGAffine::inverse() const {
    const double det = a * d - b * c;
    if (!std::isfinite(det) || std::fabs(det) < 1e-300)
        return std::nullopt;
    const QVSVGAffine inv{d / det, -b / det, -c / det, a / det, 0, 0};
    // The shift has to be undone in the inverse's own scale: for scale 2 and shift (10, 4) it
    // becomes (5, 2), and the result halves a point and then moves it by (-5, -2).
    const QVSVGPoint shift = inv.applyLinear({e, f});
    return QVSVGAffine{inv.a, inv.b, inv.c, inv.d, -shift.x, -shift.y};
}

std::vector<double> QVSVGNumbers(std::string_view text) {
    NumberReader reader(text);
    std::vector<double> values;
    while (auto value = reader.number())
        values.push_back(*value);
    return values;
}

QVSVGAffine QVSVGParseTransform(std::string_view text) {
    QVSVGAffine result;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find('(', pos);
        if (open == std::string_view::npos)
            break;
        const std::size_t close = text.find(')', open);
        if (close == std::string_view::npos)
            break;
        const std::string_view name = trimmed(text.substr(pos, open - pos));
        const std::vector<double> v = QVSVGNumbers(text.substr(open + 1, close - open - 1));
        // Arguments left out get a default: translate(5) moves by (5, 0), and scale(2) scales both
        // axes by 2.
        const auto arg = [&](std::size_t i, double fallback) { return i < v.size() ? v[i] : fallback; };
        QVSVGAffine step;
        // Only the end of the name is compared, because it may begin with the comma between two
        // functions: in "scale(2), rotate(45)" the second name is ", rotate".
        const auto ends = [&](std::string_view word) {
            return name.size() >= word.size() && name.substr(name.size() - word.size()) == word;
        };
        if (ends("matrix") && v.size() >= 6) {
            step = {v[0], v[1], v[2], v[3], v[4], v[5]};
        } else if (ends("translate")) {
            step.e = arg(0, 0);
            step.f = arg(1, 0);
        } else if (ends("scale")) {
            step.a = arg(0, 1);
            step.d = arg(1, step.a);
        } else if (ends("rotate")) {
            const double radians = arg(0, 0) * std::numbers::pi / 180.0;
            const double cx = arg(1, 0), cy = arg(2, 0);
            const QVSVGAffine rotation{std::cos(radians), std::sin(radians), -std::sin(radians), std::cos(radians), 0,
                                       0};
            // Read from right to left: the centre goes to the origin, the plane is turned, and the
            // centre goes back to its place.
            step = QVSVGAffine::translation(cx, cy) * rotation * QVSVGAffine::translation(-cx, -cy);
        } else if (ends("skewX")) {
            step.c = std::tan(arg(0, 0) * std::numbers::pi / 180.0);
        } else if (ends("skewY")) {
            step.b = std::tan(arg(0, 0) * std::numbers::pi / 180.0);
        }
        // The new step goes on the right, so the function written last acts first on a point:
        // "translate(10) scale(2)" takes x = 1 to 12.
        result = result * step;
        pos = close + 1;
    }
    return result;
}

// Each turn of the loop handles one segment, move or close. The command stays set when numbers
// follow without a letter, so "L 1 1 2 2" draws two lines. previous and lastControl carry what S
// and T need from the segment before.
std::vector<QVSVGSubpath> QVSVGParsePathData(std::string_view data) {
    std::vector<QVSVGSubpath> paths;
    NumberReader reader(data);
    QVSVGPoint current, subpathStart, lastControl;
    char command = 0;
    char previous = 0;
    // Drawing without a move (at the start, or after a close) starts a subpath where the pen is.
    const auto open = [&]() -> QVSVGSubpath& {
        // The reference points into paths, so it must be used before another subpath is pushed. It
        // must also be fetched before current changes, since current becomes the start of a new
        // subpath.
        if (paths.empty() || paths.back().closed)
            paths.push_back({current, {}, false});
        return paths.back();
    };
    while (!reader.atEnd()) {
        if (std::isalpha(static_cast<unsigned char>(reader.peek()))) {
            command = reader.peek();
            reader.advance();
        } else if (command == 0) {
            break;
        }
        const bool relative = std::islower(static_cast<unsigned char>(command));
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(command)));
        // current stays put until the whole segment is read, so both controls and the end of a "c"
        // are measured from the segment's start and not from each other.
        const auto point = [&]() -> std::optional<QVSVGPoint> {
            const auto x = reader.number();
            const auto y = reader.number();
            if (!x || !y)
                return std::nullopt;
            return relative ? QVSVGPoint{current.x + *x, current.y + *y} : QVSVGPoint{*x, *y};
        };
        if (upper == 'Z') {
            if (!paths.empty()) {
                QVSVGSubpath& path = paths.back();
                // The closing edge becomes a real segment unless the pen is already there, so
                // bounds and flattening get it without looking at closed.
                if (current.x != subpathStart.x || current.y != subpathStart.y)
                    lineTo(path, current, subpathStart);
                path.closed = true;
            }
            current = subpathStart;
            previous = 'Z';
            command = 0;  // a number after Z starts nothing
            continue;
        }
        bool ok = true;
        switch (upper) {
            case 'M': {
                const auto p = point();
                if (!p) {
                    ok = false;
                    break;
                }
                current = subpathStart = *p;
                paths.push_back({current, {}, false});
                command = relative ? 'l' : 'L';  // further pairs are lines
                break;
            }
            case 'L': {
                const auto p = point();
                if (!p) {
                    ok = false;
                    break;
                }
                lineTo(open(), current, *p);
                current = *p;
                break;
            }
            case 'H':
            case 'V': {
                const auto v = reader.number();
                if (!v) {
                    ok = false;
                    break;
                }
                QVSVGPoint p = current;
                (upper == 'H' ? p.x : p.y) = relative ? (upper == 'H' ? current.x : current.y) + *v : *v;
                lineTo(open(), current, p);
                current = p;
                break;
            }
            case 'C':
            case 'S': {
                QVSVGPoint c1;
                if (upper == 'C') {
                    const auto p = point();
                    if (!p) {
                        ok = false;
                        break;
                    }
                    c1 = *p;
                } else {
                    // lastControl is shared with the quadratic commands, so it counts only right
                    // after C or S. With the pen at (10, 0) and the last control at (8, 3), the
                    // mirrored control is (12, -3).
                    const bool smooth = previous == 'C' || previous == 'S';
                    c1 = smooth ? QVSVGPoint{2 * current.x - lastControl.x, 2 * current.y - lastControl.y} : current;
                }
                const auto c2 = point();
                const auto end = point();
                if (!c2 || !end) {
                    ok = false;
                    break;
                }
                open().cubics.push_back({c1, *c2, *end});
                lastControl = *c2;
                current = *end;
                break;
            }
            case 'Q':
            case 'T': {
                QVSVGPoint control;
                if (upper == 'Q') {
                    const auto p = point();
                    if (!p) {
                        ok = false;
                        break;
                    }
                    control = *p;
                } else {
                    const bool smooth = previous == 'Q' || previous == 'T';
                    control =
                        smooth ? QVSVGPoint{2 * current.x - lastControl.x, 2 * current.y - lastControl.y} : current;
                }
                const auto end = point();
                if (!end) {
                    ok = false;
                    break;
                }
                // The same curve as a cubic: each control lies two thirds of the way from an end
                // to the quadratic's control. From (0, 0) by (3, 3) to (6, 0), the controls are
                // (2, 2) and (4, 2).
                open().cubics.push_back({QVSVGPoint{current.x + 2.0 / 3 * (control.x - current.x),
                                                    current.y + 2.0 / 3 * (control.y - current.y)},
                                         QVSVGPoint{end->x + 2.0 / 3 * (control.x - end->x),
                                                    end->y + 2.0 / 3 * (control.y - end->y)},
                                         *end});
                // Keeps the quadratic's own control and not the cubic ones, since that is the
                // point a following T mirrors.
                lastControl = control;
                current = *end;
                break;
            }
            case 'A': {
                const auto rx = reader.number();
                const auto ry = reader.number();
                const auto rotation = reader.number();
                const auto large = reader.flag();
                const auto sweep = reader.flag();
                const auto end = point();
                if (!rx || !ry || !rotation || !large || !sweep || !end) {
                    ok = false;
                    break;
                }
                arcTo(open(), current, *rx, *ry, *rotation, *large, *sweep, *end);
                current = *end;
                break;
            }
            default:
                ok = false;
        }
        if (!ok)
            break;
        previous = upper;
        if (!reader.startsNumber() && !std::isalpha(static_cast<unsigned char>(reader.peek())) && !reader.atEnd())
            break;
    }
    // A move followed by another move, or a lone "M 0 0 Z", leaves a subpath without cubics.
    std::erase_if(paths, [](const QVSVGSubpath& path) { return path.cubics.empty(); });
    return paths;
}

QVSVGSubpath QVSVGPolyline(const std::vector<QVSVGPoint>& points, bool closed) {
    QVSVGSubpath path{points.empty() ? QVSVGPoint{} : points.front(), {}, closed};
    for (std::size_t i = 1; i < points.size(); ++i)
        lineTo(path, points[i - 1], points[i]);
    // The edge back is written out as a segment, as the path parser does for Z. Two points get
    // none, as it would only retrace their line.
    if (closed && points.size() > 2)
        lineTo(path, points.back(), points.front());
    return path;
}

QVSVGSubpath QVSVGEllipse(double cx, double cy, double rx, double ry) {
    const double k = kQuarterArc;
    // With positive radii this starts at the rightmost point and goes by way of (cx, cy + ry),
    // which is clockwise where y runs down. The last end repeats the start's expression, so the
    // outline meets itself exactly.
    QVSVGSubpath path{{cx + rx, cy}, {}, true};
    path.cubics.push_back({QVSVGPoint{cx + rx, cy + k * ry}, QVSVGPoint{cx + k * rx, cy + ry}, QVSVGPoint{cx, cy + ry}});
    path.cubics.push_back({QVSVGPoint{cx - k * rx, cy + ry}, QVSVGPoint{cx - rx, cy + k * ry}, QVSVGPoint{cx - rx, cy}});
    path.cubics.push_back({QVSVGPoint{cx - rx, cy - k * ry}, QVSVGPoint{cx - k * rx, cy - ry}, QVSVGPoint{cx, cy - ry}});
    path.cubics.push_back({QVSVGPoint{cx + k * rx, cy - ry}, QVSVGPoint{cx + rx, cy - k * ry}, QVSVGPoint{cx + rx, cy}});
    return path;
}

QVSVGSubpath QVSVGRectangle(double x, double y, double width, double height, double rx, double ry) {
    // One radius of 0 is enough for square corners; the negated tests send a NaN radius the same
    // way.
    if (!(rx > 0) || !(ry > 0))
        return QVSVGPolyline({{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}}, true);
    const double kx = kQuarterArc * rx, ky = kQuarterArc * ry;
    const double right = x + width, bottom = y + height;
    QVSVGSubpath path{{x + rx, y}, {}, true};
    QVSVGPoint at = path.start;
    // Leaves out a side of no length, which arises when the radii take up all of it: at width 10
    // and rx 5 the top edge would begin and end at x + 5.
    const auto line = [&](QVSVGPoint to) {
        if (to.x != at.x || to.y != at.y)
            lineTo(path, at, to);
        at = to;
    };
    const auto corner = [&](QVSVGPoint c1, QVSVGPoint c2, QVSVGPoint to) {
        path.cubics.push_back({c1, c2, to});
        at = to;
    };
    line({right - rx, y});
    corner({right - rx + kx, y}, {right, y + ry - ky}, {right, y + ry});
    line({right, bottom - ry});
    corner({right, bottom - ry + ky}, {right - rx + kx, bottom}, {right - rx, bottom});
    line({x + rx, bottom});
    corner({x + rx - kx, bottom}, {x, bottom - ry + ky}, {x, bottom - ry});
    line({x, y + ry});
    corner({x, y + ry - ky}, {x + rx - kx, y}, {x + rx, y});
    return path;
}

void QVSVGBox::add(QVSVGPoint p) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y)};
}

QVSVGBox QVSVGBoundsOf(const std::vector<QVSVGSubpath>& subpaths, const QVSVGAffine& transform) {
    QVSVGBox box;
    for (const QVSVGSubpath& subpath : subpaths) {
        QVSVGPoint from = transform.apply(subpath.start);
        box.add(from);
        for (const auto& [rawC1, rawC2, rawEnd] : subpath.cubics) {
            // The points are mapped before the extremes are sought. An affine image of a cubic is
            // the cubic of its mapped points, whereas extremes found before a rotation would lie
            // at the wrong places.
            const QVSVGPoint c1 = transform.apply(rawC1), c2 = transform.apply(rawC2), end = transform.apply(rawEnd);
            box.add(end);
            // Where the derivative of each coordinate is 0 inside the segment: A t^2 + B t + C = 0.
            const auto extremes = [&](double p0, double p1, double p2, double p3, auto&& at) {
                // The coefficients of the derivative divided by 3. For values 0, 3, 3, 0 they are
                // 0, -6 and 3, so t = 0.5, where the curve reaches 2.25 and not the controls' 3.
                const double A = p3 - 3 * p2 + 3 * p1 - p0;
                const double B = 2 * (p2 - 2 * p1 + p0);
                const double C = p1 - p0;
                const auto visit = [&](double t) {
                    // The ends are in the box already. A line from 0 to 1, held as 0, 0, 1, 1, has
                    // its roots at exactly 0 and 1 and adds nothing here.
                    if (t > 0 && t < 1)
                        at(t);
                };
                if (std::fabs(A) < 1e-12) {
                    if (std::fabs(B) > 1e-12)
                        visit(-C / B);
                    return;
                }
                const double disc = B * B - 4 * A * C;
                if (disc < 0)
                    return;
                visit((-B + std::sqrt(disc)) / (2 * A));
                visit((-B - std::sqrt(disc)) / (2 * A));
            };
            const auto pointAt = [&](double t) {
                const double u = 1 - t;
                box.add({u * u * u * from.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * end.x,
                         u * u * u * from.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * end.y});
            };
            extremes(from.x, c1.x, c2.x, end.x, pointAt);
            extremes(from.y, c1.y, c2.y, end.y, pointAt);
            from = end;
        }
    }
    return box;
}

std::optional<std::vector<std::vector<QVSVGPoint>>> QVSVGFlatten(const std::vector<QVSVGSubpath>& subpaths,
                                                                 const QVSVGAffine& transform, double tolerance,
                                                                 std::size_t maxPoints) {
    std::vector<std::vector<QVSVGPoint>> polygons;
    std::size_t total = 0;
    for (const QVSVGSubpath& subpath : subpaths) {
        std::vector<QVSVGPoint> polygon{transform.apply(subpath.start)};
        for (const auto& [rawC1, rawC2, rawEnd] : subpath.cubics) {
            const QVSVGPoint p0 = polygon.back();
            const QVSVGPoint c1 = transform.apply(rawC1), c2 = transform.apply(rawC2), p3 = transform.apply(rawEnd);
            // Wang's bound: this many straight pieces keep within the tolerance of the cubic.
            const double m = std::max(std::hypot(p0.x - 2 * c1.x + c2.x, p0.y - 2 * c1.y + c2.y),
                                      std::hypot(c1.x - 2 * c2.x + p3.x, c1.y - 2 * c2.y + p3.y));
            // With m = 12 and a tolerance of 0.25 this is sqrt(36) = 6 pieces. A tolerance of 0 or
            // below counts as 1e-9, which keeps the division defined.
            const double wanted = std::ceil(std::sqrt(0.75 * m / std::max(tolerance, 1e-9)));
            // At least one piece, so that the end point is there even when m is 0, and at most
            // 1024. Coordinates that overflow also give one, since a value that is not finite
            // cannot be converted to a count.
            const std::size_t pieces = std::isfinite(wanted) ? static_cast<std::size_t>(std::clamp(wanted, 1.0, 1024.0)) : 1;
            total += pieces;
            if (total > maxPoints)
                return std::nullopt;
            for (std::size_t k = 1; k <= pieces; ++k) {
                const double t = double(k) / double(pieces), u = 1 - t;
                polygon.push_back({u * u * u * p0.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * p3.x,
                                   u * u * u * p0.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * p3.y});
            }
        }
        // The polygon closes by itself, so an end equal to the start would be a double vertex. At
        // t = 1 the weights are 0, 0, 0 and 1, which gives the mapped end exactly and lets this
        // comparison work without a tolerance.
        if (polygon.size() > 1 && polygon.back().x == polygon.front().x && polygon.back().y == polygon.front().y)
            polygon.pop_back();
        polygons.push_back(std::move(polygon));
    }
    return polygons;
}

}  // namespace vantrel
