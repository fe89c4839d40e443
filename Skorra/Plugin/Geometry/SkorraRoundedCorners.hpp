#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "Skorra/Plugin/Geometry/SkorraLayerProjection.hpp"
#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

// Corner radii of a layer's anchors turned into explicit Bezier fillets when a consumer needs them
// (the radii themselves are never baked into the stored geometry). Corners are computed in aspect
// space, x multiplied by the drawing area's width over height (1 when not positive), so a radius
// is measured in drawing-area heights and a corner stays circular on a wide frame; results are
// divided back before they become layer points. A contour is treated as closed when the path is
// closed or has several contours; the two ends of a single open contour are never rounded.
// Corners with a zero-length edge or that are straight or reversed stay sharp. Pure; any thread.

// One fillet: a cubic from its start point through two control points to its end, layer
// coordinates.
using SkorraFilletArc = std::array<simd::float2, 4>;

// The on-screen handle that edits an anchor's radius.
struct SkorraCornerWidget {
    bool valid = false;
    simd::float2 position;  // drawing-area coordinates
    simd::float2 corner;    // projected corner, aspect space
    simd::float2 bisector;  // aspect space
    float offset = 0.0f;
    float maxRadius = 0.0f;     // projected aspect space
    float inverseScale = 0.0f;  // on-screen radius x this = stored radius
    bool maxed = false;
};

// A copy of the path with every rounded corner replaced by its two fillet ends (radius clipped to
// half the shorter adjacent edge); a plain copy without radii or with at most two points.
QVBezierPath SkorraPathByExpandingCorners(const QVBezierPath& path, float aspect);

// The fillet arcs alone, at most `arcs.size()`; returns the number written.
std::size_t SkorraPathFilletArcs(const QVBezierPath& path, std::span<SkorraFilletArc> arcs, float aspect);

// The radius handle of an anchor as the layer is drawn at a fraction; invalid where no handle is
// offered (ends of an open contour, nearly straight or smooth unrounded anchors, degenerate
// corners).
SkorraCornerWidget SkorraCornerWidgetObj(std::span<const QVBezierPath> layers, const QVBezierPath& layer,
                                         std::size_t anchorIndex, double fraction, float aspect);
SkorraCornerWidget SkorraCornerWidgetObjCtx(const QVBezierPath& layer, std::size_t anchorIndex,
                                            const SkorraProjCtx* context);

}  // namespace vantrel
