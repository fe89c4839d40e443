#pragma once

#include <optional>
#include <set>
#include <span>
#include <string>

#include "VantrelKit/QVBezierPath.hpp"
#include "VantrelKit/QVLane.hpp"

namespace vantrel {

// Which layer lies under a point of an editing surface: the topmost visible, unlocked, selectable
// layer whose stroke (widened so thin strokes stay easy to click), markers, fill (even-odd, as
// drawn) or opaque picture pixels cover it. Layers are tried front to back in the order the
// render draws them, and only as far as the first hit.
//
// `x` and `y` are drawing-area coordinates (0..1 across, y down); `aspect` is the drawing area's
// width over height; `referenceHeight` the surface's height in pixels (1000 when at most 1). With
// `alphaTest` a picture counts only where its alpha exceeds 0.04. `excluded` names layers never
// returned. With `animatedVisibilityFilter` and a fraction of at least 0, a layer whose every
// property is animated takes part only while one of its enabled lanes is visible at the fraction
// (`laneSchema` is the plug-in's lane schema). Shape keyposes are not applied: layers are tested
// against their stored points.
//
// Main thread, where the surfaces handle the pointer (the tessellation buffers are reused per
// thread).
std::optional<std::string> SkorraHitTestLayerID(std::span<const QVBezierPath> layers, bool alphaTest,
                                                const std::set<std::string>* excluded, bool animatedVisibilityFilter,
                                                std::span<const QVLane> laneSchema, double fraction, float aspect,
                                                float x, float y, float referenceHeight);

}  // namespace vantrel
