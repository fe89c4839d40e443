#pragma once

#include "VantrelKit/QVOSCGuideBridge.hpp"

namespace vantrel {

// The one guide bridge of the drawing plug-in in this process: its on-screen controls tell it where
// the viewer shows the frame, and the inspector's guided tours read it. Any thread (the bridge locks).
QVOSCGuideBridge& SkorraSharedOSCGuideBridge();

}  // namespace vantrel
