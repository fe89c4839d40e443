#pragma once

#include <vector>

#include "VantrelKit/QVPreset.hpp"

namespace vantrel {

// The drawing plug-in's built-in inspector presets, built afresh on each call: "Arrow",
// "Highlight", "Draw Around" and "Checkmark", each one stroke layer that draws itself on over the
// whole clip. The payload is the parameter text of a one-layer list; kind "skorraLayers" inserts
// the layer as it is, "skorraLayers.aspectX" fits its x coordinates to the output's aspect.
inline constexpr const char* kSkorraPresetPayloadLayers = "skorraLayers";
inline constexpr const char* kSkorraPresetPayloadLayersAspectX = "skorraLayers.aspectX";
std::vector<QVPreset> SkorraBuiltinPresets();

}  // namespace vantrel
