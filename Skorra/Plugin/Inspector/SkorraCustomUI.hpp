#pragma once

#include <string>
#include <vector>

#include "Platform/FxPlug/FxParameter.hpp"

class QWidget;

namespace vantrel {

class SkorraInspectorView;
class SkorraPlugin;

// The drawing plug-in's custom inspector: the host asks for the view of each custom parameter, and
// parameter 200 gets a new SkorraInspectorView built from the stored layers and UI state and wired
// back into the plug-in: timeline edits write the selected layer, the selection, tool, grid, toolbar
// place and auto-select go into the UI state, the on-screen-control elements follow the selected
// layer, and the plug-in holds the view to tell it about parameter changes. Main thread.
namespace SkorraCustomUI {

// Parameter 200's view, unparented (the host owns it), or null when the kit's factory gives none.
// Any other parameter has no custom view.
QWidget* createViewForParameterID(SkorraPlugin& plugin, FxParameterID parameterID);

// Shows or hides one on-screen-control element for the inspector's selected layer ("" without
// layers): the instance's hidden set changes, and the layer's full element map (every key of
// `keys`) is stored in the UI state's "oscElementsByLayer". Nothing without the instance state.
void toggleOSCElement(SkorraPlugin& plugin, SkorraInspectorView& view, const std::string& key, bool visible,
                      const std::vector<std::string>& keys);

}  // namespace SkorraCustomUI

}  // namespace vantrel
