#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

// Layers written by hand as JSON, for projects made outside the editor (the headless renderer's
// demos, scripts). The document is {"layers": [layer, ...]}, index 0 topmost; a layer is an object:
//   "name", "points": [[x, y], ...] (0..1, y down), "closed", "contourStarts": [i, ...],
//   or for a picture "image": file path (relative to `baseFolder`) and "rect": [[x0, y0], [x1, y1]]
//   (0..1, y down), which the picture fills; its "fill" tints it ("amount" 0..1) or hatches it,
//   "cornerRadius", "hidden", "opacity",
//   "stroke": {"enabled", "width", "endWidth", "color": [r, g, b], "cap": "butt"|"round"|"square",
//              "join": "miter"|"round"|"bevel", "style": "solid"|"dashed"|"dotted", "dashLength",
//              "dashGap", "dotGap", "marchingAntsSpeed", "startMarker", "endMarker" (marker names as
//              in the editor, lower case), "startMarkerSize", "endMarkerSize",
//              "drawOnStart", "drawOnEnd", "drawOnOrigin"},
//   "fill": {"enabled", "color": [r, g, b], "style": "solid"|"hachure"|"cross"|"zigzag"|"dots",
//            "gap" (pixels), "angle" (degrees), "weight" (pixels), "amount" (0..1)},
//   "sketch": {"roughness", "bowing", "strokes", "seed"},
//   "lanes": {"Lane Key": [[fraction, value, ...], ...], ...} (animation keyposes by clip fraction,
//              linear in between).
// Missing members keep a new layer's defaults. Pure; any thread.

// Throws std::invalid_argument with a sentence naming the layer and member when the document does
// not have that shape (a point that is not two numbers, an unknown cap, a number that is not finite).
std::vector<QVBezierPath> SkorraLayersFromDescription(const nlohmann::json& document,
                                                      const std::filesystem::path& baseFolder = {});

}  // namespace vantrel
