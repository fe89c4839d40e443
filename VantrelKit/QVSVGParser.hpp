#pragma once

#include <string_view>
#include <vector>

#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

// Reads the shapes of an SVG document into drawing layers, keeping what a layer can hold:
// - <path>, <rect> (with rounded corners), <circle>, <ellipse>, <line>, <polyline> and <polygon>,
//   through nested <g>, <a>, <switch>, nested <svg> viewports and <use> of shapes, groups, <symbol>
//   and <svg>, with their transforms;
// - fill and stroke paints in every CSS colour form or as linear and radial gradients (placed on
//   the layer's own gradient), their opacities and the element's, the fill rule (a non-zero fill
//   that the plug-in's even-odd fill would draw otherwise becomes the outline of what it covers),
//   stroke widths, caps, joins, miter limits of 1 and dashes (dotted for zero-length dashes);
// - presentation attributes, the document's <style> rules by type, class and ID, and "style"
//   declarations, inherited from enclosing elements; lengths with units and percentages of the
//   viewport;
// - display and visibility: hidden shapes come as hidden layers;
// - clip paths of fills, cut out of the fill's outline.
// The document's viewBox (else its width and height) is fitted into the canvas by its
// preserveAspectRatio (centred by default); layer coordinates are the canvas normalised to 0..1 (y
// down) and stroke widths are in canvas pixels. Each subpath becomes a contour; arcs and quadratic
// curves become cubics. A layer is named after its element's id; a shape whose fill and stroke
// differ in opacity or outline gives two layers, the fill's first. Shapes that paint nothing are
// left out. What a layer cannot hold is approximated (masks and filters are drawn without them,
// clip paths of strokes unclipped, some gradients and dashes placed nearly) or left out (text,
// pictures, pattern paints, markers), never drawn as black; one log line names them.
//
// Documents come from users and other programs: they are parsed by the XML layer (no entities, no
// network, bounded size and depth), a shape whose coordinates a layer's floats cannot hold is left
// out, and the layers, visits and <use> nesting a document can ask for are bounded. Anything
// unreadable gives no layers. Any thread.
struct QVSVGParser {
    // The layers in document order; empty for text that is not an SVG document or has no shapes.
    static std::vector<QVBezierPath> pathsFromSVGString(std::string_view svg, double canvasWidth, double canvasHeight);

    // SVG files beyond this size are not read.
    static constexpr std::size_t kMaxSizeBytes = 16u * 1024u * 1024u;
};

}  // namespace vantrel
