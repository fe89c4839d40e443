#pragma once

#include <string_view>

namespace vantrel {

// The value class of the kit's data-blob custom parameters (a plug-in's UI state and render
// nudge): the host keeps their values as opaque data and decodes a stored value only into a class
// the plug-in names for the parameter (FxTileableEffect::classesForCustomParameterID).
struct QVDataBlob {
    static constexpr std::string_view className = "QVDataBlob";
};

}  // namespace vantrel
