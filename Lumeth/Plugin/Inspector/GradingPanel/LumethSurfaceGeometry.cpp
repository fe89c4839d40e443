/*
 * Holds the arithmetic behind the circular surface, free of any widget state: layout, conversion
 * between view and normalised points, puck hit testing, and hue ring colours. The layout yields
 * the travel radius, by which the other steps scale; it can be zero or negative in a tiny view, so
 * code dividing by it has to guard against that. Hue colours come from a lightness table built
 * once on first use, followed by a search for the strongest chroma that still fits the gamut.
 */
#include "Lumeth/Plugin/Inspector/GradingPanel/LumethSurfaceGeometry.hpp"

#include "Lumeth/Plugin/Grading/LumethGradingColor.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace vantrel {

namespace {

// Must match the ring width in LumethSurfaceCircleView.cpp, which paints the ring.
constexpr double kRingWidth = 7;
// Equals the radius of a plain puck, so at full travel it just touches the ring; a puck with an
// icon or glyph, radius 9, overlaps it by 3.
constexpr double kPuckMargin = 6;
constexpr double kLeastInset = 8;
constexpr double kComfortableDiameter = 140;
constexpr double kHitRadiusPoints = 12;

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

// fmod keeps the sign, so -30 needs the added 360 to become 330. A tiny negative input can round
// to exactly 360, which is why the users of the result take a remainder again before indexing.
double wrappedDegrees(double degrees) {
    double wrapped = std::fmod(degrees, 360);
    return wrapped < 0 ? wrapped + 360 : wrapped;
}

using OKLab = LumethOKLab;

double hueOf(const OKLab& lab) { return wrappedDegrees(std::atan2(lab.b, lab.a) * 180 / std::numbers::pi); }

// The fully saturated, full-value colour of an HSV hue, in OKLab.
OKLab saturatedColour(double hsvHue) {
    // Hue 90 gives h = 1.5 and x = 0.5, which is case 1: (0.5, 1, 0).
    const double h = wrappedDegrees(hsvHue) / 60;
    const double x = 1 - std::abs(std::fmod(h, 2) - 1);
    std::array<double, 3> rgb{};
    switch (int(h) % 6) {
    case 0: rgb = {1, x, 0}; break;
    case 1: rgb = {x, 1, 0}; break;
    case 2: rgb = {0, 1, x}; break;
    case 3: rgb = {0, x, 1}; break;
    case 4: rgb = {x, 0, 1}; break;
    default: rgb = {1, 0, x}; break;
    }
    // The HSV components are sRGB encoded values, so they are decoded to linear light before the
    // conversion.
    return LumethLinearToOKLab({LumethSRGBDecode(rgb[0]), LumethSRGBDecode(rgb[1]), LumethSRGBDecode(rgb[2])});
}

// Per whole OKLab hue, the lightness of the most chromatic saturated colour, smoothed over ±30°.
const std::array<double, 360>& lightnessTable() {
    // A function-local static is initialised once, even with several threads calling; the first
    // caller pays for the whole search.
    static const std::array<double, 360> table = [] {
        const double redHue = hueOf(LumethLinearToOKLab({1, 0, 0}));
        std::array<double, 360> raw{};
        for (int hue = 0; hue < 360; ++hue) {
            // Bisection needs hues that rise steadily with the HSV hue, so they are counted upward
            // from red, where HSV starts. With redHue at 29, hue 100 gives d = -71 and target 100,
            // while hue 10 gives d = 19 and target 370. Hues found below redHue are lifted by 360
            // to match.
            const double d = std::fmod(redHue - hue + 540, 360) - 180;
            const double target = d <= 0 ? redHue - d : redHue + 360 - d;
            double low = 0, high = 360, middle = 180;
            for (int step = 0; step < 40; ++step) {
                middle = (low + high) / 2;
                double found = hueOf(saturatedColour(middle));
                if (found < redHue) found += 360;
                if (std::abs(found - target) <= 0.02) break;
                if (found < target) {
                    low = middle;
                } else {
                    high = middle;
                }
            }
            OKLab best = saturatedColour(middle);
            double bestChroma = std::hypot(best.a, best.b);
            // The bisection yields one match, but neighbouring HSV hues can share nearly the same
            // OKLab hue. This scan keeps the one with the most chroma among those within 0.06
            // degrees.
            for (double x = middle - 16; x <= middle + 16; x += 0.5) {
                const OKLab candidate = saturatedColour(x);
                const double offset = std::fmod(hueOf(candidate) - hue + 540, 360) - 180;
                const double chroma = std::hypot(candidate.a, candidate.b);
                if (std::abs(offset) <= 0.06 && chroma > bestChroma) {
                    best = candidate;
                    bestChroma = chroma;
                }
            }
            raw[hue] = best.L;
        }
        std::array<double, 360> smoothed{};
        for (int hue = 0; hue < 360; ++hue) {
            double sum = 0;
            // Adding 360 keeps the index from going negative: hue 0 with k = -30 reads entry 330.
            for (int k = -30; k <= 30; ++k) sum += raw[(hue + k + 360) % 360];
            smoothed[hue] = sum / 61;
        }
        return smoothed;
    }();
    return table;
}

// The small tolerance accepts colours that leave the 0 to 1 range through rounding alone.
bool inGamut(const std::array<double, 3>& linear) {
    return std::all_of(linear.begin(), linear.end(), [](double c) { return c >= -1e-9 && c <= 1.000000001; });
}

}  // namespace

