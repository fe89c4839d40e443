#pragma once

#include <optional>
#include <string>

#include "Platform/FxPlug/FxPlugIn.hpp"

namespace vantrel {

// The motion-blur settings a plug-in gets when it gives no default of its own: off, a 180-degree
// shutter, 6 samples, velocity reconstruction.
inline constexpr const char* kQVDefaultMotionBlurJSON =
    R"({"enabled":false,"shutterAngle":180,"samples":6,"technique":0})";

// Declares the kit's standard parameters of a plug-in, in this order: the custom inspector view
// (`inspectorUI`), the UI-state JSON (`uiState`), the render nudge (`renderNudge`), the timeline
// JSON (9931) and, when the plug-in uses motion blur, the motion-blur settings JSON (9932) with
// `motionBlurDefaultJSON` or the kit's default. All are custom text parameters that do not
// animate; the last three are hidden. Returns the host's creation interface for the plug-in's own
// parameters, or nullptr with `error` set when the host offers none or refuses one.
FxParameterCreationAPI* QVAddStandardParameters(FxAPIManager& apiManager, FxParameterID inspectorUI,
                                                FxParameterID uiState, FxParameterID renderNudge,
                                                const std::optional<std::string>& motionBlurDefaultJSON,
                                                bool usesMotionBlur, FxError* error);

}  // namespace vantrel
