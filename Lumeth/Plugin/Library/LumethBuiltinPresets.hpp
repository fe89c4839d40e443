#pragma once

#include <vector>

#include "VantrelKit/QVPreset.hpp"

namespace vantrel {

// The shader plug-in's built-in inspector presets, built afresh on each call: "Plasma Drift", the
// default shader with its centre gliding from left to right over the first second.
std::vector<QVPreset> LumethBuiltinPresets();

}  // namespace vantrel
