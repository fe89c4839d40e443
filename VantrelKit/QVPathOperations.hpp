#pragma once

#include <optional>
#include <span>
#include <vector>

#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

// The kit's geometry engine for path operations on layers: boolean combinations of closed shapes
// and outlines of strokes. Curves are flattened (16 steps per curved segment); results are
// straight-edged closed layers, one contour per ring, holes included, filled by the even-odd rule
// as the drawing plug-in fills. Results are new layers (fresh IDs, no timeline, no shape
// keyposes) that keep the style of the layer named below. Pure; any thread.

// Boolean operations, by value: 0 Union, 1 Subtract, 2 Intersect, 3 Exclude.
inline constexpr int kQVPathBooleanUnion = 0;
inline constexpr int kQVPathBooleanSubtract = 1;
inline constexpr int kQVPathBooleanIntersect = 2;
inline constexpr int kQVPathBooleanExclude = 3;

// Combines the shapes (all in one coordinate frame, each read by the even-odd rule): Union covers
// any of them, Intersect all of them, Exclude an odd number of them, Subtract the first without
// the others. The result takes the first shape's style for Subtract (it is what remains of it) and
// the last shape's otherwise. Nothing for fewer than two shapes, an unknown operation, or an empty
// result.
std::optional<QVBezierPath> QVPathBooleanApply(std::span<const QVBezierPath> paths, int operation);

// For each layer, the area its stroke covers as a filled shape (the stroke's start width, its
// caps and joins, measured in the pixels of a width x height image), in the layer's own frame
// and with its transform, its stroke colour as the fill colour and the stroke switched off.
// Nothing in an entry whose layer draws no stroke area (too few points, no width).
std::vector<std::optional<QVBezierPath>> QVPathStrokeToOutline(std::span<const QVBezierPath> paths, float width,
                                                               float height);

}  // namespace vantrel
