/*
 * Constrains dragged handles in on-screen proportions and reads a monotonic clock in seconds.
 */
#include "Skorra/Plugin/Tools/SkorraPenSurface.hpp"

#include <chrono>
#include <cmath>
#include <numbers>

namespace vantrel {

std::optional<simd::float2> SkorraConstrainHandleDelta(std::uint64_t modifiers, simd::float2 delta, double aspect) {
    if (!std::isfinite(aspect)) return std::nullopt;
    const double a = aspect > 0 ? aspect : 1.0;
    // With aspect 2, a delta of (0.1, 0.15) compares as 0.2 against 0.15, so Shift keeps x
    // although y is larger in object space.
    double dx = a * delta.x;
    double dy = delta.y;
    if (modifiers & SkorraPenMods::shift) {
        // Shift wins over Command: the longer axis is kept, x on a tie.
        if (std::abs(dx) >= std::abs(dy)) {
            dy = 0;
        } else {
            dx = 0;
        }
    } else if (modifiers & SkorraPenMods::command) {
        constexpr double step = std::numbers::pi / 4;
        const double r = std::hypot(dx, dy);
        // The nearest multiple of 45 degrees; the length r is kept. At aspect 1, (3, 1) lies at
        // 18.4 degrees, so k is 0 and the result about (3.16, 0).
        const double k = std::round(std::atan2(dy, dx) / step);
        dx = r * std::cos(k * step);
        dy = r * std::sin(k * step);
    }
    const simd::float2 result{static_cast<float>(dx / a), static_cast<float>(dy)};
    if (!std::isfinite(result.x) || !std::isfinite(result.y)) return std::nullopt;
    return result;
}

double SkorraMediaTimeSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace vantrel
