#pragma once

#include "VantrelKit/QVOSCGuideBridge.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

// Where the shader plug-in's timing guide meets the host viewer. The inspector and the on-screen
// control never hold each other; they share these process-wide values instead: the viewer's
// geometry (one bridge), the guide's point in object space, and the fixed target the guide asks
// the user to drag to. Any thread: the bridge and the guide position carry their own locks.

// Publishes the instance's timeline and frame duration to the kit's process-wide store.
void LumethSetTimelineSnapshot(const QVTimeline* timeline);
void LumethSetFrameDurationSeconds(double seconds);

// The one bridge of the process, created on first use.
QVOSCGuideBridge& LumethSharedOSCGuideBridge();
bool LumethHasViewerReference();

// The guide's point; (0.5, 0.5) until set.
void LumethSetGuidePosition(double x, double y);
FxOSCPoint LumethGuidePosition();
// Always (0.7, 0.35).
FxOSCPoint LumethGuideTargetObjectPosition();

// Writes the guide position for a screen point into the outputs given (either may be null) and
// answers true; answers false and leaves both untouched while the viewer geometry is not valid.
bool LumethGuidePositionForScreenPoint(double* outX, double* outY, double screenX, double screenY);

}  // namespace vantrel
