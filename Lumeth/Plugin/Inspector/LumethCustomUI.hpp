#pragma once

#include <string>

#include "Platform/FxPlug/FxParameter.hpp"

class QWidget;

namespace vantrel {

class LumethInspectorView;
class LumethPlugin;

// The shader plug-in's custom inspector: the host asks for the view of each custom parameter, and
// parameter 200 gets a new LumethInspectorView, built from the stored timeline and UI state and
// wired back into the plug-in (code commits, rack selection, rack edits, motion blur, the timing
// guide and the playhead poller). Main thread.
namespace LumethCustomUI {

// Parameter 200's view, unparented (the host owns it), or null when the kit's factory gives none.
// Any other parameter has no custom view.
QWidget* createViewForParameterID(LumethPlugin& plugin, FxParameterID parameterID);

// The inspector the plug-in shows now (the newest one made), or null once it or the plug-in is gone.
LumethInspectorView* inspectorView(const LumethPlugin& plugin);

}  // namespace LumethCustomUI

}  // namespace vantrel
