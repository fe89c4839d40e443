#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Lumeth/Plugin/Grading/LumethPuckMapping.hpp"

namespace vantrel {


// One handle on a colour surface. The panel makes them; a drag moves the dragged one in place.
struct LumethSurfacePuck {
    std::string name;
    std::string iconSymbol;  // symbol drawn inside the puck; empty for none
    std::string textGlyph;   // drawn when there is no icon; at most its first two characters
    double trackRadius = 0;  // 0: free; above 0: runs on that circle and only its angle matters
    LumethPuckPoint position;
};
using LumethSurfacePucks = std::vector<std::shared_ptr<LumethSurfacePuck>>;

// Where the surface lies in a view of `width` × `height` points (y down) with axis labels of the
// given sizes (none when a side has no pair of labels): the circle square, its centre, the ring's
// inner radius (where the clouds and the cast end) and the pucks' travel radius.
struct LumethSurfaceGeometry {
    double left = 0, top = 0, diameter = 0;
    double centreX = 0, centreY = 0;
    double ringInnerRadius = 0;  // R = d/2 - 7
    double travelRadius = 0;     // T = d/2 - 13
};
LumethSurfaceGeometry LumethSurfaceGeometryFor(double width, double height, double horizontalInset,
                                               double verticalInset);

// A view point (y down) as a normalised surface point, clamped to the rim; (0, 0) without travel.
LumethPuckPoint LumethSurfaceNormalised(const LumethSurfaceGeometry& geometry, double viewX, double viewY);

// Where a puck is drawn: off-axis components dropped, a track puck on its circle at its angle, a free
// puck beyond the rim pulled onto it and pinned.
struct LumethDrawnPuck {
    LumethPuckPoint position;
    bool pinned = false;
};
LumethDrawnPuck LumethSurfaceDrawnPosition(const LumethSurfacePuck& puck, bool xAxisLive, bool yAxisLive);

// The puck a press at `press` takes: the nearest within 12 points (the later one on a tie), else the
// active puck when valid, else 0; `grabbed` tells whether one was hit.
std::size_t LumethSurfacePuckIndexForPress(const LumethSurfacePucks& pucks, std::size_t activePuck,
                                           LumethPuckPoint press, double travelRadius, bool xAxisLive,
                                           bool yAxisLive, bool& grabbed);

// Drawing radius of a puck: 9 points with an icon or a glyph, else 6.
double LumethSurfacePuckRadius(const LumethSurfacePuck& puck);

// The most chromatic in-gamut sRGB colour of an OKLab hue (degrees) at that hue's smoothed gamut-edge
// lightness, encoded, channels 0 to 1. The lightness table is built once per process. Any thread.
std::array<double, 3> LumethHueEdgeColour(double hueDegrees);

// The largest count outside radius bin 0 of a chroma histogram laid out angle × radius.
double LumethChromaPeak(const std::vector<double>& bins, std::size_t radiusBins);

}  // namespace vantrel
