/*
 * Runs two free functions, the modifier conversion and the handle constraint, over tables of
 * cases. No pen, surface or state is shared, so a row can be added or moved freely, and
 * SCOPED_TRACE puts its name in a failure.
 */
#include "Skorra/Plugin/Tools/SkorraPenSurface.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(SkorraPenSurface, ConvertsHostModifiersToPenModifiers) {
    struct Case {
        const char* name;
        std::uint64_t host;
        std::uint64_t pen;
    };
    // Each host bit has a row of its own, and the last two rows check that bits combine: 5 is 1 +
    // 4, so it must give shift and option together.
    const Case cases[] = {
        {"none", 0, 0},
        {"shift", 1, SkorraPenMods::shift},
        {"control", 2, SkorraPenMods::control},
        {"option", 4, SkorraPenMods::option},
        {"command", 8, SkorraPenMods::command},
        {"all", 15, 15},
        {"shift and option", 5, SkorraPenMods::shift | SkorraPenMods::option},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SkorraPenModsFromFxModifiers(c.host), c.pen);
    }
}

TEST(SkorraConstrainHandleDelta, LocksAxisOrSnapsDirectionOnScreen) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::uint64_t mods;
        simd::float2 delta;
        double aspect;
        std::optional<simd::float2> expected;
    };
    // In the command row, 0.1 by 0.17 at aspect 2 is 0.2 by 0.17 on screen, about 0.2625 long.
    // Turned to the diagonal with that length kept, it is about 0.1856 each way, and x is halved
    // again to 0.0928 for the stored delta.
    const Case cases[] = {
        {"free", 0, {0.1f, 0.2f}, 2, simd::float2{0.1f, 0.2f}},
        // On a 2:1 area 0.1 across is 0.2 on screen: x is the longer axis.
        {"shift keeps the longer screen axis", SkorraPenMods::shift, {0.1f, 0.15f}, 2, simd::float2{0.1f, 0}},
        {"shift keeps x on a tie", SkorraPenMods::shift, {0.1f, 0.2f}, 2, simd::float2{0.1f, 0}},
        {"shift keeps y", SkorraPenMods::shift, {0.05f, 0.2f}, 2, simd::float2{0, 0.2f}},
        {"command snaps to 45 degrees on screen", SkorraPenMods::command, {0.1f, 0.17f}, 2,
         simd::float2{static_cast<float>(std::hypot(0.2, 0.17) / std::sqrt(2.0) / 2),
                      static_cast<float>(std::hypot(0.2, 0.17) / std::sqrt(2.0))}},
        {"shift wins over command", SkorraPenMods::shift | SkorraPenMods::command, {0.1f, 0.17f}, 2,
         simd::float2{0.1f, 0}},
        {"aspect of zero counts as one", SkorraPenMods::shift, {0.1f, 0.15f}, 0, simd::float2{0, 0.15f}},
        {"aspect that is not a number writes nothing", 0, {0.1f, 0.2f}, nan, std::nullopt},
        {"infinite aspect writes nothing", SkorraPenMods::command, {0.1f, 0.2f},
         std::numeric_limits<double>::infinity(), std::nullopt},
        {"delta that is not a number writes nothing", 0, {static_cast<float>(nan), 0}, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = SkorraConstrainHandleDelta(c.mods, c.delta, c.aspect);
        // This must be an ASSERT: the lines below dereference both optionals, and after it they
        // are either both set or both empty.
        ASSERT_EQ(result.has_value(), c.expected.has_value());
        if (!result) continue;
        EXPECT_NEAR(result->x, c.expected->x, 1e-6f);
        EXPECT_NEAR(result->y, c.expected->y, 1e-6f);
    }
}

}  // namespace
}  // namespace vantrel
