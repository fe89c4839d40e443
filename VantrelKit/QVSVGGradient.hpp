#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/XML/XMLDocument.hpp"
#include "VantrelKit/QVCSSColor.hpp"
#include "VantrelKit/QVSVGGeometry.hpp"
#include "VantrelKit/QVSVGStyle.hpp"

namespace vantrel {

// SVG gradients as a drawing layer holds them. A layer's gradient runs across the box of its
// points: a linear one along an angle from one side of the box to the other, a radial one out from
// the box's centre to half its larger side, through stops of colour (kit colour lanes, see
// QVColorLanes). An SVG gradient is placed where its vector or circle lies, so its stops are moved
// along the layer's gradient to land where the document puts them. What the layer cannot hold is
// approximated and said: a radial gradient off the box's centre, stretched or with a focal point,
// spread by reflecting or repeating, and stop opacities that differ. Pure; any thread.

struct QVSVGGradientStop {
    double offset = 0.0;  // 0..1, never below the stop before
    QVCSSColor color;     // alpha is the stop's colour alpha times its stop-opacity
};

struct QVSVGGradient {
    bool radial = false;
    bool userSpaceUnits = false;  // else the element's bounding box
    QVSVGAffine transform;        // gradientTransform
    // Linear: the vector; radial: centre, radius and focal point. In bounding-box fractions or
    // user units.
    double x1 = 0, y1 = 0, x2 = 1, y2 = 0;
    double cx = 0.5, cy = 0.5, r = 0.5, fx = 0.5, fy = 0.5;
    bool padded = true;  // spreadMethod pad
    std::vector<QVSVGGradientStop> stops;
};

// The gradient element with the ID, its attributes and stops completed through its "href" chain;
// nothing when the ID names no gradient. At most 256 stops are kept.
std::optional<QVSVGGradient> QVSVGGradientNamed(const std::string& id, const std::map<std::string, XMLNode>& elements,
                                                const QVSVGStyleSheet& sheet, const QVSVGViewport& viewport);

// A gradient placed on one layer: the values of its kit gradient lane (kind, angle in degrees, then
// position, red, green, blue, midpoint per stop), a solid colour standing for it, and the opacity
// its stops share.
struct QVSVGLayerGradient {
    std::vector<double> laneValues;
    QVCSSColor solid;
    double opacity = 1.0;
    bool approximated = false;
};

// `objectBox` is the element's bounding box in its user space, `toCanvas` maps that space to the
// canvas, and `layerBox` is the box the layer's gradient spans on the canvas (its points' box,
// grown by half the stroke width for a stroke). Nothing when the gradient has no stops or paints
// only one colour, which the caller draws solid (`solidColour`).
std::optional<QVSVGLayerGradient> QVSVGPlaceGradient(const QVSVGGradient& gradient, const QVSVGBox& objectBox,
                                                     const QVSVGAffine& toCanvas, const QVSVGBox& layerBox);

// The colour a gradient that cannot be placed paints with: its last stop's (transparent for none).
QVCSSColor QVSVGGradientSolidColour(const QVSVGGradient& gradient);

}  // namespace vantrel
