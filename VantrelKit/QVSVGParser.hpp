#pragma once

#include <string_view>
#include <vector>

#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

// Reads the shapes of an SVG document into drawing layers: <path>, <rect>, <circle>, <ellipse>,
// <line>, <polyline> and <polygon>, through nested <g> transforms, with their fill and stroke
// (colour, width) from attributes and "style" declarations, inherited from enclosing groups. The
// document's viewBox (else its width and height) is fitted into the canvas, centred, keeping its
// aspect; layer coordinates are the canvas normalised to 0..1 (y down) and stroke widths are in
// canvas pixels. Each subpath becomes a contour; arcs and quadratic curves become cubics. A layer
// is named after its element's id. Definitions (<defs>, <clipPath>, <mask>, <symbol>) draw nothing.
//
// Documents come from users and other programs: they are parsed by the XML layer (no entities, no
// network, bounded size and depth), and anything unreadable gives no layers. Any thread.
struct QVSVGParser {
    // The layers in document order; empty for text that is not an SVG document or has no shapes.
    static std::vector<QVBezierPath> pathsFromSVGString(std::string_view svg, double canvasWidth, double canvasHeight);

    // SVG files beyond this size are not read.
    static constexpr std::size_t kMaxSizeBytes = 16u * 1024u * 1024u;
};

}  // namespace vantrel
