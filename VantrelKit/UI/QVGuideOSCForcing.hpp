#pragma once

#include <string>
#include <vector>

#include "Platform/FxPlug/FxHostAPI.hpp"

namespace vantrel {

class QVPlugin;
class QVTimelineInspectorView;

// While a timing guide runs in `view`, the plug-in's on-screen controls show in the host's viewer,
// since the guide's steps point at them: the instance's master switch reads on and `elementKeys`
// read shown (QVInstanceState's forcing). The visibility the user chose reads again when the run
// ends, or when the view goes away in the middle of one. Each change of what the viewer shows
// writes a fresh value into `nudgeParamID` so the host draws the controls again (a forcing that
// changes nothing writes nothing). The view's run hooks are wrapped; the hooks
// installed before run first, so later wrappers still work. Does nothing once the plug-in is gone.
// Main thread.
void QVInstallGuideOSCForcing(QVPlugin& plugin, QVTimelineInspectorView& view, std::vector<std::string> elementKeys,
                              FxParameterID nudgeParamID);

}  // namespace vantrel
