#pragma once

#include <span>

#include "Skorra/Plugin/Tools/SkorraAnchorSelectionSync.hpp"
#include "Skorra/Plugin/Tools/SkorraPenSurface.hpp"

namespace vantrel {

// Overlays that both editing surfaces draw through their own drawing methods: a layer's outline, the
// path-edit tool's anchors, handles and corner widgets, and a layer's box. `layers` are the surface's
// layers (for projecting through enclosing groups); `geometry` is the layer as drawn at `fraction`.
// Main thread.

// The outline of `geometry` (rounded corners expanded), one polyline per contour, in `color` when
// `colored`, else in the tool colour.
void SkorraDrawPathOutline(SkorraPenSurface& surface, std::span<const QVBezierPath> layers,
                           const QVBezierPath& geometry, bool colored, double fraction, float aspect,
                           SkorraPenColor color);

struct SkorraPathEditOverlay {
    const SkorraAnchorIndexSet* selectedAnchors = nullptr;  // drawn active
    bool showMarquee = false;
    bool ghost = false;  // anchors drawn as faint hints, without corner widgets
    SkorraSurfaceRect marqueeRect;
    bool cornerWidgets = true;
};

// The path-edit overlay: the outline, the handles of anchors without a corner radius, every anchor
// (selected ones active), the corner widgets and the marquee.
void SkorraDrawPathEditOSC(SkorraPenSurface& surface, std::span<const QVBezierPath> layers,
                           const QVBezierPath& geometry, const SkorraPathEditOverlay& overlay, double fraction,
                           float aspect);

// The layer's box (its rectangle shape, else the unit square) projected to the drawing area, as a
// closed loop on pixel centres in white at half opacity.
void SkorraDrawLayerBoxOSC(SkorraPenSurface& surface, std::span<const QVBezierPath> layers, const QVBezierPath* layer,
                           double fraction, float aspect);

}  // namespace vantrel
