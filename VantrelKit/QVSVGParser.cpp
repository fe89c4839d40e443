#include "VantrelKit/QVSVGParser.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <string>

#include "Platform/XML/XMLDocument.hpp"
#include "Platform/XML/XMLError.hpp"
#include "VantrelKit/QVLog.hpp"

namespace vantrel {
namespace {

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// x' = a x + c y + e, y' = b x + d y + f.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    Point applyLinear(Point p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }
    // This transform after `inner`.
    Affine operator*(const Affine& inner) const {
        return {a * inner.a + c * inner.b, b * inner.a + d * inner.b,     a * inner.c + c * inner.d,
                b * inner.c + d * inner.d, a * inner.e + c * inner.f + e, b * inner.e + d * inner.f + f};
    }
    double meanScale() const { return std::sqrt(std::fabs(a * d - b * c)); }
};

// ---- Numbers and lists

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
    std::optional<double> number() {
        skipSeparators();
        if (pos_ >= text_.size())
            return std::nullopt;
        const char* begin = text_.data() + pos_;
        const char* end = text_.data() + text_.size();
        if (*begin == '+')
            ++begin;
        double value = 0.0;
        const auto [stop, error] = std::from_chars(begin, end, value);
        if (error != std::errc() || !std::isfinite(value))
            return std::nullopt;
        pos_ = static_cast<std::size_t>(stop - text_.data());
        return value;
    }
    // An arc flag: a single 0 or 1, which may be written without a separator.
    std::optional<bool> flag() {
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

std::vector<double> numbers(std::string_view text) {
    NumberReader reader(text);
    std::vector<double> values;
    while (auto value = reader.number())
        values.push_back(*value);
    return values;
}

// A length attribute in user units ("12", "12px"); nothing when absent or unreadable.
std::optional<double> length(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    const std::vector<double> values = numbers(*text);
    if (values.empty())
        return std::nullopt;
    return values.front();
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// ---- Transforms

Affine parseTransform(std::string_view text) {
    Affine result;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find('(', pos);
        if (open == std::string_view::npos)
            break;
        const std::size_t close = text.find(')', open);
        if (close == std::string_view::npos)
            break;
        const std::string_view name = trimmed(text.substr(pos, open - pos));
        const std::vector<double> v = numbers(text.substr(open + 1, close - open - 1));
        const auto arg = [&](std::size_t i, double fallback) { return i < v.size() ? v[i] : fallback; };
        Affine step;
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
            const Affine rotation{std::cos(radians), std::sin(radians), -std::sin(radians), std::cos(radians), 0, 0};
            step = Affine{1, 0, 0, 1, cx, cy} * rotation * Affine{1, 0, 0, 1, -cx, -cy};
        } else if (ends("skewX")) {
            step.c = std::tan(arg(0, 0) * std::numbers::pi / 180.0);
        } else if (ends("skewY")) {
            step.b = std::tan(arg(0, 0) * std::numbers::pi / 180.0);
        }
        result = result * step;
        pos = close + 1;
    }
    return result;
}

// ---- Paint

struct Paint {
    bool set = false;  // false: "none"
    std::array<float, 3> rgb{0, 0, 0};
};

std::optional<Paint> parsePaint(std::string_view text) {
    text = trimmed(text);
    if (text.empty())
        return std::nullopt;
    if (text == "none" || text == "transparent")
        return Paint{};
    const auto hex = [](char ch) -> int {
        if (ch >= '0' && ch <= '9')
            return ch - '0';
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
    };
    if (text.front() == '#') {
        const std::string_view digits = text.substr(1);
        std::array<int, 3> channels{};
        if (digits.size() == 3 || digits.size() == 6) {
            const std::size_t width = digits.size() / 3;
            for (std::size_t i = 0; i < 3; ++i) {
                int value = 0;
                for (std::size_t k = 0; k < width; ++k) {
                    const int digit = hex(digits[i * width + k]);
                    if (digit < 0)
                        return std::nullopt;
                    value = value * 16 + digit;
                }
                channels[i] = width == 1 ? value * 17 : value;
            }
            return Paint{true, {channels[0] / 255.0f, channels[1] / 255.0f, channels[2] / 255.0f}};
        }
        return std::nullopt;
    }
    if (text.starts_with("rgb")) {
        const std::size_t open = text.find('(');
        if (open == std::string_view::npos)
            return std::nullopt;
        const bool percent = text.find('%') != std::string_view::npos;
        const std::vector<double> v = numbers(text.substr(open + 1));
        if (v.size() < 3)
            return std::nullopt;
        const auto channel = [&](double value) {
            return static_cast<float>(std::clamp(percent ? value / 100.0 : value / 255.0, 0.0, 1.0));
        };
        return Paint{true, {channel(v[0]), channel(v[1]), channel(v[2])}};
    }
    static const std::map<std::string_view, std::array<float, 3>> named{
        {"black", {0, 0, 0}},
        {"white", {1, 1, 1}},
        {"red", {1, 0, 0}},
        {"lime", {0, 1, 0}},
        {"green", {0, 0.502f, 0}},
        {"blue", {0, 0, 1}},
        {"yellow", {1, 1, 0}},
        {"orange", {1, 0.647f, 0}},
        {"purple", {0.502f, 0, 0.502f}},
        {"gray", {0.502f, 0.502f, 0.502f}},
        {"grey", {0.502f, 0.502f, 0.502f}},
        {"currentColor", {0, 0, 0}},
    };
    if (const auto found = named.find(text); found != named.end())
        return Paint{true, found->second};
    return std::nullopt;
}

// The presentation properties an element sets, from its attributes and its "style" declarations
// (which win), inherited from its groups.
struct Style {
    Paint fill{true, {0, 0, 0}};
    Paint stroke{};
    double strokeWidth = 1.0;
    double opacity = 1.0;
};

Style styleOf(const XMLNode& element, Style style) {
    std::map<std::string, std::string> properties;
    for (const char* name : {"fill", "stroke", "stroke-width", "opacity"}) {
        if (auto value = element.attribute(name))
            properties[name] = *value;
    }
    if (const auto declarations = element.attribute("style")) {
        std::string_view rest = *declarations;
        while (!rest.empty()) {
            const std::size_t end = std::min(rest.find(';'), rest.size());
            const std::string_view declaration = rest.substr(0, end);
            if (const std::size_t colon = declaration.find(':'); colon != std::string_view::npos) {
                properties[std::string(trimmed(declaration.substr(0, colon)))] =
                    std::string(trimmed(declaration.substr(colon + 1)));
            }
            rest = end < rest.size() ? rest.substr(end + 1) : std::string_view();
        }
    }
    if (const auto fill = properties.find("fill"); fill != properties.end()) {
        if (auto paint = parsePaint(fill->second))
            style.fill = *paint;
    }
    if (const auto stroke = properties.find("stroke"); stroke != properties.end()) {
        if (auto paint = parsePaint(stroke->second))
            style.stroke = *paint;
    }
    if (const auto width = properties.find("stroke-width"); width != properties.end()) {
        if (auto value = length(width->second); value && *value >= 0)
            style.strokeWidth = *value;
    }
    if (const auto opacity = properties.find("opacity"); opacity != properties.end()) {
        if (auto value = length(opacity->second))
            style.opacity *= std::clamp(*value, 0.0, 1.0);
    }
    return style;
}

// ---- Geometry

// Subpaths of cubic segments in user units, before any transform.
struct Subpath {
    Point start;
    std::vector<std::array<Point, 3>> cubics;  // control 1, control 2, end
    bool closed = false;
};

void lineTo(Subpath& path, Point from, Point to) {
    path.cubics.push_back({from, to, to});
}

// The cubics of an elliptical arc (endpoint parameterisation), in pieces of at most 90 degrees.
void arcTo(Subpath& path, Point from, double rx, double ry, double rotationDegrees, bool largeArc, bool sweep,
           Point to) {
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (rx == 0 || ry == 0 || (from.x == to.x && from.y == to.y)) {
        lineTo(path, from, to);
        return;
    }
    const double phi = rotationDegrees * std::numbers::pi / 180.0;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const double dx = (from.x - to.x) / 2, dy = (from.y - to.y) / 2;
    const double x1 = cosPhi * dx + sinPhi * dy, y1 = -sinPhi * dx + cosPhi * dy;
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    double factor = denominator > 0 ? std::sqrt(std::max(0.0, numerator / denominator)) : 0.0;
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
    if (!sweep && delta > 0)
        delta -= 2 * std::numbers::pi;
    if (sweep && delta < 0)
        delta += 2 * std::numbers::pi;
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / (std::numbers::pi / 2) - 1e-9)));
    const double step = delta / pieces;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    const auto onEllipse = [&](double t) {
        return Point{cx + rx * std::cos(t) * cosPhi - ry * std::sin(t) * sinPhi,
                     cy + rx * std::cos(t) * sinPhi + ry * std::sin(t) * cosPhi};
    };
    const auto derivative = [&](double t) {
        return Point{-rx * std::sin(t) * cosPhi - ry * std::cos(t) * sinPhi,
                     -rx * std::sin(t) * sinPhi + ry * std::cos(t) * cosPhi};
    };
    for (int i = 0; i < pieces; ++i) {
        const double t0 = theta + step * i, t1 = t0 + step;
        const Point p0 = onEllipse(t0), p1 = i + 1 == pieces ? to : onEllipse(t1);
        const Point d0 = derivative(t0), d1 = derivative(t1);
        path.cubics.push_back({Point{p0.x + k * d0.x, p0.y + k * d0.y}, Point{p1.x - k * d1.x, p1.y - k * d1.y}, p1});
    }
}