LumethSurfaceGeometry LumethSurfaceGeometryFor(double width, double height, double horizontalInset,
                                               double verticalInset) {
    const double left = std::max(horizontalInset, kLeastInset);
    const double top = std::max(verticalInset, kLeastInset);
    const double available = std::min(width - 2 * left, height - 2 * top);
    // Labels give way before the circle drops below 140. A 200 by 160 view with insets 40 and 20
    // leaves 120, yet the diameter becomes 140. The floor of 10 covers a view with almost no size.
    const double diameter = std::max({available, std::min({width, height, kComfortableDiameter}), 10.0});
    LumethSurfaceGeometry geometry;
    geometry.diameter = diameter;
    geometry.left = (width - diameter) / 2;
    geometry.top = (height - diameter) / 2;
    geometry.centreX = width / 2;
    geometry.centreY = height / 2;
    geometry.ringInnerRadius = diameter / 2 - kRingWidth;
    geometry.travelRadius = diameter / 2 - kRingWidth - kPuckMargin;
    return geometry;
}

LumethPuckPoint LumethSurfaceNormalised(const LumethSurfaceGeometry& geometry, double viewX, double viewY) {
    const double travel = geometry.travelRadius;
    // A view too small for any travel, with a diameter of 26 or less, maps every point to the
    // centre instead of dividing by zero.
    if (travel <= 0) return {};
    LumethPuckPoint point{(viewX - geometry.centreX) / travel, (geometry.centreY - viewY) / travel};
    const double length = std::hypot(point.x, point.y);
    // Points beyond the travel radius, such as a press on the ring itself, land on the rim in the
    // same direction.
    if (length > 1) point = {point.x / length, point.y / length};
    return point;
}

LumethDrawnPuck LumethSurfaceDrawnPosition(const LumethSurfacePuck& puck, bool xAxisLive, bool yAxisLive) {
    // The dead axis is dropped before the length is measured, so (0.5, 2) with y dead is drawn at
    // (0.5, 0) and does not count as pinned.
    const LumethPuckPoint position{xAxisLive ? puck.position.x : 0, yAxisLive ? puck.position.y : 0};
    const double length = std::hypot(position.x, position.y);
    if (puck.trackRadius > 0) {
        const double angle = length > 1e-9 ? std::atan2(position.y, position.x) : 0;
        return {{puck.trackRadius * std::cos(angle), puck.trackRadius * std::sin(angle)}, false};
    }
    // The slack of 0.0001 keeps a puck dragged to the rim, whose length may round to just over 1,
    // from showing as pinned.
    if (length > 1.0001) return {{position.x / length, position.y / length}, true};
    return {position, false};
}

// Returns the closest puck within reach, or the active one with grabbed false. The list must not
// be empty if the caller is to use the index.
std::size_t LumethSurfacePuckIndexForPress(const LumethSurfacePucks& pucks, std::size_t activePuck,
                                           LumethPuckPoint press, double travelRadius, bool xAxisLive,
                                           bool yAxisLive, bool& grabbed) {
    std::size_t index = activePuck < pucks.size() ? activePuck : 0;
    grabbed = false;
    // Turns the reach from view points into normalised units: a travel radius of 60 gives 0.2. The
    // floor of 1 avoids dividing by zero or a negative radius.
    double best = kHitRadiusPoints / std::max(travelRadius, 1.0);
    for (std::size_t i = 0; i < pucks.size(); ++i) {
        const auto drawn = LumethSurfaceDrawnPosition(*pucks[i], xAxisLive, yAxisLive).position;
        const double distance = std::hypot(drawn.x - press.x, drawn.y - press.y);
        // A tie goes to the later puck, which is the one painted on top.
        if (distance <= best) {
            best = distance;
            index = i;
            grabbed = true;
        }
    }
    return index;
}

double LumethSurfacePuckRadius(const LumethSurfacePuck& puck) {
    return !puck.iconSymbol.empty() || !puck.textGlyph.empty() ? 9 : 6;
}

std::array<double, 3> LumethHueEdgeColour(double hueDegrees) {
    const auto& table = lightnessTable();
    const double hue = wrappedDegrees(hueDegrees);
    // The remainders wrap both ends: hue 359.5 blends entries 359 and 0 equally, and a hue rounded
    // up to 360 reads entry 0.
    const int below = int(hue) % 360;
    const double weight = hue - std::floor(hue);
    const double lightness = table[below] + (table[(below + 1) % 360] - table[below]) * weight;
    const double cosHue = std::cos(radians(hue));
    const double sinHue = std::sin(radians(hue));
    double low = 0, high = 0.4;
    for (int step = 0; step < 48; ++step) {
        const double middle = (low + high) / 2;
        // Halves the chroma range 48 times. low moves only to values that passed the gamut test,
        // so the final colour uses low rather than middle.
        if (inGamut(LumethOKLabToLinear({lightness, middle * cosHue, middle * sinHue}))) {
            low = middle;
        } else {
            high = middle;
        }
    }
    const auto linear = LumethOKLabToLinear({lightness, low * cosHue, low * sinHue});
    return {LumethSRGBEncode(linear[0]), LumethSRGBEncode(linear[1]), LumethSRGBEncode(linear[2])};
}

double LumethChromaPeak(const std::vector<double>& bins, std::size_t radiusBins) {
    double peak = 0;
    if (radiusBins == 0) return peak;
    for (std::size_t i = 0; i < bins.size(); ++i) {
        // Bins are stored angle by angle, so with 4 radius bins the indices 0, 4, 8 and so on are
        // the innermost ones. They are left out because the cloud does not paint them.
        if (i % radiusBins != 0) peak = std::max(peak, bins[i]);
    }
    return peak;
}

}  // namespace vantrel
