#pragma once

#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

class SkorraPlugin;

// The stages of the help guides: before a guide runs, the user's layers, selection and tool are
// saved and the layers replaced by a demo scene (one square), an empty scene, or the empty scene of
// the arrow guide with the cursor tool; when the guide ends, the user's work comes back. Each
// staging and each restore is one undoable parameter action. A begin is ignored while a scene is
// up; an end without one does nothing. State lives in the plug-in's guideState(). Main thread.

// The demo square: "Guide Shape", a closed stroked square from (0.3, 0.3) to (0.7, 0.7).
QVBezierPath SkorraGuideDemoSquare();

void SkorraGuideBeginDemoScene(SkorraPlugin& plugin);
void SkorraGuideBeginEmptyScene(SkorraPlugin& plugin);
void SkorraGuideBeginArrowScene(SkorraPlugin& plugin);
// Puts the user's layers, selection and tool back. When the host refuses the action, the scene
// stays up with the user's saved work, so no later guide saves the demo over it, and the restore is
// tried again on the next turn of the main queue (and at every later end).
void SkorraGuideEndDemoScene(SkorraPlugin& plugin);

// Whether the inspector should drop a timeline mutation: true once, for the mutation that a
// restore causes. The flag is also cleared on the main queue turn after the restore, so a restore
// that causes none never swallows the user's next edit.
bool SkorraGuideConsumeSuppressedMutation(SkorraPlugin& plugin);

}  // namespace vantrel
