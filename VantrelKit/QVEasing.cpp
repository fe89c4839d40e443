#include "VantrelKit/QVEasing.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace vantrel {
namespace {

double clamp01(double value) {
    if (std::isnan(value)) {
        return 0.0;
    }
    return std::clamp(value, 0.0, 1.0);
}

// Intensity 0 bends the ease curves quadratically and 1 quartically; the default 0.5 is cubic.
double easePower(double intensity) { return 2.0 + 2.0 * clamp01(intensity); }

double bounceOut(double t) {
    constexpr double n = 7.5625;
    constexpr double d = 2.75;
    if (t < 1.0 / d) {
        return n * t * t;
    }
    if (t < 2.0 / d) {
        t -= 1.5 / d;
        return n * t * t + 0.75;
    }
    if (t < 2.5 / d) {
        t -= 2.25 / d;
        return n * t * t + 0.9375;
    }
    t -= 2.625 / d;
    return n * t * t + 0.984375;
}

// A smooth value noise in -1..1: random heights at whole numbers, eased between them.
double hash01(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return static_cast<double>(x) / 4294967295.0;
}

double valueNoise(double x, std::uint32_t seed) {
    const double cell = std::floor(x);
    const double f = x - cell;
    const auto index = static_cast<std::int64_t>(cell);
    const double a = hash01(static_cast<std::uint32_t>(index) * 0x9E3779B1U ^ seed) * 2.0 - 1.0;
    const double b = hash01(static_cast<std::uint32_t>(index + 1) * 0x9E3779B1U ^ seed) * 2.0 - 1.0;
    const double s = f * f * (3.0 - 2.0 * f);
    return a + (b - a) * s;
}

}  // namespace

double QVApplyEasing(int curve, double t, double intensity, double frequency) {
    t = clamp01(t);
    if (t <= 0.0) {
        return 0.0;
    }
    if (t >= 1.0) {
        return 1.0;
    }
    switch (curve) {
        case 1:
            return std::pow(t, easePower(intensity));
        case 2:
            return 1.0 - std::pow(1.0 - t, easePower(intensity));
        case 3: {
            const double p = easePower(intensity);
            return t < 0.5 ? 0.5 * std::pow(2.0 * t, p) : 1.0 - 0.5 * std::pow(2.0 - 2.0 * t, p);
        }
        case 4: {
            // An overshooting spring that settles on the target; the (1 - t) factor makes the end
            // exact whatever the number of swings.
            const double decay = 3.0 + 6.0 * clamp01(intensity);
            const double swings = 1.0 + 4.0 * clamp01(frequency);
            return 1.0 - std::exp(-decay * t) * (1.0 - t) * std::cos(2.0 * std::numbers::pi * swings * t);
        }
        case 5:
            return bounceOut(t);
        default:
            return t;
    }
}

std::string QVEasingCurveDisplayName(int curve) {
    static const std::array<const char*, kQVEasingCurveCount> names = {"Linear",      "Ease In", "Ease Out",
                                                                       "Ease In Out", "Elastic", "Bounce"};
    if (curve < 0 || curve >= kQVEasingCurveCount) {
        return {};
    }
    return names[static_cast<std::size_t>(curve)];
}

bool QVEasingCurveEasesIn(int curve) { return curve == 1 || curve == 3; }

bool QVEasingCurveEasesOut(int curve) { return curve == 2 || curve == 3; }

int QVEasingCurveEasing(bool in, bool out) { return in ? (out ? 3 : 1) : (out ? 2 : 0); }

double QVModulationOffset(int modulation, double position, double clipFraction, double cycles, std::uint32_t seed) {
    // The envelope keeps both ends of the hold on their keypose value.
    const double envelope = std::sin(std::numbers::pi * clamp01(position));
    const double x = clipFraction * std::max(cycles, 0.0);
    switch (modulation) {
        case 1:
            return envelope * valueNoise(x, seed);
        case 2:
            return envelope * std::sin(2.0 * std::numbers::pi * x);
        case 3:
            // Slow drift with a finer tremble on top, as a hand-held camera moves.
            return envelope * (0.7 * valueNoise(x * 0.35, seed) + 0.3 * valueNoise(x * 1.7, seed ^ 0x5bd1e995U));
        default:
            return 0.0;
    }
}

}  // namespace vantrel
