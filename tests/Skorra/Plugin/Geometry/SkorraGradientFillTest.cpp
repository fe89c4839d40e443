/*
 * Checks the gradient that is laid over a shape: first the box it spans, then the coordinate from
 * 0 to 1 written to each vertex. The box comes from the path's bounds, grown by half the stroke
 * width and stretched by extra vertices, and it supplies the centre, the span and the half length
 * along the gradient direction. Those values must be computed before the coordinates can be
 * applied.
 */
#include "Skorra/Plugin/Geometry/SkorraGradientFill.hpp"

#include <gtest/gtest.h>

#include <numbers>

namespace vantrel {
namespace {

QVColorRecord gradientColour(std::int32_t kind, float angle) {
    QVColorRecord colour;
    colour.mode = 1;
    colour.gradientKind = kind;
    colour.gradientAngle = angle;
    return colour;
}

// A 200 x 100 pixel rectangle around the centre of a 400 x 400 image.
QVBezierPath rectangle() {
    QVBezierPath path;
    path.setLinearPositions(std::vector<QVFloat2>{{0.25f, 0.375f}, {0.75f, 0.375f}, {0.75f, 0.625f}, {0.25f, 0.625f}},
                            true);
    return path;
}

TEST(SkorraGradientFill, BoxGrowsByHalfTheThickerStrokeEnd) {
    // The start width of 10 beats the end width of 4, so the box grows by 5 on each side to 210 x
    // 110. The span is the longer side.
    const SkorraGradientFill g =
        SkorraComputeGradientFill(rectangle(), {}, 400, 400, 10.0f, 4.0f, 1.0f, gradientColour(1, 0.0f));
    EXPECT_FLOAT_EQ(g.halfLength, 55.0f) << "100 high plus 5 on each side, halved";
    EXPECT_FLOAT_EQ(g.span, 210.0f);
    EXPECT_FLOAT_EQ(g.centre.x, 0.0f);
    EXPECT_FLOAT_EQ(g.centre.y, 0.0f);
    EXPECT_EQ(g.type, 1);

    // A NaN end width counts the start width; the scale multiplies the widths.
    const SkorraGradientFill scaled =
        SkorraComputeGradientFill(rectangle(), {}, 400, 400, 10.0f, NAN, 2.0f, gradientColour(1, 0.0f));
    // The width of 10 is doubled to 20, which adds 10 on each side: (100 + 20) / 2 = 60.
    EXPECT_FLOAT_EQ(scaled.halfLength, 60.0f);

    // Extra vertices (markers) stretch the box.
    const SkorraStrokeVertex marker{0.0f, 200.0f, 0.0f, 1.0f};
    const SkorraGradientFill stretched = SkorraComputeGradientFill(rectangle(), std::span(&marker, 1), 400, 400, 10.0f,
                                                                   10.0f, 1.0f, gradientColour(1, 0.0f));
    // The box now runs from -55, the edge grown by the stroke, to the marker at 200; the marker
    // itself gets no stroke margin.
    EXPECT_FLOAT_EQ(stretched.halfLength, (200.0f + 55.0f) / 2.0f);
}

TEST(SkorraGradientFill, CoordinatesRunAlongTheAngle) {
    const QVBezierPath box = rectangle();
    struct Case {
        const char* name;
        std::int32_t kind;
        float angle;
        simd::float2 position;
        float expected;
    };
    const float quarter = std::numbers::pi_v<float> / 2.0f;
    // Kind 1 is linear and the other kinds listed act as radial. With the 210 x 110 box, a linear
    // position 52.5 along +x gives 0.5 + 52.5 / 210 = 0.75, while a radial distance of 52.5 gives
    // 52.5 / 105 = 0.5.
    const Case cases[] = {
        {"linear, centre", 1, 0.0f, {0, 0}, 0.5f},
        {"angle 0 runs along +y: bottom edge", 1, 0.0f, {0, 55}, 1.0f},
        {"angle 0: top edge", 1, 0.0f, {80, -55}, 0.0f},
        {"angle pi/2 runs along +x", 1, quarter, {52.5f, 0}, 0.75f},
        {"beyond the box is clamped", 1, quarter, {-900, 0}, 0.0f},
        {"radial, centre", 2, 0.0f, {0, 0}, 0.0f},
        {"radial, a quarter span away", 0, 0.0f, {0, 52.5f}, 0.5f},
        {"radial, half the span away or farther", 7, 0.0f, {105, 0}, 1.0f},
        {"radial, far", 7, 0.0f, {500, 500}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SkorraGradientFill g =
            SkorraComputeGradientFill(box, {}, 400, 400, 10, 10, 1, gradientColour(c.kind, c.angle));
        std::array<SkorraStrokeVertex, 1> vertex{{{c.position.x, c.position.y, -3.0f, 1.0f}}};
        SkorraApplyGradientFill(vertex, g);
        EXPECT_NEAR(vertex[0].gradient, c.expected, 1e-5f);
    }
}

TEST(SkorraGradientFill, DegenerateBoxesAreOnePixel) {
    // A path without points still gets a box one pixel wide at the origin, which keeps later
    // divisions by the span away from zero.
    const SkorraGradientFill none =
        SkorraComputeGradientFill(QVBezierPath(), {}, 400, 400, 0, 0, 1, gradientColour(1, 0));
    EXPECT_FLOAT_EQ(none.centre.x, 0.0f);
    EXPECT_FLOAT_EQ(none.centre.y, 0.0f);
    EXPECT_FLOAT_EQ(none.span, 1.0f);
    EXPECT_FLOAT_EQ(none.halfLength, 0.5f);

    QVBezierPath dot;
    dot.setLinearPositions(std::vector<QVFloat2>{{0.75f, 0.75f}}, false);
    const SkorraGradientFill single = SkorraComputeGradientFill(dot, {}, 400, 400, 0, 0, 1, gradientColour(1, 0));
    // The centre follows the single point, 0.75 x 400 - 200 = 100, although its box has no size of
    // its own.
    EXPECT_FLOAT_EQ(single.centre.x, 100.0f);
    EXPECT_FLOAT_EQ(single.span, 1.0f);
}

}  // namespace
}  // namespace vantrel
