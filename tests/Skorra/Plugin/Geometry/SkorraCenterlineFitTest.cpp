/*
 * Checks the fitting of cubic curves to chains of pixel positions, from chains too short to fit up
 * to lines, arcs and corners. The chains are built in pixels of a 512 x 512 raster and turned into
 * fractions by layerPoint; results are scaled back by kRaster before being measured. Fitted points
 * are records with a position and two handles, and each neighbouring pair of records makes one
 * cubic.
 */
#include "Skorra/Plugin/Geometry/SkorraCenterlineFit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace vantrel {
namespace {

constexpr int kRaster = 512;

QVFloat2 layerPoint(double xPixels, double yPixels) {
    return {static_cast<float>(xPixels / kRaster), static_cast<float>(yPixels / kRaster)};
}

// The point at t on the cubic from record a to record b, in raster pixels.
std::pair<double, double> curvePixel(const QVBezierPoint& a, const QVBezierPoint& b, double t) {
    const double s = 1.0 - t;
    const auto axis = [&](float p0, float h0, float p3, float h3) {
        // Handles are offsets from their own point, so they are added to the position to get the
        // inner control points.
        const double p1 = p0 + h0, p2 = p3 + h3;
        return (s * s * s * p0 + 3 * s * s * t * p1 + 3 * s * t * t * p2 + t * t * t * p3) * kRaster;
    };
    return {axis(a.position.x, a.outHandle.x, b.position.x, b.inHandle.x),
            axis(a.position.y, a.outHandle.y, b.position.y, b.inHandle.y)};
}

TEST(SkorraCenterlineFit, ShortChains) {
    EXPECT_FALSE(CenterlineFitChain({}, kRaster, kRaster, 4.0, kCenterlineAttemptPresets[0]));
    const std::vector<QVFloat2> one{layerPoint(1, 1)};
    EXPECT_FALSE(CenterlineFitChain(one, kRaster, kRaster, 4.0, kCenterlineAttemptPresets[0]));

    const std::vector<QVFloat2> two{layerPoint(1, 1), layerPoint(2, 2)};
    const auto fitted = CenterlineFitChain(two, kRaster, kRaster, 4.0, kCenterlineAttemptPresets[0]);
    ASSERT_TRUE(fitted);
    ASSERT_EQ(fitted->size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // The positions must come back exactly as given, with zero handles and corner points.
        EXPECT_EQ((*fitted)[i], (QVBezierPoint{two[i], {}, {}, kQVPointTypeCorner})) << "a straight two-point path";
    }
}

TEST(SkorraCenterlineFit, AStraightRunBecomesOneCubicWithHandlesAtThirds) {
    std::vector<QVFloat2> chain;
    // 61 points span 60 pixels, so a third is 20. The in handle points back towards the start and
    // is therefore negative.
    for (int i = 0; i <= 60; ++i)
        chain.push_back(layerPoint(100 + i, 200));
    const auto fitted = CenterlineFitChain(chain, kRaster, kRaster, 6.0, kCenterlineAttemptPresets[0]);
    ASSERT_TRUE(fitted);
    ASSERT_EQ(fitted->size(), 2u);
    EXPECT_EQ((*fitted)[0].type, kQVPointTypeSmooth);
    EXPECT_NEAR((*fitted)[0].outHandle.x * kRaster, 20.0, 1e-3);
    EXPECT_NEAR((*fitted)[1].inHandle.x * kRaster, -20.0, 1e-3);
    EXPECT_EQ((*fitted)[1].outHandle, (QVFloat2{}));
}

TEST(SkorraCenterlineFit, CurvesFollowAnArcWithinTheirToleranceForEveryPreset) {
    // Three quarters of a circle of radius 120 pixels, one point per pixel step.
    const double cx = 256, cy = 256, radius = 120, thickness = 10.0;
    std::vector<QVFloat2> chain;
    // 1.5 * pi * 120 is about 565.5, cut to 565 steps of roughly one pixel.
    const int steps = static_cast<int>(1.5 * std::numbers::pi * radius);
    for (int i = 0; i <= steps; ++i) {
        const double a = 1.5 * std::numbers::pi * i / steps;
        // Rounding moves a point by up to half a pixel on each axis, about 0.71 in all; the extra
        // 1.0 in the tolerance below covers this.
        chain.push_back(layerPoint(std::round(cx + radius * std::cos(a)), std::round(cy + radius * std::sin(a))));
    }
    for (const CenterlinePreset& preset : kCenterlineAttemptPresets) {
        SCOPED_TRACE(preset.fit);
        const auto fitted = CenterlineFitChain(chain, kRaster, kRaster, thickness, preset);
        ASSERT_TRUE(fitted);
        EXPECT_LT(fitted->size(), 12u) << "a few cubics, not a polyline";
        // The allowed error grows with the thickness but does not fall below 1.2 pixels: at a
        // thickness of 10, a fit of 0.1 would give 1.0, be raised to 1.2 and end as 2.2.
        const double tolerance = std::max(preset.fit * thickness, 1.2) + 1.0;  // plus the pixel rounding
        for (std::size_t k = 0; k + 1 < fitted->size(); ++k) {
            // 0.125 is exact in binary, so t reaches 1.0 without rounding error and both ends of
            // the cubic are among the nine samples.
            for (double t = 0.0; t <= 1.0; t += 0.125) {
                const auto [x, y] = curvePixel((*fitted)[k], (*fitted)[k + 1], t);
                EXPECT_NEAR(std::hypot(x - cx, y - cy), radius, tolerance);
            }
        }
    }
}

TEST(SkorraCenterlineFit, ASharpTurnKeepsAPointOnTheCorner) {
    std::vector<QVFloat2> chain;
    for (int i = 0; i <= 50; ++i)
        chain.push_back(layerPoint(100 + i, 100));
    // Starts at 1 because the first run already ended on the corner at (150, 100), which would
    // otherwise be in the chain twice.
    for (int i = 1; i <= 50; ++i)
        chain.push_back(layerPoint(150, 100 + i));
    for (const CenterlinePreset& preset : kCenterlineAttemptPresets) {
        SCOPED_TRACE(preset.cornerCosine);
        const auto fitted = CenterlineFitChain(chain, kRaster, kRaster, 6.0, preset);
        ASSERT_TRUE(fitted);
        // Three points are the two ends and the corner. Its position is compared exactly, so the
        // fit must split there and keep the input point instead of rounding the turn off.
        ASSERT_EQ(fitted->size(), 3u) << "two straight cubics";
        EXPECT_EQ((*fitted)[1].position, layerPoint(150, 100));
    }
}

}  // namespace
}  // namespace vantrel
