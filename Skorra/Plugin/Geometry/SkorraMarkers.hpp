#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "Skorra/Plugin/Geometry/SkorraStrokeTessellation.hpp"
#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

// Markers at the two ends of an open single-contour stroke: arrows, circles, squares, open
// arrowheads and cross bars, tessellated as triangle lists in the stroke's vertex format (a fan's
// centre has edge 0 and its outline 1; line pieces +1 and -1 on their long sides), every filled
// shape grown by the 0.75-pixel antialiasing fringe. Pure functions; any thread.

inline constexpr std::uint8_t kSkorraMarkerNone = 0;
inline constexpr std::uint8_t kSkorraMarkerArrow = 1;
inline constexpr std::uint8_t kSkorraMarkerCircle = 2;
inline constexpr std::uint8_t kSkorraMarkerSquare = 3;
inline constexpr std::uint8_t kSkorraMarkerArrowhead = 4;
inline constexpr std::uint8_t kSkorraMarkerLine = 5;

// Kinds and sizes at a clip fraction. Sizes are factors of the stroke width (lanes hold percent).
struct SkorraStrokeMarkers {
    std::uint8_t startKind = 0;
    std::uint8_t endKind = 0;
    float startSize = 0.0f;
    float endSize = 0.0f;
};

SkorraStrokeMarkers SkorraStrokeMarkersAtFraction(const QVBezierPath& layer,
                                                  const SkorraTimelineOverride* timelineOverride, double fraction);

// How far the stroke is pulled back under a marker of this size (pixels): only an arrow's filled
// tip covers the stroke's end.
float SkorraMarkerPullback(std::uint8_t kind, float size);

// Vertices to allocate for both markers of one stroke.
std::size_t SkorraMarkerVertexCapacity();

// Writes the start marker, then the end marker, and returns the vertices written. Sizes, widths
// and offsets are pixels; an offset moves a marker that far along the path from its end (the
// draw-on window's ends). Nothing for closed paths, several contours or fewer than two points; a
// marker that cannot be placed (zero size, an offset beyond the far end) is skipped.
std::size_t SkorraTessellateMarkers(const QVBezierPath& path, std::uint8_t startKind, std::uint8_t endKind,
                                    std::span<SkorraStrokeVertex> vertices, float scaleX, float scaleY, float startSize,
                                    float endSize, float startWidth, float endWidth, float startOffset,
                                    float endOffset);

}  // namespace vantrel
