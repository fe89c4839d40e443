/*
 * Draws small icons for stroke and fill choices, one per choice value counted from 0. Each public
 * function hands a drawing routine and a count to a shared loop, which gives every value a fresh
 * canvas already set to the design grid. The routines branch on the value, so a new choice needs
 * both a branch and a higher count.
 */
#include "Skorra/Plugin/Core/SkorraStyleGlyphs.hpp"

#include <cmath>
#include <functional>

namespace vantrel {
namespace {

using Canvas = VectorCanvas;

// Draws one glyph: the design grid is 24 units at 0.75 point each, origin at the bottom left and y
// up, optionally scaled about the image's centre.
SkorraGlyphImage glyph(double pixelsPerPoint, double designScale, const std::function<void(Canvas&)>& draw) {
    const double scale = pixelsPerPoint > 0.0 ? pixelsPerPoint : 1.0;
    // Rounded to whole pixels: a scale of 2 gives 36, and 1.25 gives 22.5, which becomes 23.
    const auto side = static_cast<std::uint32_t>(std::lround(kSkorraGlyphPoints * scale));
    Canvas canvas(side, side);
    canvas.scale(scale, scale);
    const double centre = kSkorraGlyphPoints / 2.0;
    // Later calls act first on a drawn point, so the grid is flipped and sized before it is scaled
    // about the centre. At design scale 0.84, grid x = 2 becomes 1.5 points, then 9 - 7.5 * 0.84 =
    // 2.7.
    canvas.translate(centre, centre);
    canvas.scale(designScale, designScale);
    canvas.translate(-centre, -centre);
    canvas.translate(0.0, kSkorraGlyphPoints);
    canvas.scale(0.75, -0.75);
    canvas.setColor(0.0, 0.0, 0.0);
    draw(canvas);
    return {RGBAImage{side, side, canvas.rgba()}, true};
}

void capGlyph(Canvas& c, int cap) {
    // The bar with its cap on the right.
    c.moveTo(2, 4);
    if (cap == 1) {
        c.lineTo(13.805, 4);
        c.curveTo(18.331, 4, 22, 7.582, 22, 12);
        c.curveTo(22, 16.418, 18.331, 20, 13.805, 20);
    } else {
        // The square cap runs 8 units past the flat end at 14, half of the bar's height of 16.
        const double end = cap == 2 ? 22 : 14;
        c.lineTo(end, 4);
        c.lineTo(end, 20);
    }
    c.lineTo(2, 20);
    c.closePath();
    // The path's centre line, cut out of the bar up to the end point.
    c.moveTo(2, 11);
    c.lineTo(12.874, 11);
    c.curveTo(13.377, 11, 13.786, 11.450, 13.786, 12.004);
    c.curveTo(13.786, 12.558, 13.377, 13.008, 12.874, 13.008);
    c.lineTo(2, 13.008);
    c.closePath();
    // The slot lies inside the bar, so even-odd counting leaves it empty whichever way the two
    // outlines run.
    c.fill(Canvas::FillRule::evenOdd);
}

void joinGlyph(Canvas& c, int join) {
    c.moveTo(2, 22);
    // Only the outer corner at (2, 2) differs: rounded for 1, cut straight for 2, left sharp for
    // other values.
    if (join == 1) {
        c.lineTo(2, 8);
        c.curveTo(2, 4.686, 4.686, 2, 8, 2);
    } else if (join == 2) {
        c.lineTo(2, 8);
        c.lineTo(8, 2);
    } else {
        c.lineTo(2, 2);
    }
    c.lineTo(22, 2);
    c.lineTo(22, 7.055);
    c.lineTo(8, 7.055);
    c.curveTo(7.478, 7.055, 7.055, 7.478, 7.055, 8);
    c.lineTo(7.055, 22);
    c.closePath();
    // The narrower L inside the band's corner.
    c.moveTo(8.945, 8.945);
    c.lineTo(8.945, 22);
    c.lineTo(14, 22);
    c.lineTo(14, 14);
    c.lineTo(22, 14);
    c.lineTo(22, 8.945);
    c.closePath();
    // The two outlines do not overlap, so both are filled, with a clear gap from 7.055 to 8.945
    // between them.
    c.fill(Canvas::FillRule::evenOdd);
}

void markerGlyph(Canvas& c, int kind, bool isStart) {
    // Start and end positions mirror each other about x = 12, so each pair of points adds up to
    // 24.
    const double tip = isStart ? 3 : 21;
    const double base = isStart ? 10 : 14;
    const double bar = isStart ? 4 : 20;
    const double squareX = isStart ? 3 : 12;
    // The sample line; circle and square markers cover half of it, so only the other half shows.
    const bool half = kind == 2 || kind == 3;
    c.moveTo(half && isStart ? 12 : 3, 12);
    c.lineTo(half && !isStart ? 12 : 21, 12);
    c.stroke(2, Canvas::LineCap::round);
    switch (kind) {
    case 1:
        c.moveTo(base, 6);
        c.lineTo(tip, 12);
        c.lineTo(base, 18);
        c.closePath();
        c.fill();
        break;
    case 2:
        c.ellipse(squareX, 7.5, 9, 9);
        c.fill();
        break;
    case 3:
        c.rectangle(squareX, 7.5, 9, 9);
        c.fill();
        break;
    case 4:
        // The open head has its point at 4 or 20 because the round stroke of width 2 adds 1,
        // reaching 3 or 21 like the filled arrow.
        c.moveTo(base, 6);
        c.lineTo(bar, 12);
        c.lineTo(base, 18);
        c.stroke(2, Canvas::LineCap::round, Canvas::LineJoin::round);
        break;
    case 5:
        c.moveTo(bar, 6);
        c.lineTo(bar, 18);
        c.stroke(2, Canvas::LineCap::round);
        break;
    default:
        break;
    }
}

void fillStyleGlyph(Canvas& c, int style) {
    auto square = [&c] { c.roundedRectangle(5, 5, 14, 14, 2); };
    if (style == 0) {
        square();
        c.fill();
        return;
    }
    if (style == 4) {
        for (int i = 1; i <= 3; ++i) {
            // Dot centres fall at 8.5, 12 and 15.5; subtracting the radius of 1 gives each
            // ellipse's corner.
            for (int j = 1; j <= 3; ++j) c.ellipse(5 + 3.5 * j - 1, 5 + 3.5 * i - 1, 2, 2);
        }
        c.fill();
        return;
    }
    c.save();
    square();
    c.clip();
    if (style == 3) {
        c.moveTo(5, 10.5);
        // The last point is at x = 20, past the square's edge at 19, and the clip trims it.
        for (int k = 1; k <= 6; ++k) c.lineTo(5 + 2.5 * k, k % 2 == 1 ? 13.5 : 10.5);
        c.stroke(1.2);
    } else {
        const double step = style == 1 ? 4.5 : 5.0;
        // Offset -14 runs through the corner (5, 5) and offset 14 through (19, 19), so the lines
        // cover the whole square and the clip removes the rest.
        for (double o = -14; o <= 28 + 1e-9; o += step) {
            c.moveTo(5 + o, 19);
            c.lineTo(19 + o, 5);
            if (style == 2) {
                c.moveTo(5 + o, 5);
                c.lineTo(19 + o, 19);
            }
        }
        c.stroke(1);
    }
    c.restore();
}

template <typename Draw>
std::vector<SkorraGlyphImage> glyphs(int count, double pixelsPerPoint, double designScale, Draw draw) {
    std::vector<SkorraGlyphImage> out;
    for (int value = 0; value < count; ++value) {
        out.push_back(glyph(pixelsPerPoint, designScale, [&](Canvas& c) { draw(c, value); }));
    }
    return out;
}

}  // namespace

std::vector<SkorraGlyphImage> SkorraLineCapGlyphs(double pixelsPerPoint) {
    return glyphs(3, pixelsPerPoint, 1.0, capGlyph);
}

std::vector<SkorraGlyphImage> SkorraLineJoinGlyphs(double pixelsPerPoint) {
    return glyphs(3, pixelsPerPoint, 0.84, joinGlyph);
}

std::vector<SkorraGlyphImage> SkorraMarkerGlyphs(bool isStart, double pixelsPerPoint) {
    return glyphs(6, pixelsPerPoint, 1.0, [isStart](Canvas& c, int kind) { markerGlyph(c, kind, isStart); });
}

std::vector<SkorraGlyphImage> SkorraFillStyleGlyphs(double pixelsPerPoint) {
    return glyphs(5, pixelsPerPoint, 1.0, fillStyleGlyph);
}

}  // namespace vantrel
