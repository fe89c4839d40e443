#pragma once

#include <cstdint>

#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

// A stroke's draw-on window resolved together with its end markers: the window the stroke
// encoder tessellates, and how big each marker is and where it sits as the window grows. With the
// offset off, arrows shrink to fit a short window and other markers grow in over the last 15 % of
// the draw-on; with the offset on, markers shrink to the room left at each end.
struct SkorraStrokeDrawOn {
    float start = 0.0f;  // visible window, fractions of the arc length
    float end = 1.0f;
    float offset = 0.0f;
    std::uint8_t startMarkerKind = 0;  // after suppression; 0 = none
    std::uint8_t endMarkerKind = 0;
    std::uint16_t reserved = 0;
    float startMarkerSize = 0.0f;  // pixels
    float endMarkerSize = 0.0f;
    float startPullback = 0.0f;  // pixels the stroke end is pulled back for its marker
    float endPullback = 0.0f;
    // Offset on: arc position of the visible start, and the length after the visible end (pixels).
    // Offset off: the hidden length before the start (after the end) under an arrow, else 0.
    float startLength = 0.0f;
    float endLength = 0.0f;
    bool trimmed = false;  // the window does not cover the whole stroke, or the offset is on
    bool empty = false;    // at most half a pixel is visible
};

// `strokedPath` is the geometry actually drawn (morphed, corners expanded); widths are the layer's
// stroke widths before `widthScale`; the image size is the pixel size the path's 0..1 range spans.
// Any thread.
SkorraStrokeDrawOn SkorraResolveStrokeDrawOn(const QVBezierPath& layer, const QVBezierPath& strokedPath,
                                             const SkorraTimelineOverride* timelineOverride, double fraction,
                                             float startWidth, float endWidth, float widthScale, float imageWidth,
                                             float imageHeight);

}  // namespace vantrel
