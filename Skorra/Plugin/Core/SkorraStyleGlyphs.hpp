#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Graphics/VectorCanvas.hpp"

namespace vantrel {

// The icons of the stroke and fill choice lanes ("Line Cap", "Line Join", "Start Marker", "End
// Marker", "Fill Style"): one 18 x 18 point template image per choice value, in value order,
// drawn in black on transparency (the inspector tints template images for light, dark and
// selected states). `pixelsPerPoint` is the display's scale (2 for a double-density screen).
// Pure; any thread.

struct SkorraGlyphImage {
    RGBAImage image;
    bool isTemplate = true;
};

inline constexpr double kSkorraGlyphPoints = 18.0;

std::vector<SkorraGlyphImage> SkorraLineCapGlyphs(double pixelsPerPoint = 2.0);   // Butt, Round, Square
std::vector<SkorraGlyphImage> SkorraLineJoinGlyphs(double pixelsPerPoint = 2.0);  // Miter, Round, Bevel
// None, Arrow, Circle, Square, Arrowhead, Line; start glyphs draw the marker at the left end.
std::vector<SkorraGlyphImage> SkorraMarkerGlyphs(bool isStart, double pixelsPerPoint = 2.0);
// Solid, Hachure, Cross, Zigzag, Dots.
std::vector<SkorraGlyphImage> SkorraFillStyleGlyphs(double pixelsPerPoint = 2.0);

}  // namespace vantrel