// The subpaths of path data; reading stops at the first malformed command, keeping what came before.
std::vector<Subpath> parsePathData(std::string_view data) {
    std::vector<Subpath> paths;
    NumberReader reader(data);
    Point current, subpathStart, lastControl;
    char command = 0;
    char previous = 0;
    // Drawing without a move (at the start, or after a close) starts a subpath where the pen is.
    const auto open = [&]() -> Subpath& {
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
        const auto point = [&]() -> std::optional<Point> {
            const auto x = reader.number();
            const auto y = reader.number();
            if (!x || !y)
                return std::nullopt;
            return relative ? Point{current.x + *x, current.y + *y} : Point{*x, *y};
        };
        if (upper == 'Z') {
            if (!paths.empty()) {
                Subpath& path = paths.back();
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
                Point p = current;
                (upper == 'H' ? p.x : p.y) = relative ? (upper == 'H' ? current.x : current.y) + *v : *v;
                lineTo(open(), current, p);
                current = p;
                break;
            }
            case 'C':
            case 'S': {
                Point c1;
                if (upper == 'C') {
                    const auto p = point();
                    if (!p) {
                        ok = false;
                        break;
                    }
                    c1 = *p;
                } else {
                    const bool smooth = previous == 'C' || previous == 'S';
                    c1 = smooth ? Point{2 * current.x - lastControl.x, 2 * current.y - lastControl.y} : current;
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
                Point control;
                if (upper == 'Q') {
                    const auto p = point();
                    if (!p) {
                        ok = false;
                        break;
                    }
                    control = *p;
                } else {
                    const bool smooth = previous == 'Q' || previous == 'T';
                    control = smooth ? Point{2 * current.x - lastControl.x, 2 * current.y - lastControl.y} : current;
                }
                const auto end = point();
                if (!end) {
                    ok = false;
                    break;
                }
                open().cubics.push_back(
                    {Point{current.x + 2.0 / 3 * (control.x - current.x),
                           current.y + 2.0 / 3 * (control.y - current.y)},
                     Point{end->x + 2.0 / 3 * (control.x - end->x), end->y + 2.0 / 3 * (control.y - end->y)}, *end});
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
    std::erase_if(paths, [](const Subpath& path) { return path.cubics.empty(); });
    return paths;
}

std::vector<Point> pointList(const std::optional<std::string>& text) {
    const std::vector<double> v = numbers(text.value_or(""));
    std::vector<Point> points;
    for (std::size_t i = 0; i + 1 < v.size(); i += 2)
        points.push_back({v[i], v[i + 1]});
    return points;
}

Subpath polyline(const std::vector<Point>& points, bool closed) {
    Subpath path{points.empty() ? Point{} : points.front(), {}, closed};
    for (std::size_t i = 1; i < points.size(); ++i)
        lineTo(path, points[i - 1], points[i]);
    if (closed && points.size() > 2)
        lineTo(path, points.back(), points.front());
    return path;
}

Subpath ellipse(double cx, double cy, double rx, double ry) {
    // Four quarter arcs, each a cubic with handles along the axes (k: the quarter-circle constant).
    const double k = 0.5522847498307936;
    Subpath path{{cx + rx, cy}, {}, true};
    path.cubics.push_back({Point{cx + rx, cy + k * ry}, Point{cx + k * rx, cy + ry}, Point{cx, cy + ry}});
    path.cubics.push_back({Point{cx - k * rx, cy + ry}, Point{cx - rx, cy + k * ry}, Point{cx - rx, cy}});
    path.cubics.push_back({Point{cx - rx, cy - k * ry}, Point{cx - k * rx, cy - ry}, Point{cx, cy - ry}});
    path.cubics.push_back({Point{cx + k * rx, cy - ry}, Point{cx + rx, cy - k * ry}, Point{cx + rx, cy}});
    return path;
}

// The subpaths an element draws; empty for anything else.
std::vector<Subpath> shapeOf(const XMLNode& element) {
    const std::string_view name = element.localName();
    const auto number = [&](const char* attribute) { return length(element.attribute(attribute)).value_or(0.0); };
    if (name == "path")
        return parsePathData(element.attribute("d").value_or(""));
    if (name == "rect") {
        const double x = number("x"), y = number("y"), w = number("width"), h = number("height");
        if (w <= 0 || h <= 0)
            return {};
        return {polyline({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, true)};
    }
    if (name == "circle" || name == "ellipse") {
        const double rx = name == "circle" ? number("r") : number("rx");
        const double ry = name == "circle" ? rx : number("ry");
        if (rx <= 0 || ry <= 0)
            return {};
        return {ellipse(number("cx"), number("cy"), rx, ry)};
    }
    if (name == "line")
        return {polyline({{number("x1"), number("y1")}, {number("x2"), number("y2")}}, false)};
    if (name == "polyline" || name == "polygon") {
        const std::vector<Point> points = pointList(element.attribute("points"));
        if (points.size() < 2)
            return {};
        return {polyline(points, name == "polygon")};
    }
    return {};
}

// Whether a number survives the cast to the float a layer stores.
bool fitsFloat(double value) {
    return std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max();
}

// One layer from subpaths under `toCanvas` (user units to canvas pixels) on a canvas of `size`;
// nothing when a coordinate or the stroke width does not fit a float there, since one infinite
// number would make the whole stored drawing unreadable.
std::optional<QVBezierPath> layerOf(const std::vector<Subpath>& subpaths, const Affine& toCanvas, Point size,
                                    const Style& style, const std::string& name) {
    bool fits = true;
    const auto toLayer = [&](Point p) {
        const Point canvas = toCanvas.apply(p);
        const double x = canvas.x / size.x, y = canvas.y / size.y;
        fits = fits && fitsFloat(x) && fitsFloat(y);
        return QVFloat2{fits ? static_cast<float>(x) : 0.0f, fits ? static_cast<float>(y) : 0.0f};
    };
    std::vector<QVBezierPoint> points;
    std::vector<std::uint32_t> starts;
    bool allClosed = true;
    for (const Subpath& subpath : subpaths) {
        const std::size_t first = points.size();
        if (first > 0)
            starts.push_back(static_cast<std::uint32_t>(first));
        points.push_back({toLayer(subpath.start), {}, {}, kQVPointTypeCorner});
        for (const auto& [c1, c2, end] : subpath.cubics) {
            QVBezierPoint& from = points.back();
            const QVFloat2 at = toLayer(end);
            const QVFloat2 h1 = toLayer(c1), h2 = toLayer(c2);
            const bool straight = h1 == from.position && h2 == at;
            if (!straight) {
                from.outHandle = {h1.x - from.position.x, h1.y - from.position.y};
                from.type = kQVPointTypeSmooth;
            }
            points.push_back({at,
                              straight ? QVFloat2{} : QVFloat2{h2.x - at.x, h2.y - at.y},
                              {},
                              straight ? kQVPointTypeCorner : kQVPointTypeSmooth});
        }
        // A closed subpath ends on its start: that point is the start again, with the in-handle.
        if (subpath.closed && points.size() - first > 2 && points.back().position == points[first].position) {
            points[first].inHandle = points.back().inHandle;
            if (points.back().type == kQVPointTypeSmooth)
                points[first].type = kQVPointTypeSmooth;
            points.pop_back();
        }
        allClosed = allClosed && subpath.closed;
    }
    const double strokeWidth = style.strokeWidth * toCanvas.meanScale();
    if (!fits || (style.stroke.set && !fitsFloat(strokeWidth)))
        return std::nullopt;
    QVBezierPath layer;
    layer.name = name;
    layer.setBezierPoints(points, allClosed);
    layer.setContourStarts(starts);
    layer.fillEnabled = style.fill.set;
    if (style.fill.set) {
        layer.fillR = style.fill.rgb[0];
        layer.fillG = style.fill.rgb[1];
        layer.fillB = style.fill.rgb[2];
    }
    layer.strokeEnabled = style.stroke.set && style.strokeWidth > 0;
    if (style.stroke.set) {
        layer.strokeR = style.stroke.rgb[0];
        layer.strokeG = style.stroke.rgb[1];
        layer.strokeB = style.stroke.rgb[2];
        const auto width = static_cast<float>(strokeWidth);
        layer.strokeWidth = width;
        layer.endWidth = width;
    }
    layer.opacity = static_cast<float>(style.opacity);
    return layer;
}

void collect(const XMLNode& element, const Affine& toCanvas, const Style& inherited, Point size,
             std::vector<QVBezierPath>& layers) {
    static constexpr std::string_view kNotDrawn[] = {"defs",    "clipPath", "mask",           "symbol",
                                                     "style",   "title",    "desc",           "metadata",
                                                     "pattern", "marker",   "linearGradient", "radialGradient"};
    const std::string_view name = element.localName();
    if (std::find(std::begin(kNotDrawn), std::end(kNotDrawn), name) != std::end(kNotDrawn))
        return;
    const Affine transform = toCanvas * parseTransform(element.attribute("transform").value_or(""));
    const Style style = styleOf(element, inherited);
    if (name == "g" || name == "svg" || name == "a") {
        for (const XMLNode& child : element.elements())
            collect(child, transform, style, size, layers);
        return;
    }
    const std::vector<Subpath> subpaths = shapeOf(element);
    if (subpaths.empty())
        return;
    const std::string id = element.attribute("id").value_or("");
    if (std::optional<QVBezierPath> layer = layerOf(subpaths, transform, size, style, id)) {
        layers.push_back(std::move(*layer));
    } else {
        QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__,
                                     "SVG: a <%.*s> is left out: its coordinates are too large to draw",
                                     static_cast<int>(name.size()), name.data());
    }
}

}  // namespace

std::vector<QVBezierPath> QVSVGParser::pathsFromSVGString(std::string_view svg, double canvasWidth,
                                                          double canvasHeight) {
    if (svg.empty() || svg.size() > kMaxSizeBytes || !(canvasWidth > 0) || !(canvasHeight > 0))
        return {};
    try {
        const XMLDocument document = XMLDocument::parse(svg, kMaxSizeBytes);
        const std::optional<XMLNode> root = document.rootElement();
        if (!root || root->localName() != "svg")
            return {};
        // The document's user space, fitted into the canvas and centred.
        std::vector<double> box = numbers(root->attribute("viewBox").value_or(""));
        if (box.size() < 4 || box[2] <= 0 || box[3] <= 0) {
            box = {0, 0, length(root->attribute("width")).value_or(canvasWidth),
                   length(root->attribute("height")).value_or(canvasHeight)};
        }
        if (!(box[2] > 0) || !(box[3] > 0))
            return {};
        const double scale = std::min(canvasWidth / box[2], canvasHeight / box[3]);
        const Affine toCanvas{scale,
                              0,
                              0,
                              scale,
                              (canvasWidth - box[2] * scale) / 2 - box[0] * scale,
                              (canvasHeight - box[3] * scale) / 2 - box[1] * scale};
        std::vector<QVBezierPath> layers;
        const Style rootStyle = styleOf(*root, Style{});
        for (const XMLNode& child : root->elements()) {
            collect(child, toCanvas, rootStyle, {canvasWidth, canvasHeight}, layers);
        }
        return layers;
    } catch (const XMLError&) {
        return {};
    }
}

}  // namespace vantrel
