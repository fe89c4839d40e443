/*
 * Checks how a partly drawn stroke is resolved into a visible window, marker kinds, marker sizes
 * and the lengths hidden at either end. The tests share one straight line, 100 pixels long, so a
 * fraction of the path times 100 reads directly as pixels. Markers start from a full size of 20
 * pixels and shrink when the window leaves less room, while the circle also waits for the last
 * part of the drawing.
 */
#include "Skorra/Plugin/Geometry/SkorraStrokeDrawOn.hpp"

#include <gtest/gtest.h>

#include "Skorra/Plugin/Geometry/SkorraMarkers.hpp"

namespace vantrel {
namespace {

// A 100-pixel line on a 200-pixel image, stroke width 4, marker sizes 5 x the width (20 pixels).
QVBezierPath markedLine(std::uint8_t startKind, std::uint8_t endKind, float start, float end, float origin = 0.0f) {
    QVBezierPath layer;
    layer.setLinearPositions(std::vector<QVFloat2>{{0.25f, 0.5f}, {0.75f, 0.5f}}, false);
    layer.startMarker = startKind;
    layer.endMarker = endKind;
    layer.startMarkerSize = 5.0f;
    layer.endMarkerSize = 5.0f;
    layer.drawOnStart = start;
    layer.drawOnEnd = end;
    layer.drawOnOrigin = origin;
    return layer;
}

SkorraStrokeDrawOn resolve(const QVBezierPath& layer) {
    // The same path serves as both path arguments, and both stroke widths are 4, which with the
    // size factor 5 gives the 20-pixel markers.
    return SkorraResolveStrokeDrawOn(layer, layer, nullptr, 0.5, 4.0f, 4.0f, 1.0f, 200.0f, 200.0f);
}

TEST(SkorraStrokeDrawOn, WholeStrokeKeepsFullMarkers) {
    const SkorraStrokeDrawOn full = resolve(markedLine(kSkorraMarkerArrow, kSkorraMarkerCircle, 0.0f, 1.0f));
    EXPECT_FALSE(full.trimmed);
    EXPECT_FALSE(full.empty);
    EXPECT_EQ(full.startMarkerKind, kSkorraMarkerArrow);
    EXPECT_FLOAT_EQ(full.startMarkerSize, 20.0f);
    // The arrow pulls the stroke back by 0.88 of its size, 0.88 x 20 = 17.6, while the circle
    // needs no pullback.
    EXPECT_FLOAT_EQ(full.startPullback, 17.6f);
    EXPECT_FLOAT_EQ(full.endMarkerSize, 20.0f);
    EXPECT_FLOAT_EQ(full.endPullback, 0.0f);
}

TEST(SkorraStrokeDrawOn, CircleGrowsInOverTheLastFifteenPercent) {
    struct Case {
        const char* name;
        float drawOnEnd;
        std::uint8_t kind;
        float size;
        float end;
    };
    const Case cases[] = {
        {"not yet", 0.8f, kSkorraMarkerNone, 20.0f, 0.8f},
        {"at 0.85 still none", 0.85f, kSkorraMarkerNone, 20.0f, 0.85f},
        {"half way: half between the width and the full size, the end runs ahead to 1", 0.925f, kSkorraMarkerCircle,
         12.0f, 1.0f},
        {"nearly there", 0.99f, kSkorraMarkerCircle, 4.0f + 16.0f * (0.14f / 0.15f), 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Growth runs from 0.85 to 1 and goes from the stroke width to the full size. At 0.925 it
        // is half done: 4 + 16 x 0.5 = 12.
        const SkorraStrokeDrawOn r = resolve(markedLine(kSkorraMarkerNone, kSkorraMarkerCircle, 0.0f, c.drawOnEnd));
        EXPECT_TRUE(r.trimmed);
        EXPECT_EQ(r.endMarkerKind, c.kind);
        // Without a marker the size has no meaning, so the 20 in the first two rows is not
        // checked.
        if (c.kind != kSkorraMarkerNone) {
            EXPECT_NEAR(r.endMarkerSize, c.size, 1e-3f);
        }
        EXPECT_NEAR(r.end, c.end, 1e-5f);
    }
}

TEST(SkorraStrokeDrawOn, ArrowShrinksToAShortWindowAndKeepsItsPlace) {
    const SkorraStrokeDrawOn r = resolve(markedLine(kSkorraMarkerArrow, kSkorraMarkerArrow, 0.0f, 0.1f));
    // 10 pixels visible against an arrow of 20: half size.
    EXPECT_NEAR(r.endMarkerSize, 10.0f, 1e-4f);
    // The pullback follows the shrunken size: 0.88 x 10 = 8.8. The end stays at 0.1, whereas a
    // growing circle moves it to 1.
    EXPECT_NEAR(r.endPullback, 8.8f, 1e-4f);
    EXPECT_NEAR(r.endLength, 90.0f, 1e-3f) << "hidden after the window's end";
    EXPECT_NEAR(r.startLength, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(r.end, 0.1f);
}

TEST(SkorraStrokeDrawOn, OffsetWindowShrinksMarkersToTheirRoom) {
    // 30 % shown from 80 % on: it wraps, starting at 80 px and ending at 10 px.
    const SkorraStrokeDrawOn r = resolve(markedLine(kSkorraMarkerArrow, kSkorraMarkerCircle, 0.0f, 0.3f, 0.8f));
    EXPECT_TRUE(r.trimmed);
    EXPECT_NEAR(r.startLength, 80.0f, 1e-3f);
    // The end lies at 0.3 + 0.8 = 1.1, which wraps to 0.1 or 10 pixels, leaving 100 - 10 = 90
    // behind it.
    EXPECT_NEAR(r.endLength, 90.0f, 1e-3f);
    EXPECT_NEAR(r.startMarkerSize, 20.0f, 1e-3f) << "20 px of room behind the start";
    EXPECT_NEAR(r.endMarkerSize, 10.0f, 1e-3f) << "10 px of room before the end";

    // The window covers 0.002 of the line, or 0.2 pixels. That counts as empty, and both markers
    // are dropped with the stroke.
    const SkorraStrokeDrawOn empty = resolve(markedLine(kSkorraMarkerArrow, kSkorraMarkerCircle, 0.5f, 0.502f, 0.3f));
    EXPECT_TRUE(empty.empty);
    EXPECT_EQ(empty.startMarkerKind, kSkorraMarkerNone);
    EXPECT_EQ(empty.endMarkerKind, kSkorraMarkerNone);
}

}  // namespace
}  // namespace vantrel
