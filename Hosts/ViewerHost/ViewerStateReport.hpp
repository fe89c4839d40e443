#pragma once

#include <nlohmann/json.hpp>

namespace vantrel {

class ViewerWindow;

// What the viewer holds that its widgets do not show, for a test that drives the program from
// outside (Platform/UI/UIProbe's state question): the playhead frame, how many frames were
// rendered, the names of the undo steps (oldest first), how many steps can be redone, and each
// parameter's value at the playhead by parameter ID ("9931": the timeline JSON text). Colours are
// [r, g, b, a], points [x, y]. Main thread.
nlohmann::json describeViewerState(ViewerWindow& window);

}  // namespace vantrel
